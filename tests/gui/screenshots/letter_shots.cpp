#include "letter_shots.h"

#include <QProcess>
#include <QTemporaryDir>

#include "core/letters/reports.h"
#include "gui/pages/letter_view_page.h"
#include "gui/print/report_print.h"
#include "gui/wizard/request_wizard.h"
#include "support/diagnostic_file.h"
#include "support/letter_fixture.h"

namespace vl::gui {
namespace {

class SilentPrompter : public Prompter {
 public:
  PromptAnswer Show(const Prompt&) override { return PromptAnswer::kOk; }
};

QTemporaryDir& LetterHome() {
  static QTemporaryDir home;
  return home;
}

// The sample request of `type` in `request`'s directories, with a DiagnosticFile for a Problem
// Report.
void UseSampleRequest(SupportRequest& request, RequestType type) {
  SupportRequest sample = test::LetterRequest(type);
  sample.settings_file = request.settings_file;
  sample.request_file = request.request_file;
  sample.dirs = request.dirs;
  if (type == RequestType::kProblemReport) {
    sample.package_path = sample.dirs.data + "/VENDLINK.QX_";
    test::MakeDiagnosticFile(sample.package_path);
  }
  request = std::move(sample);
}

// The wizard started at `mode` with the sample request of `type`, `nexts` pages on, the letter
// scrolled to `shown` when given.
QPixmap LetterPage(RequestType type, StartMode mode, int nexts, const char* shown = nullptr) {
  static SilentPrompter prompter;
  static VendorDatabase closed(prompter);
  return WizardOver(closed, mode, false, [=](RequestWizard& wizard) {
    UseSampleRequest(wizard.request(), type);
    for (int i = 0; i < nexts; ++i)
      wizard.Next();
    if (!shown) return;
    auto* page = static_cast<LetterViewPage*>(wizard.PageWithId(kPageLetterView));
    QPlainTextEdit* view = page->view();
    view->moveCursor(QTextCursor::End);
    view->find(QString::fromLatin1(shown), QTextDocument::FindBackward);
    view->centerCursor();
  });
}

// The first page of the printed letter of the sample Problem Report, as pdftoppm shows it.
QPixmap PrintedPage() {
  SupportRequest request;
  request.dirs.data = LetterHome().path().toStdString();
  UseSampleRequest(request, RequestType::kProblemReport);
  const QString pdf = LetterHome().filePath(QStringLiteral("letter.pdf"));
  if (!PrintToPdf(LetterReport(request, MakeLetterContext(request, nullptr, false)), pdf))
    return {};
  const QString png = LetterHome().filePath(QStringLiteral("letter"));
  QProcess render;
  render.start(QStringLiteral("pdftoppm"),
               {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"),
                QStringLiteral("-singlefile"), pdf, png});
  if (!render.waitForFinished(30000) || render.exitCode() != 0) return {};
  return QPixmap(png + QStringLiteral(".png"));
}

}  // namespace

std::vector<NamedShot> LetterShots() {
  return {
      {"wizard_220_letter_problem_report",
       [] { return LetterPage(RequestType::kProblemReport, kStartProblemReport, 2, "Windows:"); }},
      {"wizard_220_letter_information",
       [] { return LetterPage(RequestType::kInformation, kStartInformation, 1); }},
      {"printed_letter_page", PrintedPage},
  };
}

}  // namespace vl::gui
