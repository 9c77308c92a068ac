#include "core/transmission/package_check.h"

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

PackageCheck CheckRequestPackage(std::span<const uint8_t> bytes) {
  PackageCheck result;
  ContainerHead head;
  if (!ParseHead(bytes, head)) {
    result.problem = "shorter than a package's head";
    return result;
  }
  uint64_t end = bytes.size();
  PartTrailer trailer;
  if (ParsePartTrailer(bytes, bytes.size(), trailer)) {
    // A trailer without a part (start and length 0) closes the sections directly.
    const bool empty = trailer.start == 0 && trailer.length == 0;
    if (!empty && static_cast<uint64_t>(trailer.start) + trailer.length != trailer.marker_offset) {
      result.problem = "its appended part does not match its trailer";
      return result;
    }
    end = empty ? trailer.marker_offset : trailer.start;
  }
  bool description = false, request_file = false;
  for (const SectionEntry& e : head.entries) {
    if (e.type == 0 || e.length <= 0) continue;
    const std::string which = "section " + std::to_string(e.type);
    if (e.method != kMethodLzss) {
      result.problem = which + " is not stored the known way";
      return result;
    }
    if (e.offset < static_cast<int32_t>(kHeadSize) || e.stored_length <= 0 ||
        static_cast<uint64_t>(e.offset) + static_cast<uint64_t>(e.stored_length) > end) {
      result.problem = which + " lies outside the file";
      return result;
    }
    CountingSink sink;
    auto stored =
        bytes.subspan(static_cast<size_t>(e.offset), static_cast<size_t>(e.stored_length));
    LzssDecodeResult r = LzssDecode(stored, static_cast<uint64_t>(e.length), sink);
    if (r.produced != static_cast<uint64_t>(e.length)) {
      result.problem = which + " is damaged";
      return result;
    }
    if (e.type == kDescriptionSection) description = e.length == kDescriptionRecordSize;
    if (e.type == kRequestFileSection) request_file = true;
  }
  if (!description) {
    result.problem = "it has no description (section 1)";
  } else if (!request_file) {
    result.problem = "it carries no request file (section 80)";
  } else {
    result.ok = true;
  }
  return result;
}

}  // namespace vl
