// UPDATES.VER: any bytes as the list, read into the files still needed for an installed version
// taken from the first two bytes. Every file it names must be a plain name other than the list's
// own, with a destination that stays below Main, of a version the list offers above the one
// installed. The signature check must take any bytes too.
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/replies/reply_record.h"
#include "core/sending/update_list.h"
#include "core/transmission/update_signature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int installed = static_cast<int16_t>(data[0] | (data[1] << 8));
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  const vl::IniFile list = vl::IniFile::FromText(text);
  for (const vl::NeededFile& file : vl::NeededFilesOf(list, installed)) {
    if (!vl::IsPlainName(file.name) || file.name.size() > vl::kUpdateNameLimit ||
        file.name == "UPDATES.VER" || file.name == "updates.ver")
      std::abort();
    const std::string dir = vl::ConfinedDestination("/main/", file.destination);
    if (dir.rfind("/main/", 0) != 0 || dir.find("/../") != std::string::npos ||
        dir.find('\\') != std::string::npos)
      std::abort();
    if (file.version <= installed && installed >= 1) std::abort();
  }
  static const vl::Key32 key{};
  (void)vl::VerifyUpdateList(text, key);
  (void)vl::VerifyUpdateFile(text, "tech.txt", {data, size});
  return 0;
}
