/*
 * Renders the System Diagnostic page, the list of prior files and the vendor file search as named
 * pictures. CollectionShots pairs each name with a function, so nothing is built until a shot is
 * asked for. The page shots go through Diagnostic, which fills in the wizard's request, moves on
 * one page and lets a callback put the page into the wanted state. They share one temporary folder
 * of sample collections with the list of prior files.
 */
#include "collection_shots.h"

#include <QApplication>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "core/platform/prompter.h"
#include "gui/dialogs/prior_file_dialog.h"
#include "gui/dialogs/vendor_search_dialog.h"
#include "gui/pages/system_diagnostic_page.h"
#include "gui/wizard/request_wizard.h"
#include "support/diagnostic_file.h"

namespace vl::gui {
namespace {

// Answers at once, so no message box can stop the screenshot program to wait for a click.
class SilentPrompter : public Prompter {
 public:
  PromptAnswer Show(const Prompt&) override { return PromptAnswer::kOk; }
};

// Three collections of earlier requests, once for all shots.
std::string PriorFolder() {
  // Static, so the folder outlives every shot and is removed when the program ends.
  static QTemporaryDir dir;
  std::string data = dir.path().toStdString() + "/";
  static bool made = false;
  // Later calls return the same folder and do not write the files again.
  if (made) return data;
  made = true;
  struct Prior {
    const char* name;
    const char* description;
    LocalMoment when;
  } priors[] = {
      {"6C2PK3Q7.005", "Gigabit Ethernet Controller: 3.1", {{2026, 3, 2}, 9, 41, 0}},
      {"63BR-001.0AK", "Wireless Adapter: 1.2", {{2026, 3, 11}, 17, 5, 0}},
      {"61LP9M2D.00Q", "USB Audio Device: 2.0", {{2026, 1, 21}, 10, 12, 0}},
  };
  // The times are fixed, so the dates in the pictures do not change from run to run.
  for (const Prior& p : priors) {
    test::PriorFileSpec prior;
    prior.description = p.description;
    prior.modified = p.when;
    test::MakePriorFile(data + p.name, prior);
  }
  return data;
}

SystemDiagnosticPage* Page(RequestWizard& wizard) {
  // The cast is unchecked: the id must belong to a SystemDiagnosticPage.
  return static_cast<SystemDiagnosticPage*>(wizard.PageWithId(kPageSystemDiagnostic));
}

// The wizard on the System Diagnostic page of a Problem Report (or Registration) over the prior
// files, after `act` worked on the page.
QPixmap Diagnostic(bool large_fonts, RequestType type,
                   const std::function<void(RequestWizard&, SystemDiagnosticPage&)>& act) {
  static SilentPrompter prompter;
  // Declared after the prompter it is given, so it is destroyed before it.
  static VendorDatabase db{prompter};  // closed: the page needs none
  return WizardOver(db, kStartProblemReport, large_fonts, [&](RequestWizard& wizard) {
    // The directories and the type have to be set before Next() opens the page.
    wizard.request().dirs.data = PriorFolder();
    wizard.request().dirs.working_diagnostic_file = "VENDLINK.QX_";
    wizard.request().user.request_type = type;
    wizard.Next();
    if (act) act(wizard, *Page(wizard));
  });
}

void ChoosePrior(RequestWizard&, SystemDiagnosticPage& page) {
  // Queued before the click, because the click opens a modal dialog and returns only when that
  // closes. The timer fires in the dialog's own event loop and accepts whatever is selected there.
  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<PriorFileDialog*>(QApplication::activeModalWidget()))
      dialog->accept();
  });
  page.choice(DataType::kPrevious)->click();
}

QPixmap PriorList(bool large_fonts) {
  const auto render = [] {
    PriorFileDialog dialog(PriorFolder(), "VENDLINK.QX_");
    dialog.show();
    QApplication::processEvents();
    return dialog.grab();
  };
  // The function is passed on, not a finished picture, so the dialog is built inside LargeFont.
  return large_fonts ? LargeFont(render) : render();
}

QPixmap SearchProgress() {
  VendorSearchDialog dialog;
  dialog.Begin(3);
  dialog.Searching("/usr/share/doc/libqt6widgets6/");
  // Taken between Begin and End, while the search counts as running.
  QPixmap shot = dialog.grab();
  dialog.End();
  return shot;
}

}  // namespace

std::vector<NamedShot> CollectionShots() {
  return {
      {"wizard_216_omit",
       [] {
         return Diagnostic(
             false, RequestType::kProblemReport,
             [](RequestWizard&, SystemDiagnosticPage& p) { p.choice(DataType::kNone)->click(); });
       }},
      {"wizard_216_omit_registration",
       [] {
         return Diagnostic(
             false, RequestType::kRegistration,
             [](RequestWizard&, SystemDiagnosticPage& p) { p.choice(DataType::kNone)->click(); });
       }},
      {"wizard_216_prior_file",
       [] { return Diagnostic(false, RequestType::kProblemReport, ChoosePrior); }},
      {"wizard_216_prior_file_large_font",
       [] { return Diagnostic(true, RequestType::kProblemReport, ChoosePrior); }},
      {"wizard_216_collecting",
       [] {
         return Diagnostic(false, RequestType::kProblemReport,
                           [](RequestWizard&, SystemDiagnosticPage& p) { p.ShowCollecting(); });
       }},
      {"select_prior_file", [] { return PriorList(false); }},
      {"select_prior_file_large_font", [] { return PriorList(true); }},
      {"vendor_file_search", SearchProgress},
  };
}

}  // namespace vl::gui
