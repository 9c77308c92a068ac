// A whole request made with the keyboard alone, in the program as it runs: every key goes to the
// control that has the focus, as a user's keyboard sends it, and the only way from one control to
// the next is Tab, Enter, Space and the buttons' Alt shortcuts. The new user fills in the personal
// information, types a product that the vendor database completes, ticks a symptom, describes the
// problem, goes on to the letter and saves the request as a package.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "gui/app/application.h"
#include "gui/pages/letter_view_page.h"
#include "gui/pages/type_of_request_page.h"
#include "gui/support/gui_home.h"
#include "gui/support/qtest_prompter.h"
#include "gui/ui/qt_prompter.h"
#include "gui/wizard/request_wizard.h"
#include "support/dir_listing.h"

namespace vl::gui {
namespace {

RequestWizard* RunningWizard() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* wizard = qobject_cast<RequestWizard*>(w);
        wizard && wizard->running() && wizard->isVisible())
      return wizard;
  return nullptr;
}

QString Focused() {
  QWidget* w = QApplication::focusWidget();
  return w ? w->objectName() : QStringLiteral("(nothing)");
}

// One key, to whatever has the focus.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* w = QApplication::focusWidget();
  if (!w) {
    QTest::qFail("no control has the focus", __FILE__, __LINE__);
    return;
  }
  QTest::keyClick(w, key, modifiers);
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

}  // namespace

class KeyboardOnlyTest : public QObject {
  Q_OBJECT

 private slots:
  void aProblemReportIsMadeAndSavedWithTheKeyboardAlone() {
    const std::filesystem::path cwd = std::filesystem::current_path();  // start-up moves it
    test::GuiHome home;
    home.root().Write("share/vendordb/vendors.txt",
                      "1,\"Acme Corp\",\"help@acme.example\",3\n"
                      "2,\"Northwind Systems\",\"support@northwind.example\",3\n");
    home.root().Write("share/vendordb/products.txt", "10,2,\"NetWidget 2000\",,,,,,1,1,1,\n");
    home.root().Write("share/vendordb/problems.txt",
                      "1,\"Network adapters\",0,101,102,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n");
    home.root().Write("share/vendordb/probcode.txt",
                      "101,\"Device not detected\"\n102,\"Device stops working\"\n");
    test::QtTestPrompter prompter;
    QtPump pump;
    Application app(prompter, pump);
    bool walked = false;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&] {
      RequestWizard* wizard = RunningWizard();
      if (!wizard) return;
      timer->stop();
      timer->deleteLater();
      wizard->activateWindow();
      if (!QTest::qWaitForWindowActive(wizard)) QTest::qFail("not active", __FILE__, __LINE__);
      [&] {
        for (auto step : {FillInPersonalInformation, ChooseTheProduct, DescribeTheProblem}) {
          step(*wizard);
          if (QTest::currentTestFailed()) return;
        }
        SaveTheLetter(*wizard, prompter);
        walked = !QTest::currentTestFailed();
      }();
      // Esc is Cancel.
      prompter.Expect("Do you want to exit?", PromptAnswer::Yes);
      Press(Qt::Key_Escape);
    });
    timer->start(10);
    QCOMPARE(app.Run({"dqr", "/nc"}), 0);
    std::filesystem::current_path(cwd);
    QVERIFY(walked);
    QVERIFY(prompter.AllAnswered());
    // The package in Data: a problem report ('P', the fourth character) to vendor 2.
    const std::vector<std::string> saved = test::NamesIn(home.home() + "Data");
    const auto package = std::find_if(saved.begin(), saved.end(), [](const std::string& n) {
      return n.size() == 12 && n[3] == 'P';
    });
    QVERIFY2(package != saved.end(), "no request package in Data");
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::KeyboardOnlyTest)
#include "keyboard_only_test.moc"
