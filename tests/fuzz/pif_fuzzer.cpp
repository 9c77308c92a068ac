// Program information files: the section walk of the full-screen switch on any bytes, and the
// field rewrites on a file. Nothing but the flags word and the rewritten fields may change.
#include <cstdlib>
#include <string>

#include "core/diagnostics/pif.h"
#include "core/platform/atomic_file.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vl::fuzz::ScratchFile pif_file("pif");
  static const vl::fuzz::ScratchFile program_file("program");
  static const bool program_made = (program_file.Write(nullptr, 0), true);
  (void)program_made;
  const std::string& pif = pif_file.path();
  const std::string& program = program_file.path();
  const std::string original(reinterpret_cast<const char*>(data), size);

  for (bool on : {true, false}) {
    std::string bytes = original;
    const bool done = vl::SetPifFullScreenIn(bytes, on);
    if (bytes.size() != original.size()) std::abort();
    size_t changed = 0, where = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
      if (bytes[i] != original[i]) ++changed, where = i;
    if (changed > 1 || (changed == 1 && (!done || ((bytes[where] ^ original[where]) != 8))))
      std::abort();
  }

  pif_file.Write(data, size);
  vl::PifResult r =
      vl::SetupPif(pif, original.substr(0, size % 97), program, original.substr(0, 40));
  const std::string after = vl::ReadWholeFile(pif).value_or({});
  if (r == vl::PifResult::kDone) {
    if (size < vl::kPifSize || after.size() != size ||
        after.substr(vl::kPifSize) != original.substr(vl::kPifSize) || after[32] != original[32])
      std::abort();
  } else if (after != original) {
    std::abort();
  }
  // A file whose full-screen bit cannot be set is left as it was.
  if (!vl::SetPifFullScreen(pif, size % 2 == 0)) {
    if (vl::ReadWholeFile(pif).value_or({}) != after) std::abort();
  }
  return 0;
}
