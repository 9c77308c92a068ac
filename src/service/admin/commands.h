// The administrator's commands (vendlink-service COMMAND), each on the state in a directory. A
// command prints what it was asked for on standard output and each problem on standard error
// ("vendlink-service: ..."); false when it failed. The program checks the words it was given and
// who runs it (administration.h) before it calls one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/work/reply_archive.h"
#include "service/work/update_publisher.h"

namespace vl::service::admin {

// inbox [--json]: the requests received, oldest first.
[[nodiscard]] bool Inbox(const std::string& state_dir, bool json);
// show CONF: the request as the vendor reads it: the record, the letter and the system summary.
[[nodiscard]] bool Show(const std::string& state_dir, const std::string& confirmation);
// extract CONF DIR: the request's files, into the new directory DIR (request_view.h).
[[nodiscard]] bool Extract(const std::string& state_dir, const std::string& confirmation,
                           const std::string& directory);
// reply CONF --text FILE ...: a reply that waits for the installation that sent CONF.
[[nodiscard]] bool Reply(const std::string& state_dir, const std::string& confirmation,
                         const ReplyContents& contents);
// publish-update --version N FILE=DESTDIR...: the files as update N, and UPDATES.VER signed.
[[nodiscard]] bool Publish(const std::string& state_dir, int version,
                           const std::vector<PublishItem>& items);
// public-key: the key the program ships to check updates (made when the state has none).
[[nodiscard]] bool PublicKey(const std::string& state_dir);
// prepare-spool --group GROUP SENDDIR REPLYDIR: the spool shared through the group.
[[nodiscard]] bool PrepareSpool(const std::string& group_name,
                                const std::vector<std::string>& directories);

// The names reply --status takes, in the order of RequestStatus: open, closed, pending, unread.
inline constexpr std::string_view kReplyStatusNames[] = {"open", "closed", "pending", "unread"};
// The status a name stands for.
std::optional<uint16_t> ReplyStatusOf(std::string_view name);

}  // namespace vl::service::admin
