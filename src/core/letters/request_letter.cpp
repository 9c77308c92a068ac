/*
 * Composes the request letter as fixed-width text and writes it to the letter file in the data
 * directory. MakeLetterContext gathers the line width, the vendor's status and the diagnostic
 * facts; ComposeLetter then runs a Letter, whose methods append to one LetterWriter from the title
 * down to the closing paragraph. The writer keeps the current column between calls, so the order
 * of the calls is the layout. Composing also changes the request: its attention field ends up
 * holding the last department named. When the sender kept something back, the letter is made from
 * a redacted copy instead.
 */
#include "core/letters/request_letter.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/letters/letter_texts.h"
#include "core/platform/atomic_file.h"
#include "core/platform/codepage.h"
#include "core/platform/paths.h"
#include "core/request/request_package.h"
#include "core/request/request_privacy.h"
#include "core/settings/date_format.h"
#include "core/vendordb/queries.h"
#include "core/vendordb/vendor_database.h"

namespace vl {
namespace {

// Questionnaire labels are too long for the normal label column, so they end at 18 and answers
// start at 20. That leaves answers 20 characters in a 40-column letter and 11 in a 31-column one.
constexpr int kQuestionLabelColumn = 18;
constexpr int kQuestionValueColumn = 20;
// "QXD Version:" and "Description:" have 12 characters each and exactly fill columns 0 to 11.
constexpr int kDiagnosticLabelColumn = 11;
constexpr int kDiagnosticValueColumn = 13;

// The part of a path after its last separator.
std::string_view BaseName(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// One letter in the making. The request and context are held by reference and must outlive it, and
// Compose is for a single call, since a second would append to the text of the first.
class Letter {
 public:
  Letter(SupportRequest& request, const LetterContext& context, std::string withheld = {})
      : r_(request),
        c_(context),
        w_(context.width),
        width_(context.width),
        withheld_(std::move(withheld)) {}

  std::string Compose() {
    Title();
    w_.Separator();
    Lines(SenderLines(r_.user));
    w_.Separator();
    Details();
    ByType();
    if (!withheld_.empty()) {
      w_.EndLine();
      Wrapped(withheld_);
    }
    const RequestType type = r_.user.request_type;
    // Three types get this note whatever their data_type says, as they carry no summary. A Problem
    // Report or Registration without diagnostics gets it too, after the sentence Summary has
    // already written.
    if (r_.collect.data_type == DataType::kNone || type == RequestType::kHowTo ||
        type == RequestType::kInformation || type == RequestType::kFeedback) {
      w_.Separator();
      // The text has a line break of its own, which Wrap would keep; joined into one line, it
      // breaks to suit the letter's width.
      Wrapped(OneLine(kNotAttached));
    }
    w_.EndLine();
    if (r_.user.can_use_info) Wrapped(kRestriction);
    w_.EndLine();
    NonSubscriber();
    return w_.text();
  }

 private:
  void Wrapped(std::string_view text) { w_.Wrap(text, 0, Align::kLeft, width_); }

  void Title() {
    for (const std::string& line :
         {std::string(kPublisherLine), std::string(kProgramLine),
          "Letter Review - " + std::string(RequestTypeName(r_.user.request_type))})
      w_.Wrap(line, 0, Align::kCentre, width_);
  }

  // The first value beside its label, further ones below it.
  void Lines(const std::vector<LabelledLines>& lines) {
    for (const LabelledLines& line : lines) {
      // Needs at least one value in every line, since front() of an empty vector is undefined.
      // Further values go out with an empty label and so stand in the value column.
      w_.Labelled(line.label, line.values.front());
      for (size_t i = 1; i < line.values.size(); ++i)
        w_.Labelled({}, line.values[i]);
    }
  }

  void Details() {
    const RequestInfo& q = r_.req;
    w_.Labelled("Request:", RequestTypeName(r_.user.request_type));
    // Splitting at the last space gives "Type of " above "Support:", and the value stands beside
    // the second part.
    w_.TwoLineLabel("Type of Support:", LetterWriter::Split::kLastSpace,
                    TypeOfSupportText(q.priority));
    w_.TwoLineLabel("Service Level:", LetterWriter::Split::kLastSpace, q.support_status);
    w_.Labelled("Conf No:", kNotSent);
    w_.TwoLineLabel("Repeat Request:", LetterWriter::Split::kFirstSpace,
                    YesNo(q.repeat_request != 0));
    // "None." without its full stop, replaced by the earlier date when there is a confirmation
    // number.
    std::string sent(kNone.substr(0, kNone.size() - 1));
    if (r_.user.confirmation) {
      w_.TwoLineLabel("Previous Conf.:", LetterWriter::Split::kFirstSpace,
                      r_.user.confirmation->text());
      sent = r_.user.sent_date;
    }
    w_.Labelled("Sent:", sent);
    w_.Labelled("Vendor:", q.vendor);

    std::vector<std::string_view> departments = AttentionDepartments(r_);
    for (size_t i = 0; i < departments.size(); ++i) {
      // Each pass overwrites the field, so the last department stays: Sales followed by Marketing
      // leaves Marketing. This is why the class takes a request it can change.
      r_.req.attention = std::string(departments[i]);
      w_.Labelled(i == 0 ? "Attn:" : "", departments[i]);
    }
    w_.Labelled("Product:", q.product);
    w_.Labelled("Version:", q.version);
    w_.Labelled("SN:", q.serial_number);
    w_.EndLine();
  }

  void ByType() {
    switch (r_.user.request_type) {
      case RequestType::kProblemReport:
        if (!r_.problem.symptom_lines.empty()) {
          // At 18 characters the label cannot end at column 8, so it gets a line to itself and the
          // symptoms follow in the value column.
          w_.WriteAt(0, "Symptoms/Keywords:", Align::kLeft, width_);
          w_.EndLine();
          for (const std::string& line : r_.problem.symptom_lines)
            w_.Labelled({}, line);
        }
        // Paragraph writes nothing for an empty text, so a missing description leaves neither a
        // label nor blank lines.
        w_.Paragraph("Description:", r_.problem.description);
        UserFiles();
        VendorFiles();
        Summary();
        break;
      case RequestType::kHowTo:
        w_.Paragraph("Comments:", r_.how_to_comment);
        break;
      case RequestType::kInformation:
        for (std::string_view interest : InformationInterests(r_)) {
          // Each ticked topic becomes a sentence of its own, with a blank line after it.
          Wrapped(std::string(kInterestedIn) + std::string(interest));
          w_.EndLine();
        }
        w_.EndLine();
        w_.Paragraph("Description:", r_.information.description);
        break;
      case RequestType::kFeedback:
        w_.Paragraph("Comments:", r_.feedback_comment);
        break;
      case RequestType::kRegistration:
        Questionnaire();
        w_.Paragraph("Comments:", r_.registration.comment);
        VendorFiles();
        Summary();
        break;
      default:
        break;
    }
  }

  void FileList(const std::array<std::string, 5>& files, std::string_view kind) {
    const int n = FileCount(files);
    if (n == 0) return;
    w_.EndLine();
    Wrapped(FileListHeading(n, kind));
    w_.EndLine();
    for (const std::string& f : files)
      if (!f.empty()) Wrapped(f);
    w_.NewLines(1);
  }
  void UserFiles() { FileList(r_.req.user_files, kUserFiles); }
  void VendorFiles() { FileList(r_.req.vendor_files, kVendorFiles); }

  void Questionnaire() {
    for (size_t i = 0; i < kQuestionnaireLabels.size(); ++i) {
      std::string_view label = kQuestionnaireLabels[i];
      size_t lf = label.find('\n');
      if (lf == std::string_view::npos) {
        w_.WriteAt(kQuestionLabelColumn, label, Align::kRight, width_);
      } else {
        // The first half ends one column earlier, at 17, so that it lines up with the last
        // character before the colon, which stands at 18.
        w_.WriteAt(kQuestionLabelColumn - 1, label.substr(0, lf), Align::kRight, width_);
        w_.EndLine();
        w_.WriteAt(kQuestionLabelColumn, label.substr(lf + 1), Align::kRight, width_);
      }
      // A right-aligned label leaves the column at 19, so the answer continues the same line from
      // 20. Wrap ends the line even for an empty answer, which keeps the next label off it.
      w_.Wrap(QuestionnaireAnswer(r_.registration, static_cast<int>(i)), kQuestionValueColumn,
              Align::kLeft, width_ - kQuestionValueColumn);
    }
    w_.EndLine();
    for (std::string_view interest : RegistrationInterests(r_.registration))
      Wrapped(std::string(kInterestedIn) + std::string(interest));
    w_.EndLine();
  }

  void Summary() {
    // data_type alone is enough here, because ByType calls this just for the two types that
    // LetterShowsSummary accepts.
    const bool attached = r_.collect.data_type != DataType::kNone;
    Wrapped(OneLine(attached ? kDiagnosticsAttached : kDiagnosticsNotAttached));
    if (!attached) return;
    const LetterDiagnostics& d = c_.diagnostics;
    w_.Separator();
    // The heading has 28 characters, so it starts at column 6 of 40 or at column 1 of 31.
    w_.WriteAt(0, kSummaryHeading, Align::kCentre, width_);
    w_.NewLines(2);
    Lines(SummaryHardware(r_.summary, d));
    w_.Separator();
    w_.Labelled("Information From:", BaseName(r_.package_path));
    if (d.has_file_info) w_.Labelled("Collected On:", CollectedOnText(d));
    w_.EndLine();
    w_.Labelled("Collect Method:", CollectMethodText(r_.collect));
    // With 22 characters there is no room to end at column 8, so the label starts at column 0 and
    // the areas go on the lines below, in the value column.
    w_.WriteAt(kLabelColumn, "Collection Exclusions:", Align::kRight, width_);
    w_.EndLine();
    for (std::string_view area : ExcludedAreas(r_.collect.exclusion)) {
      w_.WriteAt(kValueColumn, area, Align::kLeft, width_);
      w_.EndLine();
    }
    w_.EndLine();
    if (d.has_file_info && d.file_info.version_major > 0) {
      w_.WriteAt(kDiagnosticLabelColumn, "QXD Version:", Align::kRight, width_);
      w_.WriteAt(kDiagnosticValueColumn, VersionText(d.collector_major, d.collector_minor),
                 Align::kLeft, width_);
      w_.EndLine();
    }
    if (d.has_description) {
      w_.WriteAt(kDiagnosticLabelColumn, "Description:", Align::kRight, width_);
      // Lines stay one character short of the right edge: 26 in a 40-column letter, 17 in a
      // 31-column one. Wrap ends the last line itself, so no EndLine follows.
      w_.Wrap(d.description, kDiagnosticValueColumn, Align::kLeft,
              width_ - kDiagnosticValueColumn - 1);
    }
  }

  void NonSubscriber() {
    if (c_.vendor_status == kActiveVendorStatus) return;
    std::string text;
    if (r_.user.request_type == RequestType::kProblemReport)
      text = std::string(kProblemReportNonSubscriber);
    else if (r_.user.request_type == RequestType::kRegistration)
      text = std::string(kRegistrationNonSubscriber);
    else
      return;
    // Both paragraphs end in two spaces, so the closing sentence can be added without a separator.
    Wrapped(text + std::string(kClosingSentence));
  }

  SupportRequest& r_;
  const LetterContext& c_;
  LetterWriter w_;
  int width_;
  std::string withheld_;  // what the sender kept back, as one paragraph
};

}  // namespace

bool LetterShowsSummary(const SupportRequest& request) {
  const RequestType type = request.user.request_type;
  return (type == RequestType::kProblemReport || type == RequestType::kRegistration) &&
         request.collect.data_type != DataType::kNone;
}

LetterContext MakeLetterContext(const SupportRequest& request, VendorDatabase* db,
                                bool large_fonts) {
  LetterContext context;
  context.width = large_fonts ? kLargeFontLetterWidth : kLetterWidth;
  // A database that did not open knows no more than none.
  if (db && db->IsOpen()) {
    std::string name;
    // Whatever stands here after the query replaces the context's default status, which stays only
    // when no open database was given. The name is fetched because the query returns both, and is
    // not used.
    int32_t status = 0;
    GetVendorNameAndStatus(*db, request.req.vendor_code, name, status);
    context.vendor_status = status;
  }
  // request.package_path must already name the package, since the facts are read from that file.
  if (LetterShowsSummary(request))
    context.diagnostics = ReadLetterDiagnostics(request.package_path);
  return context;
}

std::string ComposeLetter(SupportRequest& request, const LetterContext& context) {
  // Without anything to keep back, the letter works on the caller's request itself, and Details
  // sets its attention field directly.
  if (request.privacy.empty()) return Letter(request, context).Compose();
  // The letter travels in the package: it shows the request as the package carries it, and
  // says what the sender kept back.
  SupportRequest shown = RedactedForLetter(request);
  LetterContext as_sent = context;
  // The description was read into the context separately from the request, so redacting the
  // request does not reach it.
  as_sent.diagnostics.description = AsSent(request, context.diagnostics.description);
  // Letter keeps references to `shown` and `as_sent`, which therefore have to be locals that live
  // until Compose returns.
  std::string text = Letter(shown, as_sent, WithheldText(request)).Compose();
  // Details wrote the department into the copy; carrying it over leaves the caller's request as
  // the direct path would.
  request.req.attention = shown.req.attention;
  return text;
}

std::string LetterFilePath(const SupportRequest& request) {
  return JoinPath(request.dirs.data, kLetterFileName);
}

LetterResult BuildLetter(SupportRequest& request, const LetterContext& context) {
  LetterResult result;
  // The text is set before the file is written, so a caller can still show the letter when writing
  // fails; `written` and `error` then tell what happened.
  result.text = ComposeLetter(request, context);
  const Status written = WriteFileAtomically(LetterFilePath(request), result.text);
  result.written = written.ok();
  result.error = written.code();
  return result;
}

// `error` is the code BuildLetter put in its result, and the path is worked out again from the
// request, so both must belong to the same attempt.
std::string LetterNotCreatedMessage(const SupportRequest& request, int error) {
  return std::string(kLetterNotCreatedMessage) + "\n\n" + LetterFilePath(request) +
         " could not be written: " + ErrnoText(error) + ".\n\n" + WriteFailureAdvice(error) +
         " Nothing you entered is lost: the request stays as it is in the wizard.";
}

}  // namespace vl
