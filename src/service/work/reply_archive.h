// The reply file the service hands to the installation that sent a request
// (docs/reply-archive.md):
//
//   [program stub]  optional: any bytes, for a reply that doubles as a self-extracting program
//   ZIP archive     made with libarchive: "Reply.Txt" (the vendor's answer), then the attached
//                   files under their own names; offsets count from the archive's first byte
//   [part trailer]  optional: the 463-byte long trailer of a DiagnosticFile's appended part
//                   (core/diagnostics/appended_part.h) whose PartHeader carries the request's
//                   new RequestStatus at offset 50; name "REPLY.ZIP", start 0, length the size
//                   of stub and archive
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/diagnostics/appended_part.h"
#include "service/storage/storage.h"

namespace vl::service {

inline constexpr std::string_view kReplyTextName = "Reply.Txt";
inline constexpr std::string_view kReplyTrailerName = "REPLY.ZIP";

struct ReplyContents {
  std::string text_file;                 // becomes Reply.Txt
  std::vector<std::string> attachments;  // each under its own file name
  std::string stub_file;                 // empty: none
  std::optional<uint16_t> status;        // a trailer only when given
  PartHeader header{};                   // of the request; the status goes into it
  std::string author;                    // the desk's agent who wrote it; empty: the command line
};

// How much of a reply's text the records keep for the desk to show.
inline constexpr size_t kShownReplyText = 64 * 1024;

// The reply file's bytes. False with `error` when an input cannot be read or two files would
// have the same name in the archive.
bool BuildReplyFile(const ReplyContents& contents, std::vector<uint8_t>& out, std::string& error);

// Builds the reply to the request `confirmation` and records it for the installation that sent
// the request, with its author and text for the desk: the trailer's PartHeader is the request's
// own (from its package's part, else a fresh one). `contents.header` is filled in here. The
// request's status on the desk becomes the reply's (closed when it carries none). → the reply's
// number and its size in bytes; false with `error` (nothing recorded).
[[nodiscard]] bool PostReply(Storage& state, const ConfirmationNumber& confirmation,
                             ReplyContents contents, int64_t& id, size_t& size, std::string& error);

}  // namespace vl::service
