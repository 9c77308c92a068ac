/*
 * Turns the bytes of a package into PackageContents: the head is parsed first, then the live
 * directory entries are decompressed into sections, and last the trailer near the end is looked
 * for, which tells where the appended part lies. The overload that takes a path loads the file and
 * hands its bytes on, so both apply the same checks. A failed read can leave sections already
 * decoded in `out`, so callers must go by the return value.
 */
#include "core/privacy/package_contents.h"

#include <algorithm>

#include "core/diagnostics/lzss.h"
#include "core/platform/regular_file.h"

namespace vl {

// The pointer leads into `sections` and is void once that vector changes; null means there is no
// section of this type.
const ContentSection* PackageContents::Find(int type) const {
  for (const ContentSection& s : sections)
    if (s.type == type) return &s;
  return nullptr;
}

bool ReadPackageContents(std::span<const uint8_t> image, PackageContents& out, std::string& error) {
  out = PackageContents{};
  const Result<ContainerHead> parsed = ParseHead(image);
  if (!parsed) {
    error = "not a diagnostic file (shorter than its 2754-byte head)";
    return false;
  }
  const ContainerHead& head = *parsed;
  out.preamble = head.preamble;
  uint64_t decoded = 0;
  for (size_t i = 0; i < head.entries.size(); ++i) {
    const SectionEntry& e = head.entries[i];
    // Only the first live entry of a type counts, as every reader takes it.
    if (e.type == 0 || e.length <= 0 || FindSectionIn(head, e.type) != static_cast<int>(i))
      continue;
    // Negative offsets fail the first test, so the cast in the second sees none of them.
    if (e.offset < static_cast<int32_t>(kHeadSize) ||
        static_cast<size_t>(e.offset) >= image.size()) {
      error = "section " + std::to_string(e.type) + " lies outside the file";
      return false;
    }
    // Claimed lengths are added up before decoding: after 20 MiB, a section claiming 13 MiB makes
    // 33 and is refused undecoded.
    decoded += static_cast<uint64_t>(e.length);
    if (decoded > kMaxDecodedContents) {
      error = "its sections would decode to more than " +
              std::to_string(kMaxDecodedContents >> 20) + " MiB";
      return false;
    }
    LzssVectorSink sink;
    const LzssDecodeResult r = LzssDecode(image.subspan(static_cast<size_t>(e.offset)),
                                          static_cast<uint64_t>(e.length), sink);
    if (r.produced != static_cast<uint64_t>(e.length)) {
      error = "section " + std::to_string(e.type) + " ends before its length";
      return false;
    }
    out.sections.push_back(
        {e.type, e.stamp,
         std::string(reinterpret_cast<const char*>(sink.out.data()), sink.out.size())});
  }
  const auto tail = image.last(std::min(image.size(), kLongTrailerSize));
  if (const Result<PartTrailer> found = ParsePartTrailer(tail, image.size())) {
    const PartTrailer& trailer = *found;
    out.has_part = true;
    out.header = trailer.header;
    out.part_name = trailer.file_name;
    // A range that is empty, begins inside the head or passes the marker leaves `part` empty,
    // though has_part stays true.
    const uint64_t end = static_cast<uint64_t>(trailer.start) + trailer.length;
    if (trailer.length > 0 && trailer.start >= kHeadSize && end <= trailer.marker_offset)
      out.part.assign(reinterpret_cast<const char*>(image.data()) + trailer.start, trailer.length);
  }
  return true;
}

bool ReadPackageContents(const std::string& path, PackageContents& out, std::string& error) {
  const Result<std::string> read_file = ReadRegularFile(path, kMaxPackageSize);
  if (!read_file) {
    out = PackageContents{};
    error = path + ": " + read_file.message();
    return false;
  }
  const std::string& image = *read_file;
  const bool read = ReadPackageContents(
      std::span(reinterpret_cast<const uint8_t*>(image.data()), image.size()), out, error);
  if (!read) error = path + ": " + error;
  return read;
}

}  // namespace vl
