// The request wizard's sequencing: where each start mode begins, every Next and Back rule, the
// StepPanel's marks, the questions on every way out, and the hand-overs to collection and
// transmission. The pages are the placeholders, which let Next pass and keep what they are told.
#include <QScreen>
#include <QTest>

#include "core/settings/window_size.h"
#include "gui/dialogs/home_dialog.h"
#include "gui/dialogs/serial_number_dialog.h"
#include "gui/support/modal.h"
#include "gui/ui/help_window.h"
#include "gui/wizard/wizard_fixture.h"
#include "support/confirmation_numbers.h"

namespace vl::gui {

using test::ClickInModal;
using test::WhenModal;
using test::WizardRig;

namespace {

// A placeholder that needs more room the later it stands in the page table.
class GrowingPage : public PlaceholderPage {
 public:
  using PlaceholderPage::PlaceholderPage;
  // Finds the place by pointer distance, so `info` must be the element of kPageTable itself and
  // not a copy. Place 0 gives 300 x 200 and place 3 gives 420 x 290. Both sides grow together,
  // which makes the last entry the largest in width and height.
  static QSize RoomOf(const PageInfo& info) {
    const int place = static_cast<int>(&info - kPageTable.data());
    return {300 + 40 * place, 200 + 30 * place};
  }

 protected:
  // The base class runs first because the widget is added to the layout that must exist by then.
  // The widget's minimum size then passes through the layout to the page.
  bool CreatePage() override {
    PlaceholderPage::CreatePage();
    auto* room = new QWidget(this);
    room->setMinimumSize(RoomOf(info()));
    layout()->addWidget(room);
    return true;
  }
};

// Has the signature WizardRig takes for its page factory, so that a rig can be built with growing
// pages in place of the plain placeholders.
std::unique_ptr<RequestPage> MakeGrowingPage(const PageInfo& info, SupportRequest& request,
                                             PageHost& wizard) {
  return std::make_unique<GrowingPage>(info, request, wizard);
}

// Searches everything the page was told since the rig was built, so it proves that a command came,
// not when or how often. The value must match too: a command sent with 1 is not found by a call
// that leaves `value` at 0.
bool Told(const WizardRig& rig, int page, PageCommand command, int value = 0) {
  for (const auto& [c, v] : rig.Placeholder(page)->commands())
    if (c == command && v == value) return true;
  return false;
}

}  // namespace

// Each test builds its own WizardRig, starts it in a mode, presses buttons and compares page id
// and marks. Marks() gives one digit for each of the six steps: 0 never reached, 1 reached, 2
// current. Page 194 belongs to step 1, 195 to step 2, the type pages 196, 197, 219, 221 and 222 to
// step 3, 216 to step 4, 220 to step 5, and 225 to 227 to step 6.
class RequestWizardTest : public QObject {
  Q_OBJECT

 private slots:
  // Incomplete personal information wins over every mode tried here: the run begins on 194 with
  // Back disabled. With complete information modes 5 to 9 open their type page at once, which
  // gives "102000": step 1 counts as reached, step 2 was passed over and step 3 is current.
  void startModes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("marks");
    QTest::addColumn<bool>("back");
    QTest::newRow("personal info") << 0 << true << 194 << "200000" << true;
    QTest::newRow("personal info, incomplete") << 0 << false << 194 << "200000" << false;
    QTest::newRow("new request") << 1 << true << 195 << "120000" << true;
    QTest::newRow("new request, incomplete") << 1 << false << 194 << "200000" << false;
    QTest::newRow("previous request") << 4 << true << 195 << "120000" << true;
    QTest::newRow("how to") << 5 << true << 197 << "102000" << true;
    QTest::newRow("problem report") << 6 << true << 196 << "102000" << true;
    QTest::newRow("registration") << 7 << true << 222 << "102000" << true;
    QTest::newRow("feedback") << 8 << true << 219 << "102000" << true;
    QTest::newRow("information") << 9 << true << 221 << "102000" << true;
    QTest::newRow("direct, incomplete") << 8 << false << 194 << "200000" << false;
    QTest::newRow("none") << -1 << true << 194 << "200000" << true;
  }
  void startModes() {
    QFETCH(int, mode);
    QFETCH(bool, complete);
    QFETCH(int, page);
    QFETCH(QString, marks);
    QFETCH(bool, back);
    WizardRig rig(complete);
    rig.Start(static_cast<StartMode>(mode));
    QCOMPARE(rig.page(), page);
    QCOMPARE(rig.Marks(), marks);
    QCOMPARE(rig.button(WizardButton::kBack)->isEnabled(), back);
    // Registration is completed on arrival at its page, without a press of Next. The call text
    // holds product and priority, and the product is empty here, which leaves two spaces before
    // the 2.
    QCOMPARE(rig.services.Count("CompleteRegistration  2"), mode == 7 ? 1 : 0);
  }

  // Fills the record with leftovers of an earlier request before Start, so that whatever is clear
  // afterwards was cleared by starting. For the product the test looks at the command given to
  // page 195, not at the fields.
  void newRequestStartsFromAClearedRecord() {
    for (bool quick : {false, true}) {
      WizardRig rig;
      rig.host.line = quick ? "dqr" : "";
      rig.request.req.vendor = "Acme";
      rig.request.req.vendor_code = 7;
      rig.request.req.serial_number = "SN";
      rig.request.user.request_type = RequestType::kHowTo;
      rig.request.user.confirmation = test::Conf("Q12P3456.QX_");
      rig.request.registration.include_diags = 0;
      rig.Start(kStartNewRequest);
      QVERIFY(Told(rig, 195, PageCommand::kClearProduct));
      QCOMPARE(rig.request.user.confirmation, std::nullopt);
      QCOMPARE(rig.request.registration.include_diags, int16_t{1});
      // The request info section is reset from the settings either way; "dqr" keeps what it read.
      QCOMPARE(rig.request.user.request_type,
               quick ? RequestType::kHowTo : RequestType::kProblemReport);
    }
  }

  // Back is disabled while the run begins on incomplete personal information. The placeholder has
  // no boxes to type in, so the test completes the record directly before it presses Next.
  void personalInfoIncompleteAtStartThenTypeOfRequest() {
    WizardRig rig(false);
    rig.Start(kStartNewRequest);
    QCOMPARE(rig.page(), 194);
    QVERIFY(!rig.button(WizardButton::kBack)->isEnabled());
    test::FillPersonalInfo(rig.request);
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 195);
    QCOMPARE(rig.Marks(), QString("120000"));
    // Comparing the whole list shows two things: Start made no sound, and the one press of Next
    // made exactly one.
    QCOMPARE(rig.host.sounds, std::vector<int>{kNavigationSound});
  }

  void emailWithoutAtSignIsRefused() {
    WizardRig rig;
    rig.request.user.email = "ada.example.com";
    rig.Start(kStartPersonalInfo);
    // The answer is scripted before the press because the question is asked and answered inside
    // Click.
    rig.prompter.Expect(
        std::string("The E-mail address should be in this format: jsmith@vendor.com"));
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 194);
    QVERIFY(!rig.button(WizardButton::kNext)->isEnabled());
    QVERIFY(Told(rig, 194, PageCommand::kFocusEmail));
    QVERIFY(rig.prompter.AllAnswered());
    QCOMPARE(rig.prompter.shown().back().icon, PromptIcon::kInformation);

    rig.request.user.email = "ada@example.com";
    // The refusal left Next disabled and correcting the record does not enable it, so the test
    // does that itself before it presses again.
    rig.button(WizardButton::kNext)->setEnabled(true);
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 195);
  }

  // The chosen mode must survive the detour over page 194: once the information is complete, Next
  // leads straight to the feedback page 219 and not to 195.
  void personalInfoGoesOnToTheDirectTypePage() {
    WizardRig rig(false);
    rig.Start(kStartFeedback);
    QCOMPARE(rig.page(), 194);
    test::FillPersonalInfo(rig.request);
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 219);
  }

  // The types are stored numbers: 0 problem report, 1 how to, 2 information, 3 feedback, 4
  // registration. Just 0 and 4 ask about an empty serial number. Back in the dialog keeps page 195
  // and registers nothing, while Continue goes on as if a number had been given.
  void serialNumberMissing_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("answer");  // the dialog's button, or empty when it must not show
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("registrations");
    QTest::newRow("problem report, back") << 0 << ""
                                          << "BackButton" << 195 << 0;
    QTest::newRow("problem report, continue") << 0 << ""
                                              << "ContinueButton" << 196 << 0;
    QTest::newRow("registration, back") << 4 << ""
                                        << "BackButton" << 195 << 0;
    QTest::newRow("registration, continue") << 4 << ""
                                            << "ContinueButton" << 222 << 1;
    QTest::newRow("registration with serial") << 4 << "SN-1"
                                              << "" << 222 << 1;
    QTest::newRow("how to needs none") << 1 << ""
                                       << "" << 197 << 0;
    QTest::newRow("information needs none") << 2 << ""
                                            << "" << 221 << 0;
    QTest::newRow("feedback needs none") << 3 << ""
                                         << "" << 219 << 0;
  }
  void serialNumberMissing() {
    QFETCH(int, type);
    QFETCH(QString, serial);
    QFETCH(QString, answer);
    QFETCH(int, page);
    QFETCH(int, registrations);
    WizardRig rig;
    rig.Start(kStartNewRequest);
    // Set after Start, because starting a new request resets the type to problem report and would
    // undo an earlier choice.
    rig.request.user.request_type = FromStoredNumber<RequestType>(static_cast<int16_t>(type));
    rig.request.req.serial_number = serial.toStdString();
    rig.request.req.product = "Widget";
    // Differs from the 2 seen where no priority is set, so the expected call "CompleteRegistration
    // Widget 5" can only come from this record.
    rig.request.req.priority = 5;
    bool shown = false;
    if (!answer.isEmpty()) {
      const QByteArray name = answer.toLatin1();
      QPushButton* wizard_back = rig.button(WizardButton::kBack);
      // Armed before the press, since the dialog runs its own event loop inside Click and control
      // returns here only after it has closed.
      WhenModal<SerialNumberDialog>([&shown, name, wizard_back](SerialNumberDialog* dialog) {
        shown = true;
        QCOMPARE(dialog->windowTitle(), QString("Serial Number Missing"));
        auto* text = dialog->findChild<QLabel*>("SerialNumberText");
        QVERIFY(text);
        QCOMPARE(text->text(),
                 QString("Some vendors may require a serial number to qualify for product "
                         "support. The vendor may not respond if a serial number is not "
                         "provided."));
        // Back stands left of Continue, as the wizard's Back does of Next, and looks like it.
        auto* back = dialog->findChild<QPushButton*>("BackButton");
        auto* go_on = dialog->findChild<QPushButton*>("ContinueButton");
        QVERIFY(back && go_on);
        QCOMPARE(back->text(), QString("&Back"));
        QCOMPARE(back->text(), wizard_back->text());
        QVERIFY(!wizard_back->icon().isNull());
        // QIcon has no comparison of its own, so both icons are drawn at the same size and
        // compared as images.
        QCOMPARE(back->icon().pixmap(16).toImage(), wizard_back->icon().pixmap(16).toImage());
        QCOMPARE(go_on->text(), QString("Continue"));
        QVERIFY(back->x() < go_on->x());
        QTest::mouseClick(name == "BackButton" ? back : go_on, Qt::LeftButton);
      });
    }
    rig.Click(WizardButton::kNext);
    // Checks both directions: a dialog that should have come but did not, and one that came
    // although the type needs no number or has one.
    QCOMPARE(shown, !answer.isEmpty());
    QCOMPARE(rig.page(), page);
    QCOMPARE(rig.services.Count("CompleteRegistration Widget 5"), registrations);
    // Unlike the refused e-mail address, this way back leaves Next enabled, so the user can press
    // it again without changing anything.
    if (answer == "BackButton") {
      QVERIFY(Told(rig, 195, PageCommand::kFocusSerialNumber));
      QVERIFY(rig.button(WizardButton::kNext)->isEnabled());
    }
  }

  // With diagnostics declined, Next passes over page 216 and goes from 222 to the letter. The data
  // type must become kNone on the way, so that the record agrees with what was skipped.
  void registrationWithoutDiagnosticsGoesStraightToTheLetter() {
    WizardRig rig;
    rig.Start(kStartRegistration);
    rig.request.registration.include_diags = 0;
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 220);
    QCOMPARE(rig.request.collect.data_type, DataType::kNone);
    QCOMPARE(rig.services.Count("RunCollector"), 0);
  }

  void registrationWithDiagnosticsCollectsWithoutASecondNext() {
    WizardRig rig;
    rig.Start(kStartRegistration);
    rig.request.registration.include_diags = 1;
    int page_while_collecting = 0;
    // The callback runs inside the press of Next, the one moment at which page 216 can be seen
    // here: by the time Click returns, the wizard has already moved on to the letter.
    rig.services.during_collection = [&](RequestWizard& w) {
      page_while_collecting = w.ActivePageId();
    };
    rig.Click(WizardButton::kNext);
    QCOMPARE(page_while_collecting, 216);
    QCOMPARE(rig.request.collect.data_type, DataType::kCollect);
    // The full list fixes the order as well: registration on arrival at 222, then the collector,
    // then the finishing step. "+search" is the form without /nv, as the rows of diagnosticChoices
    // show.
    QCOMPARE(rig.services.calls,
             (std::vector<std::string>{"CompleteRegistration  2", "RunCollector",
                                       "FinishCollection+search"}));
    QCOMPARE(rig.page(), 220);
  }

  // Data type 0 collects, 1 takes the previous file and 2 sends none. When the collector does not
  // run, no FinishCollection follows and the wizard stays on 216, so the user can choose again. In
  // the other rows one Next reaches the letter on 220.
  void diagnosticChoices_data() {
    QTest::addColumn<int>("data_type");
    QTest::addColumn<bool>("collector_runs");
    QTest::addColumn<bool>("no_vendor_files");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("calls");
    QTest::newRow("collect") << 0 << true << false << 220 << "RunCollector,FinishCollection+search";
    QTest::newRow("collect, /nv") << 0 << true << true << 220 << "RunCollector,FinishCollection";
    QTest::newRow("collector did not run") << 0 << false << false << 216 << "RunCollector";
    QTest::newRow("previous file") << 1 << true << false << 220 << "UsePreviousDiagnosticFile";
    QTest::newRow("none") << 2 << true << false << 220 << "";
  }
  void diagnosticChoices() {
    QFETCH(int, data_type);
    QFETCH(bool, collector_runs);
    QFETCH(bool, no_vendor_files);
    QFETCH(int, page);
    QFETCH(QString, calls);
    WizardRig rig;
    rig.host.no_vendor = no_vendor_files;
    rig.services.collector_runs = collector_runs;
    rig.Start(kStartProblemReport);
    // The first press only leads from the type page to 216. The data type is chosen there, and the
    // second press acts on it.
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 216);
    rig.request.collect.data_type = FromStoredNumber<DataType>(static_cast<int16_t>(data_type));
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), page);
    QStringList made;
    for (const std::string& c : rig.services.calls)
      made << QString::fromStdString(c);
    // Joining the calls compares their number, order and text at once. An empty string means that
    // no service was called.
    QCOMPARE(made.join(','), calls);
    // Whatever the collection did, the buttons are back and Next may be pressed.
    for (WizardButton b : {WizardButton::kOptions, WizardButton::kHelp, WizardButton::kCancel,
                           WizardButton::kBack, WizardButton::kNext})
      QVERIFY(rig.button(b)->isEnabled());
    QVERIFY(!rig.wizard->collecting());
  }

  // The flag takes effect on arrival at 216: the data type is already kNone before the second
  // press, which then goes on to the letter without starting the collector.
  void noCollectionFlagOmitsTheDiagnosticsOnce() {
    WizardRig rig;
    rig.host.no_collection = true;
    rig.Start(kStartProblemReport);
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 216);
    QCOMPARE(rig.request.collect.data_type, DataType::kNone);
    // The wizard clears the flag as it uses it, so it does not carry over to a later visit.
    QVERIFY(!rig.host.no_collection);
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 220);
    QCOMPARE(rig.services.Count("RunCollector"), 0);
  }

  // Tries every way out from inside the collection: Esc, closing the window, a direct call of
  // Cancel and a click on step 1. That step is marked as reached and would be a valid jump at any
  // other time, so it is the collection that must block it.
  void cancelWhileCollectingDoesNothing() {
    WizardRig rig;
    rig.Start(kStartProblemReport);
    rig.Click(WizardButton::kNext);
    bool all_disabled = false;
    rig.services.during_collection = [&](RequestWizard& w) {
      // Starts as false outside and becomes true only in here, so the check after the press also
      // fails when the callback never ran.
      all_disabled = true;
      for (WizardButton b : {WizardButton::kOptions, WizardButton::kHelp, WizardButton::kCancel,
                             WizardButton::kBack, WizardButton::kNext})
        all_disabled = all_disabled && !w.button(b)->isEnabled();
      QVERIFY(w.collecting());
      QTest::keyClick(&w, Qt::Key_Escape);
      w.close();
      w.Cancel();
      QTest::mouseClick(w.step_panel(), Qt::LeftButton, {}, w.step_panel()->StepRect(1).center());
      QCOMPARE(w.ActivePageId(), 216);
    };
    rig.Click(WizardButton::kNext);  // no prompt is scripted: any question fails the test
    QVERIFY(all_disabled);
    QCOMPARE(rig.page(), 220);
    // The close request from inside the collection must not have been kept for later: the run has
    // no end code yet.
    QCOMPARE(rig.wizard->end_code(), int{CWizardSheet::kRunning});
  }

  // While a transmission runs, Cancel means stopping it and not leaving the program. No question
  // is scripted, so asking to exit would fail the test. The request to stop reaches page 225 as a
  // command with value 1.
  void cancelWhileSendingCancelsTheTransmission() {
    WizardRig rig;
    rig.Start(kStartHowTo);
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 220);
    rig.services.during_send = [&](RequestWizard& w) {
      QVERIFY(w.sending());
      QTest::mouseClick(w.button(WizardButton::kCancel), Qt::LeftButton);
    };
    // Makes the transmission end as failed, which is what brings up page 227 after the cancel.
    rig.services.send_succeeds = false;
    rig.Click(WizardButton::kNext);
    QVERIFY(Told(rig, 225, PageCommand::kCancelTransmission, 1));
    QCOMPARE(rig.page(), 227);
    QVERIFY(!rig.wizard->sending());
  }

  void cancelAsksToExit() {
    WizardRig rig;
    rig.Start(kStartNewRequest);
    rig.prompter.Expect("Do you want to exit?", PromptAnswer::kNo, "Vendlink");
    rig.Click(WizardButton::kCancel);
    QCOMPARE(rig.prompter.shown().back().icon, PromptIcon::kWarning);
    QCOMPARE(rig.page(), 195);
    // Esc and the window's close ask the same; Yes ends the modal run as a cancel.
    rig.prompter.Expect("Do you want to exit?", PromptAnswer::kNo);
    QTest::keyClick(rig.wizard.get(), Qt::Key_Escape);
    rig.prompter.Expect("Do you want to exit?", PromptAnswer::kYes);
    // RunModal does not return until the run ends, so the close is queued with a zero timer and
    // happens once the modal loop is running.
    QTimer::singleShot(0, rig.wizard.get(), [&] { rig.wizard->close(); });
    QCOMPARE(rig.wizard->RunModal(), int{CWizardSheet::kEndCancel});
    QVERIFY(rig.prompter.AllAnswered());
  }

  // Back from the letter goes to the choice of type on 195 and not to 197, the page it was reached
  // from. The text of Next follows the page: "Se&nd" on the letter, where the next press
  // transmits, and "&Next" again after going back.
  void lettersPageGoesBackToTheTypeOfRequest() {
    WizardRig rig;
    rig.Start(kStartNewRequest);
    rig.request.user.request_type = RequestType::kHowTo;
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 197);
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 220);
    QCOMPARE(rig.button(WizardButton::kNext)->text(), QString("Se&nd"));
    rig.Click(WizardButton::kBack);
    QCOMPARE(rig.page(), 195);
    QCOMPARE(rig.button(WizardButton::kNext)->text(), QString("&Next"));
    QVERIFY(rig.button(WizardButton::kBack)->isEnabled());
  }

  // The row "diagnostic to its type page" goes 195, 196, 216 with two presses, and Back returns to
  // 196. The row "letter, direct" starts on 197 and reaches 220 with one press. Back then leads to
  // 194, because 195 has no part in a direct mode. The failed page goes back to the letter, from
  // where the request can be sent again.
  void backRules_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("nexts");  // Next presses from the start page before Back
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("type page") << 1 << 3 << 1 << 219 << 195;
    QTest::newRow("type page, direct") << 8 << 3 << 0 << 219 << 194;
    QTest::newRow("letter, direct") << 5 << 1 << 1 << 220 << 194;
    QTest::newRow("diagnostic to its type page") << 1 << 0 << 2 << 216 << 196;
    QTest::newRow("failed to the letter") << 1 << 1 << 3 << 227 << 220;
    QTest::newRow("registration") << 1 << 4 << 1 << 222 << 195;
    QTest::newRow("information") << 9 << 2 << 0 << 221 << 194;
  }
  void backRules() {
    QFETCH(int, mode);
    QFETCH(int, type);
    QFETCH(int, nexts);
    QFETCH(int, from);
    QFETCH(int, to);
    WizardRig rig;
    // Matters to the row that goes as far as sending: it needs page 227 and not 226.
    rig.services.send_succeeds = false;
    rig.Start(static_cast<StartMode>(mode));
    // Given so that leaving page 195 as problem report or registration does not stop at the serial
    // number question.
    rig.request.req.serial_number = "SN-1";
    rig.request.user.request_type = FromStoredNumber<RequestType>(static_cast<int16_t>(type));
    for (int i = 0; i < nexts; ++i)
      rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), from);
    rig.Click(WizardButton::kBack);
    QCOMPARE(rig.page(), to);
  }

  // Follows the second digit, which must stay 0 from start to end. Going back to 194 turns
  // "102000" into "201000": step 3 remains reached although the user left it, and step 2 is still
  // not filled in between.
  void backInADirectModeNeverMarksTheTypeOfRequest() {
    WizardRig rig;
    rig.Start(kStartProblemReport);
    QCOMPARE(rig.Marks(), QString("102000"));
    rig.Click(WizardButton::kBack);
    QCOMPARE(rig.page(), 194);
    QCOMPARE(rig.Marks(), QString("201000"));
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 196);
    QStringList marks;
    for (int i = 0; i < 2; ++i) {
      rig.Click(WizardButton::kNext);
      marks << rig.Marks();
    }
    QCOMPARE(marks, (QStringList{"101200", "101120"}));
    // Sending ends the direct mode, but the Type of Request page was still never seen.
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 226);
    // Sending uses up the direct mode, so what follows is no longer treated as a direct request.
    QCOMPARE(rig.host.mode, kStartNone);
    QCOMPARE(rig.Marks(), QString("101112"));
  }

  // Each press moves the 2 one place to the right and leaves a 1 behind. The first gives "112000"
  // on page 196 and the last "111112" on the success page.
  void stepPanelMarksAlongARequest() {
    WizardRig rig;
    rig.Start(kStartNewRequest);
    rig.request.req.serial_number = "SN-1";
    const QList<std::pair<int, QString>> expected = {
        {196, "112000"}, {216, "111200"}, {220, "111120"}, {226, "111112"}};
    for (const auto& [page, marks] : expected) {
      rig.Click(WizardButton::kNext);
      QCOMPARE(rig.page(), page);
      QCOMPARE(rig.Marks(), marks);
    }
    // On the outcome page Next no longer leads to a page but ends the request, and its text says
    // so.
    QCOMPARE(rig.button(WizardButton::kNext)->text(), QString("Fi&nish"));
    QCOMPARE(rig.services.Count("Send"), 1);
    QVERIFY(rig.wizard->outcome_shown());
    QCOMPARE(rig.wizard->last_outcome_page(), 226);
  }

  // The Send step shows how the run went; the steps before it what was done on the way.
  void outcomePagesShowWhatWasDone_data() {
    // The zeros tell what was not part of the run. A direct how-to request gives "101012", with
    // neither the type choice nor the diagnostic step. A reply check gives "000002", since none of
    // the steps of a request took place.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("nexts");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("marks");
    QTest::addColumn<int>("outcome");
    using O = StepPanel::Outcome;
    QTest::newRow("problem report sent") << 1 << true << 4 << 226 << "111112" << int(O::kDone);
    QTest::newRow("problem report failed") << 1 << false << 4 << 227 << "111112" << int(O::kFailed);
    QTest::newRow("how to: no diagnostic") << 5 << true << 2 << 226 << "101012" << int(O::kDone);
    QTest::newRow("reply check") << 2 << true << 0 << 226 << "000002" << int(O::kDone);
    QTest::newRow("reply check failed") << 2 << false << 0 << 227 << "000002" << int(O::kFailed);
  }
  void outcomePagesShowWhatWasDone() {
    QFETCH(int, mode);
    QFETCH(bool, succeeds);
    QFETCH(int, nexts);
    QFETCH(int, page);
    QFETCH(QString, marks);
    QFETCH(int, outcome);
    WizardRig rig;
    rig.services.send_succeeds = succeeds;
    rig.Start(static_cast<StartMode>(mode));
    rig.request.req.serial_number = "SN-1";
    for (int i = 0; i < nexts; ++i)
      rig.Click(WizardButton::kNext);
    // Waits because a reply check starts sending by itself from the event loop after Start. The
    // other rows have arrived when their last press returns.
    QTRY_COMPARE(rig.page(), page);
    QCOMPARE(rig.Marks(), marks);
    QCOMPARE(int(rig.panel().outcome()), outcome);
    // Back on a page of the request, nothing has ended.
    if (mode != kStartCheckReplies) {
      // The reply check is left out because its Back opens the home dialog, and no action is armed
      // to close that.
      rig.Click(WizardButton::kBack);
      QCOMPARE(rig.page(), 220);
      QCOMPARE(int(rig.panel().outcome()), int(StepPanel::Outcome::kUnderWay));
    }
  }

  void reachedStepsCanBeClicked() {
    WizardRig rig;
    rig.Start(kStartNewRequest);
    rig.request.req.serial_number = "SN-1";
    for (int i = 0; i < 3; ++i)
      rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 220);
    StepPanel& panel = rig.panel();
    // Never reached: no jump, no hand.
    QTest::mouseMove(&panel, panel.StepRect(6).center());
    // Retried because the cursor changes when the panel handles the mouse move, which may be after
    // the call that sent it.
    QTRY_VERIFY(panel.cursor().shape() != Qt::PointingHandCursor);
    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.StepRect(6).center());
    QCOMPARE(rig.page(), 220);
    QTest::mouseMove(&panel, panel.StepRect(2).center());
    QTRY_COMPARE(panel.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.StepRect(2).center());
    QCOMPARE(rig.page(), 195);
    // Jumping back keeps the later steps: step 2 becomes current, 3 to 5 stay reached and 6
    // remains at 0, so the user can return to the letter directly.
    QCOMPARE(rig.Marks(), QString("121110"));
    // Each jump starts from the page the previous one opened, so the list covers jumps forward
    // and, at the end, back to step 1. Step 3 stands for several pages and leads to 196 because
    // the request is a problem report.
    const QList<std::pair<int, int>> jumps = {{3, 196}, {4, 216}, {5, 220}, {1, 194}};
    for (const auto& [step, page] : jumps) {
      QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.StepRect(step).center());
      QCOMPARE(rig.page(), page);
    }
  }

  // Step 5 is still marked as reached here, so the mark alone does not decide whether a click
  // jumps. On an outcome page the click is ignored and the pointer does not promise one.
  void noJumpsOnAnOutcomePage() {
    WizardRig rig;
    rig.Start(kStartHowTo);
    rig.Click(WizardButton::kNext);
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 226);
    StepPanel& panel = rig.panel();
    QCOMPARE(panel.mark(5), int{StepPanel::kReached});
    QTest::mouseMove(&panel, panel.StepRect(5).center());
    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.StepRect(5).center());
    QCOMPARE(rig.page(), 226);
    QVERIFY(panel.cursor().shape() != Qt::PointingHandCursor);
  }

  void finishAnsweredNoShowsTheHomeDialogThenChecksForReplies() {
    WizardRig rig;
    rig.services.has_sent = true;
    rig.Start(kStartHowTo);
    rig.Click(WizardButton::kNext);
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 226);
    rig.prompter.Expect("Do you want to exit?", PromptAnswer::kNo);
    bool hidden_meanwhile = false;
    // Armed before Finish is pressed, since both the exit question and the home dialog run inside
    // that press. The wizard's visibility has to be read in the action: when Click returns, it is
    // shown again.
    WhenModal<HomeDialog>([&](HomeDialog* home) {
      hidden_meanwhile = !rig.wizard->isVisible();
      QTest::mouseClick(home->choice(HomeDialog::kCheckForReply), Qt::LeftButton);
      QTest::mouseClick(home->findChild<QPushButton*>("OkButton"), Qt::LeftButton);
    });
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.prompter.shown().back().icon, PromptIcon::kQuestion);
    QVERIFY(hidden_meanwhile);
    QVERIFY(rig.wizard->isVisible());
    QCOMPARE(rig.host.mode, kStartCheckReplies);
    // The wizard is back and on page 225, but nothing has been sent yet: the reply check starts
    // from the event loop, which is why its call is waited for next.
    QCOMPARE(rig.page(), 225);
    QCOMPARE(rig.Marks(), QString("000002"));
    QTRY_COMPARE(rig.services.Count("Send:replies"), 1);
    QCOMPARE(rig.page(), 226);
    QCOMPARE(rig.Marks(), QString("000002"));
    // In the reply check the way back leads to the start.
    rig.prompter.Expect("Do you want to exit?", PromptAnswer::kYes);
    // Rejecting the home dialog leads to the exit question scripted just above, and its Yes ends
    // the run as a cancel.
    WhenModal<HomeDialog>([](HomeDialog* home) { home->reject(); });
    rig.Click(WizardButton::kBack);
    QCOMPARE(rig.wizard->end_code(), int{CWizardSheet::kEndCancel});
  }

  // Finish answered Yes gives the same end code as Cancel answered Yes. The press is queued for
  // the same reason as a close: it has to happen inside RunModal.
  void finishAnsweredYesEndsTheRun() {
    WizardRig rig;
    rig.Start(kStartFeedback);
    rig.Click(WizardButton::kNext);
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 226);
    rig.prompter.Expect("Do you want to exit?", PromptAnswer::kYes);
    QTimer::singleShot(0, rig.wizard.get(), [&] { rig.Click(WizardButton::kNext); });
    QCOMPARE(rig.wizard->RunModal(), int{CWizardSheet::kEndCancel});
  }

  void finishWithIncompletePersonalInfoStaysOnIt() {
    WizardRig rig;
    rig.Start(kStartHowTo);
    rig.Click(WizardButton::kNext);
    rig.Click(WizardButton::kNext);
    // One empty field is enough to make the personal information incomplete. The wizard then shows
    // page 194 and not the home dialog, so no action is armed for one.
    rig.request.user.city.clear();
    rig.prompter.Expect("Do you want to exit?", PromptAnswer::kNo);
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 194);
    QVERIFY(rig.wizard->isVisible());
    QVERIFY(!rig.wizard->outcome_shown());
  }

  // The page also stands for the expected start mode: 194 goes with mode 0 and 195 with mode 1.
  void backFromPersonalInfoReturnsHome_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("page");
    QTest::newRow("personal info") << "PersonalInfoChoice" << 194;
    QTest::newRow("new request") << "NewRequestChoice" << 195;
  }
  void backFromPersonalInfoReturnsHome() {
    QFETCH(QString, choice);
    QFETCH(int, page);
    WizardRig rig;
    rig.Start(kStartPersonalInfo);
    const QByteArray name = choice.toLatin1();
    // The choice is clicked before OK, because OK accepts whatever is selected at that moment. The
    // action runs inside the press of Back below.
    WhenModal<HomeDialog>([name](HomeDialog* home) {
      QTest::mouseClick(home->findChild<QRadioButton*>(QString::fromLatin1(name)), Qt::LeftButton);
      QTest::mouseClick(home->findChild<QPushButton*>("OkButton"), Qt::LeftButton);
    });
    rig.Click(WizardButton::kBack);
    QVERIFY(rig.wizard->isVisible());
    QCOMPARE(rig.page(), page);
    QCOMPARE(rig.host.mode, static_cast<StartMode>(page == 194 ? 0 : 1));
    QVERIFY(rig.button(WizardButton::kBack)->isEnabled());
  }

  // Clicks OK without touching a choice, so the result depends on what the dialog has selected
  // when it opens.
  void backFromAReplyCheckWithoutRequestStepsGoesHome() {
    WizardRig rig;
    rig.services.send_succeeds = false;
    rig.Start(kStartCheckReplies);
    // The failed outcome has to be waited for, since the check runs by itself after Start.
    // Pressing Back earlier would press it on another page.
    QTRY_COMPARE(rig.page(), 227);
    WhenModal<HomeDialog>([](HomeDialog* home) {
      QTest::mouseClick(home->findChild<QPushButton*>("OkButton"), Qt::LeftButton);
    });
    rig.Click(WizardButton::kBack);
    QCOMPARE(rig.page(), 195);  // "Create New Request" is the home dialog's default
    QCOMPARE(rig.host.mode, kStartNewRequest);
  }

  void sendNowRetriesFromTheFailedPage() {
    WizardRig rig;
    rig.services.send_succeeds = false;
    rig.Start(kStartHowTo);
    rig.Click(WizardButton::kNext);
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 227);
    QCOMPARE(rig.wizard->last_outcome_page(), 227);
    QCOMPARE(rig.host.mode, kStartNone);
    rig.wizard->SendNow();
    // SendNow has finished the second transmission when it returns, so the count needs no waiting.
    // The page number is the same as before, and the count is what shows that it tried again.
    QCOMPARE(rig.services.Count("Send"), 2);
    QCOMPARE(rig.page(), 227);
    // On the Send page itself there is nothing to do.
    rig.wizard->GoToStep(5);
    // Step 5 is the letter, which this run has reached, yet the wizard stays on the outcome page,
    // as it does for a click on the panel.
    QVERIFY(rig.wizard->outcome_shown());
  }

  void previousRequestOpensOnFirstPaint() {
    WizardRig rig;
    rig.Start(kStartPreviousRequest);
    // Start only brings up page 195. The command follows with the first paint, so the event loop
    // has to run before it can be seen, and by then the start mode is used up.
    QTRY_VERIFY(Told(rig, 195, PageCommand::kOpenPreviousRequest));
    QCOMPARE(rig.host.mode, kStartNone);
  }

  // Changes the record after reaching the letter, so that each check below can only pass if
  // ResetRequest itself restored the value.
  void resetRequestForgetsTheLaterSteps() {
    WizardRig rig;
    rig.Start(kStartNewRequest);
    rig.request.req.serial_number = "SN-1";
    for (int i = 0; i < 3; ++i)
      rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), 220);
    rig.request.registration.include_diags = 0;
    // A place other than the first shows that the reset goes through the list and does not stop at
    // its start.
    rig.request.req.vendor_files[2] = "/etc/hosts";
    rig.request.user.confirmation = test::Conf("Q12P3456.QX_");
    rig.request.privacy.withheld_areas = {DiagnosticArea::kNetwork};
    rig.wizard->ResetRequest();
    // The marks were "111120". Steps 3 to 6 are forgotten, and no digit is 2: the open page's step
    // loses its mark as well and no other step becomes current.
    QCOMPARE(rig.Marks(), QString("110000"));
    QVERIFY(Told(rig, 220, PageCommand::kEnableSave));
    QCOMPARE(rig.request.registration.include_diags, int16_t{1});
    QCOMPARE(rig.request.req.vendor_files[2], std::string());
    QCOMPARE(rig.request.user.confirmation, std::nullopt);
    QVERIFY(rig.request.privacy.empty());
  }

  // The step decides first: collection options for the registration and diagnostic pages, the
  // About page for personal information and the type page. On the letter and the outcome the send
  // method decides, so 0 opens the modem options and 2 the page on which the method is chosen.
  void optionsOpenOnThePageOfTheStep_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("nexts");
    QTest::addColumn<int>("send_method");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("page");
    using O = OptionsPage;
    QTest::newRow("personal info") << 0 << 0 << 0 << int(O::kAbout) << 194;
    QTest::newRow("registration") << 7 << 0 << 0 << int(O::kCollectOptions) << 222;
    QTest::newRow("diagnostic") << 6 << 1 << 0 << int(O::kCollectOptions) << 216;
    QTest::newRow("letter, modem") << 5 << 1 << 0 << int(O::kModemOptions) << 220;
    QTest::newRow("letter, LAN") << 5 << 1 << 2 << int(O::kSendMethod) << 220;
    QTest::newRow("success") << 5 << 2 << 0 << int(O::kModemOptions) << 226;
    QTest::newRow("type page") << 9 << 0 << 1 << int(O::kAbout) << 221;
  }
  void optionsOpenOnThePageOfTheStep() {
    QFETCH(int, mode);
    QFETCH(int, nexts);
    QFETCH(int, send_method);
    QFETCH(int, options);
    QFETCH(int, page);
    WizardRig rig;
    rig.request.registration.include_diags = 0;
    rig.Start(static_cast<StartMode>(mode));
    for (int i = 0; i < nexts; ++i)
      rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), page);
    // Set just before the press, so that it affects the choice of options page and not the way
    // there.
    rig.request.send.send_method = FromStoredNumber<SendMethod>(static_cast<int16_t>(send_method));
    rig.Click(WizardButton::kOptions);
    QCOMPARE(rig.services.options, std::vector<OptionsPage>{static_cast<OptionsPage>(options)});
    // The letter is rebuilt after the options only when it is the open page. The success row
    // passed through 220 too, but its letter is already sent and no command may follow.
    QCOMPARE(Told(rig, 220, PageCommand::kRebuildLetter), page == 220);
  }

  void keysAndHelp() {
    WizardRig rig;
    rig.Start(kStartNewRequest);
    QTest::keyClick(rig.wizard.get(), Qt::Key_F1);
    HelpWindow* help = HelpWindow::Instance();
    QVERIFY(help);
    // The help context depends on the page: 5 on the type of request page and 9 on the feedback
    // page. F1 and the Help button show it in the same window.
    QCOMPARE(help->context(), 5);
    QVERIFY(help->isVisible());
    // Enter is Next while Next is enabled.
    rig.request.user.request_type = RequestType::kFeedback;
    QTest::keyClick(rig.wizard.get(), Qt::Key_Return);
    QCOMPARE(rig.page(), 219);
    rig.Click(WizardButton::kHelp);
    QCOMPARE(HelpWindow::Instance(), help);
    QCOMPARE(help->context(), 9);
    // With Next disabled, Enter must do nothing at all and in particular not fall through to
    // another button.
    rig.button(WizardButton::kNext)->setEnabled(false);
    QTest::keyClick(rig.wizard.get(), Qt::Key_Enter);
    QCOMPARE(rig.page(), 219);
    // On a focused button Enter presses that button.
    rig.button(WizardButton::kBack)->setFocus();
    // Sent to the button and not to the window, as a real key press goes to the widget with the
    // focus. The wizard goes back to 195, where acting as Next would have led to the letter.
    QTest::keyClick(rig.button(WizardButton::kBack), Qt::Key_Return);
    QCOMPARE(rig.page(), 195);
    // The help window does not belong to this rig, so it is closed here and does not stay open
    // over later tests.
    help->close();
  }

  // The host's setting adds or removes the icons and leaves the texts alone, so the buttons keep
  // their labels and their Alt keys either way.
  void bitmapAndTextButtons() {
    for (bool bitmaps : {true, false}) {
      WizardRig rig;
      // Set before Start, so that the setting is in place when the wizard is shown.
      rig.host.bitmaps = bitmaps;
      rig.Start(kStartNewRequest);
      const QList<std::pair<WizardButton, QString>> texts = {{WizardButton::kOptions, "&Options"},
                                                             {WizardButton::kHelp, "&Help"},
                                                             {WizardButton::kCancel, "&Cancel"},
                                                             {WizardButton::kBack, "&Back"},
                                                             {WizardButton::kNext, "&Next"}};
      for (const auto& [which, text] : texts) {
        QCOMPARE(rig.button(which)->text(), text);
        QCOMPARE(rig.button(which)->icon().isNull(), !bitmaps);
      }
    }
  }

  void theWindowKeepsTheLargestPagesSizeFromPageToPage() {
    WizardRig rig(true, &MakeGrowingPage);
    rig.Start(kStartNewRequest);
    rig.request.req.serial_number = "SN-1";
    const QSize size = rig.wizard->size();
    // The last table entry needs the most room in both directions. Its page is not the one open
    // here, so the window must have been measured over all pages and not over the first one.
    const QSize largest = GrowingPage::RoomOf(kPageTable.back());
    QVERIFY(rig.wizard->page_area()->width() >= largest.width());
    QVERIFY(rig.wizard->page_area()->height() >= largest.height());
    for (int page : {196, 216, 220, 226}) {
      rig.Click(WizardButton::kNext);
      QCOMPARE(rig.page(), page);
      // Lets pending layout requests run first, since a resize caused by the new page could
      // otherwise come after the check.
      QApplication::processEvents();
      QCOMPARE(rig.wizard->size(), size);
    }
  }

  void theWindowOpensAsLargeAsTheUserLastHadIt() {
    // Kept outside the block, so that the first rig and its settings are gone before the second
    // one is built and only the measured size remains.
    QSize fitted;
    {
      WizardRig rig;
      rig.Start(kStartNewRequest);
      fitted = rig.wizard->size();
      // A run in which the window keeps the size it was given keeps nothing.
      QTimer::singleShot(0, rig.wizard.get(), [&] { rig.wizard->EndModal(CWizardSheet::kEndOk); });
      rig.wizard->Run(kStartNewRequest);
      QVERIFY(rig.home.root().Read("windir/VENDLINK.INI").find("[Wizard]") == std::string::npos);
    }
    WizardRig rig;
    const QSize screen = rig.wizard->screen()->availableGeometry().size();
    // Grows by 40 x 30, but not past the screen and never below the fitted size. From 600 x 450
    // this gives 640 x 480 on a large screen and 620 x 460 on a screen of just that size.
    const QSize larger = (fitted + QSize(40, 30)).boundedTo(screen).expandedTo(fitted);
    QTimer::singleShot(0, rig.wizard.get(), [&] {
      // Resizes before ending the run, because the size is kept as the run ends.
      rig.wizard->resize(larger);
      rig.wizard->EndModal(CWizardSheet::kEndOk);
    });
    rig.wizard->Run(kStartNewRequest);
    QCOMPARE(LoadWizardSize().width, larger.width());
    QCOMPARE(LoadWizardSize().height, larger.height());
    // The next run opens at that size; a kept size smaller than the pages need, or larger than
    // the screen, gives way.
    rig.wizard->Start(kStartNewRequest);
    QCOMPARE(rig.wizard->size(), larger);
    // Both sides are 100 below what the pages need, so the kept size is passed over and the window
    // opens fitted.
    QVERIFY(SaveWizardSize({fitted.width() - 100, fitted.height() - 100}));
    rig.wizard->Start(kStartNewRequest);
    QCOMPARE(rig.wizard->size(), fitted);
    QVERIFY(SaveWizardSize({30000, 30000}));
    rig.wizard->Start(kStartNewRequest);
    // The screen limits the size, but the room the pages need has the last word if the screen is
    // smaller than that.
    QCOMPARE(rig.wizard->size(), screen.expandedTo(fitted));
  }

  // What the user sees on the way through a request of each type: the caption over each page,
  // from the type of request page to the outcome.
  void eachRequestTypeWalksItsPagesUnderTheirCaptions_data() {
    // Four captions for the registration and five for the problem report: the test declines the
    // diagnostics, so the registration goes from its own page straight to the letter.
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("captions");
    const QString start = "Type of Request", letter = "Letter View", outcome = "Success";
    QTest::newRow("problem report")
        << 0 << QStringList{start, "Request Information", "System Diagnostic", letter, outcome};
    QTest::newRow("how to") << 1 << QStringList{start, "How To Request", letter, outcome};
    QTest::newRow("information") << 2
                                 << QStringList{start, "Product Information Request", letter,
                                                outcome};
    QTest::newRow("feedback") << 3
                              << QStringList{start, "Customer Feedback Request", letter, outcome};
    QTest::newRow("registration") << 4
                                  << QStringList{start, "Product Registration", letter, outcome};
  }
  void eachRequestTypeWalksItsPagesUnderTheirCaptions() {
    QFETCH(int, type);
    QFETCH(QStringList, captions);
    WizardRig rig;
    rig.Start(kStartNewRequest);
    rig.request.user.request_type = FromStoredNumber<RequestType>(static_cast<int16_t>(type));
    rig.request.req.serial_number = "SN-1";
    rig.request.registration.include_diags = 0;
    QStringList seen;
    // The longest walk takes four presses. The limit of 8 ends the loop when the outcome never
    // comes, so the comparison fails and the test does not hang.
    for (int step = 0; step < 8 && !rig.wizard->outcome_shown(); ++step) {
      auto* header = rig.wizard->ActivePage()->findChild<PageHeader*>();
      QVERIFY(header);
      seen << header->caption();
      rig.Click(WizardButton::kNext);
    }
    // The loop stops as soon as the outcome shows and before its caption is read, so that one is
    // added here.
    seen << rig.wizard->ActivePage()->findChild<PageHeader*>()->caption();
    QCOMPARE(seen, captions);
    QCOMPARE(rig.wizard->windowTitle(), QString("Vendlink"));
    QVERIFY(!rig.wizard->windowIcon().isNull());
  }

  // Covers the two captions the walk above cannot meet: it starts with complete information on
  // 195, and its transmissions succeed.
  void personalInformationAndAFailedSendShowTheirCaptions() {
    WizardRig rig(false);
    rig.Start(kStartNewRequest);
    QCOMPARE(rig.wizard->ActivePage()->findChild<PageHeader*>()->caption(),
             QString("Personal Information"));
    // PageById also reaches pages that are not open, so these two are checked without walking to
    // them.
    QCOMPARE(rig.wizard->PageById(222)->large_id(), 315);
    QCOMPARE(rig.wizard->PageById(227)->large_id(), 318);

    WizardRig failing;
    failing.services.send_succeeds = false;
    failing.Start(kStartFeedback);
    failing.Click(WizardButton::kNext);
    failing.Click(WizardButton::kNext);
    QCOMPARE(failing.page(), 227);
    QCOMPARE(failing.wizard->ActivePage()->findChild<PageHeader*>()->caption(), QString("Failed"));
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::RequestWizardTest)
#include "request_wizard_test.moc"
