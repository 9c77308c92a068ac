/*
 * Writes the service's log to standard error and builds the text of its session lines. Every line
 * passes through LogLine, whose one mutex serves all threads, while the verbose switch is an
 * atomic that needs no lock.
 */
#include "service/links/session_log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace vl::service {
namespace {

// A local static is built on first use, so logging works even during the start-up of other static
// objects.
std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}

std::atomic<bool> g_verbose_log{false};

}  // namespace

void SetVerboseLog(bool verbose) {
  g_verbose_log = verbose;
}

void LogDetail(const std::string& line) {
  if (g_verbose_log) LogLine(line);
}

// Takes no other lock of the program, so callers may hold their own mutex, as RefusalLog does.
void LogLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(LogMutex());
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

std::string DescribeSession(const SessionSummary& s, const std::string& link, double seconds,
                            const FramedChannelStats* line) {
  std::string text = "session " + link;
  text += " installation=" + (s.installation.empty() ? std::string("-") : s.installation);
  if (s.enrolled) text += " enrolled";
  text += " result=\"" + s.result + "\"";
  if (!s.received.empty()) {
    text += " received=";
    for (size_t i = 0; i < s.received.size(); ++i)
      text += (i ? "," : "") + s.received[i].text();
  }
  text += " replies=" + std::to_string(s.replies);
  text += " updates=" + std::to_string(s.updates);
  text += " bytes_in=" + std::to_string(s.bytes_in);
  // Sessions without framing pass null, and the frame figures are left out.
  if (line)
    text += " frames=" + std::to_string(line->frames_sent) +
            " resent=" + std::to_string(line->retransmissions) +
            " lost=" + std::to_string(line->frames_lost) +
            " corrected=" + std::to_string(line->bytes_corrected);
  char secs[32];
  std::snprintf(secs, sizeof secs, " seconds=%.1f", seconds);
  return text + secs;
}

// The steady clock keeps durations right when the system time is changed.
double SecondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

std::string DurationText(int ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace vl::service
