// The SupportRequest: the one record the whole program works on — the request being composed, the
// user's personal information and the working settings that go with a request. Wizard pages fill
// it, the letter and the reports read it, the section operations (request_sections.h) move it to
// and from initialisation files, and the package build (request_package.h) turns it into a
// request package.
//
// Fields are named after their request-file keys. Their default values are the reset values: the
// values a new request begins with.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/names/confirmation_number.h"
#include "core/names/request_type.h"
#include "core/privacy/privacy_choices.h"
#include "core/settings/client_settings.h"
#include "core/settings/collect_options.h"
#include "core/settings/key_table.h"
#include "core/settings/program_directories.h"
#include "core/settings/send_method_options.h"
#include "core/summary/summary.h"

namespace vl {

struct RequestTypeInfo {
  std::string_view section;  // where the type keeps its own data in the RequestFile
  std::string_view label;    // the type's name in letters, reports and lists
};

// In the order of kRequestTypeList.
inline constexpr std::array<RequestTypeInfo, kRequestTypeList.size()> kRequestTypes = {{
    {key::kSupportRequest, "Problem Report"},
    {key::kHowToRequest, "\"How To\" Request"},
    {key::kInformationRequest, "Product Information"},
    {key::kCustomerFeedback, "Customer Feedback"},
    {key::kRegistrationRequest, "Product Registration"},
}};

// The entry of a RequestType, or nullptr for one that is none of the five.
const RequestTypeInfo* RequestTypeOf(RequestType type);

// The type-of-support choices, indexed by Priority.
inline constexpr std::array<std::string_view, 14> kTypesOfSupport = {
    "30 Days",           "90 Days",       "1 Year",     "More than 1 Year",
    "Support Contract",  "OEM Supported", "Government", "Multi-user",
    "Academic",          "International", "Downloaded", "Evaluation",
    "Int'l Translation", "None"};

// Entry `index` of a list of choices; empty outside it.
std::string_view ChoiceText(std::span<const std::string_view> choices, int index);
// The text of a Priority value; empty outside 0 to 13.
inline std::string_view TypeOfSupportText(int priority) {
  return ChoiceText(kTypesOfSupport, priority);
}

inline constexpr int kSymptomCount = 14;
inline constexpr size_t kSymptomLineLimit = 25;
inline constexpr int kInformationTopicCount = 10;

// Collection settings default: the tests the collector leaves out.
inline constexpr std::string_view kDefaultExclusion = "/E:M+G+C+9+A+5+7+B+J=8D=N=3I=H=6=EK2=OL";

// [UserInfo]
struct PersonalInfo {
  std::string first_name, last_name, company, address_1, address_2, city, state, zip_code, country,
      phone, fax, email;
  // Given by the vendor service to the request last sent or opened.
  std::optional<ConfirmationNumber> confirmation;
  std::string sent_date;  // FileDateStamp form; kept in no file
  RequestType request_type = RequestType::kProblemReport;
  int16_t pref_contact = 0;  // 0 vendor service, 1 e-mail, 2 telephone, 3 fax, 4 post
  int16_t register_user = 1;
  int16_t can_use_info = 0;

  bool operator==(const PersonalInfo&) const = default;
};

// [ReqInfo]
struct RequestInfo {
  int32_t vendor_code = 0;
  std::string vendor, email, attention, product;
  int32_t product_number = 0;  // not stored
  std::string version, serial_number;
  std::string sys_make, sys_model, sys_serial_number;
  int16_t priority = 2;  // type of support, index into kTypesOfSupport
  int16_t support_status_idx = 0;
  std::string support_status;
  int16_t repeat_request = 0;
  int16_t is_collect_attached = 0;
  std::array<std::string, 5> vendor_files;
  std::array<std::string, 5> user_files;

  bool operator==(const RequestInfo&) const = default;
};

// [Support Request]
struct ProblemReport {
  std::array<bool, kSymptomCount> symptoms{};
  std::vector<std::string> symptom_lines;  // labels of the selected symptoms, in check-box order
  std::string description;
  bool description_changed = false;  // the symptom page's mark; also set when a report is read

  bool operator==(const ProblemReport&) const = default;
};

// [Information Request]. Topics in this order: product upgrades, basic product information,
// pricing and ordering, employment, reseller information, investor information, removal from the
// mailing list, a sales person's call, international information, multiple-user licensing.
struct InformationRequest {
  std::array<bool, kInformationTopicCount> topics{};
  std::string description;

  bool operator==(const InformationRequest&) const = default;
};

// [Registration Request]. The five list answers are indexes into the questionnaire's lists.
struct RegistrationRequest {
  int16_t type_of_business = 0, your_occupation = 0, pcs_supported = 0, where_heard = 0,
          where_purchased = 0;
  int16_t multi_user = 0, reseller_info = 0, investor_info = 0;
  int16_t include_diags = 1;  // send system diagnostics with the registration
  std::string comment;

  bool operator==(const RegistrationRequest&) const = default;
};

// DataType of [Settings]: where the request's diagnostics come from.
enum class DataType : int16_t {
  kCollect = 0,   // collected for this request
  kPrevious = 1,  // a DiagnosticFile collected before: a prior file, or the package reopened
  kNone = 2,      // none
};

// CollectStatus of [Settings]: how far the request's collection got.
enum class CollectStatus : int16_t {
  kNone = 0,        // no collection tried for the request
  kFinished = 1,    // the collector ran to its end
  kRunning = 2,     // the collector was started
  kNotStarted = 3,  // it could not be started
};

// [Settings]
struct CollectSettings {
  std::string exclusion{kDefaultExclusion};
  std::string description;
  int16_t vesa = 0, cache = 0, intell_mode = 1;
  DataType data_type = DataType::kCollect;
  int16_t collect_time_out = 0;
  CollectStatus collect_status = CollectStatus::kNone;
  int16_t cache_size = 2, collect_type = 2;
  CollectionLevel method = CollectionLevel::kDefault;
  std::string prev_collect_descr, prev_collect_filename;

  bool operator==(const CollectSettings&) const = default;
};

// [SendMethod]
struct SendMethodSettings {
  SendMethod send_method = SendMethod::kModem;
  std::string ip_address, ftp_dir, send_dir, reply_dir;
  std::string ca_file;  // read only: the user sets it by hand

  bool operator==(const SendMethodSettings&) const = default;
};

// [Vendlink] of a LaunchFile, with the limits of its fields.
inline constexpr size_t kLaunchProductLimit = 29;
inline constexpr size_t kLaunchVersionLimit = 14;
inline constexpr size_t kLaunchSerialLimit = 24;
inline constexpr size_t kLaunchMessageLimit = 4095;
inline constexpr size_t kPathLimit = 259;
struct LaunchData {
  std::string product_name, version, serial_number;
  std::vector<int16_t> problem_codes;
  std::array<std::string, 5> attached_files;
  std::string message;

  bool operator==(const LaunchData&) const = default;
};

// The RequestFile: the module directory followed by VENDLINK.REQ.
std::string RequestFilePath();

struct SupportRequest {
  // Files and names.
  std::string settings_file{key::kSettingsFileName};  // the default file of the section operations
  std::string request_file = RequestFilePath();
  ProgramDirectories dirs;
  std::string package_name;  // numbered name of the request's package, 12 characters
  std::string package_path;  // the request's DiagnosticFile: collected or chosen, then the package

  PersonalInfo user;
  RequestInfo req;
  ProblemReport problem;
  InformationRequest information;
  RegistrationRequest registration;
  std::string how_to_comment;
  std::string feedback_comment;
  CollectSettings collect;
  SummaryStrings summary;
  ClientSettings client;
  SendMethodSettings send;
  LaunchData launch;
  // What the user keeps back from the request's packages ("What Is Sent..."); kept in no file.
  PrivacyChoices privacy;
};

// The personal information needed before a request can be made: both names, an address line, the
// city, a state or a country, and whatever the chosen way of contact needs.
bool IsPersonalInfoComplete(const PersonalInfo& user);

}  // namespace vl
