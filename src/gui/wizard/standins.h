// Stand-ins for the request record and its section operations, with the names and shapes those
// will have, so that the wizard's rules can be written and tested before they arrive. They go
// when the real ones are merged.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/app/program_directories.h"
#include "core/app/start_mode.h"

namespace vl {

// These values go into PersonalInfo::request_type. Problem report is 0 and is also that field's
// default, so an untouched record counts as a problem report.
inline constexpr int16_t kRequestProblemReport = 0;
inline constexpr int16_t kRequestHowTo = 1;
inline constexpr int16_t kRequestInformation = 2;
inline constexpr int16_t kRequestFeedback = 3;
inline constexpr int16_t kRequestRegistration = 4;

struct PersonalInfo {
  std::string first_name, last_name, company, address_1, address_2, city, state, zip_code, country,
      phone, fax, email;
  std::string confirmation;
  int16_t request_type = kRequestProblemReport;
  int16_t pref_contact = 0;
};
struct RequestInfo {
  int32_t vendor_code = 0;
  std::string vendor, email, product;
  int32_t product_number = 0;
  std::string version, serial_number;
  int16_t priority = 2;
  std::array<std::string, 5> vendor_files;
};
struct RegistrationRequest {
  int16_t include_diags = 1;
};
struct CollectSettings {
  int16_t data_type = 0;
  std::string prev_collect_filename;
};
struct SendMethodSettings {
  int16_t send_method = 0;
};
struct SupportRequest {
  std::string settings_file{"VENDLINK.INI"};
  ProgramDirectories dirs;
  PersonalInfo user;
  RequestInfo req;
  RegistrationRequest registration;
  CollectSettings collect;
  SendMethodSettings send;
};

// The fixed fields are tested first, then the one the preferred contact needs. With pref_contact 1
// and an empty email the result is false, even when phone and fax are filled.
inline bool IsPersonalInfoComplete(const PersonalInfo& u) {
  if (u.first_name.empty() || u.last_name.empty()) return false;
  if (u.address_1.empty() && u.address_2.empty()) return false;
  if (u.city.empty() || (u.state.empty() && u.country.empty())) return false;
  switch (u.pref_contact) {
    case 1:
      return !u.email.empty();
    case 2:
      return !u.phone.empty();
    case 3:
      return !u.fax.empty();
    case 4:
      // Stricter than the checks above: an address held only in address_2, or a country without a
      // state, passes those but fails here.
      return !u.address_1.empty() && !u.city.empty() && !u.state.empty();
    // The default 0 and any value outside 1 to 4 ask for no contact field.
    default:
      return true;
  }
}

enum class LoadFlag { kReset = 0, kRequest = 1 };
// An empty body leaves the record as it was, so values a caller has put in `user` survive the
// call.
inline void LoadUserInfo(SupportRequest&, std::string_view, LoadFlag) {}
// File and flag are ignored: kRequest resets the section just as kReset does. Priority returns to
// 2 and the five vendor file names become empty.
inline void LoadReqInfo(SupportRequest& r, std::string_view, LoadFlag, std::string_view = {}) {
  r.req = {};
}
inline void LoadInformationRequest(SupportRequest&, std::string_view, LoadFlag) {}
inline void LoadSendMethod(SupportRequest&, std::string_view) {}
// The reset turns include_diags back to 1, not 0.
inline void LoadRegistrationRequest(SupportRequest& r, std::string_view, LoadFlag) {
  r.registration = {};
}
inline void LoadProblemReport(SupportRequest&, std::string_view, LoadFlag) {}
inline void LoadComment(SupportRequest&, std::string_view, LoadFlag) {}
inline void LoadCollectSettings(SupportRequest& r, std::string_view) {
  r.collect = {};
}

}  // namespace vl
