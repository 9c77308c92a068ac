/*
 * Builds the four printed reports as lists of layout items, without measuring or drawing anything.
 * Each report function starts an empty ReportLayout, adds the title block and then appends in page
 * order, so the order of the calls is the order on paper. Helpers turn lists of values into one
 * multi-line text beside a single label. LetterReport follows the same rules as the on-screen
 * letter, taking its texts and choices from the functions they share, and expects a context
 * already filled for that request.
 */
#include "core/letters/reports.h"

#include "core/letters/letter_texts.h"
#include "core/platform/codepage.h"
#include "core/settings/date_format.h"

namespace vl {
namespace {

// The printed letter uses smaller type than the other reports, which keep the layout's defaults of
// 12 and 14 points.
constexpr int kLetterBodyPoints = 10;
constexpr int kLetterHeadingPoints = 12;

// Lines joined by CR LF, so that each is printed on a line of its own.
std::string Lines(const std::vector<std::string_view>& lines) {
  std::string text;
  for (std::string_view line : lines) {
    // A break goes in only once there is text, so empty lines at the start vanish while later ones
    // stay blank: "", "A", "", "B" gives A, a blank line and B.
    if (!text.empty()) text += "\r\n";
    text.append(line);
  }
  return text;
}

// Each label with all its values, one a line.
void LabelValues(ReportLayout& report, const std::vector<LabelledLines>& lines) {
  for (const LabelledLines& line : lines) {
    // The views point into `line`, which outlives them; Lines copies their characters into a
    // string of its own.
    std::vector<std::string_view> values(line.values.begin(), line.values.end());
    report.LabelValue(line.label, Lines(values));
  }
}

std::string_view BaseName(std::string_view path) {
  // Either kind of slash counts as a separator, and a path with neither is returned whole.
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The text up to its last line break; a text without one whole.
std::string_view WithoutLastLine(std::string_view text) {
  size_t lf = text.rfind('\n');
  if (lf == std::string_view::npos) return text;
  // The CR of a CR LF pair goes with its LF: in "A\r\nB" the LF is at 2, the cut moves back to 1
  // and "A" remains. A text that ends in a line break loses just that break.
  if (lf > 0 && text[lf - 1] == '\r') --lf;
  return text.substr(0, lf);
}

void FileList(ReportLayout& report, const std::array<std::string, 5>& files,
              std::string_view kind) {
  // The count in the heading and the names below it both leave out empty entries, so they agree
  // even when the filled slots are not next to each other.
  const int n = FileCount(files);
  if (n == 0) return;
  std::vector<std::string_view> names;
  for (const std::string& f : files)
    if (!f.empty()) names.push_back(f);
  report.LabelValue(FileListHeading(n, kind), Lines(names));
}

void Summary(ReportLayout& report, const SupportRequest& request, const LetterContext& context) {
  // The same test decides in MakeLetterContext whether the diagnostics are read, so past the
  // return below a context made there holds the facts of this request.
  const bool attached = LetterShowsSummary(request);
  report.Blank();
  report.Text(attached ? kDiagnosticsAttached : kDiagnosticsNotAttached);
  if (!attached) return;
  const LetterDiagnostics& d = context.diagnostics;
  report.Rule();
  report.Text(kSummaryHeading, ReportMode::kCentred);
  report.Blank();
  LabelValues(report, SummaryHardware(request.summary, d));
  report.Rule();
  report.LabelValue("Information From:", BaseName(request.package_path));
  if (d.has_file_info) report.LabelValue("Collected On:", CollectedOnText(d));
  report.LabelValue("Collect Method:", CollectMethodText(request.collect));
  report.LabelValue("Collection Exclusions:", Lines(ExcludedAreas(request.collect.exclusion)));
  // Minor versions take two digits: 2 and 5 print as "2.05".
  if (d.has_file_info && d.file_info.version_major > 0)
    report.LabelValue("QXD Version:", VersionText(d.collector_major, d.collector_minor));
  if (d.has_description) report.LabelValue("Description:", d.description);
}

}  // namespace

ReportLayout ExplainFailureReport(const SupportRequest& request, std::string_view explanation) {
  ReportLayout report;
  report.TitleBlock("Explain Failure Report");
  report.LabelValue("Vendor:", request.req.vendor);
  report.LabelValue("Product:", request.req.product);
  report.LabelValue("Version:", request.req.version);
  report.LabelValue("SN", request.req.serial_number);
  report.Rule();
  report.Blank();
  report.Text("Your " + std::string(RequestTypeName(request.user.request_type)) +
              " request was not sent for the following reasons:");
  report.Blank();
  report.Text(WithoutLastLine(explanation));
  return report;
}

ReportLayout RepliesReceivedReport(std::span<const ReplyRecord> replies) {
  ReportLayout report;
  report.TitleBlock("Replies Received Report");
  report.Rule();
  report.Blank();
  // Only exactly one reply takes the singular; an empty span prints a total of 0 replies and no
  // entries.
  report.Text(replies.size() == 1
                  ? std::string("You have received one reply.")
                  : "You have received a total of " + std::to_string(replies.size()) + " replies:");
  report.Blank();
  for (size_t i = 0; i < replies.size(); ++i) {
    report.Text("Reply " + std::to_string(i + 1) + ":");
    report.Text("Conf No: " + replies[i].confirmation.text());
    report.Text("Received from: " + replies[i].vendor_name);
    report.Text("Reply file: " + Utf8ToCp1252(replies[i].reply_program));
    report.Blank();
  }
  return report;
}

ReportLayout ReplyFromVendorReport(const ReplyEntry& entry) {
  ReportLayout report;
  report.TitleBlock("Reply From Vendor Report");
  report.LabelValue("Conf No:", entry.name);
  report.LabelValue("Vendor:", entry.vendor);
  report.LabelValue("Date:", entry.date);
  report.LabelValue("Product:", entry.product);
  report.Rule();
  // The sections below hold views, so the converted text needs a named string that lives until the
  // loop has printed it.
  const std::string attached_files = Utf8ToCp1252(entry.attached_files);
  std::string description = entry.description;
  for (char& c : description) {
    // In the stored description the bytes 0xBB and 0xBC stand for CR and LF. The cast is needed
    // because a plain char may be signed, and a negative value would never equal 0xBB. The copy is
    // changed, not the entry.
    if (static_cast<unsigned char>(c) == 0xBB) c = '\r';
    if (static_cast<unsigned char>(c) == 0xBC) c = '\n';
  }
  const std::pair<std::string_view, std::string_view> sections[] = {
      {"The vendor's reply is:", entry.reply_text},
      {"The vendor has attached the following files to this reply:", attached_files},
      {"Your request was:", description},
  };
  for (const auto& [heading, text] : sections) {
    report.Blank();
    report.Text(heading);
    report.Text(text);
    report.Blank();
  }
  return report;
}

ReportLayout LetterReport(const SupportRequest& request, const LetterContext& context) {
  ReportLayout report;
  report.body_points = kLetterBodyPoints;
  report.heading_points = kLetterHeadingPoints;
  const PersonalInfo& u = request.user;
  const RequestInfo& q = request.req;
  const RequestType type = u.request_type;
  report.TitleBlock(RequestTypeName(type));

  LabelValues(report, SenderLines(u));
  report.LabelValue("Request:", RequestTypeName(type));
  report.LabelValue("Type of Support:", TypeOfSupportText(q.priority));
  report.LabelValue("Service Level:", q.support_status);
  // Printed even for a request that was sent before: its earlier number appears as "Previous
  // Conf.:" instead.
  report.LabelValue("Conf No:", kNotSent);
  report.LabelValue("Repeat Request:", YesNo(q.repeat_request != 0));
  // Drops the full stop of "None.", leaving "None" for a request without a confirmation number.
  std::string sent(kNone.substr(0, kNone.size() - 1));
  if (u.confirmation) {
    report.LabelValue("Previous Conf.:", u.confirmation->text());
    sent = u.sent_date;
  }
  report.LabelValue("Sent:", sent);
  report.LabelValue("Vendor:", q.vendor);
  // All departments share one label, one a line. Unlike the on-screen letter, this leaves the
  // request's attention field alone.
  report.LabelValue("Attn:", Lines(AttentionDepartments(request)));
  report.LabelValue("Product:", q.product);
  report.LabelValue("Version:", q.version);
  report.LabelValue("SN:", q.serial_number);
  report.Blank();

  switch (type) {
    case RequestType::kProblemReport: {
      if (!request.problem.symptom_lines.empty()) {
        std::vector<std::string_view> lines(request.problem.symptom_lines.begin(),
                                            request.problem.symptom_lines.end());
        // The label is printed only when there are symptoms, whereas the description keeps its
        // label even when empty.
        report.LabelValue("Symptoms/Keywords:", Lines(lines));
      }
      report.LabelValue("Description:", request.problem.description);
      break;
    }
    case RequestType::kHowTo:
      report.LabelValue("Comments:", request.how_to_comment);
      break;
    case RequestType::kFeedback:
      report.LabelValue("Comments:", request.feedback_comment);
      break;
    case RequestType::kInformation:
      report.LabelValue(kInterestedIn, Lines(InformationInterests(request)));
      report.LabelValue("Description:", request.information.description);
      break;
    case RequestType::kRegistration: {
      // The index ties label and answer together, so the labels must stay in the order in which
      // QuestionnaireAnswer numbers its questions. A question without an answer still prints its
      // label.
      for (size_t i = 0; i < kQuestionnaireLabels.size(); ++i)
        report.LabelValue(kQuestionnaireLabels[i],
                          QuestionnaireAnswer(request.registration, static_cast<int>(i)));
      std::vector<std::string_view> interests = RegistrationInterests(request.registration);
      if (!interests.empty()) report.LabelValue("Additional Information:", Lines(interests));
      report.LabelValue("Comments:", request.registration.comment);
      break;
    }
    default:
      break;
  }

  // Called for every request type, with empty lists printing nothing. The on-screen letter lists
  // user files just for a Problem Report, and vendor files for that and a Registration.
  FileList(report, q.user_files, kUserFiles);
  FileList(report, q.vendor_files, kVendorFiles);
  // These two types get a sentence about diagnostics either way, and the facts only when some are
  // attached. Other types print nothing on the subject.
  if (type == RequestType::kProblemReport || type == RequestType::kRegistration)
    Summary(report, request, context);
  if (u.can_use_info) {
    report.Blank();
    report.Text(kRestriction);
  }
  return report;
}

}  // namespace vl
