// The whole loop with the real program, offscreen, against a real vendlink-service: another
// program starts Vendlink with a LaunchFile for its product; the user sends the Problem Report by
// modem (modemsim's line) with a diagnostic collection by the build's collector; the Success page
// shows the confirmation number the service gave, and the service holds the request with the same
// letter. The vendor then answers and publishes an update; "Check For Reply" from the home dialog,
// over the LAN spool, brings both; the next start applies the update to the vendor database.
// `vendlink --send-waiting` sends the outbox without a window and says what it did.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "core/diagnostics/appended_part.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/request/outbox.h"
#include "core/settings/key_table.h"
#include "core/settings/profile.h"
#include "core/vendordb/queries.h"
#include "gui/app/application.h"
#include "gui/app/splash_window.h"
#include "gui/dialogs/home_dialog.h"
#include "gui/support/gui_home.h"
#include "gui/support/modal.h"
#include "gui/support/qtest_prompter.h"
#include "gui/support/running_wizard.h"
#include "gui/support/shipped_collector.h"
#include "gui/ui/qt_prompter.h"
#include "support/test_person.h"
#include "support/transfer_fixture.h"

namespace vl::gui {
namespace {

using test::On;

constexpr int kRunMs = 60000;

void Next(RequestWizard& wizard) {
  QTest::mouseClick(wizard.button(WizardButton::kNext), Qt::LeftButton);
}

// A click on the splash ends its wait, as the user's does.
void ClickTheSplash() {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* splash = dynamic_cast<SplashWindow*>(w); splash && splash->isVisible()) {
        QTest::mouseClick(splash, Qt::LeftButton);
        timer->stop();
        timer->deleteLater();
        return;
      }
  });
  timer->start(10);
}

// The part appended to a package: the letter it carries.
std::string AppendedLetter(const std::string& package) {
  const Result<PartTrailer> trailer = ReadPartTrailer(package);
  const Result<std::string> bytes = ReadWholeFile(package);
  if (!trailer || !bytes) return {};
  return bytes->substr(trailer->start, trailer->length);
}

}  // namespace

class SendEndToEnd : public QObject {
  Q_OBJECT

 private slots:
  void aProblemReportGoesOutByModemAndItsReplyAndUpdateComeBackOverTheLan() {
    test::GuiHome home;
    test::ShipTheCollector(home, VENDLINK_BUILD_SHARE);
    test::Service service(home.root(), 20);
    const std::string link = home.root().path() + "COM1";
    test::ModemSim modem(home.root(), link, service.port(), {"--baud", "115200"});
    const Result<std::string> key = ReadWholeFile(service.state() + "service-key.pub");
    QVERIFY(key);
    home.root().Write("share/service-key.pub", *key);
    home.root().Write("share/vendordb/vendors.txt",
                      "2,\"Northwind Systems\",\"support@northwind.example\",4\n");
    home.root().Write("share/vendordb/products.txt", "10,2,\"NetWidget 2000\",,,,,,1,1,1,\n");
    home.root().Write("share/vendordb/phones.txt", "1,\"Northwind support\",\"555-0107\"\n");
    home.root().Write("windir/VENDLINK.INI",
                      test::TestPersonSettings() + "\n[Ports]\nCOM1=" + link + "\n");
    home.root().Write("home/CLIENT.INI",
                      "[Client]\nDial=555-0100\nPort=COM1\nBaud=65315\nInit=ATS12=5\n");
    home.root().Write("launch.ini",
                      "[Vendlink]\nProdName=NetWidget 2000\nProdVer=2.1\nProdSN=NW-1234\n"
                      "Message=The card drops the line every hour.\n");

    // The product's program starts Vendlink for a Problem Report; it goes out by modem.
    std::string confirmation, letter;
    {
      test::QtTestPrompter prompter;
      QtPump pump;
      Application app(prompter, pump);
      ClickTheSplash();
      const int code = test::WalkWizard(
          app, prompter, {"/r:pr:" + home.root().path() + "launch.ini"}, [&](RequestWizard& w) {
            QCOMPARE(w.ActivePageId(), int(kPageProblemReport));
            QCOMPARE(On<QPlainTextEdit>(w, kPageProblemReport, "Description")->toPlainText(),
                     QStringLiteral("The card drops the line every hour."));
            QCheckBox* symptom = On<QCheckBox>(w, kPageProblemReport, "Symptom0");
            QTest::mouseClick(symptom, Qt::LeftButton, {},
                              QPoint(symptom->height() / 2, symptom->height() / 2));
            Next(w);
            QCOMPARE(w.ActivePageId(), int(kPageSystemDiagnostic));
            Next(w);  // the collection
            QCOMPARE(w.ActivePageId(), int(kPageLetterView));
            letter = home.root().Read("home/Data/LETTERVW.RP_");
            Next(w);  // Send: the modem call, to its end
            QTRY_COMPARE_WITH_TIMEOUT(w.ActivePageId(), int(kPageSuccess), kRunMs);
            confirmation = On(w, kPageSuccess, "ConfirmationNumber")->text().toStdString();
          });
      QCOMPARE(code, 0);
      QVERIFY(prompter.AllAnswered());
    }
    QVERIFY2(confirmation.size() == 12 && confirmation[3] == 'P', confirmation.c_str());
    std::string inbox, shown;
    QCOMPARE(service.Admin({"inbox"}, &inbox), 0);
    QVERIFY2(inbox.find("\n" + confirmation + " ") != std::string::npos, inbox.c_str());
    QCOMPARE(service.Admin({"show", confirmation}, &shown), 0);
    QVERIFY2(shown.find("NetWidget 2000") != std::string::npos, shown.c_str());
    QVERIFY(!letter.empty());
    QCOMPARE(AppendedLetter(service.state() + "packages/" + confirmation), letter);
    QVERIFY(FileExists(home.home() + "Data/" + confirmation));

    // The vendor answers and publishes an update of its vendor table.
    home.root().Write("answer.txt", "Update the firmware to 2.2.\r\n");
    QCOMPARE(service.Admin({"reply", confirmation, "--text", home.root().path() + "answer.txt"}),
             0);
    home.root().Write("vendors.001", "9,\"Cog Works\",\"help@cog.example\",3\r\n");
    QCOMPARE(service.Admin({"publish-update", "--version", "1",
                            "+" + home.root().path() + "vendors.001=Update"}),
             0);

    // The user switches to the LAN and checks for replies from the home dialog.
    const std::string settings = home.windir() + "VENDLINK.INI";
    QVERIFY(PutProfileText(key::kSendMethod, key::kSendMethod, "2", settings));
    QVERIFY(PutProfileText(key::kSendMethod, key::kSendDir, service.send_dir(), settings));
    QVERIFY(PutProfileText(key::kSendMethod, key::kReplyDir, service.reply_dir(), settings));
    {
      test::QtTestPrompter prompter;
      QtPump pump;
      Application app(prompter, pump);
      ClickTheSplash();
      test::WhenModal<HomeDialog>(
          [](HomeDialog* dialog) {
            QTest::mouseClick(
                dialog->findChild<QRadioButton*>(QStringLiteral("CheckForReplyChoice")),
                Qt::LeftButton);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OkButton")),
                              Qt::LeftButton);
          },
          20000);
      // The check for replies runs as the home dialog closes: the walk waits for its outcome
      // without waiting inside it.
      QElapsedTimer checking;
      checking.start();
      const auto done = [&checking](RequestWizard& w) {
        return w.ActivePageId() == kPageSuccess || w.ActivePageId() == kPageFailed ||
               checking.elapsed() > kRunMs;
      };
      const int code = test::WalkWizard(
          app, prompter, {},
          [&](RequestWizard& w) {
            QCOMPARE(w.ActivePageId(), int(kPageSuccess));
            QVERIFY(!On<QWidget>(w, kPageSuccess, "ConfirmationBlock")->isVisible());
            QVERIFY(On<QWidget>(w, kPageSuccess, "UpdateBlock")->isVisible());
            QCOMPARE(On<QLabel>(w, kPageSuccess, "ReplyLine")->text(),
                     QStringLiteral("You have received a reply to an earlier request."));
            QCOMPARE(On<QLabel>(w, kPageSuccess, "ReplyVendor")->text(),
                     QStringLiteral("Northwind Systems"));
          },
          done);
      QCOMPARE(code, 0);
      QVERIFY(prompter.AllAnswered());
    }
    QCOMPARE(home.root().Read("home/Reply/" + confirmation + "/REPLY0/Reply.Txt"),
             std::string("Update the firmware to 2.2.\r\n"));
    QCOMPARE(home.root().Read("home/Update/vendors.txt"),
             std::string("9,\"Cog Works\",\"help@cog.example\",3\r\n"));
    QCOMPARE(GetProfileNumber(key::kVersions, key::kDbase, 0, settings), int16_t{1});

    // The next start applies the update to the vendor database.
    {
      test::QtTestPrompter prompter;
      QtPump pump;
      Application app(prompter, pump);
      std::string name;
      const int code = test::WalkWizard(app, prompter, {"dqr"}, [&](RequestWizard&) {
        int32_t status = 0;
        QVERIFY(app.database() && GetVendorNameAndStatus(*app.database(), 9, name, status));
      });
      QCOMPARE(code, 0);
      QCOMPARE(name, std::string("Cog Works"));
    }
    QVERIFY(!FileExists(home.home() + "Update/vendors.txt"));
  }

  void sendWaitingSendsTheOutboxWithoutAWindow() {
    test::GuiHome home;
    test::Service service(home.root(), 20);
    const Result<std::string> key = ReadWholeFile(service.state() + "service-key.pub");
    QVERIFY(key);
    home.root().Write("share/service-key.pub", *key);
    home.root().Write("windir/VENDLINK.INI",
                      "[SendMethod]\nSendMethod=2\nSendDir=" + service.send_dir() +
                          "\nReplyDir=" + service.reply_dir() + "\n");
    const std::string data = home.home() + "Data/";
    QVERIFY(MakeDirectories(data));
    test::MakePackage(data, "6AVP-001.001", 3000, 7);
    // Too short to be a package: the service never takes it.
    home.root().Write("home/Data/6AVP-001.002", "short");
    for (const char* name : {"6AVP-001.001", "6AVP-001.002"})
      QVERIFY(AddToOutbox(data,
                          {name, RequestType::kProblemReport, 7, "Northwind Systems", {}, 0, {}}));

    auto run = [](QString& said) {
      QProcess p;
      p.setProcessChannelMode(QProcess::SeparateChannels);
      // No display: the run needs none.
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.remove(QStringLiteral("DISPLAY"));
      env.remove(QStringLiteral("WAYLAND_DISPLAY"));
      env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none"));
      p.setProcessEnvironment(env);
      p.start(QStringLiteral(VENDLINK_PATH), {QStringLiteral("--send-waiting")});
      if (!p.waitForFinished(kRunMs)) return -1;
      said = QString::fromUtf8(p.readAllStandardError());
      return p.exitCode();
    };
    QString said;
    QCOMPARE(run(said), 1);
    const QStringList lines = said.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith("vendlink: sent 6AVP-001.001: confirmation number "),
             qPrintable(said));
    const std::string confirmation = lines[0].section(' ', -1).toStdString();
    QVERIFY(FileExists(data + confirmation));
    QCOMPARE(lines[1], QStringLiteral("vendlink: 6AVP-001.002 is still waiting: The file "
                                      "6AVP-001.002 is not a request package: shorter than a "
                                      "package's head."));
    QCOMPARE(CountWaiting(data), size_t{1});

    QVERIFY(RemoveFromOutbox(data, "6AVP-001.002"));
    QCOMPARE(run(said), 0);
    QCOMPARE(said, QString());
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::SendEndToEnd)
#include "send_e2e_test.moc"
