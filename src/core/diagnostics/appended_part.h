// The appended part of a DiagnosticFile: one whole file (the request letter) copied behind the
// sections and closed by a trailer at the very end of the file. All integers are little-endian.
//
// Long trailer (463 bytes; its marker lies 463 bytes before the end of the file):
//
//   offset  width  content
//   0       12     marker "HeAdEr_MaRk" NUL
//   12      431    PartHeader
//   443     12     file name of the appended file (no directory), NUL-padded
//   455     4      offset where the appended bytes begin (the file's length before the append)
//   459     4      number of appended bytes
//
// Short trailer (84 bytes, older files; marker 84 bytes before the end): marker (12), the first
// 52 bytes of a PartHeader, file name (12), offset (4), length (4).
//
// PartHeader (431 bytes). Texts are NUL-terminated inside their width; a writer copies at most the
// number of characters given.
//
//   offset  width  content
//   0       31     product name (30 characters)
//   31      1      request type 0 to 4
//   32      1      priority (low byte)
//   33      4      zero
//   37      13     confirmation number (12 characters; empty until sent)
//   50      2      RequestStatus: 0 Open, 1 Closed, 2 Pending, 3 Unread (the program writes 3)
//   52      2      written as 0; a reader stores 1 here for a long trailer, 0 for a short one
//   54      26     support status text (25 characters)
//   80      31     vendor name (30 characters)
//   111     64     description (63 characters), the text of section 1
//   175     48     zero
//   223     76     vendor's e-mail address (75 characters)
//   299     132    zero
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/names/confirmation_number.h"
#include "core/names/request_type.h"
#include "core/platform/result.h"

namespace vl {

inline constexpr std::string_view kPartMarker{"HeAdEr_MaRk\0", 12};
inline constexpr size_t kPartHeaderSize = 431;
inline constexpr size_t kShortPartHeaderSize = 52;
inline constexpr size_t kPartNameSize = 12;
// The fields behind the PartHeader: file name, start, length.
inline constexpr size_t kPartTailFieldsSize = kPartNameSize + 8;
inline constexpr size_t kLongTrailerSize =
    kPartMarker.size() + kPartHeaderSize + kPartTailFieldsSize;
inline constexpr size_t kShortTrailerSize =
    kPartMarker.size() + kShortPartHeaderSize + kPartNameSize + 8;
static_assert(kLongTrailerSize == 463 && kShortTrailerSize == 84);

inline constexpr size_t kHeaderConfirmationOffset = 37;
inline constexpr size_t kHeaderConfirmationWidth = 13;
inline constexpr size_t kHeaderStatusOffset = 50;
inline constexpr size_t kHeaderLongFlagOffset = 52;

// RequestStatus: what the vendor's last reply said of the request, the PartHeader's word at 50.
enum class RequestStatus : uint16_t {
  kOpen = 0,
  kClosed = 1,
  kPending = 2,
  kUnread = 3,  // what the program writes into a package it builds
};
// "Open", "Closed", "Pending", "Unread"; "None." for a number that is none of them, and for a
// request without a PartHeader.
std::string_view RequestStatusText(RequestStatus status);
std::string_view RequestStatusText(std::optional<RequestStatus> status);

using PartHeader = std::array<uint8_t, kPartHeaderSize>;

// What the PartHeader carries of a request (the caller takes it from the SupportRequest).
struct PartRequest {
  std::string product;
  RequestType request_type = RequestType::kProblemReport;
  int priority = 0;
  std::string support_status;
  std::string vendor;
  std::string description;
  std::string vendor_email;
};

// `confirmation` is the number the request was sent under; none until it is sent.
PartHeader MakePartHeader(const PartRequest& request,
                          const std::optional<ConfirmationNumber>& confirmation);

// The fields of a PartHeader, for display.
struct PartHeaderFields {
  std::string product;
  RequestType request_type = RequestType::kProblemReport;
  int priority = 0;
  std::optional<ConfirmationNumber> confirmation;  // none when the field holds no valid one
  std::string confirmation_field;                  // the field as it is, for a look at the bytes
  RequestStatus status = RequestStatus::kOpen;
  int long_form = 0;
  std::string support_status;
  std::string vendor;
  std::string description;
  std::string vendor_email;
};
PartHeaderFields ParsePartHeader(const PartHeader& header);

struct PartTrailer {
  bool long_form = false;
  uint64_t marker_offset = 0;  // from the start of the file
  PartHeader header{};         // a short one fills only its first 52 bytes
  std::string file_name;
  uint32_t start = 0;
  uint32_t length = 0;
};

// The trailer of a file whose last bytes are `tail` (the whole file, or at least its last 463
// bytes) and whose size is `file_size`. ENOENT when neither marker is where it belongs.
[[nodiscard]] Result<PartTrailer> ParsePartTrailer(std::span<const uint8_t> tail,
                                                   uint64_t file_size);
[[nodiscard]] Result<PartTrailer> ReadPartTrailer(const std::string& path);

enum class AppendResult { kDone = 0, kFailed = 1 };
// Replaces any appended part of `container` with `source` and a long trailer. On failure the
// container is left exactly as it was.
[[nodiscard]] AppendResult AppendPart(const std::string& container, const std::string& source,
                                      const PartRequest& request,
                                      const std::optional<ConfirmationNumber>& confirmation);

enum class CutResult { kCut = 0, kCannotOpen = 1, kCopyError = 2, kNoTrailer = 3 };
// Shortens the container to the length it had before its part was appended. A trailer whose
// start does not lie between the end of the head and the trailer is damage: kCopyError. On any
// failure the container is left exactly as it was.
[[nodiscard]] CutResult CutLastPart(const std::string& container);

// The PartHeader of a long or short trailer (the Part's 1); ENOENT when there is none (its 0),
// and a reader that goes on takes an all-zero header. A short header fills its first 52 bytes;
// the word at 52 tells which one was found (1 long, 0 short).
[[nodiscard]] Result<PartHeader> ReadPartHeader(const std::string& path);

enum class RewriteResult { kCannotOpen = 0, kDone = 1, kWriteError = 2 };
// Puts `header` in place of the trailer's PartHeader, making a short trailer a long one and adding
// a trailer (empty name, start 0, length 0) to a file that has none.
[[nodiscard]] RewriteResult RewritePartHeader(const std::string& path, const PartHeader& header);

}  // namespace vl
