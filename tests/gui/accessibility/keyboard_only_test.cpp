// A whole request made, sent and its reply read with the keyboard alone, in the program as it
// runs, against a real vendlink-service over the LAN spool: every key goes to the control that has
// the focus, as a user's keyboard sends it, and the only way from one control to the next is Tab,
// the arrow keys, Enter, Space, Esc and the Alt shortcuts. The new user fills in the personal
// information, types a product that the vendor database completes, ticks a symptom, describes the
// problem, saves the request and sends it; the vendor answers; the user finishes, checks for
// replies from the home dialog and reads the reply in "Open Replies". Message boxes are the
// scripted prompter's.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "core/platform/atomic_file.h"
#include "gui/app/application.h"
#include "gui/dialogs/home_dialog.h"
#include "gui/dialogs/open_replies_dialog.h"
#include "gui/pages/letter_view_page.h"
#include "gui/pages/type_of_request_page.h"
#include "gui/support/gui_home.h"
#include "gui/support/modal.h"
#include "gui/support/qtest_prompter.h"
#include "gui/support/running_wizard.h"
#include "gui/wizard/request_wizard.h"
#include "support/dir_listing.h"
#include "support/fast_pump.h"
#include "support/transfer_fixture.h"

namespace vl::gui {
namespace {

// Room for a connection run on a busy machine; a run that works takes a fraction of it.
constexpr int kRunMs = 30000;

QString Focused() {
  QWidget* w = QApplication::focusWidget();
  return w ? w->objectName() : QStringLiteral("(nothing)");
}

// One key, to whatever has the focus (a window that has just come back gets a moment to take it).
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  if (!QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; })) {
    QTest::qFail("no control has the focus", __FILE__, __LINE__);
    return;
  }
  QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

void Type(const QString& text) {
  if (QWidget* w = QApplication::focusWidget()) QTest::keyClicks(w, text);
}

// Tab until the control named `name` has the focus, as a user tabs through a page.
bool TabTo(const QString& name) {
  for (int i = 0; i < 60 && Focused() != name; ++i)
    Press(Qt::Key_Tab);
  return Focused() == name;
}

// The text of the focused box, as a screen reader or the eye reads it.
QString FocusedText() {
  QWidget* w = QApplication::focusWidget();
  if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
  if (auto* box = qobject_cast<QPlainTextEdit*>(w)) return box->toPlainText();
  return {};
}

// Makes `window` the active one and waits until it stays so: an activation of the window beneath
// that is still on its way would otherwise take the keys away again.
void Activate(QWidget* window) {
  auto active = [window] {
    if (QApplication::activeWindow() == window) return true;
    window->activateWindow();
    return false;
  };
  for (int settled = 0; settled < 3; ++settled) {
    if (!QTest::qWaitFor(active)) {
      QTest::qFail("not active", __FILE__, __LINE__);
      return;
    }
    QTest::qWait(10);
  }
}

void FillInPersonalInformation(RequestWizard& wizard) {
  QCOMPARE(wizard.ActivePageId(), int(kPagePersonalInfo));
  QCOMPARE(Focused(), QStringLiteral("FirstName"));
  Type(QStringLiteral("Ada"));
  Press(Qt::Key_Tab);
  Type(QStringLiteral("Lovelace"));
  QVERIFY(TabTo(QStringLiteral("Address_1")));
  Type(QStringLiteral("12 St James's Square"));
  QVERIFY(TabTo(QStringLiteral("City")));
  Type(QStringLiteral("London"));
  QVERIFY(TabTo(QStringLiteral("Country")));
  Type(QStringLiteral("England"));
  // Enter in a box is Next.
  Press(Qt::Key_Return);
  QCOMPARE(wizard.ActivePageId(), int(kPageTypeOfRequest));
}

void ChooseTheProduct(RequestWizard& wizard) {
  QCOMPARE(Focused(), QStringLiteral("Product"));
  Type(QStringLiteral("net"));
  auto* vendor =
      wizard.PageWithId(kPageTypeOfRequest)->findChild<QLabel*>(QStringLiteral("Vendor"));
  QTRY_COMPARE(vendor->text(), QStringLiteral("Northwind Systems"));
  QVERIFY(TabTo(QStringLiteral("Version")));
  Type(QStringLiteral("2.1"));
  Press(Qt::Key_Tab);
  QCOMPARE(Focused(), QStringLiteral("SerialNumber"));
  Type(QStringLiteral("NW-2000-17"));
  // The kind of request: the radio buttons are one stop, at the chosen one; the arrow keys
  // choose among them.
  QVERIFY(TabTo(QStringLiteral("RequestType0")));
  Press(Qt::Key_Down);
  QCOMPARE(Focused(), QStringLiteral("RequestType1"));
  Press(Qt::Key_Up);
  QCOMPARE(Focused(), QStringLiteral("RequestType0"));
  QVERIFY(qobject_cast<QAbstractButton*>(QApplication::focusWidget())->isChecked());
  // Alt and the underlined letter press a button; it shows itself pressed a moment first.
  Press(Qt::Key_N, Qt::AltModifier);
  QTRY_COMPARE(wizard.ActivePageId(), int(kPageProblemReport));
}

void DescribeTheProblem(RequestWizard& wizard) {
  QCOMPARE(Focused(), QStringLiteral("Symptom0"));
  QCOMPARE(qobject_cast<QCheckBox*>(QApplication::focusWidget())->text(),
           QStringLiteral("Device not detected"));
  Press(Qt::Key_Space);
  QVERIFY(qobject_cast<QCheckBox*>(QApplication::focusWidget())->isChecked());
  QVERIFY(TabTo(QStringLiteral("Description")));
  Type(QStringLiteral("The card is not found after a restart."));
  Press(Qt::Key_Return);  // a new line in the description, not Next
  Type(QStringLiteral("It worked until yesterday."));
  QCOMPARE(wizard.ActivePageId(), int(kPageProblemReport));
  // Tab leaves the description for the wizard's buttons; Space presses the one with the focus.
  QVERIFY(TabTo(QStringLiteral("NextButton")));
  Press(Qt::Key_Space);
  QCOMPARE(wizard.ActivePageId(), int(kPageSystemDiagnostic));
  Press(Qt::Key_N, Qt::AltModifier);
  QTRY_COMPARE(wizard.ActivePageId(), int(kPageLetterView));
}

void SaveTheLetter(RequestWizard& wizard, test::QtTestPrompter& prompter) {
  auto* letter =
      wizard.PageWithId(kPageLetterView)->findChild<QPlainTextEdit*>(QStringLiteral("LetterText"));
  QTRY_VERIFY(letter->toPlainText().contains(QStringLiteral("The card is not found")));
  prompter.Expect(std::string(kRequestSavedMessage));
  QVERIFY(TabTo(QStringLiteral("SaveButton")));
  Press(Qt::Key_Space);
  QVERIFY(prompter.AllAnswered());
}

// Waits for the end of a connection run; a run that failed says why.
void WaitForSuccess(RequestWizard& wizard, const std::function<bool()>& done) {
  QTRY_VERIFY_WITH_TIMEOUT(done() || wizard.ActivePageId() == kPageFailed, kRunMs);
  if (wizard.ActivePageId() == kPageFailed)
    QFAIL(qPrintable(test::On<QPlainTextEdit>(wizard, kPageFailed, "Explanation")->toPlainText()));
  QCOMPARE(wizard.ActivePageId(), int(kPageSuccess));
}

// "Se&nd" on the letter page, then the confirmation number read on the Success page.
void SendTheRequest(RequestWizard& wizard, std::string& confirmation) {
  QCOMPARE(wizard.button(WizardButton::kNext)->text(), QStringLiteral("Se&nd"));
  Press(Qt::Key_N, Qt::AltModifier);
  WaitForSuccess(wizard, [&] { return wizard.ActivePageId() == kPageSuccess; });
  QVERIFY(TabTo(QStringLiteral("ConfirmationNumber")));
  confirmation = FocusedText().toStdString();
}

// "Fi&nish" leads back to the home dialog (the exit question answered No), which opens on the
// chosen "Create New Request"; the arrow keys choose "Check For Reply" and Enter is OK; the check
// runs at once and brings the reply.
void CheckForTheReply(RequestWizard& wizard, test::QtTestPrompter& prompter) {
  prompter.Expect("Do you want to exit?", PromptAnswer::kNo);
  bool chosen = false;
  test::WhenModal<HomeDialog>([&](HomeDialog* home) {
    Activate(home);
    QCOMPARE(Focused(), QStringLiteral("NewRequestChoice"));
    Press(Qt::Key_Down);
    QCOMPARE(Focused(), QStringLiteral("CheckForReplyChoice"));
    QVERIFY(home->choice(HomeDialog::kCheckForReply)->isChecked());
    chosen = true;
    Press(Qt::Key_Return);
  });
  QCOMPARE(wizard.button(WizardButton::kNext)->text(), QStringLiteral("Fi&nish"));
  Press(Qt::Key_N, Qt::AltModifier);
  WaitForSuccess(wizard, [&] {
    return chosen && wizard.ActivePageId() == kPageSuccess && !wizard.received_replies().empty();
  });
  QVERIFY(prompter.AllAnswered());
  QCOMPARE(test::On<QLabel>(wizard, kPageSuccess, "ReplyLine")->text(),
           QStringLiteral("You have received a reply to an earlier request."));
}

// "&Open Reply" opens the reply list on it (Alt+O is the wizard's Options too, so Tab takes the
// focus to it and Space presses it); Tab goes to the reply's text, Esc closes the list.
void ReadTheReply(RequestWizard& wizard, QString& read) {
  Activate(&wizard);
  bool closed = false;
  test::WhenModal<OpenRepliesDialog>([&](OpenRepliesDialog* dialog) {
    Activate(dialog);
    if (TabTo(QStringLiteral("ReplyText"))) read = FocusedText();
    Press(Qt::Key_Escape);
    closed = !dialog->isVisible();
  });
  QVERIFY(TabTo(QStringLiteral("OpenReplyButton")));
  Press(Qt::Key_Space);
  QTRY_VERIFY(closed);
}

}  // namespace

class KeyboardOnlyTest : public QObject {
  Q_OBJECT

 private slots:
  void aProblemReportIsMadeSentAndAnsweredWithTheKeyboardAlone() {
    const std::filesystem::path cwd = std::filesystem::current_path();  // start-up moves it
    test::GuiHome home;
    test::Service service(home.root());
    const Result<std::string> key = ReadWholeFile(service.state() + "service-key.pub");
    QVERIFY(key);
    home.root().Write("share/service-key.pub", *key);
    home.root().Write("share/vendordb/vendors.txt",
                      "1,\"Acme Corp\",\"help@acme.example\",3\n"
                      "2,\"Northwind Systems\",\"support@northwind.example\",3\n");
    home.root().Write("share/vendordb/products.txt", "10,2,\"NetWidget 2000\",,,,,,1,1,1,\n");
    home.root().Write("share/vendordb/problems.txt",
                      "1,\"Network adapters\",0,101,102,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n");
    home.root().Write("share/vendordb/probcode.txt",
                      "101,\"Device not detected\"\n102,\"Device stops working\"\n");
    // The LAN is chosen in the options already: the vendor's spool.
    home.root().Write("windir/VENDLINK.INI",
                      "[SendMethod]\nSendMethod=2\nSendDir=" + service.send_dir() +
                          "\nReplyDir=" + service.reply_dir() + "\n");
    home.root().Write("answer.txt", "Update the firmware to 2.2.\r\n");

    // The run's log, as --verbose would show it.
    static QStringList log;
    log.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("vendlink.*=true"));
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext& where, const QString& text) {
          if (QByteArray(where.category).startsWith("vendlink.")) log << text;
        });
    test::QtTestPrompter prompter;
    // The connection runs' stage waits pass faster; the service still answers in real time.
    test::FastPump pump;
    pump.on_dispatch = [] { QApplication::processEvents(); };
    Application app(prompter, pump);
    bool walked = false;
    std::string confirmation;
    QString reply;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&] {
      RequestWizard* wizard = test::RunningWizard();
      if (!wizard) return;
      timer->stop();
      timer->deleteLater();
      Activate(wizard);
      [&] {
        for (auto step : {FillInPersonalInformation, ChooseTheProduct, DescribeTheProblem}) {
          step(*wizard);
          if (QTest::currentTestFailed()) return;
        }
        SaveTheLetter(*wizard, prompter);
        if (QTest::currentTestFailed()) return;
        SendTheRequest(*wizard, confirmation);
        if (QTest::currentTestFailed()) return;
        // The vendor answers.
        QCOMPARE(
            service.Admin({"reply", confirmation, "--text", home.root().path() + "answer.txt"}), 0);
        CheckForTheReply(*wizard, prompter);
        if (QTest::currentTestFailed()) return;
        ReadTheReply(*wizard, reply);
        walked = !QTest::currentTestFailed();
      }();
      // Esc is Cancel, once the wizard has the keys again.
      Activate(wizard);
      prompter.Expect("Do you want to exit?", PromptAnswer::kYes);
      Press(Qt::Key_Escape);
    });
    timer->start(10);
    QCOMPARE(app.Run({"dqr", "/nc"}), 0);
    std::filesystem::current_path(cwd);
    QVERIFY(walked);
    QVERIFY(prompter.AllAnswered());
    // A problem report ('P', the fourth character) saved in Data and sent as it was saved, under
    // the number the service gave; the vendor's answer read back as the reply's text.
    QVERIFY2(confirmation.size() == 12 && confirmation[3] == 'P', confirmation.c_str());
    const std::vector<std::string> saved = test::NamesIn(home.home() + "Data");
    QVERIFY(std::find(saved.begin(), saved.end(), confirmation) != saved.end());
    std::string inbox;
    QCOMPARE(service.Admin({"inbox"}, &inbox), 0);
    QVERIFY2(inbox.find("\n" + confirmation + " ") != std::string::npos, inbox.c_str());
    QCOMPARE(reply, QStringLiteral("Update the firmware to 2.2.\n"));
    // The connection runs are logged, and no field of the personal record is.
    qInstallMessageHandler(before);
    QLoggingCategory::setFilterRules(QString());
    for (const QString& line :
         {QStringLiteral("connection run started: over the LAN"),
          QStringLiteral("request sent, confirmation number ") +
              QString::fromStdString(confirmation),
          QStringLiteral("check for replies done"), QStringLiteral("replies taken in: 1")})
      QVERIFY2(log.contains(line),
               qPrintable(line + QStringLiteral(" not in:\n") + log.join('\n')));
    for (const char* personal : {"Ada", "Lovelace", "James", "London"})
      QVERIFY2(!log.join('\n').contains(QLatin1String(personal)), personal);
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::KeyboardOnlyTest)
#include "keyboard_only_test.moc"
