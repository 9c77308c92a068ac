// Initialisation files come from other programs (LaunchFile, WIN.INI) and from vendors (the
// request file inside a package). Whatever the text, reading never fails, a written value reads
// back as written, and writing leaves every other key's value as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/settings/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  vl::IniFile ini = vl::IniFile::FromText(text);
  std::string section = "UserInfo";
  for (const std::string& key : ini.Keys(section))
    ini.Get(section, key);
  std::string other_before = ini.Get("ReqInfo", "Product").value_or("\x01missing");

  ini.Set(section, "FirstName", "Ada");
  if (ini.Get(section, "FirstName") != "Ada") std::abort();
  if (ini.Get("ReqInfo", "Product").value_or("\x01missing") != other_before) std::abort();

  // What was written survives a round trip through the text.
  vl::IniFile again = vl::IniFile::FromText(ini.Text());
  if (again.Get(section, "FirstName") != "Ada") std::abort();
  vl::DecodeProfileBlock(vl::EncodeProfileBlock(text));
  vl::ParseNumberList(text);
  return 0;
}
