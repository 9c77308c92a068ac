// The texts the request letter and the printed reports share, and the rules that pick them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/letters/letter_diagnostics.h"
#include "core/request/support_request.h"

namespace vl {

// Who publishes the program and runs the vendor service; the first line of the letter and of
// every report.
inline constexpr std::string_view kPublisherLine = "Vendlink Support Network";
// "Vendlink" " Version " "2.11".
inline constexpr std::string_view kProgramLine = "Vendlink Version 2.11";
// Ends the non-subscriber paragraphs: where a vendor learns about the service.
inline constexpr std::string_view kClosingSentence =
    "To learn how your company can subscribe to the Vendlink service, visit "
    "www.vendlink.example or write to subscribe@vendlink.example.";

inline constexpr std::string_view kNotSent = "Not Sent";
inline constexpr std::string_view kNone = "None.";
inline constexpr std::string_view kYes = "Yes";
inline constexpr std::string_view kNo = "No";
inline constexpr std::string_view kInterestedIn = "I am interested in ";

// PrefContact as the letter names it.
inline constexpr std::array<std::string_view, 5> kLetterContactMethods = {
    "Vendlink", "EMail", "Phone", "Fax", "Postal Service"};

inline constexpr std::string_view kTechnicalSupport = "Technical Support";
inline constexpr std::string_view kCustomerService = "Customer Service";
inline constexpr std::string_view kSales = "Sales";
inline constexpr std::string_view kHumanResources = "Human Resources";
inline constexpr std::string_view kMarketing = "Marketing";

inline constexpr std::string_view kNotAttached =
    "System Diagnostic File is not attached\nto the Letter.";
inline constexpr std::string_view kSummaryHeading = "SYSTEM CONFIGURATION SUMMARY";
inline constexpr std::string_view kDiagnosticsAttached =
    "User has attached a System Diagnostic\nFile to this request.";
inline constexpr std::string_view kDiagnosticsNotAttached =
    "The user has chosen not to attach a\nSystem Diagnostic File or unable to perform collection "
    "for this request.";
inline constexpr std::string_view kRestriction =
    "The information in this request may not be sold or used except in connection with support "
    "from vendor requested.";

// The registration questionnaire's labels, in order; a line break splits a label over two lines.
inline constexpr std::array<std::string_view, 5> kQuestionnaireLabels = {
    "Type of Business?:", "Your Occupation?:", "Number of PCs at\n this location?:",
    "How did you hear\nabout our Product?:", "Where did you buy\nthis product?:"};
// What the registration's three interest flags ask for.
inline constexpr std::string_view kMultiUserInterest = "multiple user licensing";
inline constexpr std::string_view kResellerInterest = "reseller info";
inline constexpr std::string_view kInvestorInterest = "investor info";

// The non-subscriber paragraphs, for a vendor that is not an active subscriber.
inline constexpr std::string_view kProblemReportNonSubscriber =
    "If you were a Vendlink subscribing vendor, this problem report would include a detailed "
    "system configuration file, providing in-depth information about the users system that can "
    "lead to a rapid problem resolution.  ";
inline constexpr std::string_view kRegistrationNonSubscriber =
    "If you were a Vendlink subscribing vendor, here would be a file attached to this letter "
    "containing extensive details about the users system.  The information  in this file would "
    "be used as a baseline of the users system at the time the product was installed.  You would "
    "use this information to compare to the information the user will send you when they have a "
    "problem.  ";

// "There are %d user file(s) attached:" and "There are %d vendor file(s) requested:".
inline constexpr std::string_view kUserFiles = "user file(s) attached:";
inline constexpr std::string_view kVendorFiles = "vendor file(s) requested:";
std::string FileListHeading(int count, std::string_view kind);
// The names that are not empty.
int FileCount(const std::array<std::string, 5>& files);

// The request type's name in letters and reports; empty outside 0 to 4.
std::string_view RequestTypeName(RequestType request_type);
// The letter's name for the way of contact; empty outside 0 to 4.
std::string_view LetterContactText(int pref_contact);
// "Yes" or "No".
inline std::string_view YesNo(bool yes) {
  return yes ? kYes : kNo;
}
// The first line break replaced by a space.
std::string OneLine(std::string_view text);

// The departments the request is for, in the letter's order. A Problem Report and a How To ask
// Technical Support, Feedback and Registration Customer Service; an Information Request one
// department per group of ticked topics (Customer Service when none is ticked).
std::vector<std::string_view> AttentionDepartments(const SupportRequest& request);

// The texts of the ticked information topics, in order.
std::vector<std::string_view> InformationInterests(const SupportRequest& request);
// The chosen answer of questionnaire question `question` (0 to 4); empty outside its list.
std::string_view QuestionnaireAnswer(const RegistrationRequest& registration, int question);
// What the registration's interest flags ask for, in order.
std::vector<std::string_view> RegistrationInterests(const RegistrationRequest& registration);

// The names of the areas the exclusion string leaves out ("/E:" then letters each with an
// optional mark; a letter without a mark is excluded), in the string's order.
std::vector<std::string_view> ExcludedAreas(std::string_view exclusion);
// "level/run mode" of the collection, e.g. "Default/Windowed"; a part outside its list is empty.
std::string CollectMethodText(const CollectSettings& collect);
// The Windows line's value: "Windows Version %d.%d" below 4, "Windows 95" from 4, empty for a
// negative major version.
std::string WindowsText(int major, int minor);
// "%d.%02d".
std::string VersionText(int major, int minor);

// A label and its value, which may take further lines (the second address line, a second floppy
// or hard disk; an empty further line stays a blank line).
struct LabelledLines {
  std::string_view label;
  std::vector<std::string> values;
};
// The sender: Name, Company, Address (with its second line when there is one), City, State, Zip,
// Country (when given), Phone, FAX, Email and the way of contact.
std::vector<LabelledLines> SenderLines(const PersonalInfo& u);
// CPU, NPU, Windows (when the file has its record), DOS, Memory, Floppy, Hard Drv, Serial,
// Parallel, Mouse, Sound, Modem, CD-ROM and Network, from the request's SummaryStrings and the
// DiagnosticFile's records.
std::vector<LabelledLines> SummaryHardware(const SummaryStrings& s, const LetterDiagnostics& d);
// The collection date and time of the file by the date conventions; empty when it is not known.
std::string CollectedOnText(const LetterDiagnostics& d);

}  // namespace vl
