// The program's hand-overs to the vendor database, on a real database in a temporary directory:
// the sent log decides the home dialog's "Check For Reply", and a registration started directly
// or moving on from the type of request page is completed in the user's product list.
#include "gui/app/program_services.h"

#include <QTest>
#include <algorithm>

#include "core/diagnostics/container.h"
#include "core/platform/paths.h"
#include "core/request/request_package.h"
#include "core/summary/record_set.h"
#include "core/vendordb/registrations.h"
#include "core/vendordb/vendor_database.h"
#include "gui/dialogs/home_dialog.h"
#include "gui/dialogs/open_replies_dialog.h"
#include "gui/options/options_dialog.h"
#include "gui/support/modal.h"
#include "gui/wizard/wizard_fixture.h"
#include "support/confirmation_numbers.h"
#include "support/reply_files.h"
#include "support/temp_home.h"

namespace vl::gui {

// Each test builds its own services, most over a provider that returns either a real database or
// null. The provider is a function, so the services can meet a database that is absent or closed,
// and the tests cover those cases too.
class ProgramServicesTest : public QObject {
  Q_OBJECT

  struct Db {
    // The directory is declared before the database so that it outlives it: the database is
    // destroyed first, while its files still exist. The prompter likewise comes before the
    // database that is built with it.
    test::TempDir dir;
    test::QtTestPrompter prompter;
    VendorDatabase db{prompter};
    Db() {
      (void)MakeDirectories(dir.path() + "Update");
      // The update directory lies inside the main one and is made before Open is given its path.
      OpenOptions options;
      options.main_dir = dir.path();
      options.update_dir = dir.path() + "Update/";
      (void)db.Open(options);
    }
  };

 private slots:
  // The same services object is asked three times: with an empty log, after one recorded request,
  // and after the database is closed. The answer goes no, yes, no, so it follows the database's
  // present state and is not kept from an earlier call.
  void sentLog() {
    Db d;
    QVERIFY(d.db.IsOpen());
    ProgramServices services([&] { return &d.db; });
    QVERIFY(!services.HasSentRequests());
    QVERIFY(RecordSent(d.db, test::Conf("Q12P3456.QX_"), 7));
    QVERIFY(services.HasSentRequests());
    d.db.Close();
    QVERIFY(!services.HasSentRequests());
  }

  // A package that goes without diagnostics leaves the run's record set at its defaults, whichever
  // page builds it: the Letter View's Save and the send take their hooks from the services.
  void aPackageWithoutDiagnosticsResetsTheRunsRecords() {
    test::TempDir home;
    DiagnosticRecordSet records;
    SupportRequest request;
    test::QtTestPrompter prompter;
    ProgramServices services([] { return static_cast<VendorDatabase*>(nullptr); }, request,
                             prompter, &records);
    // Exclusive-or with a nonzero value changes the byte whatever it held, so the record surely
    // differs from its default. The check after it confirms this; without it the final comparison
    // could pass with nothing reset.
    records.MutableRecord(70)[0] ^= 0x5A;
    QVERIFY(!std::ranges::equal(records.Record(70), DiagnosticRecordSet().Record(70)));
    request.user.request_type = RequestType::kHowTo;
    request.how_to_comment = "How do I print on both sides?";
    request.request_file = home / "VENDLINK.REQ";
    // The reset reaches the records through the hooks handed over here; the test itself never
    // touches them again after spoiling one byte.
    QVERIFY(BuildRequestPackage(request, home.path(), "", services.package_hooks()).ok());
    QVERIFY(std::ranges::equal(records.Record(70), DiagnosticRecordSet().Record(70)));
  }

  void withoutADatabaseNothingHappens() {
    ProgramServices services([] { return static_cast<VendorDatabase*>(nullptr); });
    QVERIFY(!services.HasSentRequests());
    // There is nothing to compare afterwards: the test passes when the call returns with a null
    // database.
    services.CompleteRegistration("Widget", 5);
  }

  void previousRequestsAreFilesWithTheRequestHeader() {
    test::TempDir data;
    ProgramServices services([] { return static_cast<VendorDatabase*>(nullptr); });
    // Neither file counts as a previous request: one is plain text, the other a data file that
    // lacks the description section.
    data.Write("notes.txt", "no package at all");
    QVERIFY(CreateDataFile(data.path() + "Q12P3456.QX_"));  // a package without its header
    QVERIFY(!services.HoldsRequestHeader(data.path() + "Q12P3456.QX_"));
    QVERIFY(!HomeDialog::HoldsPreviousRequest(data.path(), "VENDLINK.QX_", services));
    // The working file does not count, even with a header.
    const std::vector<uint8_t> header(84, 'x');
    QVERIFY(CreateDataFile(data.path() + "VENDLINK.QX_"));
    QVERIFY(WriteSection(data.path() + "VENDLINK.QX_", kDescriptionSection, header));
    QVERIFY(services.HoldsRequestHeader(data.path() + "VENDLINK.QX_"));
    // The working file is left out by the name passed in, although HoldsRequestHeader has just
    // said yes to it. Once the same header is written to Q12P3456.QX_, the answer turns to yes.
    QVERIFY(!HomeDialog::HoldsPreviousRequest(data.path(), "VENDLINK.QX_", services));
    QVERIFY(WriteSection(data.path() + "Q12P3456.QX_", kDescriptionSection, header));
    QVERIFY(HomeDialog::HoldsPreviousRequest(data.path(), "VENDLINK.QX_", services));
  }

  void registrationsAreCompleted() {
    Db d;
    ProgramServices services([&] { return &d.db; });
    // The product is already registered, with no support type given by the user yet; starting the
    // wizard has to complete this entry.
    QVERIFY(SaveRegistration(d.db, "Widget", "1.0", "SN-1", 0));
    test::TempHome home;
    test::TestHost host;
    test::QtTestPrompter prompter;
    SupportRequest request;
    RequestWizard wizard(host, request, services, prompter);
    wizard.SetUp();
    test::FillPersonalInfo(request);
    request.req.product = "Widget";
    request.req.priority = 4;
    host.mode = kStartRegistration;
    // Start alone does the completing, with no Next. The person's data, product and priority must
    // therefore be in the request before it.
    wizard.Start(kStartRegistration);
    Registration found;
    // The lookup uses lower case and an empty version, and still finds "Widget" 1.0. The priority
    // 4 set in the request comes back as its type of support, and a registration date has been
    // filled in.
    QVERIFY(FindRegistration(d.db, "widget", "", found));
    QCOMPARE(found.type_of_support, std::optional<int32_t>(4));
    QVERIFY(found.reg_date.has_value());
  }

  // The home dialog opened in the reply-list start mode shows every reply once it is drawn,
  // sorted by description, and stays open when the list is closed.
  void theReplyListShowsEveryReplyByDescription() {
    test::TempDir dir;
    SupportRequest request;
    request.dirs.reply = dir.path() + "Reply/";
    request.dirs.data = dir.path() + "Data/";
    (void)MakeDirectories(request.dirs.reply);
    (void)MakeDirectories(request.dirs.data);
    // The two replies share everything in the part request but the description, which is what the
    // list is sorted by.
    auto part = [](const char* description) {
      return test::MakePartRequest({}, "Southwind Software", description);
    };
    test::StoreReply(
        request.dirs.reply, request.dirs.data,
        {"6AVP0042.02S", 0, part("Printer jams"), RequestStatus::kClosed, "Clean the rollers."});
    test::StoreReply(
        request.dirs.reply, request.dirs.data,
        {"6AVH0043.02S", 0, part("Card drops the line"), RequestStatus::kPending, "Try 2.3."});
    ProgramServices services([] { return static_cast<VendorDatabase*>(nullptr); });
    test::QtTestPrompter prompter;
    HomeDialog home(request, services, prompter);
    QStringList shown;
    // Armed before Run, which does not return until the home dialog closes. The handler for the
    // home dialog is armed inside this one, after the list is accepted, because the home dialog is
    // only to be closed once the list is gone.
    test::WhenModal<OpenRepliesDialog>([&](OpenRepliesDialog* d) {
      QCOMPARE(d->column(), ReplyColumn::kDescription);
      QCOMPARE(d->order(), SortOrder::kAscending);
      for (int i = 0; i < d->list()->topLevelItemCount(); ++i)
        shown << d->list()->topLevelItem(i)->text(0);
      d->accept();
      test::WhenModal<HomeDialog>([](HomeDialog* h) { h->accept(); });
    });
    QCOMPARE(home.Run(kStartReplyList), kStartNewRequest);
    // "Card drops the line" sorts before "Printer jams", so 0043 comes first although it was
    // stored second.
    QCOMPARE(shown, (QStringList{"6AVH0043.02S(0)", "6AVP0042.02S(0)"}));
  }

  // The wizard's Options button opens the options dialog on the page of the wizard's step.
  void theWizardsOptionsButtonOpensTheDialog_data() {
    // `mode` is the number of a StartMode, `nexts` how many times Next is pressed after the start,
    // and `shown` the options page expected.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("nexts");
    QTest::addColumn<int>("send_method");
    QTest::addColumn<int>("shown");
    QTest::newRow("personal information: About") << 0 << 0 << 0 << int(OptionsPage::kAbout);
    QTest::newRow("system diagnostic: Collect Options")
        << 6 << 1 << 0 << int(OptionsPage::kCollectOptions);
    QTest::newRow("letter by modem: Modem Options")
        << 5 << 1 << 0 << int(OptionsPage::kModemOptions);
    // Differs from the row above only in the send method, 2 instead of 0, so the same wizard step
    // leads to Send Method instead of Modem Options.
    QTest::newRow("letter by LAN: Send Method") << 5 << 1 << 2 << int(OptionsPage::kSendMethod);
  }
  void theWizardsOptionsButtonOpensTheDialog() {
    QFETCH(int, mode);
    QFETCH(int, nexts);
    QFETCH(int, send_method);
    QFETCH(int, shown);
    test::TempHome home;
    test::TestHost host;
    test::QtTestPrompter prompter;
    SupportRequest request;
    ProgramServices services([] { return static_cast<VendorDatabase*>(nullptr); }, request,
                             prompter);
    RequestWizard wizard(host, request, services, prompter);
    // Placeholder pages are enough, since only the wizard's current step and the request decide
    // which options page opens.
    wizard.SetUp(&CreatePlaceholderPage);
    test::FillPersonalInfo(request);
    host.mode = static_cast<StartMode>(mode);
    wizard.Start(host.mode);
    wizard.show();
    for (int i = 0; i < nexts; ++i)
      wizard.Next();
    // Set after the steps are walked and right before the click, so the page has to be chosen from
    // the request as it stands when the button is pressed.
    request.send.send_method = FromStoredNumber<SendMethod>(static_cast<int16_t>(send_method));
    // Stays at -1 if no dialog comes up, and the comparison at the end then fails.
    int opened_on = -1;
    test::WhenModal<OptionsDialog>([&](OptionsDialog* dialog) {
      opened_on = static_cast<int>(dialog->current_page()->which());
      QVERIFY(dialog->current_page()->filled());
      // The dialog has to be closed from in here, because the click on the Options button does not
      // return while it is open.
      QTest::mouseClick(dialog->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
    });
    QTest::mouseClick(wizard.button(WizardButton::kOptions), Qt::LeftButton);
    QCOMPARE(opened_on, shown);
  }

  void openOptionsAnswersWhetherItWasClosedWithOk() {
    test::TempHome home;
    test::QtTestPrompter prompter;
    SupportRequest request;
    ProgramServices services([] { return static_cast<VendorDatabase*>(nullptr); }, request,
                             prompter);
    // Each click is armed before the call it belongs to, since OpenOptions returns only when its
    // dialog has closed. OK gives true and Cancel gives false.
    test::ClickInModal<OptionsDialog>("OkButton");
    QVERIFY(services.OpenOptions(nullptr, OptionsPage::kVersions));
    test::ClickInModal<OptionsDialog>("CancelButton");
    QVERIFY(!services.OpenOptions(nullptr, OptionsPage::kModemOptions));
    // Without the request to work on there is no dialog.
    ProgramServices bare([] { return static_cast<VendorDatabase*>(nullptr); });
    // No click is armed for this call, so it has to return false by itself.
    QVERIFY(!bare.OpenOptions(nullptr, OptionsPage::kAbout));
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::ProgramServicesTest)
#include "program_services_test.moc"
