// Every page and dialog as a keyboard user opens it: the focus on its first control (of a group
// of radio buttons on the chosen one), a list's current entry shown chosen, Enter in a list doing
// what a double-click does there, and Escape closing a dialog as its Cancel does.
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <memory>

#include "core/platform/paths.h"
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
#include "gui/dialogs/what_is_sent_dialog.h"
#include "gui/options/about_page.h"
#include "gui/options/custom_settings_dialog.h"
#include "gui/options/options_dialog.h"
#include "gui/support/accessibility.h"
#include "gui/support/fixture_database.h"
#include "gui/ui/help_window.h"
#include "gui/wizard/wizard_fixture.h"
#include "support/confirmation_numbers.h"
#include "support/diagnostic_file.h"
#include "support/planted_identifiers.h"
#include "support/reply_files.h"
#include "support/saved_requests.h"

namespace vl::gui {
namespace {

// A reply taken in during a run, closed.
ReplyRecord Received(const std::string& confirmation, const std::string& vendor,
                     const std::string& folder, int32_t vendor_number) {
  ReplyRecord r(test::Conf(confirmation));
  r.vendor_name = vendor;
  r.reply_folder = folder;
  r.vendor_number = vendor_number;
  return r;
}

const test::FixtureDatabase::Files kVendors = {
    {"vendors", "1,\"Acme Corp\",\"help@acme.example\",3\n2,\"Northwind\",\"n@north.example\",4\n"},
    {"products", "10,2,\"NetWidget 2000\",,,,,,1,1,1,\n11,1,\"Acme Anvil\",,,,,,1,1,1,\n"},
};

using test::ShowActive;

QString Focused() {
  QWidget* w = QApplication::focusWidget();
  return w ? w->objectName() : QStringLiteral("(nothing)");
}

// What is wrong with the current entry of `list`: none, or not shown chosen.
QString CurrentEntryProblem(QAbstractItemView* list) {
  const QModelIndex current = list->currentIndex();
  if (!current.isValid()) return QStringLiteral("no current entry");
  if (!list->selectionModel()->isSelected(current))
    return QStringLiteral("the current entry is not shown chosen");
  return {};
}

// A home with something in every list: saved requests and prior diagnostic files in Data,
// replies in Reply, two files to attach.
struct Home {
  test::TempHome home;
  test::FixtureDatabase fixture{kVendors};
  test::QtTestPrompter prompter;
  std::string data = home.home() + "Data/";
  std::string reply = home.home() + "Reply/";
  RequestInfo attached;

  Home() {
    (void)MakeDirectories(data);
    (void)MakeDirectories(reply);
    for (const char* name : {"Q12P0001.QX_", "Q12P0003.QX_"})
      if (!test::MakePriorFile(data + name)) QTest::qFail("no prior file", __FILE__, __LINE__);
    test::StoreReply(reply, data,
                     {"6AVP0042.02S",
                      0,
                      test::MakePartRequest("NetWidget", "Northwind", "Drops"),
                      RequestStatus::kPending,
                      "Try driver 2.2.",
                      {},
                      {{1996, 12, 31}, 9, 0, 0}});
    test::StoreReply(reply, data,
                     {"6AVH0043.02S",
                      0,
                      test::MakePartRequest("Anvil", "Acme Corp", "Heavy"),
                      RequestStatus::kClosed,
                      "See page 12.",
                      {},
                      {{1997, 3, 15}, 9, 0, 0}});
    home.root().Write("a.log", "first");
    home.root().Write("b.log", "second");
    attached.user_files = {home.root() / "a.log", home.root() / "b.log", "", "", ""};
  }
};

// One dialog as the test opens it: how it is made, the control that has the focus when it opens,
// its list (if any) and whether Enter there closes it as OK does (what a double-click does).
struct DialogCase {
  const char* what;
  std::function<std::unique_ptr<QDialog>(Home&)> make;
  const char* first;
  const char* list = nullptr;
  bool enter_is_ok = true;
  // Escape asks this first ("Do you want to exit?"), answered Yes.
  const char* asked_on_escape = nullptr;
};

std::vector<DialogCase> Dialogs() {
  return {
      {"home",
       [](Home& h) {
         static HomeServices services;
         static SupportRequest request;
         request.dirs.data = h.data;
         request.dirs.reply = h.reply;
         auto d = std::make_unique<HomeDialog>(request, services, h.prompter);
         d->Prepare(kStartNone);
         return d;
       },
       "NewRequestChoice", nullptr, true, "Do you want to exit?"},
      {"select vendor",
       [](Home& h) { return std::make_unique<SelectVendorDialog>(h.fixture.db(), h.prompter, 2); },
       "SearchBox", "PickList"},
      {"select product",
       [](Home& h) { return std::make_unique<SelectProductDialog>(h.fixture.db(), 10); },
       "SearchBox", "PickList"},
      {"serial number missing", [](Home&) { return std::make_unique<SerialNumberDialog>(true); },
       "ContinueButton"},
      {"attach a file",
       [](Home& h) { return std::make_unique<AttachFileDialog>(h.attached, h.prompter); },
       "FileList", "FileList"},
      {"open a previous request",
       [](Home& h) {
         return std::make_unique<PreviousRequestDialog>(h.data, h.data + "VENDLINK.QX_",
                                                        h.prompter);
       },
       "RequestList", "RequestList"},
      {"select a prior diagnostic file",
       [](Home& h) { return std::make_unique<PriorFileDialog>(h.data, "VENDLINK.QX_"); },
       "PriorFileList", "PriorFileList"},
      // Double-clicking a reply chooses it and does nothing more: Enter neither.
      {"open replies",
       [](Home& h) {
         return std::make_unique<OpenRepliesDialog>(h.reply, h.data, h.prompter, ReplyColumn::kDate,
                                                    SortOrder::kDescending);
       },
       "ReplyList", "ReplyList", false},
      {"custom settings",
       [](Home& h) {
         return std::make_unique<CustomSettingsDialog>("/E:M=G=C=9A+", h.prompter,
                                                       [](const std::string&) { return ""; });
       },
       "AreaM_Std."},
      {"technical support",
       [](Home& h) {
         h.home.root().Write("tech.txt", "Call us.\r\n");
         return std::make_unique<TechnicalSupportDialog>(h.home.root() / "tech.txt");
       },
       "TechnicalSupportText"},
      {"international call advisory",
       [](Home& h) { return std::make_unique<AdvisoryDialog>(h.prompter); }, "HideIntlWarn"},
      // Enter in the list of items opens nothing: a double-click only opens or closes a group.
      {"what is sent",
       [](Home& h) {
         return std::make_unique<WhatIsSentDialog>(test::PlantedReview(h.home.root().path()));
       },
       "ItemList", "ItemList", false},
      {"receive updates",
       [](Home&) {
         auto d = std::make_unique<TimedQuestionDialog>();
         d->Open("There are 40k in updates to Vendlink files.\nDo you want to download them?");
         return d;
       },
       "YesButton"},
  };
}

}  // namespace

class KeyboardFocusTest : public QObject {
  Q_OBJECT

 private slots:
  // Each page a request can start at, as the wizard shows it.
  void everyStartPageOpensOnItsFirstControl_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("first");
    QTest::newRow("personal information")
        << int(kStartPersonalInfo) << int(kPagePersonalInfo) << "FirstName";
    QTest::newRow("type of request")
        << int(kStartNewRequest) << int(kPageTypeOfRequest) << "Product";
    QTest::newRow("problem report")
        << int(kStartProblemReport) << int(kPageProblemReport) << "Symptom0";
    QTest::newRow("how to") << int(kStartHowTo) << int(kPageHowTo) << "HowToComment";
    QTest::newRow("feedback") << int(kStartFeedback) << int(kPageFeedback) << "FeedbackComment";
    QTest::newRow("information") << int(kStartInformation) << int(kPageInformation) << "Topic0";
    QTest::newRow("registration") << int(kStartRegistration) << int(kPageRegistration)
                                  << "TypeofBusiness";
  }
  void everyStartPageOpensOnItsFirstControl() {
    QFETCH(int, mode);
    QFETCH(int, page);
    QFETCH(QString, first);
    test::FixtureDatabase fixture{kVendors};
    test::WizardRig rig{true, &CreateRequestPage};
    rig.host.db = &fixture.db();
    rig.Start(static_cast<StartMode>(mode));
    QVERIFY(ShowActive(*rig.wizard));
    QCOMPARE(rig.page(), page);
    QCOMPARE(Focused(), first);
  }

  // The pages a request goes on to: the System Diagnostic page on its chosen way (the one chosen
  // before, when the user comes back), the letter, the Success page once it shows the replies of
  // the run, the Failed page.
  void theLaterPagesOpenOnTheirFirstControl() {
    test::FixtureDatabase fixture{kVendors};
    test::WizardRig rig{true, &CreateRequestPage};
    rig.host.db = &fixture.db();
    rig.request.dirs.data = rig.home.home() + "Data";
    rig.request.dirs.reply = rig.home.home() + "Reply";
    (void)MakeDirectories(rig.request.dirs.data);
    (void)MakeDirectories(rig.request.dirs.reply);
    rig.Start(kStartProblemReport);
    QVERIFY(ShowActive(*rig.wizard));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" "));  // ticks the first
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), int(kPageSystemDiagnostic));
    QCOMPARE(Focused(), QStringLiteral("CollectNew"));
    auto* omit = rig.wizard->PageWithId(kPageSystemDiagnostic)
                     ->findChild<QRadioButton*>(QStringLiteral("Omit"));
    QVERIFY(omit);
    QTest::mouseClick(omit, Qt::LeftButton);
    rig.Click(WizardButton::kBack);
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), int(kPageSystemDiagnostic));
    QCOMPARE(Focused(), QStringLiteral("Omit"));
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), int(kPageLetterView));
    QCOMPARE(Focused(), QStringLiteral("LetterText"));

    const std::string reply = rig.request.dirs.reply + "/";
    rig.services.during_send = [&](RequestWizard& wizard) {
      wizard.received_replies() = {
          Received("6AVP0042.02S", "Northwind", reply + "6AVP0042.02S/REPLY0", 2)};
    };
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), int(kPageSuccess));
    QCOMPARE(Focused(), QStringLiteral("ReplyFolder"));

    rig.services.during_send = nullptr;
    rig.services.send_succeeds = false;
    rig.Click(WizardButton::kBack);
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), int(kPageFailed));
    QCOMPARE(Focused(), QStringLiteral("RetryButton"));
  }

  void everyDialogOpensOnItsFirstControlAndEscapeClosesIt() {
    QString problems;
    Home home;
    for (const DialogCase& c : Dialogs()) {
      const QString where = QString::fromLatin1(c.what) + QStringLiteral(": ");
      {
        std::unique_ptr<QDialog> d = c.make(home);
        if (!ShowActive(*d)) problems += where + "not active\n";
        if (Focused() != QLatin1String(c.first))
          problems += where + "opens on " + Focused() + ", not " + c.first + "\n";
        if (c.list) {
          auto* list = d->findChild<QAbstractItemView*>(QString::fromLatin1(c.list));
          const QString wrong = CurrentEntryProblem(list);
          if (!wrong.isEmpty()) problems += where + wrong + "\n";
          list->setFocus();
          QTest::keyClick(list, Qt::Key_Return);
          const bool ok = !d->isVisible() && d->result() == QDialog::Accepted;
          if (ok != c.enter_is_ok)
            problems += where + (c.enter_is_ok ? "Enter in the list is not OK\n"
                                               : "Enter in the list does more than choose\n");
        }
      }
      std::unique_ptr<QDialog> d = c.make(home);
      if (c.asked_on_escape) home.prompter.Expect(c.asked_on_escape, PromptAnswer::kYes);
      if (!ShowActive(*d)) problems += where + "not active\n";
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
      if (d->isVisible() || d->result() != QDialog::Rejected)
        problems += where + "Escape does not close it as Cancel does\n";
      if (!home.prompter.AllAnswered()) problems += where + "Escape did not ask first\n";
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
  }

  // The options dialog opens on the page's first control, not on the tabs above the pages; its
  // Versions list shows its first row chosen, and Enter there shows the full version as a
  // double-click does, leaving the dialog open.
  void theOptionsDialogOpensOnThePagesFirstControl_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("first");
    QTest::newRow("collect options") << int(OptionsPage::kCollectOptions) << "LevelDefault";
    QTest::newRow("modem options") << int(OptionsPage::kModemOptions) << "Port";
    QTest::newRow("send method") << int(OptionsPage::kSendMethod) << "SendByModem";
    QTest::newRow("versions") << int(OptionsPage::kVersions) << "VersionsList";
    QTest::newRow("about") << int(OptionsPage::kAbout) << "TechnicalSupportButton";
  }
  void theOptionsDialogOpensOnThePagesFirstControl() {
    QFETCH(int, page);
    QFETCH(QString, first);
    test::FixtureDatabase fixture{kVendors};
    test::QtTestPrompter prompter;
    SupportRequest request;
    request.collect.method = CollectionLevel::kDefault;
    OptionsDialog dialog({request, prompter, &fixture.db(), {}, {}});
    dialog.ShowPage(static_cast<OptionsPage>(page));
    QVERIFY(ShowActive(dialog));
    QCOMPARE(Focused(), first);
    if (page != int(OptionsPage::kVersions)) return;
    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("VersionsList"));
    QCOMPARE(CurrentEntryProblem(list), QString());
    const QString before = list->currentIndex().siblingAtColumn(1).data().toString();
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QCOMPARE(list->currentIndex().siblingAtColumn(1).data().toString().count(QLatin1Char('.')),
             before.count(QLatin1Char('.')) + 1);
  }

  void theHelpWindowClosesOnEscape() {
    HelpWindow* help = HelpWindow::ShowTopic(kPageTable[0].help_context);
    QVERIFY(help);
    QVERIFY(ShowActive(*help));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : help,
                    Qt::Key_Escape);
    QVERIFY(!help->isVisible());
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::KeyboardFocusTest)
#include "keyboard_focus_test.moc"
