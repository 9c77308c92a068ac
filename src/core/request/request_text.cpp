/*
 * Reads a request from a request file or from inside a package, and lays a request out as labelled
 * text. For a package, the request file is extracted to the scratch path and then goes through the
 * same reader as a plain file, so the size limit covers both. The reader takes the personal
 * information first, because the request type found there picks the last section to read.
 * RequestText works from the record alone: it feeds headings and label-value pairs to TextOut, and
 * TypeAnswers adds the part that belongs to the type.
 */
#include "core/request/request_text.h"

#include <fcntl.h>

#include <span>
#include <string_view>
#include <vector>

#include "core/diagnostics/container.h"
#include "core/diagnostics/file_io.h"
#include "core/platform/regular_file.h"
#include "core/request/request_choices.h"
#include "core/request/request_sections.h"

namespace vl {
namespace {

// Counted from 0 and including the indent and the colon. A longer label pushes only its own first
// line further right.
constexpr size_t kValueColumn = 25;

// Writes labelled lines, values starting in one column, continuation lines below them.
class TextOut {
 public:
  void Heading(std::string_view title) {
    if (!out_.empty()) out_ += '\n';
    out_.append(title);
    out_ += '\n';
    indent_ = 2;
  }
  // The label goes on the first line only; later lines are padded with spaces to the same column.
  // With the indent of 2, "Name" makes a head of 7 characters and gets 18 spaces, so its value
  // starts at 25.
  void Line(std::string_view label, std::string_view value) {
    std::string head(indent_, ' ');
    head.append(label);
    head += ':';
    auto lines = SplitLines(value);
    // An empty value still prints its label, since the loop needs one line to run.
    if (lines.empty()) lines.emplace_back();
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string start = i == 0 ? head : std::string();
      // Padding is left out for an empty line, so blank lines inside a text carry no trailing
      // spaces. The size plus 1 keeps at least one space after a long label.
      if (!lines[i].empty()) start.resize(std::max(kValueColumn, start.size() + 1), ' ');
      out_ += start;
      out_.append(lines[i]);
      out_ += '\n';
    }
  }
  void YesNo(std::string_view label, int16_t value) { Line(label, value ? "yes" : "no"); }
  void Choice(std::string_view label, int value, std::span<const std::string_view> choices) {
    std::string text = std::to_string(value);
    // A number outside the list has no text and is printed alone, so an odd stored value stays
    // visible.
    std::string_view name = ChoiceText(choices, value);
    if (!name.empty()) text.append(" = ").append(name);
    Line(label, text);
  }
  const std::string& text() const { return out_; }

 private:
  // CR LF counts as one break, a lone CR or LF as one each. "a\r\n\r\nb" gives "a", "" and "b",
  // while a break at the very end adds no empty line. The views point into `text`, which must
  // outlive them.
  static std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
      size_t end = text.find_first_of("\r\n");
      lines.push_back(text.substr(0, end));
      if (end == std::string_view::npos) break;
      end += (text.compare(end, 2, "\r\n") == 0) ? 2 : 1;
      text.remove_prefix(end);
    }
    return lines;
  }

  std::string out_;
  size_t indent_ = 0;
};

// Empty items are dropped, so unused file slots or address lines leave no gaps; Line then splits
// the result again to put one item on each row.
std::string Joined(std::span<const std::string> items) {
  std::string out;
  for (const auto& item : items) {
    if (item.empty()) continue;
    if (!out.empty()) out += '\n';
    out += item;
  }
  return out;
}

// Without names, flags 0 and 3 give "0, 3"; with names, each set flag takes a line of its own as
// number and text. No flag set gives an empty string.
template <size_t N>
std::string SetFlags(const std::array<bool, N>& flags,
                     std::span<const std::string_view> names = {}) {
  std::string out;
  for (size_t i = 0; i < N; ++i) {
    if (!flags[i]) continue;
    if (!out.empty()) out += names.empty() ? ", " : "\n";
    out += std::to_string(i);
    if (!names.empty()) out.append(" = ").append(ChoiceText(names, static_cast<int>(i)));
  }
  return out;
}

// There is no default case: a type outside the five adds neither heading nor answers.
void TypeAnswers(TextOut& out, const SupportRequest& r) {
  switch (r.user.request_type) {
    case RequestType::kProblemReport:
      out.Heading("Problem report");
      out.Line("Symptoms", SetFlags(r.problem.symptoms));
      out.Line("Symptom lines", Joined(r.problem.symptom_lines));
      out.Line("Description", r.problem.description);
      break;
    case RequestType::kHowTo:
      out.Heading("\"How To\" request");
      out.Line("Comment", r.how_to_comment);
      break;
    case RequestType::kInformation:
      out.Heading("Information request");
      out.Line("Topics", SetFlags(r.information.topics, kInformationTopics));
      out.Line("Description", r.information.description);
      break;
    case RequestType::kFeedback:
      out.Heading("Customer feedback");
      out.Line("Comment", r.feedback_comment);
      break;
    case RequestType::kRegistration: {
      const RegistrationRequest& g = r.registration;
      out.Heading("Product registration");
      out.Choice("Type of business", g.type_of_business, kTypeofBusinessAnswers);
      out.Choice("Occupation", g.your_occupation, kYourOccupationAnswers);
      out.Choice("PCs at this location", g.pcs_supported, kPCsSupportedAnswers);
      out.Choice("Heard about it", g.where_heard, kWhereHeardAnswers);
      out.Choice("Purchased", g.where_purchased, kWherePurchasedAnswers);
      out.YesNo("Multi-user license", g.multi_user);
      out.YesNo("Reseller info", g.reseller_info);
      out.YesNo("Investor info", g.investor_info);
      out.YesNo("Include diagnostics", g.include_diags);
      out.Line("Comment", g.comment);
      break;
    }
  }
}

}  // namespace

RequestReadResult LoadRequestFile(SupportRequest& request, const std::string& path) {
  RegularFile file(path);
  if (!file.ok()) return {path + ": " + file.error().Text()};
  // Tested before the first load, so a refusal leaves the record as it was. Exactly 1048576 bytes
  // still passes.
  if (static_cast<uint64_t>(file.size()) > kRequestFileLimit)
    return {path + ": is " + std::to_string(file.size()) +
            " bytes; a request file of more than 1 MB (1048576 bytes) is refused"};
  // Must come before the switch, because it sets request_type from the file. LoadComment also
  // relies on that value to choose between the How To and the feedback comment.
  LoadUserInfo(request, path, LoadFlag::kRequest);
  LoadReqInfo(request, path, LoadFlag::kRequest);
  switch (request.user.request_type) {
    case RequestType::kProblemReport:
      LoadProblemReport(request, path, LoadFlag::kRequest);
      break;
    case RequestType::kHowTo:
    case RequestType::kFeedback:
      LoadComment(request, path, LoadFlag::kRequest);
      break;
    case RequestType::kInformation:
      LoadInformationRequest(request, path, LoadFlag::kRequest);
      break;
    case RequestType::kRegistration:
      LoadRegistrationRequest(request, path, LoadFlag::kRequest);
      break;
  }
  return {};
}

RequestReadResult LoadPackageRequest(SupportRequest& request, const std::string& package,
                                     const std::string& scratch_path) {
  // Opened only to tell a package that cannot be opened, reported with the system's reason, from
  // one that opens but is too short for a head.
  FileHandle file(package, O_RDONLY);
  if (!file.ok()) return {package + ": " + file.error().Text()};
  const Result<ContainerHead> read = ReadHead(package);
  if (!read) return {package + ": not a diagnostic file (shorter than the 2754-byte head)"};
  const ContainerHead& head = *read;
  SectionEntry entry;
  int index = FindSectionIn(head, kRequestFileSection, nullptr);
  if (index < 0) return {package + ": carries no request file (section 80)"};
  entry = head.entries[static_cast<size_t>(index)];
  // Checking the length given in the head refuses an oversized section before anything is written
  // to the scratch path. LoadRequestFile measures the extracted file again.
  if (static_cast<uint64_t>(entry.length) > kRequestFileLimit)
    return {package + ": its request file (section 80) is " + std::to_string(entry.length) +
            " bytes; a request file of more than 1 MB (1048576 bytes) is refused"};
  // Only a complete extraction goes on to the reader; the other results return before the record
  // is touched.
  switch (ExtractSection(package, kRequestFileSection, scratch_path)) {
    case ExtractResult::kExtracted:
      break;
    case ExtractResult::kNotPresent:
      return {package + ": carries no request file (section 80)"};
    case ExtractResult::kDamaged:
      return {package + ": its request file (section 80) is damaged and cannot be read whole"};
    case ExtractResult::kCannotWrite:
      return {scratch_path + ": cannot be written"};
  }
  return LoadRequestFile(request, scratch_path);
}

std::string RequestText(const SupportRequest& r) {
  TextOut out;
  const RequestInfo& q = r.req;
  out.Heading("Request");
  // Null for a type outside the five, which then shows as its number followed by "(unknown)".
  const RequestTypeInfo* type = RequestTypeOf(r.user.request_type);
  out.Line("Type", std::to_string(StoredNumber(r.user.request_type)) +
                       (type ? " = " + std::string(type->label) : " (unknown)"));
  out.Line("Vendor", q.vendor);
  out.Line("Vendor number", std::to_string(q.vendor_code));
  out.Line("Vendor e-mail", q.email);
  out.Line("Attention", q.attention);
  out.Line("Product", q.product);
  out.Line("Version", q.version);
  out.Line("Serial number", q.serial_number);
  out.Choice("Type of support", q.priority, kTypesOfSupport);
  // The level's text is stored in the request beside its number, not looked up in a list, and may
  // be empty.
  out.Line("Service level", std::to_string(q.support_status_idx) +
                                (q.support_status.empty() ? "" : " = " + q.support_status));
  out.YesNo("Diagnostics attached", q.is_collect_attached);
  out.Line("System maker", q.sys_make);
  out.Line("System model", q.sys_model);
  out.Line("System serial", q.sys_serial_number);
  out.Line("User files", Joined(q.user_files));
  out.Line("Vendor files", Joined(q.vendor_files));

  const PersonalInfo& u = r.user;
  out.Heading("Personal information");
  // The space is added only when both names are present, so a single name has no stray blank.
  out.Line("Name",
           u.first_name + (u.first_name.empty() || u.last_name.empty() ? "" : " ") + u.last_name);
  out.Line("Company", u.company);
  out.Line("Address", Joined(std::array<std::string, 2>{u.address_1, u.address_2}));
  out.Line("City", u.city);
  out.Line("State", u.state);
  out.Line("Zip code", u.zip_code);
  out.Line("Country", u.country);
  out.Line("Phone", u.phone);
  out.Line("Fax", u.fax);
  out.Line("E-mail", u.email);
  out.Choice("Preferred contact", u.pref_contact, kContactMethods);
  out.YesNo("Register as user", u.register_user);
  out.YesNo("Consents to use", u.can_use_info);
  out.Line("Confirmation", TextOf(u.confirmation));

  TypeAnswers(out, r);
  return out.text();
}

}  // namespace vl
