#include "core/diagnostics/appended_part.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "core/diagnostics/container.h"
#include "core/diagnostics/file_io.h"
#include "core/platform/atomic_file.h"
#include "core/platform/bytes.h"

namespace vl {
namespace {

// PartHeader fields: offset, width, characters a writer copies.
struct TextField {
  size_t offset, width, max_chars;
};
constexpr TextField kProduct{0, 31, 30};
constexpr size_t kTypeOffset = 31;
constexpr size_t kPriorityOffset = 32;
constexpr TextField kConfirmation{37, 13, 12};
constexpr TextField kSupportStatus{54, 26, 25};
constexpr TextField kVendor{80, 31, 30};
constexpr TextField kDescription{111, 64, 63};
constexpr TextField kVendorEmail{223, 76, 75};

// Trailer fields behind the header: name, start, length.
constexpr size_t kTailFieldsSize = kPartNameSize + 8;

void Put(PartHeader& h, TextField f, std::string_view text) {
  PutTextField(h, f.offset, f.width, f.max_chars, text);
}
std::string Get(const PartHeader& h, TextField f) {
  return GetTextField(h, f.offset, f.width);
}

bool MarkerAt(std::span<const uint8_t> bytes, size_t at) {
  return at + kPartMarker.size() <= bytes.size() &&
         std::equal(kPartMarker.begin(), kPartMarker.end(), bytes.begin() + static_cast<long>(at));
}

std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void AppendTailFields(std::string& out, std::string_view name, uint32_t start, uint32_t length) {
  std::array<uint8_t, kTailFieldsSize> tail{};
  PutTextField(tail, 0, kPartNameSize, kPartNameSize, name);
  PutU32(tail, kPartNameSize, start);
  PutU32(tail, kPartNameSize + 4, length);
  out.append(reinterpret_cast<const char*>(tail.data()), tail.size());
}

void AppendHeader(std::string& out, const PartHeader& h) {
  out.append(reinterpret_cast<const char*>(h.data()), h.size());
}

}  // namespace

PartHeader MakePartHeader(const PartRequest& r, std::string_view confirmation) {
  PartHeader h{};
  Put(h, kProduct, r.product);
  h[kTypeOffset] = static_cast<uint8_t>(r.request_type);
  h[kPriorityOffset] = static_cast<uint8_t>(r.priority);
  PutU16(h, kHeaderStatusOffset, kStatusUnread);
  Put(h, kSupportStatus, r.support_status);
  Put(h, kVendor, r.vendor);
  Put(h, kDescription, r.description);
  Put(h, kVendorEmail, r.vendor_email);
  if (!confirmation.empty()) Put(h, kConfirmation, confirmation);
  return h;
}

PartHeaderFields ParsePartHeader(const PartHeader& h) {
  PartHeaderFields f;
  f.product = Get(h, kProduct);
  f.request_type = h[kTypeOffset];
  f.priority = h[kPriorityOffset];
  f.confirmation = Get(h, kConfirmation);
  f.status = GetU16(h, kHeaderStatusOffset);
  f.long_form = GetU16(h, kHeaderLongFlagOffset);
  f.support_status = Get(h, kSupportStatus);
  f.vendor = Get(h, kVendor);
  f.description = Get(h, kDescription);
  f.vendor_email = Get(h, kVendorEmail);
  return f;
}

bool ParsePartTrailer(std::span<const uint8_t> tail, uint64_t file_size, PartTrailer& out) {
  out = PartTrailer{};
  if (tail.size() > file_size) return false;
  size_t header_size;
  if (tail.size() >= kLongTrailerSize && MarkerAt(tail, tail.size() - kLongTrailerSize)) {
    out.long_form = true;
    header_size = kPartHeaderSize;
  } else if (tail.size() >= kShortTrailerSize && MarkerAt(tail, tail.size() - kShortTrailerSize)) {
    header_size = kShortPartHeaderSize;
  } else {
    return false;
  }
  const size_t trailer_size = kPartMarker.size() + header_size + kTailFieldsSize;
  const auto t = tail.last(trailer_size);
  out.marker_offset = file_size - trailer_size;
  std::copy_n(t.begin() + kPartMarker.size(), header_size, out.header.begin());
  PutU16(out.header, kHeaderLongFlagOffset, out.long_form ? 1 : 0);
  const size_t names = kPartMarker.size() + header_size;
  out.file_name = GetTextField(t, names, kPartNameSize);
  out.start = GetU32(t, names + kPartNameSize);
  out.length = GetU32(t, names + kPartNameSize + 4);
  return true;
}

bool ReadPartTrailer(const std::string& path, PartTrailer& out) {
  out = PartTrailer{};
  FileHandle file(path, O_RDONLY);
  int64_t size = file.Size();
  if (!file.ok() || size < 0) return false;
  std::array<uint8_t, kLongTrailerSize> buffer;
  const size_t n = std::min<size_t>(buffer.size(), static_cast<size_t>(size));
  const auto tail = std::span(buffer).first(n);
  return file.ReadExactlyAt(static_cast<uint64_t>(size) - n, tail) &&
         ParsePartTrailer(tail, static_cast<uint64_t>(size), out);
}

CutResult CutLastPart(const std::string& container) {
  FileHandle file(container, O_RDONLY);
  if (!file.ok()) return CutResult::kCannotOpen;
  PartTrailer trailer;
  if (!ReadPartTrailer(container, trailer)) return CutResult::kNoTrailer;
  // The shortened copy is built beside the container and renamed over it: never a moment
  // without the container, and on any failure the old file stays as it was.
  AtomicReplacement copy(container);
  if (!copy.ok()) return CutResult::kCopyError;
  if (CopyFileBytes(file.fd(), copy.fd(), trailer.start) != trailer.start || !copy.Commit())
    return CutResult::kCopyError;
  return CutResult::kCut;
}

AppendResult AppendPart(const std::string& container, const std::string& source,
                        const PartRequest& request, std::string_view confirmation) {
  CutLastPart(container);  // at most one part: a failure here leaves the old part to be replaced
  std::string image, part;
  if (!ReadWholeFile(container, image) || !ReadWholeFile(source, part))
    return AppendResult::kFailed;
  if (image.size() > UINT32_MAX || part.size() > UINT32_MAX) return AppendResult::kFailed;
  const auto start = static_cast<uint32_t>(image.size());
  image += part;
  image += kPartMarker;
  AppendHeader(image, MakePartHeader(request, confirmation));
  AppendTailFields(image, BaseName(source), start, static_cast<uint32_t>(part.size()));
  return WriteFileAtomically(container, image) ? AppendResult::kDone : AppendResult::kFailed;
}

bool ReadPartHeader(const std::string& path, PartHeader& header) {
  PartTrailer trailer;
  bool found = ReadPartTrailer(path, trailer);
  header = trailer.header;  // zeros when none was found
  return found;
}

RewriteResult RewritePartHeader(const std::string& path, const PartHeader& header) {
  std::string image;
  if (!ReadWholeFile(path, image)) return RewriteResult::kCannotOpen;
  PartTrailer trailer;
  const auto bytes = AsBytes(image);
  const bool found =
      ParsePartTrailer(bytes.last(std::min(bytes.size(), kLongTrailerSize)), image.size(), trailer);
  if (found && trailer.long_form) {
    // The name, start and length behind the header keep their values.
    std::copy(header.begin(), header.end(),
              image.begin() + static_cast<long>(trailer.marker_offset + kPartMarker.size()));
  } else if (found) {
    const std::string tail_fields = image.substr(image.size() - kTailFieldsSize);
    image.resize(trailer.marker_offset + kPartMarker.size());
    AppendHeader(image, header);
    image += tail_fields;
  } else {
    image += kPartMarker;
    AppendHeader(image, header);
    AppendTailFields(image, {}, 0, 0);
  }
  return WriteFileAtomically(path, image) ? RewriteResult::kDone : RewriteResult::kWriteError;
}

}  // namespace vl
