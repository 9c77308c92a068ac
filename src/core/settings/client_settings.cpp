#include "core/settings/client_settings.h"

#include "core/platform/paths.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"

namespace vl {
namespace {

constexpr std::string_view kPortsSection = "Ports";

std::string ComKey(int port) {
  return std::string(key::kComPrefix) + std::to_string(port);
}

// Looks at the fourth character alone: with a highest port of 4, "COM3" gives 3 and "COM7" gives
// 0.
int PortOf(std::string_view value, int highest_port) {
  if (value.size() < 4) return 0;
  char digit = value[3];
  if (digit < '0' || digit > '9') return 0;
  int port = digit - '0';
  return port > highest_port ? 0 : port;
}

}  // namespace

std::string ClientIniPath() {
  return ModuleDirectory() + std::string(key::kClientIni);
}

ClientSettings LoadClientSettings(const std::string& path, int highest_port) {
  IniFile ini = IniFile::Load(path);
  auto text = [&](std::string_view k, std::string_view dflt = {}) {
    auto v = ini.Get(key::kClient, k);
    return v ? *v : std::string(dflt);
  };
  auto number = [&](std::string_view k, int16_t dflt) {
    auto v = ini.Get(key::kClient, k);
    return v ? ProfileNumberOf(*v) : dflt;
  };
  ClientSettings s;
  s.dial = text(key::kDial, key::kDefaultServiceNumber);
  s.call_wait = text(key::kCallWait);
  s.external = text(key::kExternal);
  s.intl_prefix = text(key::kIntlPrefix);
  s.transfer_file = text(key::kTransferFile);
  s.exit_code = number(key::kExitCode, 0);
  s.text = text(key::kText);
  s.dial_type = number(key::kDialType, 0);
  s.init = text(key::kInit, key::kDefaultInit);
  s.port = PortOf(text(key::kPort, key::kNoComPort), highest_port);
  // Profile numbers are signed 16-bit, so the default 65302 travels as -234 and the cast back
  // restores it.
  s.baud = static_cast<uint16_t>(number(key::kBaud, static_cast<int16_t>(kDefaultBaudCode)));
  if (s.baud == 0) s.baud = kDefaultBaudCode;
  return s;
}

Status SaveClientSettings(const ClientSettings& s, const std::string& path) {
  IniFile ini = IniFile::Load(path);
  ini.Set(key::kClient, key::kDial, s.dial);
  ini.Set(key::kClient, key::kCallWait, s.call_wait);
  ini.Set(key::kClient, key::kExternal, s.external);
  ini.Set(key::kClient, key::kIntlPrefix, s.intl_prefix);
  ini.Set(key::kClient, key::kDialType, std::to_string(s.dial_type));
  ini.Set(key::kClient, key::kInit, s.init);
  ini.Set(key::kClient, key::kPort, ComKey(s.port));
  ini.Set(key::kClient, key::kBaud, std::to_string(s.baud));
  return ini.Save();
}

Status SaveClientText(const std::string& text, const std::string& path) {
  return PutProfileText(key::kClient, key::kText, text, path);
}

int HighestComPort(const IniFile& settings) {
  // Gaps don't matter: COM7 alone in the section gives 7.
  int highest = 4;
  for (int port = 5; port <= 9; ++port)
    if (settings.Get(kPortsSection, ComKey(port))) highest = port;
  return highest;
}

int HighestComPort() {
  return HighestComPort(IniFile::Load(SettingsFilePath()));
}

std::string ComPortDevice(int port, const IniFile& settings) {
  std::string device = settings.Get(kPortsSection, ComKey(port)).value_or("");
  // An empty device name counts as missing. The fallback needs a port of at least 1: port 3 gives
  // /dev/ttyS2.
  return device.empty() ? "/dev/ttyS" + std::to_string(port - 1) : device;
}

std::string ComPortDevice(int port) {
  return ComPortDevice(port, IniFile::Load(SettingsFilePath()));
}

}  // namespace vl
