// Every page and dialog as a keyboard or screen-reader user meets it: each control has an
// accessible name (and a description where its text does not say what it is for), and Tab visits
// the controls in the order they are read, the page before the wizard's buttons. The step panel
// tells the current step to assistive technology, and says so again when it changes.
#include "gui/support/accessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "core/platform/paths.h"
#include "core/settings/send_method_options.h"
#include "core/transmission/transfer_client.h"
#include "gui/dialogs/advisory_dialog.h"
#include "gui/dialogs/attach_file_dialog.h"
#include "gui/dialogs/home_dialog.h"
#include "gui/dialogs/home_services.h"
#include "gui/dialogs/open_replies_dialog.h"
#include "gui/dialogs/previous_request_dialog.h"
#include "gui/dialogs/prior_file_dialog.h"
#include "gui/dialogs/select_product_dialog.h"
#include "gui/dialogs/select_vendor_dialog.h"
#include "gui/dialogs/serial_number_dialog.h"
#include "gui/dialogs/timed_question_dialog.h"
#include "gui/dialogs/vendor_search_dialog.h"
#include "gui/dialogs/what_is_sent_dialog.h"
#include "gui/options/about_page.h"
#include "gui/options/custom_settings_dialog.h"
#include "gui/options/options_dialog.h"
#include "gui/pages/send_page.h"
#include "gui/support/fixture_database.h"
#include "gui/ui/help_window.h"
#include "gui/ui/step_panel.h"
#include "gui/wizard/wizard_fixture.h"
#include "support/confirmation_numbers.h"
#include "support/planted_identifiers.h"

namespace vl::gui {
namespace {

// A reply taken in during a run, closed.
ReplyRecord Received(const std::string& confirmation, const std::string& vendor,
                     const std::string& folder, int32_t vendor_number) {
  // Three fields are filled in by hand; every other field stays as the ReplyRecord constructor
  // leaves it. The confirmation text goes through test::Conf first.
  ReplyRecord r(test::Conf(confirmation));
  r.vendor_name = vendor;
  r.reply_folder = folder;
  r.vendor_number = vendor_number;
  return r;
}

// Rows are keyed by number: vendor 1 is Acme Corp and vendor 2 is Northwind, the numbers that
// RowOf and the received replies use further down. The status words expected in
// pickListEntriesTellTheirStatus hang on these two vendor rows, so a change here can fail that
// test.
const test::FixtureDatabase::Files kVendors = {
    {"vendors", "1,\"Acme Corp\",\"help@acme.example\",3\n2,\"Northwind\",\"n@north.example\",4\n"},
    {"products", "10,2,\"NetWidget 2000\",,,,,,1,1,1,\n11,1,\"Acme Anvil\",,,,,,1,1,1,\n"},
};

// A helper cannot use QVERIFY to stop the test, since that returns only from the function it
// stands in. qFail marks the running test as failed, and the caller goes on with its checks.
void ShowActive(QWidget& window) {
  if (!test::ShowActive(window)) QTest::qFail("not active", __FILE__, __LINE__);
}

// Turns the three lists into text, one line for each list that is not empty. An empty result means
// nothing was found, which is why callers can join the results of several windows with += and test
// the sum once.
QString Report(const QString& where, const QStringList& unnamed, const QStringList& order,
               const QStringList& shared) {
  QString out;
  if (!unnamed.isEmpty()) out += where + ": no accessible name: " + unnamed.join(", ") + "\n";
  if (!order.isEmpty()) out += where + ": Tab leaves reading order: " + order.join(", ") + "\n";
  if (!shared.isEmpty())
    out += where + ": one Alt shortcut, two controls: " + shared.join("; ") + "\n";
  return out;
}

// The names, the order Tab takes through `window` read as `regions`, and the Alt shortcuts.
// `stated_clashes` are the Alt shortcuts that the program's own button texts give twice.
QString Check(const QString& where, QWidget& window, std::vector<QWidget*> regions = {},
              const QStringList& need_description = {}, const QStringList& stated_clashes = {}) {
  // With no regions given, the whole window counts as a single region.
  if (regions.empty()) regions = {&window};
  QStringList shared = test::SharedMnemonics(&window);
  // The shortcut is the text before the first colon of an entry: one that begins "Alt+N:" gives
  // "Alt+N" and is dropped if stated_clashes holds exactly that. A stated clash that does not
  // occur is not reported.
  shared.removeIf([&](const QString& clash) {
    return stated_clashes.contains(clash.section(QLatin1Char(':'), 0, 0));
  });
  return Report(where, test::ControlsWithoutName(&window, need_description),
                test::OutOfOrder(test::TabChain(&window), regions), shared);
}

// The wizard with the real pages over a small vendor database, its Data and Reply folders made.
struct PagesRig {
  // The fixture stands before the rig because members are destroyed in reverse order: the database
  // must outlive the wizard whose host points at it.
  test::FixtureDatabase fixture{kVendors};
  test::WizardRig rig{true, &CreateRequestPage};

  // Sets the database and the folders before a test calls Start, so the pages find them from the
  // beginning. The reply folder is kept without a closing slash; a test that builds paths below it
  // adds one.
  PagesRig() {
    rig.host.db = &fixture.db();
    rig.request.dirs.data = rig.home.home() + "Data";
    rig.request.dirs.reply = rig.home.home() + "Reply";
    (void)MakeDirectories(rig.request.dirs.data);
    (void)MakeDirectories(rig.request.dirs.reply);
  }
  // The names and the reading order of the page on show; `need_description` are the controls
  // besides the step panel whose text does not say what they do.
  QString CheckPage(const QString& where, const QStringList& need_description = {},
                    const QStringList& stated_clashes = {}) {
    // The window has to be shown and active before the checks, as keyboard focus exists only in an
    // active window. Names and shortcuts are then looked for in the whole wizard, while the page
    // area alone is given as the region for reading order.
    ShowActive(*rig.wizard);
    return Check(where, *rig.wizard, {rig.wizard->page_area()},
                 QStringList{QStringLiteral("StepPanel")} + need_description, stated_clashes);
  }
};

}  // namespace

// Most findings are gathered in a string and judged at the end, so one bad control does not hide
// those on later pages or dialogs. A QCOMPARE on the page number stops a test at once, because
// checks on the wrong page would be reported under the wrong name.
class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs a start mode with the page it must open. The row's name also serves as the
  // place named in the problem text.
  void everyWizardPageIsNamedAndReadInOrder_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("page");
    QTest::newRow("personal information") << int(kStartPersonalInfo) << int(kPagePersonalInfo);
    QTest::newRow("type of request") << int(kStartNewRequest) << int(kPageTypeOfRequest);
    QTest::newRow("problem report") << int(kStartProblemReport) << int(kPageProblemReport);
    QTest::newRow("how to") << int(kStartHowTo) << int(kPageHowTo);
    QTest::newRow("feedback") << int(kStartFeedback) << int(kPageFeedback);
    QTest::newRow("information") << int(kStartInformation) << int(kPageInformation);
    QTest::newRow("registration") << int(kStartRegistration) << int(kPageRegistration);
  }
  void everyWizardPageIsNamedAndReadInOrder() {
    QFETCH(int, mode);
    QFETCH(int, page);
    PagesRig pages;
    test::WizardRig& rig = pages.rig;
    rig.Start(static_cast<StartMode>(mode));
    QCOMPARE(rig.page(), page);
    const QString problems = pages.CheckPage(QString::fromLatin1(QTest::currentDataTag()));
    // Works only after CheckPage has made the wizard active; before that the application may have
    // no focus widget at all.
    QVERIFY(QApplication::focusWidget());
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
  }

  void theDiagnosticAndSuccessPagesAreNamedAndReadInOrder() {
    PagesRig pages;
    test::WizardRig& rig = pages.rig;
    rig.Start(kStartProblemReport);
    // The text goes to the field found by its object name, so this step does not depend on where
    // the focus is.
    QTest::keyClicks(rig.wizard->PageWithId(kPageProblemReport)
                         ->findChild<QWidget*>(QStringLiteral("Description")),
                     QStringLiteral("The card is not found."));
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), int(kPageSystemDiagnostic));
    QString problems = pages.CheckPage("system diagnostic");
    // Brings up the Success page directly, with no send run and so with no replies to show. The
    // transmission test covers that page with replies.
    rig.wizard->ShowOutcome(true);
    QCOMPARE(rig.page(), int(kPageSuccess));
    problems += pages.CheckPage("success");
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
  }

  // A transmission's pages as the user meets them: the Send page while the run goes on (every
  // button but Cancel disabled), the Success page with two replies to step through, and, after a
  // run that failed, the Failed page.
  void theTransmissionPagesAreNamedAndReadInOrder() {
    PagesRig pages;
    test::WizardRig& rig = pages.rig;
    rig.request.send.send_method = SendMethod::kLan;
    rig.Start(kStartHowTo);
    // Types into whichever control the page gave the focus to. QWidget::focusWidget answers even
    // while the window is not active, and nothing has activated it yet at this point.
    QTest::keyClicks(rig.wizard->focusWidget(), QStringLiteral("How do I?"));
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), int(kPageLetterView));
    QString problems;
    const std::string reply = rig.request.dirs.reply + "/";
    // Runs inside the Click on Next further down, while the Send page is on show. It holds the
    // test's locals by reference, and a QCOMPARE that fails in it leaves only the hook, not the
    // test.
    rig.services.during_send = [&](RequestWizard& wizard) {
      QCOMPARE(wizard.ActivePageId(), int(kPageSend));
      const auto others = {WizardButton::kOptions, WizardButton::kHelp, WizardButton::kBack,
                           WizardButton::kNext};
      for (WizardButton b : others)
        wizard.EnableButton(b, false);
      StatusWindow& status = static_cast<SendPage*>(wizard.PageWithId(kPageSend))->status();
      status.ShowMethod(SendMethod::kLan);
      status.ShowVendor("Northwind");
      // Makes Connecting the current stage. The loop below relies on it: stage 0 must read
      // "Initializing", "Not under way", and stage 1 "Connecting", "Under way".
      status.Report(kProgressConnecting);
      problems += pages.CheckPage("send", {QStringLiteral("Progress")});
      // The indicators are pictures: they say their stage, and whether it is the one under way.
      for (int stage : {0, 1}) {
        QWidget* indicator = wizard.PageWithId(kPageSend)->findChild<QWidget*>(
            QStringLiteral("Stage%1Picture").arg(stage));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(indicator);
        QCOMPARE(a->text(QAccessible::Name),
                 stage == 0 ? QStringLiteral("Initializing") : QStringLiteral("Connecting"));
        QCOMPARE(a->text(QAccessible::Description),
                 stage == 1 ? QStringLiteral("Under way") : QStringLiteral("Not under way"));
      }
      // Undoes the disabling above before the wizard leaves the Send page, so the Success page is
      // not checked with buttons that this hook turned off.
      for (WizardButton b : others)
        wizard.EnableButton(b, true);
      // Two replies, so that there is something for the previous and next reply buttons to step
      // through.
      wizard.received_replies() = {
          Received("6AVP0042.02S", "Northwind", reply + "6AVP0042.02S/REPLY0", 2),
          Received("6AVH0043.02S", "Acme Corp", reply + "6AVH0043.02S/REPLY0", 1)};
    };
    // The whole send happens within this click, hook included; when it returns, the wizard is
    // already on the page for the outcome.
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), int(kPageSuccess));
    problems +=
        pages.CheckPage("success with two replies",
                        {QStringLiteral("ConfirmationNumber"), QStringLiteral("OpenReplyButton"),
                         QStringLiteral("PrintRepliesButton"), QStringLiteral("PrevReplyButton"),
                         QStringLiteral("NextReplyButton")},
                        // "&Next >" beside "Fi&nish", "&Open Reply" beside "&Options".
                        {QStringLiteral("Alt+N"), QStringLiteral("Alt+O")});

    // Without this the second run would call the hook again, check the Send page twice and hand
    // the wizard two replies in a run meant to fail.
    rig.services.during_send = nullptr;
    rig.services.send_succeeds = false;
    // Back from Success leads to the letter, and Next from there starts a new send, this time one
    // that fails.
    rig.Click(WizardButton::kBack);
    QCOMPARE(rig.page(), int(kPageLetterView));
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), int(kPageFailed));
    problems +=
        pages.CheckPage("failed", {QStringLiteral("RetryButton"), QStringLiteral("PrintButton"),
                                   QStringLiteral("ExplainFailureButton")});
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
  }

  void theLetterPageIsNamedAndReadInOrder() {
    PagesRig pages;
    test::WizardRig& rig = pages.rig;
    // The How To request is a short way to the letter: one typed question and one Next, where a
    // problem report passes through the System Diagnostic page first.
    rig.Start(kStartHowTo);
    QTest::keyClicks(rig.wizard->focusWidget(), QStringLiteral("How do I?"));
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), int(kPageLetterView));
    const QString problems = pages.CheckPage("letter");
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
  }

  // A screen reader hears each step as the wizard comes to it: the panel's accessible
  // description follows the current step (Qt passes a change of it on to assistive technology),
  // and the page the focus moves into is named after its step.
  void theStepPanelTellsTheCurrentStep() {
    test::FixtureDatabase fixture(kVendors);
    test::WizardRig rig{true, &CreateRequestPage};
    rig.host.db = &fixture.db();
    rig.Start(kStartPersonalInfo);
    StepPanel& panel = rig.panel();
    // The same interface is read before and after Next, which shows that the panel's own
    // description changes. Qt owns the object, so the test does not delete it.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&panel);
    QCOMPARE(spoken->text(QAccessible::Name), QStringLiteral("Request steps"));
    QCOMPARE(spoken->text(QAccessible::Description),
             QStringLiteral("Step 1 of 6: Personal Information"));
    QCOMPARE(rig.wizard->ActivePage()->accessibleName(),
             QStringLiteral("Step 1 of 6: Personal Information"));
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), int(kPageTypeOfRequest));
    // Once a step lies behind, the panel adds it after "Reached:". The page's own name, compared
    // next, carries the current step alone. ActivePage is asked for again there because Next has
    // put another page in place.
    QCOMPARE(spoken->text(QAccessible::Description),
             QStringLiteral("Step 2 of 6: Type of Request. Reached: Personal Information"));
    QCOMPARE(rig.wizard->ActivePage()->accessibleName(),
             QStringLiteral("Step 2 of 6: Type of Request"));
  }

  // The marks before the names differ in shape, and say in words what they mean.
  void pickListEntriesTellTheirStatus() {
    test::FixtureDatabase fixture(kVendors);
    test::QtTestPrompter prompter;
    SelectVendorDialog dialog(fixture.db(), prompter, 1);
    PickListModel* model = dialog.model();
    // Rows are looked up by vendor number, so the test does not depend on how the list is sorted.
    const int acme = model->RowOf(1);
    const int northwind = model->RowOf(2);
    QCOMPARE(model->index(acme).data(Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("Active Vendor"));
    QCOMPARE(model->index(northwind).data(Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("Paid Support"));
    QStringList shapes;
    for (int status :
         {kStatusNotAvailable, kStatusActive, kStatusPaidSupport, kUserAddedStatus, 5, 6})
      shapes << MarkOf(PickListKind::kVendors, status)->symbol;
    // Equal symbols collapse into one here, so the count stays at 6 only if all six statuses have
    // different marks; a single shared symbol would leave 5. MarkOf must return a mark for each
    // status listed, as its result is dereferenced.
    shapes.removeDuplicates();
    QCOMPARE(shapes.size(), 6);
  }

  // Each dialog lives in its own block and is gone before the next one opens, so no earlier window
  // is left to compete for activation. The database, prompter and home are shared by the blocks,
  // and some blocks use folders made by earlier ones.
  void everyDialogIsNamedAndReadInOrder() {
    test::FixtureDatabase fixture(kVendors);
    test::QtTestPrompter prompter;
    test::TempHome home;
    QString problems;
    {
      // The request and services are declared before the dialog, so they outlive it. The Data and
      // Reply folders are only named here; later blocks create them.
      SupportRequest request;
      request.dirs.data = home.home() + "Data";
      request.dirs.reply = home.home() + "Reply";
      HomeServices services;
      HomeDialog dialog(request, services, prompter);
      dialog.Prepare(kStartNone);
      ShowActive(dialog);
      problems += Check("home", dialog);
    }
    {
      SelectVendorDialog dialog(fixture.db(), prompter, 1);
      ShowActive(dialog);
      problems += Check("select vendor", dialog, {}, {QStringLiteral("PickList")});
    }
    {
      SelectProductDialog dialog(fixture.db(), 10);
      ShowActive(dialog);
      problems += Check("select product", dialog);
    }
    {
      SerialNumberDialog dialog(true);
      ShowActive(dialog);
      problems += Check("serial number", dialog);
    }
    {
      RequestInfo info;
      AttachFileDialog dialog(info, prompter);
      ShowActive(dialog);
      problems += Check("attach a file", dialog, {}, {QStringLiteral("FileList")});
    }
    {
      (void)MakeDirectories(home.home() + "Data");
      PreviousRequestDialog dialog(home.home() + "Data", home.home() + "Data/VENDLINK.QX_",
                                   prompter);
      ShowActive(dialog);
      problems += Check("previous request", dialog);
    }
    {
      CustomSettingsDialog dialog("", prompter, {});
      ShowActive(dialog);
      // Two columns of rows, each read down, then the buttons beside them.
      QList<QGroupBox*> columns = dialog.findChildren<QGroupBox*>();
      QCOMPARE(columns.size(), 2);
      // findChildren follows the object tree, not the screen, so the groups are put in order by
      // their left edge: edges at 300 and 10 come out as 10, 300. The left column is then the
      // first region and the right column the second.
      std::sort(columns.begin(), columns.end(), [](QGroupBox* a, QGroupBox* b) {
        return test::InWindow(a).left() < test::InWindow(b).left();
      });
      problems += Check("custom settings", dialog, {columns[0], columns[1]});
    }
    {
      SupportRequest request;
      OptionsDialog dialog({request, prompter, &fixture.db(), {}, {}});
      for (OptionsPage page :
           {OptionsPage::kCollectOptions, OptionsPage::kModemOptions, OptionsPage::kSendMethod,
            OptionsPage::kVersions, OptionsPage::kAbout}) {
        // One dialog serves all the pages, so each is checked after switching from the one before.
        // The page's number in the problem text tells them apart.
        dialog.ShowPage(page);
        ShowActive(dialog);
        problems += Check(QStringLiteral("options page %1").arg(int(page)), dialog);
      }
    }
    {
      // The Data folder already exists at this point, because the block for the previous request
      // dialog made it.
      PriorFileDialog dialog(home.home() + "Data", "VENDLINK.QX_");
      ShowActive(dialog);
      problems += Check("previously collected file", dialog);
    }
    {
      VendorSearchDialog dialog;
      ShowActive(dialog);
      problems += Check("vendor file search", dialog);
    }
    {
      (void)MakeDirectories(home.home() + "Reply");
      OpenRepliesDialog dialog(home.home() + "Reply", home.home() + "Data", prompter,
                               ReplyColumn::kDate, SortOrder::kDescending);
      ShowActive(dialog);
      problems += Check("open replies", dialog);
    }
    {
      // The file must be in place before the dialog is built on its path.
      home.root().Write("tech.txt", "Call us.\r\n");
      TechnicalSupportDialog dialog(home.root().path() + "tech.txt");
      ShowActive(dialog);
      problems += Check("technical support", dialog);
    }
    {
      AdvisoryDialog dialog(prompter);
      ShowActive(dialog);
      problems += Check("advisory", dialog);
    }
    {
      WhatIsSentDialog dialog(test::PlantedReview(home.root().path()));
      ShowActive(dialog);
      problems += Check("what is sent", dialog);
    }
    {
      TimedQuestionDialog dialog;
      dialog.Open("There are 40k in updates to Vendlink files.\nDo you want to download them?");
      dialog.ShowCountdown("Vendlink will automatically start\ndownloading in 30 seconds.");
      ShowActive(dialog);
      problems += Check("receive updates", dialog, {},
                        {QStringLiteral("YesButton"), QStringLiteral("NoButton")});
      // ShowCountdown has run by now, yet the dialog's description must still be the question
      // alone, without the countdown text.
      QCOMPARE(dialog.accessibleDescription(),
               QStringLiteral(
                   "There are 40k in updates to Vendlink files.\nDo you want to download them?"));
    }
    // If no window comes back for the topic, the help check is passed over and the test does not
    // fail for it. The window is not a local of this block, so it is closed by hand.
    if (HelpWindow* help = HelpWindow::ShowTopic(kPageTable[0].help_context)) {
      ShowActive(*help);
      problems += Check("help", *help);
      help->close();
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
  }
};

}  // namespace vl::gui

// Supplies main with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(vl::gui::AccessibilityTest)
#include "accessibility_test.moc"
