// The options dialog offscreen, over a temporary home: its five pages, what each stores and
// writes (byte for byte), the checks that keep it open, the messages, Help, and what the next
// start reads back.
#include "gui/options/options_dialog.h"

#include <sys/stat.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "core/platform/paths.h"
#include "core/platform/version_note.h"
#include "core/request/request_sections.h"
#include "core/settings/profile.h"
#include "core/settings/send_method_options.h"
#include "core/vendordb/queries.h"
#include "gui/options/about_page.h"
#include "gui/options/collect_options_page.h"
#include "gui/options/custom_settings_dialog.h"
#include "gui/options/send_options.h"
#include "gui/options/versions_page.h"
#include "gui/support/fixture_database.h"
#include "gui/support/modal.h"
#include "gui/support/qtest_prompter.h"
#include "gui/ui/help_window.h"
#include "support/temp_home.h"

namespace vl::gui {
namespace {

using test::WhenModal;

// A radio button or check box takes a click on its mark or its text, which a click in the middle
// of a wide one misses: click on the mark.
void ClickOn(QAbstractButton* button) {
  // A null QPoint makes QTest::mouseClick aim at the centre of the widget, which suits a push
  // button. For the marked kinds the point is half the height in from the left edge and half the
  // height down: a box 20 pixels high is clicked at (10, 10), however wide its text makes it.
  const bool marked = qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button);
  QTest::mouseClick(button, Qt::LeftButton, {},
                    marked ? QPoint(button->height() / 2, button->height() / 2) : QPoint());
}

// In these strings a code followed by '=' is a Standard row, by '+' an Advanced one, and a bare
// code an excluded one: "M=" is Standard, "A+" Advanced, "9" excluded. Here K stands before E,
// while the custom settings dialog writes E before K. A result that reads "E=K=" has therefore
// been rebuilt from the rows and not just copied.
constexpr const char* kMinimum = "/E:M=G=C=9A+5=7=B=J=8D=N3IH=6=K=E=2=OL";
// Names three of the 21 rows, which lets tests see what happens to rows that a string leaves out.
constexpr const char* kCustom = "/E:M+G+C";

// [Settings] as the collect page writes it into a new SettingsFile, before the values.
std::string SettingsSection(const std::string& description, int intell, int type, int method) {
  // The tests compare the whole file as text, so the order of the keys counts as much as their
  // values. The parameters are the values that differ between tests; the rest is fixed. Exclusion
  // is not part of it: a test that stores Custom appends that line itself.
  return "[Settings]\nDescription=" + description +
         "\nVesa=0\nCache=0\nIntellMode=" + std::to_string(intell) +
         "\nDataType=0\nPrevCollectDescr=\nPrevCollectFilename=\nCollectTimeOut=0\n"
         "CollectStatus=0\nCacheSize=2\nCollectType=" +
         std::to_string(type) + "\nMethod=" + std::to_string(method) + "\n";
}

// The smallest database that gives product 10 a phone number of its own. The modem tests expect
// 1-800-555-0142 for it, the second phones row, so falling back to the "Default" row would show up
// as 1-800-555-0100.
test::FixtureDatabase::Files Products() {
  return {{"vendors", "1,\"Acme Corp\",\"help@acme.example\",3\n"},
          {"products", "10,1,\"Gigabit Ethernet Controller\",,,,,,7,1,2,\n"},
          {"phones", "1,\"Default\",\"1-800-555-0100\"\n2,\"Acme line\",\"1-800-555-0142\"\n"}};
}

// One test's world: a temporary home, a prompter with scripted answers, the request being edited
// and the dialog over them. Members are destroyed in reverse order, so the dialog goes before the
// request, the prompter and the home that it works on.
struct Rig {
  test::TempHome home;
  test::QtTestPrompter prompter;
  SupportRequest request;
  std::unique_ptr<OptionsDialog> dialog;
  // Titles the directory chooser was opened with, in order, so a test can tell which Browse button
  // asked.
  std::vector<QString> browse_titles;
  QString browse_answer;

  // Data and Reply are really created, so that a test which enters one of them as a LAN directory
  // is refused for the conflict and not because the directory is missing.
  Rig() {
    ProgramDirectories& d = request.dirs;
    d.main = home.home();
    d.data = home.home() + "Data";
    d.reply = home.home() + "Reply";
    (void)MakeDirectories(d.data);
    (void)MakeDirectories(d.reply);
  }

  // Builds a new dialog over this rig's request and shows it on the given page. Changes a test
  // needs in the request or in the files on disk have to be made before this call, since a page
  // takes its values when it is filled. A database passed in must outlive the rig's dialog.
  OptionsDialog& Open(OptionsPage page, VendorDatabase* db = nullptr,
                      std::optional<ComponentPlaces> places = {}) {
    OptionsContext context{request, prompter, db, std::move(places),
                           [this](QWidget*, const QString& title, const QString&) {
                             // The chooser is replaced by a function that notes the title and
                             // answers at once, so no native directory dialog opens. It captures
                             // this, which ties the dialog to the rig at its present address.
                             browse_titles.push_back(title);
                             return browse_answer;
                           }};
    dialog = std::make_unique<OptionsDialog>(std::move(context));
    // The page is chosen before the window is shown, as a caller of the dialog does, so the first
    // page seen is the one asked for and the others stay unfilled.
    dialog->ShowPage(page);
    dialog->show();
    // Only a warning: a platform that is slow to expose the window does not fail a test by itself,
    // but the log then explains odd results of later clicks and keys.
    if (!QTest::qWaitForWindowExposed(dialog.get())) qWarning("the dialog was not exposed");
    return *dialog;
  }

  // Finds a widget by its object name, so these names are part of what the tests rely on: renaming
  // one in a page breaks the tests that use it.
  template <class T = QWidget>
  T* Find(const char* name) const {
    T* w = dialog->findChild<T*>(QString::fromLatin1(name));
    // qFail marks the running test as failed and puts the missing name in the report, which a bare
    // null pointer would not.
    if (!w) QTest::qFail(name, __FILE__, __LINE__);
    return w;
  }
  // Looks the widget up as QAbstractButton, so one helper serves push buttons, radio buttons and
  // check boxes; ClickOn then picks the spot.
  void Click(const char* name) const { ClickOn(Find<QAbstractButton>(name)); }
  void Ok() const { Click("OkButton"); }
  // The raw text of the settings file, not values read through the profile functions, so that key
  // order, empty values and line ends are compared too.
  std::string Settings() const { return home.root().Read("windir/VENDLINK.INI"); }
  std::string ClientIni() const { return home.root().Read("home/CLIENT.INI"); }
  // The name is relative to the root of the temporary tree, with its directory in front, for
  // instance "home/CLIENT.INI".
  bool Exists(const std::string& name) const { return FileExists(home.root().path() + name); }
};

}  // namespace

// Qt Test runs the private slots as tests, in the order they are declared. A slot whose name ends
// in _data supplies rows to the slot of the same name without the ending, which then runs once for
// a row. Tests that open the options dialog make their own Rig, so files and requests do not leak
// from one to the next; the help window is shared and is closed after use.
class OptionsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void fivePagesInOrderOpenedOnTheCallersPage() {
    Rig rig;
    OptionsDialog& d = rig.Open(OptionsPage::kSendMethod);
    QCOMPARE(d.windowTitle(), QStringLiteral("Vendlink options"));
    QStringList titles;
    for (int i = 0; i < d.tabs()->count(); ++i)
      titles << d.tabs()->tabText(i);
    QCOMPARE(titles, (QStringList{"Collect Options", "Modem Options", "Send Method", "Versions",
                                  "About Vendlink"}));
    QCOMPARE(d.current_page(), d.page(OptionsPage::kSendMethod));
    // Pages are filled when first shown, not when the dialog is made. Here the page opened is
    // filled while Collect Options, the first tab, is not. OK depends on this: a page that was not
    // filled is neither checked nor stored.
    QVERIFY(d.page(OptionsPage::kSendMethod)->filled());
    QVERIFY(!d.page(OptionsPage::kCollectOptions)->filled());
    // Nothing has been edited yet, and filling the page must not count as an edit.
    QVERIFY(!rig.Find<QPushButton>("ApplyButton")->isEnabled());
    // Ctrl+Tab walks the pages from the keyboard; each is filled as it comes.
    QTest::keyClick(d.tabs(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(d.current_page(), d.page(OptionsPage::kVersions));
    QVERIFY(d.page(OptionsPage::kVersions)->filled());
  }

  // From the keyboard alone: Ctrl+Tab from wherever the focus is walks every page in turn.
  void everyPageIsReachedWithCtrlTab() {
    Rig rig;
    OptionsDialog& d = rig.Open(OptionsPage::kCollectOptions);
    // Without an active window QApplication::focusWidget() is null, and the key events below would
    // have no target.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    // The list starts with the page after the one opened and ends on the opened page itself, so
    // the last step also covers the wrap from the last tab to the first.
    for (OptionsPage next :
         {OptionsPage::kModemOptions, OptionsPage::kSendMethod, OptionsPage::kVersions,
          OptionsPage::kAbout, OptionsPage::kCollectOptions}) {
      // The key goes to whatever has the focus, not to the tab widget, since the shortcut has to
      // work from inside a page, where the user is typing.
      QWidget* focus = QApplication::focusWidget();
      QVERIFY(focus);
      QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
      QCOMPARE(int(d.current_page()->which()), int(next));
      // The focus is on the page's first control; Tab goes on inside the page.
      QVERIFY(d.current_page()->isAncestorOf(QApplication::focusWidget()));
      // Moves the focus off the first control, so the next round starts from another place in the
      // page.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // Backwards from Collect Options, the first page, wraps to About, the last one. Ctrl+PageUp
    // then goes one further back, to Versions.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab,
                    Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(int(d.current_page()->which()), int(OptionsPage::kAbout));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(int(d.current_page()->which()), int(OptionsPage::kVersions));
  }

  // Only the pages the user looked at are checked and stored.
  void okStoresOnlyThePagesShown() {
    Rig rig;
    // Port 7 has no entry in the port list, so a modem page that was filled and stored would write
    // COM0 for it. Keeping 7 shows that the page was left out.
    rig.request.client.port = 7;
    rig.Open(OptionsPage::kAbout);
    rig.Ok();
    QVERIFY(rig.dialog->result() == QDialog::Accepted);
    QVERIFY(!rig.Exists("home/CLIENT.INI"));
    QVERIFY(!rig.Exists("windir/VENDLINK.INI"));
    QCOMPARE(rig.request.client.port, 7);
  }

  void cancelStoresNothing() {
    Rig rig;
    rig.Open(OptionsPage::kCollectOptions);
    rig.Click("LevelMinimum");
    // The edit enables Apply, which shows the click on the level did register; otherwise the
    // checks after Cancel would pass with nothing to discard.
    QVERIFY(rig.Find<QPushButton>("ApplyButton")->isEnabled());
    rig.Click("CancelButton");
    QVERIFY(rig.dialog->result() == QDialog::Rejected);
    QCOMPARE(rig.request.collect.method, CollectionLevel::kDefault);
    QVERIFY(!rig.Exists("windir/VENDLINK.INI"));
  }

  void applyStoresAndStaysOpen() {
    Rig rig;
    rig.Open(OptionsPage::kCollectOptions);
    rig.Click("LevelAdvanced");
    rig.Click("ApplyButton");
    QVERIFY(rig.dialog->isVisible());
    QVERIFY(rig.dialog->settings_changed());
    // After a successful Apply there is nothing left to store, so the button goes back to disabled
    // until the next edit.
    QVERIFY(!rig.Find<QPushButton>("ApplyButton")->isEnabled());
    QCOMPARE(rig.request.collect.method, CollectionLevel::kAdvanced);
    // Method 2 is Advanced. CollectType 2 is what a fresh request ends up with here, as the test
    // does not touch the run mode.
    QCOMPARE(rig.Settings(), SettingsSection("No Description.", 0, 2, 2));
  }

  // A file that cannot be written is reported, and the dialog stays open to try again or cancel.
  void aFailedWriteKeepsTheDialogOpen() {
    Rig rig;
    const std::string client = rig.home.home() + "CLIENT.INI";
    (void)MakeDirectories(client);  // nothing can replace a directory
    rig.Open(OptionsPage::kModemOptions);
    // The expected message is queued before the click, because the prompt is raised and answered
    // while Ok() is still running.
    rig.prompter.Expect(CouldNotSaveMessage(client));
    rig.Ok();
    QVERIFY(rig.dialog->isVisible());
    // settings_changed() tells the caller that something was stored. A write that failed must not
    // set it.
    QVERIFY(!rig.dialog->settings_changed());
    QCOMPARE(rig.prompter.shown().back().icon, PromptIcon::kWarning);
    QVERIFY(rig.prompter.AllAnswered());
  }

  // One row for each page, with the help context its topic has. Enumerators are carried as int and
  // cast back in the test, so the column needs no registered type.
  void helpOpensTheTopicOfThePageShown_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("context");
    QTest::newRow("collect") << int(OptionsPage::kCollectOptions) << 28;
    QTest::newRow("modem") << int(OptionsPage::kModemOptions) << 22;
    QTest::newRow("send method") << int(OptionsPage::kSendMethod) << 29;
    QTest::newRow("versions") << int(OptionsPage::kVersions) << 33;
    QTest::newRow("about") << int(OptionsPage::kAbout) << 34;
  }
  void helpOpensTheTopicOfThePageShown() {
    QFETCH(int, page);
    QFETCH(int, context);
    Rig rig;
    rig.Open(static_cast<OptionsPage>(page));
    rig.Click("HelpButton");
    QCOMPARE(HelpWindow::Instance()->context(), context);
    QVERIFY(HelpWindow::Instance()->topic_found());
    // Closed before F1 is pressed, so that the key starts again from the options dialog and not
    // from an open help window.
    HelpWindow::Instance()->close();
    QTest::keyClick(rig.dialog.get(), Qt::Key_F1);
    QCOMPARE(HelpWindow::Instance()->context(), context);
    HelpWindow::Instance()->close();
  }

  // --- Collect Options --------------------------------------------------------------------

  void collectPageShowsTheStoredChoice() {
    Rig rig;
    rig.request.collect.method = CollectionLevel::kDefault;
    // This stored run mode has no radio button, so both buttons must come up unchecked. Checking
    // one by default would overwrite the stored value on the next OK.
    rig.request.collect.collect_type = kRunDropToDos;
    rig.Open(OptionsPage::kCollectOptions);
    QVERIFY(rig.Find<QRadioButton>("LevelDefault")->isChecked());
    QVERIFY(!rig.Find<QRadioButton>("RunWindowed")->isChecked());
    QVERIFY(!rig.Find<QRadioButton>("RunFullScreen")->isChecked());
    QVERIFY(!rig.Find<QCheckBox>("IntelligentMode")->isVisible());
    // Where the level is chosen, the page says what Advanced takes that the others leave out.
    QVERIFY(rig.Find<QLabel>("LevelPrivacyNote")->isVisible());
    QVERIFY(rig.Find<QLabel>("LevelPrivacyNote")->text().contains(QStringLiteral("Advanced")));
    QVERIFY(!rig.Find<QPushButton>("CustomButton")->isEnabled());
    QVERIFY(!rig.Find<QLineEdit>("Description")->isEnabled());
    // The Custom button and the description belong to the Custom level: they are enabled on
    // choosing it and disabled again on leaving it.
    rig.Click("LevelCustom");
    QVERIFY(rig.Find<QPushButton>("CustomButton")->isEnabled());
    QVERIFY(rig.Find<QLineEdit>("Description")->isEnabled());
    rig.Click("LevelMinimum");
    QVERIFY(!rig.Find<QPushButton>("CustomButton")->isEnabled());
    // Drop to DOS is kept when neither run mode is chosen; Intelligent Mode is stored off.
    rig.Ok();
    QCOMPARE(rig.request.collect.collect_type, int16_t{kRunDropToDos});
    // The zeros are Intelligent Mode off, the kept Drop to DOS type and the Minimum level. The
    // description is the placeholder text because the level is not Custom and the request had
    // none.
    QCOMPARE(rig.Settings(), SettingsSection("No Description.", 0, 0, 0));
  }

  // Making the options dialog makes its Collect Options page, which turns Intelligent Mode off in
  // the request, also when another page is shown and the dialog is cancelled.
  void makingTheCollectPageTurnsIntelligentModeOff() {
    Rig rig;
    rig.request.collect.intell_mode = 1;
    rig.Open(OptionsPage::kAbout);
    // Checked right after opening, before any button is pressed: the change comes from building
    // the page, not from OK or Apply.
    QCOMPARE(rig.request.collect.intell_mode, int16_t{0});
    rig.Click("CancelButton");
    QCOMPARE(rig.request.collect.intell_mode, int16_t{0});
    QVERIFY(!rig.Exists("windir/VENDLINK.INI"));
  }

  void aLevelReplacesACustomStringOnApply() {
    Rig rig;
    rig.request.collect.method = CollectionLevel::kCustom;
    rig.request.collect.exclusion = kCustom;
    rig.request.collect.description = "Mine";
    rig.Open(OptionsPage::kCollectOptions);
    QVERIFY(rig.Find<QPushButton>("CustomButton")->isEnabled());
    QCOMPARE(rig.Find<QLineEdit>("Description")->text(), QStringLiteral("Mine"));
    rig.Click("LevelMinimum");
    // Full screen is CollectType 1 in the file expected below.
    rig.Click("RunFullScreen");
    rig.Ok();
    // In the request the level's own string takes the place of the custom one, since the request
    // is what a collection works from. In the file no Exclusion line appears.
    QCOMPARE(rig.request.collect.exclusion, std::string(kMinimum));
    QCOMPARE(rig.request.collect.description, std::string("Mine"));
    // The level's own string is not written: the custom one stays for Custom.
    QCOMPARE(rig.Settings(), SettingsSection("Mine", 0, 1, 0));
  }

  void customWithAnEmptyDescriptionStoresItEmpty() {
    Rig rig;
    rig.request.collect.method = CollectionLevel::kCustom;
    rig.request.collect.exclusion = kCustom;
    rig.Open(OptionsPage::kCollectOptions);
    rig.Ok();
    QCOMPARE(rig.request.collect.description, std::string());
    // Unlike the fixed levels, Custom stores an empty description as it is, without the "No
    // Description." text, and adds its string as a last Exclusion line. Method 3 is Custom.
    QCOMPARE(rig.Settings(), SettingsSection("", 0, 2, 3) + "Exclusion=" + kCustom + "\n");
    // The next start reads the custom string back.
    SupportRequest next;
    // Reads the file just written into a fresh request, so the values compared next can come from
    // nowhere else but the file.
    LoadCollectSettings(next, {});
    QCOMPARE(next.collect.exclusion, std::string(kCustom));
    QCOMPARE(next.collect.method, CollectionLevel::kCustom);
  }

  void theDescriptionTakesThirtyNineCharacters() {
    Rig rig;
    rig.request.collect.method = CollectionLevel::kCustom;
    rig.Open(OptionsPage::kCollectOptions);
    QLineEdit* description = rig.Find<QLineEdit>("Description");
    description->setFocus();
    // Typed key by key, because a QLineEdit's maximum length is applied to what the user enters:
    // of 45 characters the first 39 stay.
    QTest::keyClicks(description, QString(45, QLatin1Char('d')));
    QCOMPARE(description->text().size(), 39);
    rig.Ok();
    QCOMPARE(rig.request.collect.description, std::string(39, 'd'));
  }

  void customSettingsOpensOnTheStringAndOkKeepsIt() {
    Rig rig;
    rig.request.collect.method = CollectionLevel::kCustom;
    rig.request.collect.exclusion = kMinimum;
    rig.Open(OptionsPage::kCollectOptions);
    auto* page = static_cast<CollectOptionsPage*>(rig.dialog->page(OptionsPage::kCollectOptions));
    QString marks;
    // The handler has to be set up before the click on Custom. That click opens a modal dialog and
    // returns only when it is closed, so what happens inside runs from the handler.
    WhenModal<CustomSettingsDialog>([&](CustomSettingsDialog* custom) {
      // Gives the digit of the checked button in a row: 0 excluded, 1 Standard, 2 Advanced, or "-"
      // if none is checked. A row may lack a button, so null is skipped.
      auto mark = [&](size_t area) {
        for (TestMark m : {TestMark::kExcluded, TestMark::kStandard, TestMark::kAdvanced})
          if (QRadioButton* b = custom->button(area, m); b && b->isChecked())
            return QString::number(static_cast<int>(m));
        return QStringLiteral("-");
      };
      for (size_t area = 0; area < kTestAreas.size(); ++area)
        marks += mark(area);
      QVERIFY(custom->button(11, TestMark::kAdvanced) == nullptr);  // Network: two choices
      // Opening the dialog on a string is not a change, so there is nothing to save yet.
      QVERIFY(!custom->save_button()->isEnabled());
      QTest::mouseClick(custom->findChild<QPushButton*>("OkButton"), Qt::LeftButton);
    });
    rig.Click("CustomButton");
    // CPU Std., COM Ports Excld., LPT Ports Adv., Network Excld., Device Caps Excld. ...
    QCOMPARE(marks, QStringLiteral("111021111010001111100"));
    // OK hands the string to the page, where it waits. It has the same marks as kMinimum but with
    // E before K, since it is put together again from the rows.
    QCOMPARE(page->pending_exclusion(), std::string("/E:M=G=C=9A+5=7=B=J=8D=N3IH=6=E=K=2=OL"));
    QVERIFY(rig.Find<QRadioButton>("LevelCustom")->isChecked());
    // Nothing is in the request before the dialog is applied.
    QCOMPARE(rig.request.collect.exclusion, std::string(kMinimum));
    rig.Ok();
    QCOMPARE(rig.request.collect.exclusion, std::string("/E:M=G=C=9A+5=7=B=J=8D=N3IH=6=E=K=2=OL"));
  }

  void customSettingsOkMakesTheLevelCustom() {
    Rig rig;
    rig.request.collect.method = CollectionLevel::kCustom;
    rig.request.collect.exclusion = kCustom;
    rig.Open(OptionsPage::kCollectOptions);
    // Leaving Custom and coming back must not lose the custom string: the M+ and G+ in the final
    // result come from it.
    rig.Click("LevelDefault");
    // Custom is enabled only for Custom, so choose it, open the rows and leave with OK.
    rig.Click("LevelCustom");
    WhenModal<CustomSettingsDialog>([](CustomSettingsDialog* custom) {
      // Rows the string does not name have no button checked and count as excluded.
      QVERIFY(!custom->button(3, TestMark::kExcluded)->isChecked());
      ClickOn(custom->button(3, TestMark::kAdvanced));  // COM Ports
      QTest::mouseClick(custom->findChild<QPushButton*>("OkButton"), Qt::LeftButton);
    });
    rig.Click("CustomButton");
    QVERIFY(rig.Find<QRadioButton>("LevelCustom")->isChecked());
    QVERIFY(rig.Find<QPushButton>("ApplyButton")->isEnabled());
    rig.Ok();
    // M+ and G+ stay, C was bare already, row 3 (code 9) is now Advanced, and the rows that
    // kCustom did not name are added as bare codes. The result names all 21 rows.
    QCOMPARE(rig.request.collect.exclusion, std::string("/E:M+G+C9+A57BJ8DN3IH6EK2OL"));
  }

  // Arrow keys move along a row, Tab to the next row, Enter is OK.
  void customSettingsByKeyboard() {
    test::QtTestPrompter prompter;
    // The dialog is used alone here, without an options dialog around it. The empty last argument
    // is the function that Save would call, and this test does not press Save.
    CustomSettingsDialog custom(kMinimum, prompter, {});
    custom.show();
    QVERIFY(QTest::qWaitForWindowActive(&custom));
    custom.button(0, TestMark::kStandard)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);  // CPU: Adv.
    QVERIFY(custom.button(0, TestMark::kAdvanced)->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // to NPU
    // Tab lands on the checked button of the next row, not on its first one, so the arrow keys
    // start from the present choice.
    QCOMPARE(QApplication::focusWidget(), custom.button(1, TestMark::kStandard));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);  // NPU: Excld.
    QVERIFY(custom.save_button()->isEnabled());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(custom.result(), int(QDialog::Accepted));
    // Compared with kMinimum, "M=" has become "M+" (CPU to Advanced) and "G=" a bare G (NPU
    // excluded); the other marks are unchanged.
    QCOMPARE(custom.exclusion(), std::string("/E:M+GC=9A+5=7=B=J=8D=N3IH=6=E=K=2=OL"));
  }

  void customSettingsCancelChangesNothing() {
    Rig rig;
    rig.request.collect.method = CollectionLevel::kCustom;
    rig.request.collect.exclusion = kCustom;
    rig.Open(OptionsPage::kCollectOptions);
    WhenModal<CustomSettingsDialog>([](CustomSettingsDialog* custom) {
      // A real change is made first, so that Cancel has something to throw away.
      ClickOn(custom->button(0, TestMark::kExcluded));
      QTest::mouseClick(custom->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
    });
    rig.Click("CustomButton");
    auto* page = static_cast<CollectOptionsPage*>(rig.dialog->page(OptionsPage::kCollectOptions));
    // The page still holds the short string as it was given, not a rebuilt one that names the 21
    // rows: Cancel does not touch it at all.
    QCOMPARE(page->pending_exclusion(), std::string(kCustom));
    QVERIFY(!rig.Exists("windir/VENDLINK.INI"));
  }

  void customSettingsSaveWritesAtOnce() {
    Rig rig;
    rig.request.collect.method = CollectionLevel::kCustom;
    rig.request.collect.exclusion = kMinimum;
    // Queued before the dialog opens, since Save raises this message from inside the modal dialog.
    rig.prompter.Expect("Settings have been saved.");
    rig.Open(OptionsPage::kCollectOptions);
    WhenModal<CustomSettingsDialog>([&](CustomSettingsDialog* custom) {
      ClickOn(custom->button(20, TestMark::kStandard));  // Power Mgmt
      QVERIFY(custom->save_button()->isEnabled());
      QTest::mouseClick(custom->save_button(), Qt::LeftButton);
      // Save is disabled again once its write succeeds, as what is on screen now matches what is
      // stored.
      QVERIFY(!custom->save_button()->isEnabled());
      QTest::mouseClick(custom->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
    });
    rig.Click("CustomButton");
    // The file has the Exclusion key alone: Save writes the string and none of the other collect
    // values. Row 20 is code L, so its change to Standard shows as the added '=' at the end.
    QCOMPARE(rig.Settings(), std::string("[Settings]\nExclusion=/E:M=G=C=9A+5=7=B=J=8D=N3IH=6=E=K="
                                         "2=OL=\n"));
    QCOMPARE(rig.prompter.shown().back().icon, PromptIcon::kInformation);
    // Saved is saved, even though the options dialog is cancelled afterwards.
    rig.Click("CancelButton");
    // Save also put the string in the request, so request and file agree although both dialogs
    // were left with Cancel.
    QCOMPARE(rig.request.collect.exclusion, std::string("/E:M=G=C=9A+5=7=B=J=8D=N3IH=6=E=K=2=OL="));
  }

  // A failed write is reported as such, never as "Settings have been saved.".
  void customSettingsSaveThatFails() {
    Rig rig;
    rig.request.collect.exclusion = kMinimum;
    const std::string settings = rig.home.windir() + "VENDLINK.INI";
    // A directory where the SettingsFile should be: nothing can replace it.
    (void)MakeDirectories(settings);
    rig.prompter.Expect(CouldNotSaveMessage(settings));
    std::string saved;
    // The function passed in stores the string and reports the outcome as text: empty for success,
    // otherwise the path of the file that could not be written, which the dialog then names in its
    // message.
    CustomSettingsDialog custom(kMinimum, rig.prompter, [&](const std::string& e) {
      saved = e;
      rig.request.collect.exclusion = e;
      return SaveExclusion(rig.request, {}) ? std::string() : ProfilePath({});
    });
    custom.show();
    ClickOn(custom.button(0, TestMark::kAdvanced));
    QTest::mouseClick(custom.save_button(), Qt::LeftButton);
    // After a failed write the change is still unsaved, so the button stays enabled for another
    // try.
    QVERIFY(custom.save_button()->isEnabled());
    QCOMPARE(rig.prompter.shown().back().icon, PromptIcon::kWarning);
    QVERIFY(rig.prompter.AllAnswered());
  }

  // --- Modem Options ----------------------------------------------------------------------

  void modemSpeedsAndPorts_data() {
    // baud is the code kept in the request and the file, not the speed itself: 65299 is shown as
    // 1200. It is an int column here and narrowed to uint16_t in the test; the codes used fit
    // below 65536.
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("speed_shown");
    QTest::addColumn<QString>("port_shown");
    QTest::newRow("1200") << 65299 << 2 << "1200"
                          << "COM2  (/dev/ttyS1)";
    // A code outside the list is shown as 14400 instead of leaving the box without a selection.
    QTest::newRow("unknown code") << 65301 << 4 << "14400"
                                  << "COM4  (/dev/ttyS3)";
    // A port beyond the list is shown as Auto, the first entry.
    QTest::newRow("port 7") << 65302 << 7 << "9600"
                            << "Auto";
  }
  void modemSpeedsAndPorts() {
    QFETCH(int, baud);
    QFETCH(int, port);
    QFETCH(QString, speed_shown);
    QFETCH(QString, port_shown);
    Rig rig;
    rig.request.client.baud = static_cast<uint16_t>(baud);
    rig.request.client.port = port;
    rig.Open(OptionsPage::kModemOptions);
    QCOMPARE(rig.Find<QComboBox>("Speed")->currentText(), speed_shown);
    QCOMPARE(rig.Find<QComboBox>("Port")->currentText(), port_shown);
    // Auto and COM1 to COM4, which is the list when the settings file has no [Ports] section. The
    // count stays 5 for port 7 too: a stored number adds no entry.
    QCOMPARE(rig.Find<QComboBox>("Port")->count(), 5);
  }

  void portsNamedInThePortsSection() {
    Rig rig;
    // COM1 gets another device in its usual place, and COM6 lies beyond the usual four ports.
    rig.home.root().Write("windir/VENDLINK.INI", "[Ports]\nCOM1=/dev/ttyUSB0\nCOM6=/dev/ttyACM0\n");
    rig.request.client.port = 6;
    rig.Open(OptionsPage::kModemOptions);
    QComboBox* port = rig.Find<QComboBox>("Port");
    // Auto and COM1 to COM6 make 7: naming COM6 extends the list up to that number, COM5 included.
    // The index in the list therefore equals the port number, with Auto at 0.
    QCOMPARE(port->count(), 7);
    QCOMPARE(port->itemText(1), QStringLiteral("COM1  (/dev/ttyUSB0)"));
    QCOMPARE(port->currentText(), QStringLiteral("COM6  (/dev/ttyACM0)"));
  }

  void modemPageWritesClientIniInItsKeyOrder() {
    // Declared before the rig, so the database is still open when the rig destroys the dialog that
    // was given a pointer to it.
    test::FixtureDatabase fixture(Products());
    Rig rig;
    rig.request.client.port = 7;
    rig.request.client.dial = "555-0100";
    rig.request.req.product_number = 10;
    rig.Open(OptionsPage::kModemOptions, &fixture.db());
    // The product's number first, selected; the stored one is still offered.
    QComboBox* phone = rig.Find<QComboBox>("Phone");
    QCOMPARE(phone->currentText(), QStringLiteral("1-800-555-0142"));
    QCOMPARE(phone->itemText(1), QStringLiteral("555-0100"));
    rig.Find<QComboBox>("Speed")->setCurrentIndex(6);  // "57600"
    QCOMPARE(rig.Find<QComboBox>("Speed")->currentText(), QStringLiteral("57600"));
    rig.Ok();
    QCOMPARE(rig.request.client.baud, uint16_t{65311});
    // In a new file the keys come in the page's own order, empty ones included. Port 7 was shown
    // as Auto and is written as COM0. Dial is the product's number, which was selected on opening,
    // and not the stored 555-0100.
    QCOMPARE(rig.ClientIni(),
             std::string("[Client]\nDial=1-800-555-0142\nCallWait=\nExternal=\nIntlPrefix=\n"
                         "DialType=0\nInit=\nPort=COM0\nBaud=65311\n"));
  }

  void anEmptyPhoneNumberStoresTheProductsNumber() {
    test::FixtureDatabase fixture(Products());
    Rig rig;
    rig.request.req.product_number = 10;
    // The file starts with one key the page does not own, Text, and one it does, Port, placed
    // ahead of where the page would write it.
    rig.home.root().Write("home/CLIENT.INI", "[Client]\nText=busy\nPort=COM2\n");
    rig.Open(OptionsPage::kModemOptions, &fixture.db());
    QComboBox* phone = rig.Find<QComboBox>("Phone");
    // Clears the edit field of the combo box, not its list, as a user would by deleting the text.
    phone->lineEdit()->clear();
    QTest::keyClicks(rig.Find<QLineEdit>("External"), QStringLiteral("9"));
    QTest::keyClicks(rig.Find<QLineEdit>("Init"), QStringLiteral("AT&F"));
    rig.Find<QComboBox>("DialingMethod")->setCurrentIndex(1);
    // Index 3 is COM3, because Auto takes index 0.
    rig.Find<QComboBox>("Port")->setCurrentIndex(3);
    rig.Ok();
    QCOMPARE(rig.request.client.dial, std::string("1-800-555-0142"));
    // Keys already there keep their places; the transfer client's Text is left alone.
    QCOMPARE(rig.ClientIni(),
             std::string("[Client]\nText=busy\nPort=COM3\nDial=1-800-555-0142\nCallWait=\n"
                         "External=9\nIntlPrefix=\nDialType=1\nInit=AT&F\nBaud=65302\n"));
    // The next start reads what was written.
    const ClientSettings next = LoadClientSettings(ClientIniPath(), 4);
    QCOMPARE(next.port, 3);
    QCOMPARE(next.dial_type, int16_t{1});
    QCOMPARE(next.external, std::string("9"));
  }

  // --- Send Method ------------------------------------------------------------------------

  void aStoredInternetMethodOpensWithItsFieldsEnabled() {
    Rig rig;
    rig.request.send.send_method = SendMethod::kInternet;
    // An address with a port is one value: it has to pass the check on OK and come back from the
    // file with the port still on it.
    rig.request.send.ip_address = "192.0.2.7:8443";
    rig.Open(OptionsPage::kSendMethod);
    QVERIFY(rig.Find<QRadioButton>("SendByInternet")->isChecked());
    QVERIFY(rig.Find<QLineEdit>("IPAddress")->isEnabled());
    QVERIFY(rig.Find<QLineEdit>("FTPDir")->isEnabled());
    QVERIFY(!rig.Find<QLineEdit>("SendDir")->isEnabled());
    QCOMPARE(rig.Find<QLineEdit>("IPAddress")->text(), QStringLiteral("192.0.2.7:8443"));
    // An empty directory shows the path the service answers under unless the vendor says another.
    QCOMPARE(rig.Find<QLineEdit>("FTPDir")->text(), QStringLiteral("/vendlink"));
    rig.Ok();
    QVERIFY(rig.dialog->result() == QDialog::Accepted);
    // A complete set of fields is accepted without any message.
    QVERIFY(rig.prompter.shown().empty());
    QCOMPARE(rig.request.send.send_method, SendMethod::kInternet);
    // The path offered for the empty directory is stored as if it had been typed, so the request
    // no longer holds an empty directory after OK.
    QCOMPARE(rig.request.send.ftp_dir, std::string("/vendlink"));
    QCOMPARE(GetProfileText("SendMethod", "IPAddress", ""), std::string("192.0.2.7:8443"));
  }

  void eachMethodEnablesItsOwnFields() {
    Rig rig;
    // A fresh request sends by modem, so the Internet and LAN fields all start disabled.
    rig.Open(OptionsPage::kSendMethod);
    QVERIFY(!rig.Find<QLineEdit>("IPAddress")->isEnabled());
    rig.Click("SendByLan");
    QVERIFY(rig.Find<QLineEdit>("SendDir")->isEnabled());
    QVERIFY(!rig.Find<QLineEdit>("IPAddress")->isEnabled());
    // The address is still empty here. Choosing a method runs no check, or the user could not
    // reach the fields to fill them in; the checks wait for OK or Apply.
    rig.Click("SendByInternet");
    QVERIFY(rig.Find<QRadioButton>("SendByInternet")->isChecked());
    QVERIFY(rig.Find<QLineEdit>("IPAddress")->isEnabled());
    QVERIFY(rig.Find<QLineEdit>("FTPDir")->isEnabled());
    QVERIFY(!rig.Find<QLineEdit>("SendDir")->isEnabled());
    QVERIFY(!rig.Find<QPushButton>("BrowseSendDir")->isEnabled());
    rig.Click("SendByModem");
    QVERIFY(!rig.Find<QLineEdit>("IPAddress")->isEnabled());
    QVERIFY(!rig.Find<QLineEdit>("FTPDir")->isEnabled());
    // Nothing was refused on the way.
    QVERIFY(rig.prompter.shown().empty());
  }

  // Each row breaks one field and leaves the other valid, so it is clear which check answered. The
  // last column is the object name of the field that must get the focus.
  void internetFieldsAreCheckedOnOkAndApply_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("field");
    QTest::newRow("empty host")
        << ""
        << "/vendlink"
        << "You have entered an empty IP address, please type\nthe host name or address of the "
           "vendor service."
        << "IPAddress";
    QTest::newRow("spaces")
        << "vendlink example.com"
        << "/vendlink"
        << "'vendlink example.com' contains spaces.\nPlease type the host name or address alone, "
           "for instance vendlink.example.com."
        << "IPAddress";
    // The message tells the user where the parts belong: the host alone here, the path in the
    // Directory field.
    QTest::newRow("a scheme typed into the host field")
        << "https://vendlink.example.com"
        << "/vendlink"
        << "'https://vendlink.example.com' is more than a host name.\nPlease type the host name "
           "or address without \"https://\", and the path in the Directory field."
        << "IPAddress";
    // 70000 is above 65535, the highest port number, so the text after the colon is not accepted
    // as a port.
    QTest::newRow("a port out of range")
        << "vendlink.example.com:70000"
        << "/vendlink"
        << "'vendlink.example.com:70000' is not a host name or address.\nPlease type one, "
           "optionally followed by a colon and a port number, for instance "
           "vendlink.example.com:8443."
        << "IPAddress";
    QTest::newRow("a directory with spaces")
        << "vendlink.example.com"
        << "/vend link"
        << "'/vend link' contains spaces.\nPlease type the path on the host, for instance "
           "/vendlink."
        << "FTPDir";
    // No space and not empty, but without a leading '/', so it reaches the last of the directory
    // checks.
    QTest::newRow("a directory that is no path")
        << "vendlink.example.com"
        << "vendlink"
        << "'vendlink' is not a path on the host.\nPlease type one that starts with '/', for "
           "instance /vendlink."
        << "FTPDir";
  }
  void internetFieldsAreCheckedOnOkAndApply() {
    QFETCH(QString, address);
    QFETCH(QString, directory);
    QFETCH(QString, message);
    QFETCH(QString, field);
    Rig rig;
    rig.request.send.send_method = SendMethod::kInternet;
    rig.request.send.ip_address = address.toStdString();
    rig.request.send.ftp_dir = directory.toStdString();
    // The page is shown first and then left for About. Showing it fills it, which is what makes OK
    // check it; leaving it means OK has to bring the user back.
    rig.Open(OptionsPage::kSendMethod);
    rig.dialog->ShowPage(OptionsPage::kAbout);
    rig.prompter.Expect(message.toStdString());
    rig.Ok();
    // The dialog stays open, back on the page, with the field focused; nothing was stored.
    QVERIFY(rig.dialog->isVisible());
    QCOMPARE(rig.dialog->current_page(), rig.dialog->page(OptionsPage::kSendMethod));
    // Polls instead of comparing once, because the focus may move only after pending window events
    // have been handled.
    QTRY_COMPARE(QApplication::focusWidget(), rig.Find<QWidget>(field.toLatin1().constData()));
    QVERIFY(!rig.Exists("windir/VENDLINK.INI"));
    QVERIFY(rig.prompter.AllAnswered());
  }

  void lanDirectoriesAreCheckedOnOkAndApply_data() {
    QTest::addColumn<QString>("send");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("field");
    // The temporary paths do not exist yet when the rows are made, so the rows carry marks such as
    // %OUTBOX% that the test replaces with the paths of its own rig.
    const QString outbox = QStringLiteral("%OUTBOX%");
    QTest::newRow("empty send directory")
        << "" << outbox
        << "You have entered an empty directory, please retype\nanother directory or use the "
           "'Browse' button."
        << "SendDir";
    // The rig creates Data, so a check for existence alone would let it through: the refusal has
    // to come from comparing it with the program's directories.
    QTest::newRow("the Data directory, which exists")
        << "%DATA%" << outbox
        << "'%DATA%' conflicts with program specific directories.\nUsing this directory may "
           "cause your files to become corrupted."
        << "SendDir";
    QTest::newRow("the Reply directory for replies")
        << outbox << "%REPLY%"
        << "'%REPLY%' conflicts with program specific directories.\nUsing this directory may "
           "cause your files to become corrupted."
        << "ReplyDir";
    QTest::newRow("no such directory")
        << outbox << "%MISSING%"
        << "'%MISSING%' is not a valid full path name.\nPlease use another one, or use the "
           "'Browse' button."
        << "ReplyDir";
  }
  void lanDirectoriesAreCheckedOnOkAndApply() {
    QFETCH(QString, send);
    QFETCH(QString, reply);
    QFETCH(QString, message);
    QFETCH(QString, field);
    Rig rig;
    // A directory that exists and is none of the program's own. It is the valid one in the rows,
    // so that the other field alone is at fault.
    const std::string outbox = rig.home.root().path() + "outbox";
    (void)MakeDirectories(outbox);
    // Takes the text by value, as replace() changes the string in place. It is used on both paths
    // and on the message, because a refusal quotes the directory.
    auto fill = [&](QString text) {
      return text.replace("%OUTBOX%", QString::fromStdString(outbox))
          .replace("%DATA%", QString::fromStdString(rig.request.dirs.data))
          .replace("%REPLY%", QString::fromStdString(rig.request.dirs.reply))
          .replace("%MISSING%", QString::fromStdString(rig.home.root().path() + "nowhere"));
    };
    rig.request.send.send_method = SendMethod::kLan;
    rig.request.send.send_dir = fill(send).toStdString();
    rig.request.send.reply_dir = fill(reply).toStdString();
    // Starts on Versions and passes through Send Method on the way to About, so the page is
    // checked although it was neither the first nor the last one shown.
    rig.Open(OptionsPage::kVersions);
    rig.dialog->ShowPage(OptionsPage::kSendMethod);
    rig.dialog->ShowPage(OptionsPage::kAbout);
    rig.prompter.Expect(fill(message).toStdString());
    rig.Ok();
    // The dialog stays open, back on the page, with the field focused; nothing was stored.
    QVERIFY(rig.dialog->isVisible());
    QCOMPARE(rig.dialog->current_page(), rig.dialog->page(OptionsPage::kSendMethod));
    QTRY_COMPARE(QApplication::focusWidget(), rig.Find<QWidget>(field.toLatin1().constData()));
    QVERIFY(!rig.Exists("windir/VENDLINK.INI"));
    QVERIFY(rig.prompter.AllAnswered());
  }

  void modemAfterLanKeepsTheDirectoriesUnchecked() {
    Rig rig;
    rig.request.send.send_method = SendMethod::kLan;
    rig.Open(OptionsPage::kSendMethod);
    QVERIFY(rig.Find<QLineEdit>("SendDir")->isEnabled());
    // A relative path is something the LAN checks would refuse. It is there to show that they are
    // not run once the method is Modem.
    QTest::keyClicks(rig.Find<QLineEdit>("SendDir"), QStringLiteral("relative/out"));
    rig.Click("SendByModem");
    QVERIFY(!rig.Find<QLineEdit>("SendDir")->isEnabled());
    QVERIFY(!rig.Find<QPushButton>("BrowseReplyDir")->isEnabled());
    rig.Ok();
    QVERIFY(rig.dialog->result() == QDialog::Accepted);
    QCOMPARE(rig.request.send.send_dir, std::string("relative/out"));
    // The fields of the methods not chosen are written too, so a half-filled LAN setup is still
    // there when the user returns to it. SendMethod 0 is Modem.
    QCOMPARE(rig.Settings(), std::string("[SendMethod]\nSendMethod=0\nIPAddress=\nFTPDir=\n"
                                         "SendDir=relative/out\nReplyDir=\n"));
  }

  void browseWritesTheDirectoryAtOnce() {
    Rig rig;
    rig.request.send.send_method = SendMethod::kLan;
    // A space and a non-ASCII letter in the name test the way from the chooser through QString and
    // the file and back: either one could be lost in quoting or conversion.
    const std::string chosen = rig.home.root().path() + "lan/out bö";
    (void)MakeDirectories(chosen);
    rig.browse_answer = QString::fromStdString(chosen);
    rig.Open(OptionsPage::kSendMethod);
    rig.Click("BrowseSendDir");
    QCOMPARE(rig.browse_titles, std::vector<QString>{QStringLiteral("Send Directory")});
    QCOMPARE(rig.Find<QLineEdit>("SendDir")->text(), QString::fromStdString(chosen));
    // Browse writes the one key it changed and no others, before OK or Apply. The method and the
    // other fields are not in the file yet.
    QCOMPARE(rig.Settings(), "[SendMethod]\nSendDir=" + chosen + "\n");
    // Cancelled in the chooser: nothing changes.
    rig.browse_answer.clear();
    rig.Click("BrowseReplyDir");
    QCOMPARE(rig.browse_titles.back(), QStringLiteral("Reply Directory"));
    QCOMPARE(rig.Find<QLineEdit>("ReplyDir")->text(), QString());
    rig.Click("CancelButton");
    // Cancelling the options dialog does not undo a directory that Browse has already written.
    QCOMPARE(rig.Settings(), "[SendMethod]\nSendDir=" + chosen + "\n");
    // The path is the file system's: the directory chosen is the directory stored.
    QVERIFY(DirectoryExists(GetProfileText("SendMethod", "SendDir", "")));
  }

  void lanDirectoriesThatPassAreStoredAndReadBack() {
    Rig rig;
    const std::string out = rig.home.root().path() + "out", in = rig.home.root().path() + "in";
    (void)MakeDirectories(out);
    (void)MakeDirectories(in);
    // Both directories exist and neither is one of the program's, so all the LAN checks pass.
    rig.request.send = {SendMethod::kLan, "", "", out, in, ""};
    rig.Open(OptionsPage::kSendMethod);
    rig.Ok();
    QVERIFY(rig.dialog->result() == QDialog::Accepted);
    SupportRequest next;
    LoadSendMethod(next, {});
    // Compares the whole struct and not single fields, so a value that is written but not read
    // back, or the other way round, is noticed here.
    QCOMPARE(next.send, rig.request.send);
  }

  // --- Versions and About -----------------------------------------------------------------

  void versionsRows_data() {
    // Column dbase is the stored number and shown the text expected for vendor.db: 211 becomes
    // 2.11, 5 has too few digits to split and stays 5, and with nothing stored the text is 2.01.
    QTest::addColumn<QString>("dbase");
    QTest::addColumn<QString>("shown");
    QTest::newRow("211") << "211"
                         << "2.11";
    QTest::newRow("5") << "5"
                       << "5";
    QTest::newRow("none") << ""
                          << "2.01";
  }
  void versionsRows() {
    QFETCH(QString, dbase);
    QFETCH(QString, shown);
    Rig rig;
    if (!dbase.isEmpty())
      rig.home.root().Write("windir/VENDLINK.INI", "[Versions]\nDbase=" + dbase.toStdString());
    // The text is 20 bytes long, and that is the 20 expected in the third column below. Having no
    // version note, the file is listed with 2.11.
    rig.home.root().Write("home/WQXDATA.EXE", "no version note here");
    const std::string main = rig.home.home();
    // The places are passed in so that the rows do not depend on an installed program.
    // /proc/self/exe is the running test itself, so the program row reads this binary's own
    // version note.
    rig.Open(OptionsPage::kVersions, nullptr,
             ComponentPlaces{"/proc/self/exe", main, rig.home.windir() + "VENDLINK.INI",
                             main + "vltransfer"});
    QTreeWidget* list = rig.Find<QTreeWidget>("VersionsList");
    // Finds a row by its label, so the test does not depend on the order of the list. A missing
    // label fails the test.
    auto row = [&](const QString& label) -> QTreeWidgetItem* {
      for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == label) return list->topLevelItem(i);
      QTest::qFail("no such row", __FILE__, __LINE__);
      return list->topLevelItem(0);
    };
    QCOMPARE(row("vendor.db")->text(1), shown);
    QCOMPARE(row("vendor.db")->text(2), QStringLiteral("(Unknown)"));
    QCOMPARE(row("wqxdata.exe")->text(1), QStringLiteral("2.11"));
    QCOMPARE(row("wqxdata.exe")->text(2), QStringLiteral("20"));
    QCOMPARE(row("qxdata.exe")->text(1), QStringLiteral("2.11"));
    // There is no such file in the temporary home: a version is still listed, but the size is
    // unknown.
    QCOMPARE(row("qxdata.exe")->text(2), QStringLiteral("(Unknown)"));
    // The program's row: its note, and the build number on a double-click or Enter.
    const FileVersion stamped = ReadVersionNote("/proc/self/exe").version;
    QTreeWidgetItem* program = row("Vendlink");
    QCOMPARE(program->text(1).toStdString(), ShortVersionText(stamped));
    list->setFocus();
    list->setCurrentItem(row("vendor.db"));
    QTest::keyClick(list, Qt::Key_Return);
    // Enter on a row other than the program's leaves its text alone. The program's row changes
    // from the short version text to the full one.
    QCOMPARE(row("vendor.db")->text(1), shown);
    list->setCurrentItem(program);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(program->text(1).toStdString(), FullVersionText(stamped));
  }

  void aboutShowsTheVersionAndTheTechnicalNotes() {
    Rig rig;
    // \xe9 is a single byte, not valid UTF-8 at this place; the space after it also ends the
    // escape. The box must show it as U+00E9, so the notes are read as a one-byte character set.
    rig.home.root().Write("home/tech.txt", "Call the service desk.\nCaf\xe9 hours: 9 to 5.\n");
    rig.Open(OptionsPage::kAbout);
    const FileVersion stamped = ReadVersionNote("/proc/self/exe").version;
    QCOMPARE(rig.Find<QLabel>("AboutVersion")->text().toStdString(),
             "Version " + FullVersionText(stamped));
    QString shown;
    WhenModal<TechnicalSupportDialog>([&](TechnicalSupportDialog* d) {
      QCOMPARE(d->windowTitle(), QStringLiteral("Technical Support"));
      QVERIFY(d->text()->isReadOnly());
      // Copied out while the dialog is open, because the dialog and its text are gone once the
      // click on the button returns.
      shown = d->text()->toPlainText();
      QTest::mouseClick(d->findChild<QPushButton*>("OkButton"), Qt::LeftButton);
    });
    rig.Click("TechnicalSupportButton");
    QCOMPARE(shown, QStringLiteral("Call the service desk.\nCaf\u00e9 hours: 9 to 5.\n"));
  }

  void missingOrOddNotesLeaveTheBoxEmpty() {
    test::TempDir dir;
    QCOMPARE(TechnicalSupportDialog::ReadNotes(dir / "tech.txt"), QString());
    (void)MakeDirectories(dir / "dir");
    QCOMPARE(TechnicalSupportDialog::ReadNotes(dir / "dir"), QString());
    // Opening a FIFO for reading normally waits until a writer appears, and here none does.
    // ReadNotes has to return an empty text instead of hanging the window.
    QVERIFY(::mkfifo((dir / "fifo").c_str(), 0600) == 0);
    QCOMPARE(TechnicalSupportDialog::ReadNotes(dir / "fifo"), QString());
    // Ten bytes over the limit: the text is cut to kNotesLimit, not refused. With plain ASCII one
    // byte gives one character, so the two sizes can be compared.
    dir.Write("big", std::string(TechnicalSupportDialog::kNotesLimit + 10, 'x'));
    QCOMPARE(TechnicalSupportDialog::ReadNotes(dir / "big").size(),
             TechnicalSupportDialog::kNotesLimit);
  }

  void theShippedNotesAreThere() {
    // Looks at the notes that come with the program, not at a fixture, and checks for their
    // headings so that the wording beneath them can change freely.
    const std::string shipped = JoinPath(SharedDataDirectory(), "main/tech.txt");
    const QString notes = TechnicalSupportDialog::ReadNotes(shipped);
    QVERIFY(notes.contains("REACHING THE VENDOR SERVICE"));
    QVERIFY(notes.contains("WHERE VENDLINK KEEPS ITS FILES"));
    QVERIFY(notes.contains("REPORTING A PROBLEM WITH VENDLINK ITSELF"));
  }

  // --- Before a send ----------------------------------------------------------------------

  void thePageASendOpens() {
    SupportRequest r;
    // Follows one request through the methods. OptionsPageBeforeSend names the page where
    // something needed is still missing, or nothing if the send can go on. A modem send with port
    // 0 leads to Modem Options; with port 2 nothing is missing.
    r.client.port = 0;
    QCOMPARE(OptionsPageBeforeSend(r), std::optional<OptionsPage>(OptionsPage::kModemOptions));
    QCOMPARE(OptionsPageForRetry(r), std::optional<OptionsPage>(OptionsPage::kModemOptions));
    r.client.port = 2;
    QCOMPARE(OptionsPageBeforeSend(r), std::nullopt);
    r.send.send_method = SendMethod::kLan;
    // A LAN send needs both directories: with the send directory alone the answer is still the
    // Send Method page.
    r.send.send_dir = "/srv/out";
    QCOMPARE(OptionsPageBeforeSend(r), std::optional<OptionsPage>(OptionsPage::kSendMethod));
    r.send.reply_dir = "/srv/in";
    QCOMPARE(OptionsPageBeforeSend(r), std::nullopt);
    // The retry question is a different one: it names the page of the method in use even when its
    // fields are complete, so the user can change them before trying again.
    QCOMPARE(OptionsPageForRetry(r), std::optional<OptionsPage>(OptionsPage::kSendMethod));
    r.send.send_method = SendMethod::kInternet;
    QCOMPARE(OptionsPageBeforeSend(r), std::optional<OptionsPage>(OptionsPage::kSendMethod));
    // The directory alone is not enough for the Internet method; the address has to be there as
    // well.
    r.send.ftp_dir = "/pub";
    QCOMPARE(OptionsPageBeforeSend(r), std::optional<OptionsPage>(OptionsPage::kSendMethod));
    r.send.ip_address = "vendlink.example.com";
    QCOMPARE(OptionsPageBeforeSend(r), std::nullopt);
    QCOMPARE(OptionsPageForRetry(r), std::optional<OptionsPage>(OptionsPage::kSendMethod));
    // 3 matches none of the methods tried above. For such a stored number there is no page to
    // offer on a retry.
    r.send.send_method = FromStoredNumber<SendMethod>(3);
    QCOMPARE(OptionsPageForRetry(r), std::nullopt);
  }
};

}  // namespace vl::gui

// Supplies main() with a QApplication and runs the slots. The class has Q_OBJECT inside a source
// file, so the moc output is included below; without it the meta-object that lists the slots would
// be missing at link time.
QTEST_MAIN(vl::gui::OptionsDialogTest)
#include "options_dialog_test.moc"
