// A transmission from the wizard with its real pages and the program's services against a real
// vendlink-service over the LAN spool: the buttons while it runs, the Success page with the
// confirmation number, Cancel in the middle, Retry, the options dialog before a send, the
// advisory, and a check for replies.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/sending/connection_run.h"
#include "core/sending/send_operation.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"
#include "core/settings/send_method_options.h"
#include "core/transmission/https_fixture.h"
#include "core/vendordb/registrations.h"
#include "gui/app/program_services.h"
#include "gui/dialogs/advisory_dialog.h"
#include "gui/options/options_dialog.h"
#include "gui/support/fixture_database.h"
#include "gui/support/modal.h"
#include "gui/wizard/wizard_fixture.h"
#include "support/dir_listing.h"
#include "support/fast_pump.h"
#include "support/transfer_fixture.h"

namespace vl::gui {
namespace {

// Drives the request wizard through sends and reply checks, then compares what its pages show with
// what the service and the folders hold. Each test builds its own SendRig, so no settings, request
// or inbox carries over between tests. A send runs inside the mouse click on Next or Retry, so
// pump hooks, expected prompts and dialog handlers must be in place before the click, and the
// outcome is read right after it. The pump's hooks are the way into the middle of a run. A check
// for replies begins with Start instead, and the tests wait for its end with QTRY_COMPARE.
class CloseAfterCheckHost : public test::TestHost {
 public:
  bool close_after_check() const override { return close; }
  // Must be set before Start to matter for a run; the tests that leave it false stay on the
  // Success page after a check.
  bool close = false;
};

// Builds the wizard on top of a temporary home, a service and a small vendor database. The
// constructor first puts keys, folders and settings on disk, then hooks up the pump, and creates
// the wizard last, so that SetUp finds all of it ready.
struct SendRig {
  SendRig()
      : share_env("VENDLINK_SHARE_DIR", home.root().path() + "share/"),
        service(home.root()),
        db(test::FixtureDatabase::Files{
            {"vendors", "7,\"Northwind Systems\",\"help@northwind.example\",3\n"}}),
        services([this] { return &db.db(); }, request, prompter, &records) {
    (void)MakeDirectories(home.root().path() + "share");
    std::string key;
    key = ReadWholeFile(service.state() + "service-key.pub").value_or({});
    // The service's public key goes into the share folder that VENDLINK_SHARE_DIR names, as a
    // shipped key would. Tests that want no key, or another service's key, remove or overwrite
    // this file after the rig is built and before they send.
    home.root().Write("share/service-key.pub", key);
    ProgramDirectories& d = request.dirs;
    // These paths end in a slash because file names are appended to them directly, as in dirs.data
    // plus the confirmation number.
    d.main = home.home();
    d.program = d.main;
    d.data = d.main + "Data/";
    d.reply = d.main + "Reply/";
    d.update = d.main + "Update/";
    d.pif_files = d.main + "PIF/";
    d.temp = d.data + "TEMP/";
    d.working_diagnostic_file = "VENDLINK.QX_";
    for (const std::string* dir : {&d.data, &d.reply, &d.update, &d.pif_files, &d.temp})
      (void)MakeDirectories(*dir);
    // The settings file names the same folders as request.dirs above. Keep the two in step: the
    // tests look for results under request.dirs, while code that reads the settings goes by this
    // file.
    home.root().Write("windir/VENDLINK.INI",
                      test::TestPersonSettings() + "\n[Directories]\nMain=" + d.main +
                          "\nData=" + d.data + "\nReply=" + d.reply + "\nTemp=" + d.temp +
                          "\nUpdate=" + d.update + "\n");
    home.root().Write("home/CLIENT.INI", "[Client]\nDial=555-0100\nPort=COM1\n");
    // The send holds the thread inside the click, so Qt's events are handled only when the pump
    // lets them through. A test that replaces this hook has to call processEvents itself.
    pump.on_dispatch = [] { QApplication::processEvents(); };
    services.set_pump(&pump);
    services.set_transfer_options(test::TestOptions(home.root()));
    wizard = std::make_unique<RequestWizard>(host, request, services, prompter);
    wizard->SetUp();
  }

  // A How To request to Northwind by LAN, on its Letter View page.
  void ComposeRequest() {
    // Leaves the method at LAN with both spool folders filled in, so a test that wants another
    // method or an empty folder changes the request after this call. A failed QCOMPARE in here
    // returns only from this function; the calling test goes on, though it is marked as failed.
    host.mode = kStartHowTo;
    wizard->Start(kStartHowTo);
    wizard->show();
    request.user.request_type = RequestType::kHowTo;
    request.how_to_comment = "How do I print?";
    request.req.vendor_code = 7;
    request.req.vendor = "Northwind Systems";
    request.req.product = "NetWidget";
    request.req.serial_number = "NW-1";
    request.send.send_method = SendMethod::kLan;
    request.send.send_dir = service.send_dir();
    request.send.reply_dir = service.reply_dir();
    wizard->Next();
    QCOMPARE(wizard->ActivePageId(), int(kPageLetterView));
  }
  void Click(WizardButton which) const { QTest::mouseClick(wizard->button(which), Qt::LeftButton); }
  // Finds a widget on a page by object name and type. findChild gives null when either does not
  // match, and the callers use the result directly, so a renamed widget has to be renamed in the
  // tests too.
  template <class T>
  T* On(int page, const char* name) const {
    return wizard->PageWithId(page)->findChild<T*>(QString::fromLatin1(name));
  }
  // Asks the service for its inbox and picks the confirmation numbers out of the printed text. The
  // search starts after the first line break, so the first line is never read as an entry. From
  // each later line it takes the text up to the first space and keeps it if it has 12 characters
  // with a dot at index 8: "ABCDEFGH.123 LAN" would give "ABCDEFGH.123", while an empty last line
  // gives nothing.
  std::vector<std::string> Inbox() const {
    std::string out;
    service.Admin({"inbox"}, &out);
    std::vector<std::string> numbers;
    for (size_t at = 0; (at = out.find('\n', at)) != std::string::npos;) {
      ++at;
      const std::string first = out.substr(at, out.find(' ', at) - at);
      if (first.size() == 12 && first[8] == '.') numbers.push_back(first);
    }
    return numbers;
  }

  // The order of these members matters, since they are built from top to bottom and destroyed in
  // reverse. The environment variable and the service need the home's path, and the services refer
  // to the database, request, prompter and records. The wizard comes last, so it goes before
  // everything it refers to.
  test::TempHome home;
  test::ScopedEnv share_env;
  test::Service service;
  test::FixtureDatabase db;
  CloseAfterCheckHost host;
  test::QtTestPrompter prompter;
  SupportRequest request;
  DiagnosticRecordSet records;
  test::FastPump pump;
  ProgramServices services;
  std::unique_ptr<RequestWizard> wizard;
};

}  // namespace

class SendRunTest : public QObject {
  Q_OBJECT

 private slots:
  void aSendEndsOnTheSuccessPageWithItsConfirmationNumber() {
    SendRig rig;
    rig.ComposeRequest();
    bool checked_buttons = false;
    // The pump may wait many times in one send; the flag limits the checks to the first wait. It
    // is set before the checks, so a failing one is reported once, and the QVERIFY after the click
    // proves that the hook ran at all.
    rig.pump.on_wait = [&] {
      if (checked_buttons) return;
      checked_buttons = true;
      QCOMPARE(rig.wizard->ActivePageId(), int(kPageSend));
      for (WizardButton b :
           {WizardButton::kOptions, WizardButton::kHelp, WizardButton::kBack, WizardButton::kNext})
        QVERIFY(!rig.wizard->button(b)->isEnabled());
      QVERIFY(rig.wizard->button(WizardButton::kCancel)->isEnabled());
      QCOMPARE(rig.On<QLabel>(kPageSend, "SendMethodLine")->text(), QStringLiteral("LAN"));
    };
    rig.Click(WizardButton::kNext);
    QVERIFY(checked_buttons);
    QCOMPARE(rig.wizard->ActivePageId(), int(kPageSuccess));
    const QString number = rig.On<QLineEdit>(kPageSuccess, "ConfirmationNumber")->text();
    QCOMPARE(number.toStdString(), std::string(TextOf(rig.request.user.confirmation)));
    // The inbox must hold exactly this one number: the page, the request and the service agree,
    // and the request was not delivered twice.
    QCOMPARE(rig.Inbox(), std::vector<std::string>{number.toStdString()});
    QVERIFY(rig.On<QWidget>(kPageSuccess, "ConfirmationBlock")->isVisible());
    QVERIFY(!rig.On<QWidget>(kPageSuccess, "UpdateBlock")->isVisible());
    QCOMPARE(rig.wizard->button(WizardButton::kNext)->text(), QStringLiteral("Fi&nish"));
    for (WizardButton b :
         {WizardButton::kOptions, WizardButton::kHelp, WizardButton::kBack, WizardButton::kNext})
      QVERIFY(rig.wizard->button(b)->isEnabled());
    QVERIFY(FileExists(rig.request.dirs.data + number.toStdString()));
    QCOMPARE(rig.request.user.register_user, int16_t{0});
  }

  // The program as built by default ships no service key: it trusts the service it enrolled
  // with for updates, and the Success page tells of one that another key signed.
  void withoutAShippedKeyTheUpdatesOfTheEnrolledServiceAreInstalled() {
    SendRig rig;
    ::unlink((rig.home.root().path() + "share/service-key.pub").c_str());
    rig.home.root().Write("tech.txt", "new notes\r\n");
    // Published before the send, because the update is expected to arrive in the course of that
    // same send. The part after the equals sign is the folder it lands in, so the file is looked
    // for under Update.
    QCOMPARE(rig.service.Admin(
                 {"publish-update", "--version", "1", rig.home.root().path() + "tech.txt=Update"}),
             0);
    rig.ComposeRequest();
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.wizard->ActivePageId(), int(kPageSuccess));
    QVERIFY(rig.On<QWidget>(kPageSuccess, "UpdateBlock")->isVisible());
    QVERIFY(!rig.On<QWidget>(kPageSuccess, "UpdateNoticeBlock")->isVisible());
    QCOMPARE(rig.home.root().Read("home/Update/tech.txt"), std::string("new notes\r\n"));

    // Another service's key signed the next list.
    const std::string other = rig.home.root().path() + "other/";
    rig.home.root().Write("files/more.txt", "not from our vendor");
    // A state folder of its own gives this service its own key, different from the one the program
    // enrolled with.
    QCOMPARE(test::RunProgram({VENDLINK_SERVICE_PATH, "publish-update", "--state", other,
                               "--version", "2", rig.home.root().path() + "files/more.txt=Update"}),
             0);
    // The foreign list and its file are laid into the enrolled service's updates folder. They thus
    // reach the program by the usual way, and only the signature tells them apart.
    for (const char* name : {"UPDATES.VER", "more.txt"})
      QVERIFY(WriteFileAtomically(rig.service.state() + "updates/" + name,
                                  rig.home.root().Read(std::string("other/updates/") + name)));
    rig.host.mode = kStartCheckReplies;
    rig.wizard->Start(kStartCheckReplies);
    QTRY_COMPARE(rig.wizard->ActivePageId(), int(kPageSuccess));
    QVERIFY(!rig.On<QWidget>(kPageSuccess, "UpdateBlock")->isVisible());
    QVERIFY(rig.On<QWidget>(kPageSuccess, "UpdateNoticeBlock")->isVisible());
    // The notice carries the refused list's version, 2, and the file it lists must not have been
    // installed.
    QCOMPARE(rig.On<QLabel>(kPageSuccess, "UpdateNotice")->text().toStdString(),
             RefusedUpdateNotice(2, kRefusedListWhy));
    QVERIFY(!FileExists(rig.home.home() + "Update/more.txt"));
  }

  void cancelInTheMiddleFailsTheSendAndRetryBuildsItAgain() {
    SendRig rig;
    rig.ComposeRequest();
    bool cancelled = false;
    // Waits for the status line to show the connecting stage, so that Cancel falls in the middle
    // of the run. The flag is set before the click, so a later wait does not cancel again.
    rig.pump.on_wait = [&] {
      if (cancelled ||
          !rig.On<QLabel>(kPageSend, "StatusLine")->text().startsWith(QStringLiteral("Connect")))
        return;
      cancelled = true;
      // Cancel while sending stops the run; it does not ask to exit.
      rig.Click(WizardButton::kCancel);
      QCOMPARE(rig.On<QLabel>(kPageSend, "StatusLine")->text(),
               QStringLiteral("Acknowledging Cancel..."));
    };
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.wizard->ActivePageId(), int(kPageFailed));
    QVERIFY(rig.On<QPlainTextEdit>(kPageFailed, "Explanation")
                ->toPlainText()
                .startsWith(QStringLiteral("Canceled by User.\n")));
    QVERIFY(rig.Inbox().empty());
    // The cancelled send leaves its transfer file in Temp. The name is kept to show below that
    // Retry adds a second file and leaves the first in place.
    const std::vector<std::string> first = test::NamesIn(rig.request.dirs.temp);
    QCOMPARE(first.size(), size_t{1});

    rig.prompter.Expect("Do you want to view the send options first?", PromptAnswer::kNo);
    QTest::mouseClick(rig.On<QPushButton>(kPageFailed, "RetryButton"), Qt::LeftButton);
    QCOMPARE(rig.wizard->ActivePageId(), int(kPageSuccess));
    const std::vector<std::string> both = test::NamesIn(rig.request.dirs.temp);
    QCOMPARE(both.size(), size_t{2});
    QCOMPARE(both[0], first[0]);
    // Two files were built but only one request arrived, the one from the retry.
    QCOMPARE(rig.Inbox().size(), size_t{1});
  }

  void aRetryThatCancelsTheOptionsSendsNothing() {
    SendRig rig;
    rig.ComposeRequest();
    // Gets the send to fail without a connection, which brings up the Failed page that this test
    // needs for its Retry button.
    rig.request.send.send_method = FromStoredNumber<SendMethod>(3);  // none of the three
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.wizard->ActivePageId(), int(kPageFailed));
    QVERIFY(rig.On<QPlainTextEdit>(kPageFailed, "Explanation")
                ->toPlainText()
                .startsWith(QString::fromLatin1(kTextNoSendMethod.data())));
    // LAN wants the Send Method page; Cancel there ends the retry.
    rig.request.send.send_method = SendMethod::kLan;
    rig.prompter.Expect("Do you want to view the send options first?", PromptAnswer::kYes);
    // The handler is registered before the click because the modal dialog opens within it, and
    // nothing after the click would run until the dialog closes.
    test::WhenModal<OptionsDialog>([](OptionsDialog* dialog) {
      QCOMPARE(dialog->tabs()->currentIndex(), 2);
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CancelButton")),
                        Qt::LeftButton);
    });
    QTest::mouseClick(rig.On<QPushButton>(kPageFailed, "RetryButton"), Qt::LeftButton);
    QCOMPARE(rig.wizard->ActivePageId(), int(kPageFailed));
    QVERIFY(rig.Inbox().empty());
  }

  void aSendWithoutItsDirectoriesOpensTheOptionsAndItsCancelGoesBack() {
    SendRig rig;
    rig.ComposeRequest();
    // With no send folder the LAN send cannot start, so Next opens the options dialog first.
    // Cancelling it must leave the user on the Letter View with Next usable, the cancel noted in
    // CLIENT.INI and no transfer file built.
    rig.request.send.send_dir.clear();
    test::ClickInModal<OptionsDialog>("CancelButton");
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.wizard->ActivePageId(), int(kPageLetterView));
    QVERIFY(rig.wizard->button(WizardButton::kNext)->isEnabled());
    QCOMPARE(GetProfileText(key::kClient, key::kText, "", ClientIniPath()),
             std::string("Canceled by User."));
    QVERIFY(test::NamesIn(rig.request.dirs.temp).empty());
  }

  void cancellingTheAdvisoryGoesBackWithoutATransferFile() {
    SendRig rig;
    rig.ComposeRequest();
    // A modem send with this priority brings up the advisory. Temp must still be empty after its
    // Cancel, which shows that the advisory comes before the transfer file is built.
    rig.request.send.send_method = SendMethod::kModem;
    rig.request.req.priority = kInternationalSupport;
    test::ClickInModal<AdvisoryDialog>("CancelButton");
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.wizard->ActivePageId(), int(kPageLetterView));
    QVERIFY(test::NamesIn(rig.request.dirs.temp).empty());
  }

  void aCheckForRepliesShowsTheReplyAndNoNumber() {
    SendRig rig;
    rig.ComposeRequest();
    rig.Click(WizardButton::kNext);
    // The reply below has to name a request the service already holds, so a real send comes first
    // and its number is kept for the comparison at the end.
    const std::string sent(TextOf(rig.request.user.confirmation));
    QVERIFY(!sent.empty());
    rig.home.root().Write("answer.txt", "Use the Print menu.\r\n");
    QCOMPARE(rig.service.Admin({"reply", sent, "--text", rig.home.root().path() + "answer.txt"}),
             0);

    rig.host.mode = kStartCheckReplies;
    rig.wizard->Start(kStartCheckReplies);
    QTRY_COMPARE(rig.wizard->ActivePageId(), int(kPageSuccess));
    QVERIFY(!rig.On<QWidget>(kPageSuccess, "ConfirmationBlock")->isVisible());
    QCOMPARE(rig.On<QLabel>(kPageSuccess, "ReplyLine")->text(),
             QStringLiteral("You have received a reply to an earlier request."));
    QCOMPARE(rig.wizard->received_replies().size(), size_t{1});
    QCOMPARE(std::string(TextOf(rig.wizard->received_replies()[0].confirmation)), sent);
  }

  // The user picks "Send using Internet" and types the vendor's host: the request goes over
  // HTTPS through the office's proxy and its reply comes back the same way; a failure's Retry
  // offers the Send Method page.
  void anInternetSendAsksForTheHostThenSendsAndItsReplyComesBack() {
    SendRig rig;
    // Overrides proxy settings from the machine's own environment. A bypass list that names
    // localhost, for example, would let the connection go around the proxy, and the tunnel counts
    // below would fail.
    test::ScopedEnv no_upper_proxy("HTTPS_PROXY", ""), no_bypass("no_proxy", ""),
        no_upper_bypass("NO_PROXY", "");
    test::TempDir vendor;
    const test::TestCa ca(vendor.path() + "ca", "Vendor CA");
    test::HttpsService https(vendor, ca.Issue("server", "localhost", 30, 1));
    // Out only through a proxy that asks for a login, as in many offices.
    const test::Tinyproxy proxy(vendor, "proxy", "staff:s3cret");
    test::ScopedEnv via_proxy("https_proxy", proxy.Url("staff:s3cret"));
    const Result<std::string> key = ReadWholeFile(https.service().state() + "service-key.pub");
    QVERIFY(key);
    // Replaces the LAN service's key that the rig put here, since this test talks to a different
    // service with its own key.
    rig.home.root().Write("share/service-key.pub", *key);
    const std::string host = "localhost:" + std::to_string(https.port());
    // Makes the test authority known to the program, so the server's certificate is accepted. The
    // last part of the test clears this entry to bring about the opposite.
    QVERIFY(PutProfileText(key::kSendMethodSection, key::kCAFile, ca.certificate(),
                           SettingsFilePath()));
    rig.ComposeRequest();
    rig.request.send.send_method = SendMethod::kInternet;
    // Without a host the send has to ask, so Next opens the options on the Send Method page. The
    // folder is cleared as well, yet the dialog must offer "/vendlink" for it.
    rig.request.send.ip_address.clear();
    rig.request.send.ftp_dir.clear();
    test::WhenModal<OptionsDialog>([&](OptionsDialog* dialog) {
      QCOMPARE(dialog->tabs()->currentIndex(), 2);
      auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("IPAddress"));
      QVERIFY(address->isEnabled());
      QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("FTPDir"))->text(),
               QStringLiteral("/vendlink"));
      QTest::keyClicks(address, QString::fromStdString(host));
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OkButton")),
                        Qt::LeftButton);
    });
    QString at;
    rig.pump.on_wait = [&] { at = rig.On<QLabel>(kPageSend, "NumberLine")->text(); };
    rig.pump.on_dispatch = [&] {
      QApplication::processEvents();
      if (at.isEmpty()) at = rig.On<QLabel>(kPageSend, "NumberLine")->text();
    };
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.wizard->ActivePageId(), int(kPageSuccess));
    QCOMPARE(at, QString::fromStdString("https://" + host + "/vendlink"));
    QCOMPARE(rig.On<QLabel>(kPageSend, "SendMethodLine")->text(), QStringLiteral("Internet"));
    const std::string sent(TextOf(rig.request.user.confirmation));
    QCOMPARE(rig.On<QLineEdit>(kPageSuccess, "ConfirmationNumber")->text().toStdString(), sent);
    std::string inbox;
    https.service().Admin({"inbox"}, &inbox);
    QVERIFY(inbox.find(sent) != std::string::npos);
    QCOMPARE(GetProfileText(key::kSendMethodSection, key::kIPAddress, "", SettingsFilePath()),
             host);
    // Remembers the proxy's count after the send. The check for replies must raise it further,
    // which proves that the reply came through the proxy too.
    const int tunnels = proxy.Connects();
    QVERIFY(tunnels > 0);

    vendor.Write("answer.txt", "Use the Print menu.\r\n");
    QCOMPARE(https.service().Admin({"reply", sent, "--text", vendor.path() + "answer.txt"}), 0);
    rig.host.mode = kStartCheckReplies;
    rig.wizard->Start(kStartCheckReplies);
    QTRY_COMPARE(rig.wizard->ActivePageId(), int(kPageSuccess));
    QCOMPARE(rig.wizard->received_replies().size(), size_t{1});
    QCOMPARE(std::string(TextOf(rig.wizard->received_replies()[0].confirmation)), sent);
    QVERIFY(proxy.Connects() > tunnels);

    // An authority the program does not know: the Failed page says so, without the modem's hint,
    // and Retry offers the Send Method page.
    QVERIFY(PutProfileText(key::kSendMethodSection, key::kCAFile, "", SettingsFilePath()));
    rig.host.mode = kStartHowTo;
    rig.ComposeRequest();
    // Set again because ComposeRequest has just put the method back to LAN.
    rig.request.send.send_method = SendMethod::kInternet;
    rig.prompter.Expect(std::string(kNotSentMessage));
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.wizard->ActivePageId(), int(kPageFailed));
    const QString explanation = rig.On<QPlainTextEdit>(kPageFailed, "Explanation")->toPlainText();
    QVERIFY2(
        explanation.contains(QStringLiteral("is not signed by an authority this program trusts")),
        qPrintable(explanation));
    QVERIFY(!explanation.contains(QStringLiteral("phone line")));
    rig.prompter.Expect("Do you want to view the send options first?", PromptAnswer::kYes);
    test::WhenModal<OptionsDialog>([](OptionsDialog* dialog) {
      QCOMPARE(dialog->tabs()->currentIndex(), 2);
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CancelButton")),
                        Qt::LeftButton);
    });
    QTest::mouseClick(rig.On<QPushButton>(kPageFailed, "RetryButton"), Qt::LeftButton);
    QCOMPARE(rig.wizard->ActivePageId(), int(kPageFailed));
    QVERIFY(rig.prompter.AllAnswered());
  }

  void aCheckStartedToCloseAfterwardsEndsTheRunWithoutAReply() {
    SendRig rig;
    rig.host.close = true;
    rig.host.mode = kStartCheckReplies;
    // ComposeRequest is not used here, so the method and both spool folders are filled in by hand
    // for the check.
    rig.request.send.send_method = SendMethod::kLan;
    rig.request.send.send_dir = rig.service.send_dir();
    rig.request.send.reply_dir = rig.service.reply_dir();
    rig.wizard->Start(kStartCheckReplies);
    rig.wizard->show();
    // The end code is set some time after Start returns, so the test waits for it. The wizard ends
    // with the cancel code although the check itself reached the Success page.
    QTRY_COMPARE(rig.wizard->end_code(), int(CWizardSheet::kEndCancel));
    QCOMPARE(rig.wizard->ActivePageId(), int(kPageSuccess));
  }
};

}  // namespace vl::gui

// The wizard's widgets live in this process, so the test needs the full QApplication that this
// macro creates.
QTEST_MAIN(vl::gui::SendRunTest)
#include "send_run_test.moc"
