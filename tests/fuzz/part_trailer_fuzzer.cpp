// The part trailer at the end of a file: parsed from memory and read from a file, both ways alike.
#include <cstdlib>

#include "core/diagnostics/appended_part.h"
#include "scratch_file.h"

// Gives the same bytes to the in-memory parser and, through one scratch file rewritten for each
// input, to the two readers that take a path, and aborts when they disagree.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vl::fuzz::ScratchFile file("trailer");
  file.Write(data, size);
  const std::string& path = file.path();

  const auto parsed = vl::ParsePartTrailer({data, size}, size);
  const bool found = parsed.ok();
  const vl::PartTrailer from_memory = parsed.value_or({});
  if (found) {
    // The trailer must run from its marker exactly to the end: in a 1000-byte input the marker
    // sits at 537 for the long form, at 916 for the short.
    if (from_memory.marker_offset + (from_memory.long_form ? 463 : 84) != size) std::abort();
    vl::PartHeaderFields f = vl::ParsePartHeader(from_memory.header);
    if (f.product.size() > 31 || f.confirmation_field.size() > 13 || f.vendor_email.size() > 76 ||
        f.long_form != (from_memory.long_form ? 1 : 0))
      std::abort();
  }
  const auto read_trailer = vl::ReadPartTrailer(path);
  if (read_trailer.ok() != found) std::abort();
  const vl::PartTrailer from_file = read_trailer.value_or({});
  const auto read_header = vl::ReadPartHeader(path);
  // The order matters: the header is dereferenced only after both reads are known to have
  // succeeded.
  if (read_header.ok() != found || (found && *read_header != from_memory.header)) std::abort();
  if (found && (from_file.start != from_memory.start || from_file.length != from_memory.length ||
                from_file.file_name != from_memory.file_name))
    std::abort();
  return 0;
}
