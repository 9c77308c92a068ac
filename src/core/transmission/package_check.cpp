#include "core/transmission/package_check.h"

#include <cerrno>

#include "core/diagnostics/appended_part.h"
#include "core/diagnostics/container.h"
#include "core/diagnostics/lzss.h"

namespace vl {
namespace {

// Where a package name carries '-' while the package has not been sent (the list of previous
// requests reads it there).

// Counts the bytes a section decodes to, without keeping them.
class CountingSink : public LzssSink {
 public:
  bool Write(std::span<const uint8_t> bytes) override {
    count += bytes.size();
    return true;
  }
  uint64_t count = 0;
};

}  // namespace

Status CheckRequestPackage(std::span<const uint8_t> bytes) {
  auto refused = [](std::string problem) { return MakeError(EINVAL, std::move(problem)); };
  const Result<ContainerHead> parsed = ParseHead(bytes);
  if (!parsed) return refused("shorter than a package's head");
  const ContainerHead& head = *parsed;
  uint64_t end = bytes.size();
  if (const Result<PartTrailer> found = ParsePartTrailer(bytes, bytes.size())) {
    const PartTrailer& trailer = *found;
    // A trailer without a part (start and length 0) closes the sections directly.
    const bool empty = trailer.start == 0 && trailer.length == 0;
    if (!empty && static_cast<uint64_t>(trailer.start) + trailer.length != trailer.marker_offset)
      return refused("its appended part does not match its trailer");
    end = empty ? trailer.marker_offset : trailer.start;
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
    auto stored =
        bytes.subspan(static_cast<size_t>(e.offset), static_cast<size_t>(e.stored_length));
    LzssDecodeResult r = LzssDecode(stored, static_cast<uint64_t>(e.length), sink);
    if (r.produced != static_cast<uint64_t>(e.length)) return refused(which + " is damaged");
    if (e.type == kDescriptionSection) description = e.length == kDescriptionRecordSize;
    if (e.type == kRequestFileSection) request_file = true;
  }
  if (!description) return refused("it has no description (section 1)");
  if (!request_file) return refused("it carries no request file (section 80)");
  return Ok();
}

}  // namespace vl
