/*
 * Turns a support request and the facts of its diagnostic file into the words and labelled lines
 * of a letter. Small functions translate stored choices, flags and version numbers into text,
 * while SenderLines and SummaryHardware assemble such texts into ordered lines. Nothing is kept
 * between calls except constant tables, and several of these are matched by position with tables
 * declared elsewhere, so their order matters.
 */
#include "core/letters/letter_texts.h"

#include <cstdio>

#include "core/platform/codepage.h"
#include "core/request/request_choices.h"
#include "core/settings/date_format.h"

namespace vl {
namespace {

// The test areas as the letter names them, in the order of kTestAreas (M G C 9 A 5 7 B J 8 D N 3
// I H 6 E K 2 O L).
constexpr std::array<std::string_view, kTestAreas.size()> kLetterAreaNames = {"CPU",
                                                                              "NPU",
                                                                              "Bus",
                                                                              "Com Ports",
                                                                              "LPT Ports",
                                                                              "Hard Drives",
                                                                              "Video",
                                                                              "Sound",
                                                                              "Drive List",
                                                                              "IRQ",
                                                                              "I/O Ports",
                                                                              "Network",
                                                                              "DOS Benchmarks",
                                                                              "Modem",
                                                                              "Real Time Clock",
                                                                              "Floppy",
                                                                              "EMS Memory",
                                                                              "XMS Memory",
                                                                              "System Files",
                                                                              "Device Caps",
                                                                              "Power Management"};

// Looked up by the number stored in the collection method, so the order is part of the stored
// format; the first three follow the levels 0 to 2 of kLevelTestAreas.
constexpr std::array<std::string_view, 4> kCollectionLevels = {"Minimum", "Default", "Advanced",
                                                               "Custom"};
constexpr std::array<std::string_view, 3> kRunModes = {"DropToDOS", "FullScreen", "Windowed"};

// Information topics by department, in the letter's order (indexes into the topic flags).
struct TopicGroup {
  std::string_view department;
  std::vector<int> topics;
};
// The table is built on the first call and then shared; its vectors allocate memory, so it can't
// be a constexpr constant like the tables above.
const std::array<TopicGroup, 4>& TopicGroups() {
  static const std::array<TopicGroup, 4> groups = {{
      {kCustomerService, {0, 1, 6}},  // upgrades, basic information, mailing list
      {kHumanResources, {3}},         // employment
      {kMarketing, {4, 5}},           // reseller, investor
      {kSales, {7, 8, 9, 2}},         // sales call, international, licensing, pricing
  }};
  return groups;
}

}  // namespace

// A type without an entry gives an empty text instead of a null dereference.
std::string_view RequestTypeName(RequestType request_type) {
  const RequestTypeInfo* info = RequestTypeOf(request_type);
  return info ? info->label : std::string_view();
}

std::string_view LetterContactText(int pref_contact) {
  return ChoiceText(kLetterContactMethods, pref_contact);
}

std::string FileListHeading(int count, std::string_view kind) {
  return "There are " + std::to_string(count) + " " + std::string(kind);
}

// Filled slots count wherever they are, so an empty one between two names does no harm.
int FileCount(const std::array<std::string, 5>& files) {
  int n = 0;
  for (const std::string& f : files)
    n += f.empty() ? 0 : 1;
  return n;
}

std::string OneLine(std::string_view text) {
  std::string line(text);
  size_t lf = line.find('\n');
  if (lf != std::string::npos) line[lf] = ' ';
  return line;
}

// Problem reports and how-to questions go to technical support, and information requests to each
// department with a chosen topic, in the order of TopicGroups. The other types go to customer
// service.
std::vector<std::string_view> AttentionDepartments(const SupportRequest& request) {
  switch (request.user.request_type) {
    case RequestType::kProblemReport:
    case RequestType::kHowTo:
      return {kTechnicalSupport};
    case RequestType::kInformation: {
      std::vector<std::string_view> departments;
      for (const TopicGroup& group : TopicGroups()) {
        for (int topic : group.topics) {
          if (request.information.topics[static_cast<size_t>(topic)]) {
            // The break after this adds a department once however many of its topics are chosen:
            // topics 2 and 8 give Sales a single time, and topics 2 and 3 give Human Resources,
            // then Sales.
            departments.push_back(group.department);
            break;
          }
        }
      }
      // An information request with no topic chosen still needs an addressee, so the list is never
      // empty.
      if (departments.empty()) departments.push_back(kCustomerService);
      return departments;
    }
    default:
      return {kCustomerService};
  }
}

// Follows the order of kInformationTopics, not the department order used by AttentionDepartments.
// The topic flags are indexed by the same numbers.
std::vector<std::string_view> InformationInterests(const SupportRequest& request) {
  std::vector<std::string_view> interests;
  for (size_t i = 0; i < kInformationTopics.size(); ++i)
    if (request.information.topics[i]) interests.push_back(kInformationTopics[i]);
  return interests;
}

// Questions are numbered from 0 to 4, and another number gives an empty text, so a caller can pass
// one without checking it first.
std::string_view QuestionnaireAnswer(const RegistrationRequest& r, int question) {
  switch (question) {
    case 0:
      return ChoiceText(kTypeofBusinessAnswers, r.type_of_business);
    case 1:
      return ChoiceText(kYourOccupationAnswers, r.your_occupation);
    case 2:
      return ChoiceText(kPCsSupportedAnswers, r.pcs_supported);
    case 3:
      return ChoiceText(kWhereHeardAnswers, r.where_heard);
    case 4:
      return ChoiceText(kWherePurchasedAnswers, r.where_purchased);
    default:
      return {};
  }
}

std::vector<std::string_view> RegistrationInterests(const RegistrationRequest& r) {
  std::vector<std::string_view> interests;
  if (r.multi_user) interests.push_back(kMultiUserInterest);
  if (r.reseller_info) interests.push_back(kResellerInterest);
  if (r.investor_info) interests.push_back(kInvestorInterest);
  return interests;
}

// Lists the letters that carry no mark, in the order of the string. From
// "M=G=C=9A+5=7=B=J=8D=N3IH=6=K=E=2=OL" come 9, 8, N, 3, I, O and L, so the result starts with
// "Com Ports" and "IRQ". A letter absent from the string is not listed, though TestAreas counts it
// as excluded; an empty string therefore gives an empty list.
std::vector<std::string_view> ExcludedAreas(std::string_view exclusion) {
  if (exclusion.starts_with(kExclusionPrefix)) exclusion.remove_prefix(kExclusionPrefix.size());
  std::vector<std::string_view> areas;
  for (size_t i = 0; i < exclusion.size(); ++i) {
    char c = exclusion[i];
    if (c == '=' || c == '+') continue;
    // The length test comes first because the last letter may have nothing after it; it then
    // counts as unmarked, like the L in "OL".
    bool marked = i + 1 < exclusion.size() && (exclusion[i + 1] == '=' || exclusion[i + 1] == '+');
    if (marked) continue;
    // The position in kTestAreas picks the letter's wording from kLetterAreaNames, so both tables
    // must keep the same order. A character that names no area matches nothing and is skipped.
    for (size_t a = 0; a < kTestAreas.size(); ++a)
      if (kTestAreas[a].letter == c) areas.push_back(kLetterAreaNames[a]);
  }
  return areas;
}

// Joins level and run mode with a slash, as in "Default/FullScreen".
std::string CollectMethodText(const CollectSettings& collect) {
  std::string text(ChoiceText(kCollectionLevels, StoredNumber(collect.method)));
  text += '/';
  text += ChoiceText(kRunModes, collect.collect_type);
  return text;
}

// A negative major version gives an empty text, and 4 or more gives "Windows 95" whatever the
// minor version. Below that the minor number is not padded: 3 and 10 give "Windows Version 3.10",
// 3 and 1 give "Windows Version 3.1".
std::string WindowsText(int major, int minor) {
  if (major < 0) return {};
  if (major >= 4) return "Windows 95";
  return "Windows Version " + std::to_string(major) + "." + std::to_string(minor);
}

// The minor version is padded to two digits, so 6 and 2 give "6.02" and 6 and 22 give "6.22". Two
// 32-bit numbers at their longest, the point and the NUL take 24 bytes, which fit the buffer.
std::string VersionText(int major, int minor) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%02d", major, minor);
  return text;
}

std::vector<LabelledLines> SenderLines(const PersonalInfo& u) {
  std::vector<LabelledLines> lines = {
      {"Name:", {u.first_name + " " + u.last_name}},
      {"Company:", {u.company}},
      {"Address:", {u.address_1}},
  };
  // Must run while "Address:" is still the last entry, as back() is what makes the second address
  // line a further value under the same label. Only this line and the country are dropped when
  // empty; the other labels stay with a blank value.
  if (!u.address_2.empty()) lines.back().values.push_back(u.address_2);
  lines.push_back({"City:", {u.city}});
  lines.push_back({"State:", {u.state}});
  lines.push_back({"Zip:", {u.zip_code}});
  if (!u.country.empty()) lines.push_back({"Country:", {u.country}});
  lines.push_back({"Phone:", {u.phone}});
  lines.push_back({"FAX:", {u.fax}});
  lines.push_back({"Email:", {u.email}});
  lines.push_back({"Contact:", {std::string(LetterContactText(u.pref_contact))}});
  return lines;
}

// The Windows line is optional and belongs between NPU and DOS, so the list is built in two parts
// with the test between them. Drive entries carry two values under one label, and the port counts,
// CD-ROM and network come from the diagnostic file, not the summary strings.
std::vector<LabelledLines> SummaryHardware(const SummaryStrings& s, const LetterDiagnostics& d) {
  std::vector<LabelledLines> lines = {
      {"CPU", {s[kSummaryCpu]}},
      {"NPU", {s[kSummaryNpu]}},
  };
  if (d.has_windows) lines.push_back({"Windows:", {WindowsText(d.windows_major, d.windows_minor)}});
  const std::vector<LabelledLines> rest = {
      {"DOS", {Cp437ToCp1252(VersionText(d.dos_major, d.dos_minor))}},
      {"Memory:", {s[kSummaryMemory]}},
      {"Floppy", {s[kSummaryFloppy1], s[kSummaryFloppy2]}},
      {"Hard Drv:", {s[kSummaryHardDrive1], s[kSummaryHardDrive2]}},
      {"Serial:", {std::to_string(d.serial_ports)}},
      {"Parallel:", {std::to_string(d.parallel_ports)}},
      {"Mouse", {s[kSummaryMouse]}},
      {"Sound", {s[kSummarySound]}},
      {"Modem", {s[kSummaryModem]}},
      {"CD-ROM", {std::string(YesNo(d.cd_rom))}},
      {"Network", {std::string(YesNo(d.network_index != 0))}},
  };
  // Appended last to keep the printed order: CPU, NPU, Windows if present, then DOS and the rest.
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

std::string CollectedOnText(const LetterDiagnostics& d) {
  // Without file information the stamp holds no collection date, so the text stays empty instead
  // of showing a made-up one.
  if (!d.has_file_info) return {};
  const SectionStamp& at = d.file_info.collected;
  return FormatDateTime(at.day, at.month, at.year, at.hour, at.minute);
}

}  // namespace vl
