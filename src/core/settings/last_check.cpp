/*
 * Loads and saves the two [Last Check] numbers; saving sets both in one IniFile and writes once,
 * so date and time cannot come from different saves.
 */
#include "core/settings/last_check.h"

#include "core/settings/key_table.h"
#include "core/settings/profile.h"

namespace vl {

LastCheck LoadLastCheck() {
  return {GetProfileLong(key::kLastCheck, key::kDate), GetProfileLong(key::kLastCheck, key::kTime)};
}

Status SaveLastCheck(const Clock& clock) {
  // One clock reading supplies both values, so they cannot straddle midnight.
  LocalMoment now = clock.Now();
  IniFile ini = IniFile::Load(SettingsFilePath());
  ini.Set(key::kLastCheck, key::kDate, std::to_string(DayNumberFromCivil(now.date)));
  ini.Set(key::kLastCheck, key::kTime, std::to_string(TimeOfDay(now)));
  return ini.Save();
}

}  // namespace vl
