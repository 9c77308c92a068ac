#include "wizard_shots.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/platform/prompter.h"
#include "core/request/outbox.h"
#include "gui/dialogs/home_dialog.h"
#include "gui/dialogs/serial_number_dialog.h"
#include "gui/ui/help_window.h"
#include "gui/wizard/request_wizard.h"

namespace vl::gui {
namespace {

class ShotHost : public WizardHost {
 public:
  StartMode start_mode() const override { return mode; }
  void set_start_mode(StartMode m) override { mode = m; }
  const std::string& command_line() const override { return line; }
  bool TakeNoCollection() override { return false; }
  bool no_vendor_files() const override { return false; }
  bool large_fonts() const override { return large; }
  bool bitmap_mode() const override { return bitmaps; }
  void PlaySound(int) const override {}
  VendorDatabase* database() override { return db; }
  StartMode mode = kStartNone;
  std::string line;
  bool bitmaps = true;
  bool large = false;
  // Stays null for the entries of WizardShots; WizardOver points it at the caller's database,
  // which must outlive the shot.
  VendorDatabase* db = nullptr;
};

class ShotServices : public WizardServices {
 public:
  // Reports the outcome within the call itself, so the wizard needs no event loop or waiting to
  // get past sending.
  void Send(RequestWizard& wizard) override { wizard.ShowOutcome(succeed); }
  bool HasSentRequests() override { return true; }
  bool succeed = true;
};

class SilentPrompter : public Prompter {
 public:
  PromptAnswer Show(const Prompt&) override { return PromptAnswer::kNo; }
};

// The wizard reads and resets its record from the settings, and writes the letter: never in the
// user's own directories.
QTemporaryDir& ShotHome() {
  // Made on first use and kept until the program exits, so all shots share one directory, which is
  // then removed.
  static QTemporaryDir home;
  return home;
}

// The wizard started at `mode` after `nexts` presses of Next, then `prepare`.
QPixmap Wizard(StartMode mode, int type, int nexts, bool succeed = true, bool bitmaps = true,
               ShotHost host = {}, const std::function<void(RequestWizard&)>& prepare = {},
               WizardServices* own_services = nullptr) {
  // The host is a copy, so these two assignments replace its own mode and bitmaps without touching
  // the caller's; its large and db pass through.
  host.mode = mode;
  host.bitmaps = bitmaps;
  ShotServices services;
  services.succeed = succeed;
  SilentPrompter prompter;
  SupportRequest request;
  request.dirs.data = ShotHome().filePath(QStringLiteral("Data")).toStdString();
  QDir().mkpath(QString::fromStdString(request.dirs.data));
  // The wizard is declared after everything it is given, so it is destroyed first.
  RequestWizard wizard(host, request, own_services ? *own_services : services, prompter);
  wizard.SetUp();
  PersonalInfo& u = request.user;
  u.first_name = "Ada";
  u.last_name = "Lovelace";
  u.address_1 = "12 St James's Square";
  u.city = "London";
  u.country = "England";
  wizard.Start(mode);
  request.user.request_type = FromStoredNumber<RequestType>(static_cast<int16_t>(type));
  request.req.serial_number = "SN-1";
  request.registration.include_diags = 0;
  // With 0 the wizard stays on the page that Start chose. The path depends on the type: the
  // success shot takes four presses with type 0, the failure shot three with type 1.
  for (int i = 0; i < nexts; ++i)
    wizard.Next();
  if (prepare) {
    wizard.show();
    // The pages act when the focus leaves their boxes, which needs an active window.
    if (!QTest::qWaitForWindowActive(&wizard)) qWarning("the wizard did not become active");
    prepare(wizard);
  }
  return GrabShown(wizard);
}

QPixmap Home() {
  ShotServices services;
  SilentPrompter prompter;
  SupportRequest request;
  HomeDialog home(request, services, prompter);
  home.Prepare(kStartNone);
  return GrabShown(home);
}

// The first screen with two requests waiting in the outbox.
QPixmap HomeWithWaiting() {
  ShotServices services;
  SilentPrompter prompter;
  SupportRequest request;
  // The closing slash matters because file names are appended directly, giving for example
  // "Outbox/6AVP-001.001".
  request.dirs.data = ShotHome().filePath(QStringLiteral("Outbox")).toStdString() + "/";
  (void)MakeDirectories(request.dirs.data);
  for (const char* name : {"6AVP-001.001", "6AVH-001.002"}) {
    // A package that could not be written is not added to the outbox; either failure only warns,
    // and the shot is still taken.
    if (!WriteFileAtomically(request.dirs.data + name, "a waiting package") ||
        !AddToOutbox(request.dirs.data,
                     {name, RequestType::kProblemReport, 5, "Loongson Technology LLC", {}, 0, {}}))
      qWarning("the outbox of the screenshot could not be made");
  }
  HomeDialog home(request, services, prompter);
  home.Prepare(kStartNone);
  home.choice(HomeDialog::kSendWaiting)->setChecked(true);
  return GrabShown(home);
}

QPixmap SerialNumber() {
  SerialNumberDialog dialog(true);
  return GrabShown(dialog);
}

QPixmap Help(int context) {
  HelpWindow* help = HelpWindow::ShowTopic(context);
  QPixmap shot = GrabShown(*help);
  // Closed only after the grab, so that it does not stay on screen during later shots.
  help->close();
  return shot;
}

}  // namespace

QPixmap GrabShown(QWidget& window) {
  window.show();
  QApplication::processEvents();
  return window.grab();
}

// The font belongs to the whole application, so `render` must build its window itself, and the old
// font is put back afterwards. A 10 point font becomes 15 point.
QPixmap LargeFont(const std::function<QPixmap()>& render) {
  const QFont normal = QApplication::font();
  QFont large = normal;
  large.setPointSizeF(normal.pointSizeF() * 1.5);
  QApplication::setFont(large);
  QPixmap shot = render();
  QApplication::setFont(normal);
  return shot;
}

QPixmap WizardOver(VendorDatabase& db, StartMode mode, bool large_fonts,
                   const std::function<void(RequestWizard&)>& prepare, WizardServices* services) {
  ShotHost host;
  host.db = &db;
  host.large = large_fonts;
  // Capturing by reference is sound because the function runs before WizardOver returns.
  const auto render = [&] {
    return Wizard(mode, StoredNumber(RequestType::kProblemReport), 0, true, true, host, prepare,
                  services);
  };
  return large_fonts ? LargeFont(render) : render();
}

std::vector<NamedShot> WizardShots() {
  qputenv("VENDLINK_WINDIR", ShotHome().filePath("windir").toLocal8Bit());
  qputenv("VENDLINK_HOME", ShotHome().filePath("home").toLocal8Bit());
  return {
      {"home", Home},
      {"wizard_194_personal_info", [] { return Wizard(kStartPersonalInfo, 0, 0); }},
      {"wizard_195_type_of_request", [] { return Wizard(kStartNewRequest, 0, 0); }},
      {"wizard_216_system_diagnostic", [] { return Wizard(kStartNewRequest, 0, 2); }},
      {"wizard_220_letter_view", [] { return Wizard(kStartNewRequest, 0, 3); }},
      {"wizard_226_success", [] { return Wizard(kStartNewRequest, 0, 4); }},
      {"wizard_227_failed", [] { return Wizard(kStartNewRequest, 1, 3, false); }},
      {"wizard_225_send", [] { return Wizard(kStartCheckReplies, 0, 0); }},
      {"wizard_text_buttons", [] { return Wizard(kStartNewRequest, 1, 1, true, false); }},
      {"wizard_large_font",
       [] { return LargeFont([] { return Wizard(kStartNewRequest, 0, 2); }); }},
      {"home_large_font", [] { return LargeFont(Home); }},
      {"outbox_home", HomeWithWaiting},
      {"serial_number_missing", SerialNumber},
      {"help_type_of_request", [] { return Help(5); }},
      {"help_missing_topic", [] { return Help(999); }},
  };
}

}  // namespace vl::gui
