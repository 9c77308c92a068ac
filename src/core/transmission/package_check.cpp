#include "core/transmission/package_check.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/container.h"
#include "core/diagnostics/file_io.h"
#include "core/diagnostics/lzss.h"

namespace vl {
namespace {

// Counts the bytes a section decodes to, without keeping them.
class CountingSink : public LzssSink {
 public:
  bool Write(std::span<const uint8_t> bytes) override {
    count += bytes.size();
    return true;
  }
  uint64_t count = 0;
};

// The bytes a check reads: a package in memory or in a file.
class PackageBytes {
 public:
  virtual ~PackageBytes() = default;
  virtual uint64_t size() const = 0;
  // Exactly out.size() bytes at `offset`; false when they are not there.
  virtual bool Read(uint64_t offset, std::span<uint8_t> out) const = 0;
};

class SpanBytes : public PackageBytes {
 public:
  explicit SpanBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  bool Read(uint64_t offset, std::span<uint8_t> out) const override {
    if (offset > bytes_.size() || out.size() > bytes_.size() - offset) return false;
    std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
};

class FileBytes : public PackageBytes {
 public:
  FileBytes(const FileHandle& file, uint64_t size) : file_(file), size_(size) {}
  uint64_t size() const override { return size_; }
  bool Read(uint64_t offset, std::span<uint8_t> out) const override {
    return file_.ReadExactlyAt(offset, out);
  }

 private:
  const FileHandle& file_;
  uint64_t size_;
};

// A section's stored bytes as the decoder's input, a buffer at a time.
class SectionSource : public LzssSource {
 public:
  SectionSource(const PackageBytes& bytes, uint64_t offset, uint64_t length)
      : bytes_(bytes), offset_(offset), left_(length) {}
  size_t Read(std::span<uint8_t> buffer) override {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), left_));
    if (n == 0 || !bytes_.Read(offset_, buffer.first(n))) return 0;
    offset_ += n;
    left_ -= n;
    return n;
  }

 private:
  const PackageBytes& bytes_;
  uint64_t offset_, left_;
};

Status Check(const PackageBytes& bytes) {
  auto refused = [](std::string problem) { return MakeError(EINVAL, std::move(problem)); };
  std::vector<uint8_t> head_bytes(kHeadSize);
  if (!bytes.Read(0, head_bytes)) return refused("shorter than a package's head");
  const Result<ContainerHead> parsed = ParseHead(head_bytes);
  if (!parsed) return refused("shorter than a package's head");
  const ContainerHead& head = *parsed;
  // The trailer lies in the last bytes of the file.
  std::vector<uint8_t> tail(
      static_cast<size_t>(std::min<uint64_t>(bytes.size(), kLongTrailerSize)));
  uint64_t end = bytes.size();
  if (bytes.Read(bytes.size() - tail.size(), tail)) {
    if (const Result<PartTrailer> found = ParsePartTrailer(tail, bytes.size())) {
      const PartTrailer& trailer = *found;
      // A trailer without a part (start and length 0) closes the sections directly.
      const bool empty = trailer.start == 0 && trailer.length == 0;
      if (!empty && static_cast<uint64_t>(trailer.start) + trailer.length != trailer.marker_offset)
        return refused("its appended part does not match its trailer");
      end = empty ? trailer.marker_offset : trailer.start;
    }
  }
  bool description = false, request_file = false;
  for (const SectionEntry& e : head.entries) {
    if (e.type == 0 || e.length <= 0) continue;
    const std::string which = "section " + std::to_string(e.type);
    if (e.method != kMethodLzss) return refused(which + " is not stored the known way");
    if (e.offset < static_cast<int32_t>(kHeadSize) || e.stored_length <= 0 ||
        static_cast<uint64_t>(e.offset) + static_cast<uint64_t>(e.stored_length) > end)
      return refused(which + " lies outside the file");
    CountingSink sink;
    SectionSource stored(bytes, static_cast<uint64_t>(e.offset),
                         static_cast<uint64_t>(e.stored_length));
    LzssDecodeResult r = LzssDecode(stored, static_cast<uint64_t>(e.length), sink);
    if (r.produced != static_cast<uint64_t>(e.length)) return refused(which + " is damaged");
    if (e.type == kDescriptionSection) description = e.length == kDescriptionRecordSize;
    if (e.type == kRequestFileSection) request_file = true;
  }
  if (!description) return refused("it has no description (section 1)");
  if (!request_file) return refused("it carries no request file (section 80)");
  return Ok();
}

}  // namespace

Status CheckRequestPackage(std::span<const uint8_t> bytes) {
  return Check(SpanBytes(bytes));
}

Status CheckRequestPackage(const FileHandle& file, uint64_t size) {
  return Check(FileBytes(file, size));
}

}  // namespace vl
