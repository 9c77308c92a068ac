#include "core/diagnostics/appended_part.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "core/diagnostics/container_writer.h"
#include "core/diagnostics/file_io.h"
#include "core/platform/bytes.h"

namespace vl {
namespace {

// PartHeader fields: offset, width, characters a writer copies.
struct TextField {
  // In the fields below max_chars is one less than width, which leaves room for the closing NUL.
  size_t offset, width, max_chars;
};
constexpr TextField kProduct{0, 31, 30};
constexpr size_t kTypeOffset = 31;
constexpr size_t kPriorityOffset = 32;
constexpr TextField kConfirmation{kHeaderConfirmationOffset, kHeaderConfirmationWidth, 12};
// This field and those after it lie beyond the 52 bytes of a short header, so they read as empty
// for a short trailer.
constexpr TextField kSupportStatus{54, 26, 25};
constexpr TextField kVendor{80, 31, 30};
constexpr TextField kDescription{111, 64, 63};
constexpr TextField kVendorEmail{223, 76, 75};

void Put(PartHeader& h, TextField f, std::string_view text) {
  PutTextField(h, f.offset, f.width, f.max_chars, text);
}
std::string Get(const PartHeader& h, TextField f) {
  return GetTextField(h, f.offset, f.width);
}

// The length is tested first, so the comparison cannot run past the end of bytes.
bool MarkerAt(std::span<const uint8_t> bytes, size_t at) {
  return at + kPartMarker.size() <= bytes.size() &&
         std::equal(kPartMarker.begin(), kPartMarker.end(), bytes.begin() + static_cast<long>(at));
}

}  // namespace

PartHeader MakePartHeader(const PartRequest& r,
                          const std::optional<ConfirmationNumber>& confirmation) {
  PartHeader h{};
  Put(h, kProduct, r.product);
  h[kTypeOffset] = static_cast<uint8_t>(StoredNumber(r.request_type));
  h[kPriorityOffset] = static_cast<uint8_t>(r.priority);
  PutU16(h, kHeaderStatusOffset, StoredNumber(RequestStatus::kUnread));
  Put(h, kSupportStatus, r.support_status);
  Put(h, kVendor, r.vendor);
  Put(h, kDescription, r.description);
  Put(h, kVendorEmail, r.vendor_email);
  if (confirmation) Put(h, kConfirmation, confirmation->text());
  return h;
}

std::string_view RequestStatusText(RequestStatus status) {
  switch (status) {
    case RequestStatus::kOpen:
      return "Open";
    case RequestStatus::kClosed:
      return "Closed";
    case RequestStatus::kPending:
      return "Pending";
    case RequestStatus::kUnread:
      return "Unread";
  }
  return "None.";
}

std::string_view RequestStatusText(std::optional<RequestStatus> status) {
  return status ? RequestStatusText(*status) : "None.";
}

PartHeaderFields ParsePartHeader(const PartHeader& h) {
  PartHeaderFields f;
  f.product = Get(h, kProduct);
  f.request_type = FromStoredNumber<RequestType>(h[kTypeOffset]);
  f.priority = h[kPriorityOffset];
  f.confirmation_field = Get(h, kConfirmation);
  f.confirmation = ConfirmationNumber::Parse(f.confirmation_field);
  f.status = FromStoredNumber<RequestStatus>(GetU16(h, kHeaderStatusOffset));
  f.long_form = GetU16(h, kHeaderLongFlagOffset);
  f.support_status = Get(h, kSupportStatus);
  f.vendor = Get(h, kVendor);
  f.description = Get(h, kDescription);
  f.vendor_email = Get(h, kVendorEmail);
  return f;
}

Result<PartTrailer> ParsePartTrailer(std::span<const uint8_t> tail, uint64_t file_size) {
  const Error none = MakeError(ENOENT, "no part trailer");
  PartTrailer out;
  if (tail.size() > file_size) return none;
  size_t header_size;
  if (tail.size() >= kLongTrailerSize && MarkerAt(tail, tail.size() - kLongTrailerSize)) {
    out.long_form = true;
    header_size = kPartHeaderSize;
  } else if (tail.size() >= kShortTrailerSize && MarkerAt(tail, tail.size() - kShortTrailerSize)) {
    header_size = kShortPartHeaderSize;
  } else {
    return none;
  }
  const size_t trailer_size = kPartMarker.size() + header_size + kPartTailFieldsSize;
  const auto t = tail.last(trailer_size);
  out.marker_offset = file_size - trailer_size;
  std::copy_n(t.begin() + kPartMarker.size(), header_size, out.header.begin());
  PutU16(out.header, kHeaderLongFlagOffset, out.long_form ? 1 : 0);
  const size_t names = kPartMarker.size() + header_size;
  out.file_name = GetTextField(t, names, kPartNameSize);
  out.start = GetU32(t, names + kPartNameSize);
  out.length = GetU32(t, names + kPartNameSize + 4);
  return out;
}

Result<PartTrailer> ReadPartTrailer(const std::string& path) {
  FileHandle file(path, O_RDONLY);
  int64_t size = file.Size();
  if (!file.ok() || size < 0) return MakeError(ENOENT, path + ": cannot be read");
  std::array<uint8_t, kLongTrailerSize> buffer;
  const size_t n = std::min<size_t>(buffer.size(), static_cast<size_t>(size));
  const auto tail = std::span(buffer).first(n);
  if (!file.ReadExactlyAt(static_cast<uint64_t>(size) - n, tail))
    return MakeError(EIO, path + ": cannot be read");
  return ParsePartTrailer(tail, static_cast<uint64_t>(size));
}

CutResult CutLastPart(const std::string& container) {
  ContainerWriter writer = ContainerWriter::Open(container);
  CutResult r = writer.CutLastPart();
  if (r != CutResult::kCut) return r;
  return writer.Commit() ? r : CutResult::kCopyError;
}

AppendResult AppendPart(const std::string& container, const std::string& source,
                        const PartRequest& request,
                        const std::optional<ConfirmationNumber>& confirmation) {
  ContainerWriter writer = ContainerWriter::Open(container);
  if (writer.AppendPart(source, request, confirmation) != AppendResult::kDone || !writer.Commit())
    return AppendResult::kFailed;
  return AppendResult::kDone;
}

Result<PartHeader> ReadPartHeader(const std::string& path) {
  const Result<PartTrailer> trailer = ReadPartTrailer(path);
  if (!trailer) return trailer.error();
  return trailer->header;
}

RewriteResult RewritePartHeader(const std::string& path, const PartHeader& header) {
  ContainerWriter writer = ContainerWriter::Open(path);
  RewriteResult r = writer.RewritePartHeader(header);
  // Success is 1 in this enum and 0 in AppendResult and CutResult, so compare with the name, not
  // with zero.
  if (r != RewriteResult::kDone) return r;
  return writer.Commit() ? r : RewriteResult::kWriteError;
}

}  // namespace vl
