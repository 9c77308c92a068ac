// The version note reader on any bytes, in memory and from a file: both must agree, and a note
// found must have come from the bytes (a found version is never made up from nothing).
#include <cstdlib>

#include "core/platform/version_note.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vl::fuzz::ScratchFile file("version_note");
  const vl::VersionNote in_memory = vl::ParseVersionNote({data, size});
  file.Write(data, size);
  const vl::VersionNote on_disk = vl::ReadVersionNote(file.path());
  if (in_memory.lookup != on_disk.lookup || !(in_memory.version == on_disk.version)) std::abort();
  if (in_memory.lookup != vl::VersionLookup::kFound && !(in_memory.version == vl::FileVersion{}))
    std::abort();
  // The smallest file with a note: the ELF32 header and one 32-byte note.
  if (in_memory.lookup == vl::VersionLookup::kFound && size < 52 + 32) std::abort();
  return 0;
}
