// The service's log: one line per session on standard error (the journal under systemd), never a
// key. Lines of several threads never mix.
#pragma once

#include <chrono>
#include <string>

#include "core/transmission/framed_channel.h"
#include "service/session/service_session.h"

namespace vl::service {

// One line per session: when it ended, how, for which installation. Never a key.
void LogLine(const std::string& line);
// With serve --verbose, a line more where a session begins (a connection, a spool session).
void LogDetail(const std::string& line);
void SetVerboseLog(bool verbose);

// The line that tells how a session on `link` ended, with the figures of its line when it ran
// over frames.
std::string DescribeSession(const SessionSummary& s, const std::string& link, double seconds,
                            const FramedChannelStats* line = nullptr);
double SecondsSince(std::chrono::steady_clock::time_point t);
// "10 s", or "1500 ms" for a time that is no whole number of seconds.
std::string DurationText(int ms);

}  // namespace vl::service
