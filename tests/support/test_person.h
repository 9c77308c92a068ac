// The one person the tests fill in wherever a request needs personal information: complete, with
// every contact detail, to be reached through the vendor service (PrefContact 0).
#pragma once

#include <string>

#include "core/request/request_sections.h"
#include "core/request/support_request.h"
#include "core/settings/profile.h"

namespace vl::test {

inline PersonalInfo TestPerson() {
  PersonalInfo u;
  u.first_name = "Ada";
  u.last_name = "Lovelace";
  u.company = "Analytical Engines";
  u.address_1 = "12 St James's Square";
  u.address_2 = "Floor 2";
  u.city = "London";
  u.state = "Middlesex";
  u.zip_code = "SW1Y 4JH";
  u.country = "England";
  u.phone = "555-0100";
  u.fax = "555-0101";
  u.email = "ada@example.com";
  return u;
}

// The same person as [UserInfo] of a SettingsFile holds them.
inline std::string TestPersonSettings() {
  SupportRequest r;
  r.user = TestPerson();
  IniFile ini = IniFile::FromText("");
  PutUserInfo(r, ini);
  return ini.Text();
}

}  // namespace vl::test
