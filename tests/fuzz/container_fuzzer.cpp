// A container's head and sections as the readers take them from a file.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/diagnostics/container.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vl::fuzz::ScratchFile file("container");
  file.Write(data, size);
  const std::string& path = file.path();

  // The head parsed from memory is the reference for the readers that take the path; file info may
  // be read only where this parse succeeds.
  const auto parsed_head = vl::ParseHead({data, size});
  const bool parsed = parsed_head.ok();
  const vl::ContainerHead head = parsed_head.value_or({});
  const bool has_info = vl::ReadFileInfo(path).ok();
  if (has_info && !parsed) std::abort();

  std::vector<int> types;
  for (const auto& e : head.entries)
    if (e.type != 0 && std::find(types.begin(), types.end(), e.type) == types.end())
      types.push_back(e.type);
  // Keeps four distinct non-zero types, then adds 1 even if absent or repeated: entries 7, 7, 0, 9
  // give 7, 9, 1.
  if (types.size() > 4) types.resize(4);
  types.push_back(1);
  for (int type : types) {
    vl::SectionEntry entry;
    const int index = vl::FindSection(path, type, &entry);
    if (index >= 0 && (head.entries[static_cast<size_t>(index)].type != type ||
                       head.entries[static_cast<size_t>(index)].length <= 0))
      std::abort();
    const size_t length =
        index >= 0 ? static_cast<size_t>(head.entries[static_cast<size_t>(index)].length) : 16;
    // The cap keeps a huge claimed length from being allocated: length 20000 gives 8192 bytes plus
    // 8 guard bytes.
    std::vector<uint8_t> record(std::min<size_t>(length, 8192) + 8, 0x5A);
    const bool read = vl::ReadSection(path, type, {record.data(), record.size() - 8}).ok();
    // Success depends on the entry and its offset, not on the buffer, so a section longer than
    // 8192 must still read.
    if (read !=
        (index >= 0 && entry.type == type && head.entries[static_cast<size_t>(index)].offset >= 0))
      std::abort();
    // Checked after failed reads too.
    if (!std::all_of(record.end() - 8, record.end(), [](uint8_t b) { return b == 0x5A; }))
      std::abort();
  }
  return 0;
}
