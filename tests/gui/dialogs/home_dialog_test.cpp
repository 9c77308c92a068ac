// The home dialog: its texts, which choices it offers on a first start and on a populated one,
// its answers, the reply list on top of it, and Quit.
#include "gui/dialogs/home_dialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/platform/paths.h"
#include "core/request/outbox.h"
#include "gui/support/modal.h"
#include "gui/wizard/wizard_fixture.h"
#include "support/temp_home.h"

namespace vl::gui {

using test::WhenModal;

namespace {

// Runs the home dialog modally, works it with real clicks and keys, and compares the start mode it
// answers. Each test builds a Home, whose constructor creates empty Data and Reply folders, then
// writes files or sets has_sent to decide what the dialog can offer. That setup has to come before
// Run, because Run blocks until the dialog closes. Whatever must be seen while the dialog is open
// is read in the callback, and the final answer is compared after Run returns.
struct Home {
  test::TempDir dir;
  test::RecordingServices services;
  test::QtTestPrompter prompter;
  SupportRequest request;
  // Declared last, so the three objects passed to it exist first and are destroyed after it. The
  // folder names are filled in by the constructor body, after the dialog is built, so the dialog
  // can only use them from Run onwards.
  HomeDialog dialog{request, services, prompter};
  Home() {
    // Joined without a separator, so path() has to end in one for this to be the same folder that
    // dir.Write("Data/...") writes to. The result has no trailing slash, which is why whatFollows
    // in a path is added as "/OLD.QX_".
    request.dirs.data = dir.path() + "Data";
    request.dirs.reply = dir.path() + "Reply";
    request.dirs.working_diagnostic_file = "VENDLINK.QX_";
    (void)MakeDirectories(request.dirs.data);
    (void)MakeDirectories(request.dirs.reply);
  }
  // Opens the dialog, lets `act` work in it, and answers what Run answered.
  StartMode Run(StartMode mode, std::function<void(HomeDialog*)> act) {
    // Queued before Run, since nothing after that call executes until the dialog has closed.
    WhenModal<HomeDialog>(std::move(act));
    return dialog.Run(mode);
  }
  void Ok() { QTest::mouseClick(dialog.findChild<QPushButton*>("OkButton"), Qt::LeftButton); }
  // One digit per choice, in the order of the loop: "11000" means that only personal information
  // and new request can be picked. The waiting requests choice is left out, as its test looks at
  // visibility instead.
  QString Enabled() const {
    QString out;
    for (auto c : {HomeDialog::kPersonalInfo, HomeDialog::kNewRequest, HomeDialog::kCheckForReply,
                   HomeDialog::kPreviousRequest, HomeDialog::kPreviousReply})
      out += dialog.choice(c)->isEnabled() ? '1' : '0';
    return out;
  }
};

}  // namespace

// Qt Test runs each private slot as a test of its own, and answers_data fills the table from which
// answers is run once per row.
class HomeDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void firstStart() {
    Home h;
    // This name equals working_diagnostic_file, so the file does not count as a previous request
    // and the fourth digit stays 0.
    h.dir.Write("Data/VENDLINK.QX_", "the working file");
    // Filled in the callback and compared after Run. A failing QCOMPARE returns from the function
    // it stands in, so inside the callback it would leave before Ok and the dialog would stay
    // open.
    QString enabled;
    bool new_request_checked = false;
    QString intro;
    const StartMode answer = h.Run(kStartNone, [&](HomeDialog* d) {
      enabled = h.Enabled();
      new_request_checked = d->choice(HomeDialog::kNewRequest)->isChecked();
      intro = d->findChild<QLabel*>("IntroductionText")->text();
      h.Ok();
    });
    QCOMPARE(enabled, QString("11000"));
    QVERIFY(new_request_checked);
    // The callback clicks nothing but OK, so this is the answer of the preselected choice.
    QCOMPARE(answer, kStartNewRequest);
    QCOMPARE(intro, QString("Vendlink is your direct line of communication to your vendors. You "
                            "can use it to: solve time-consuming problems without costly phone "
                            "calls, receive product information about features, upgrades, and "
                            "pricing, give vendors feedback on their services and future "
                            "enhancements, and register products on-line."));
    QCOMPARE(h.dialog.windowTitle(), QString("Vendlink"));
    QCOMPARE(h.dialog.choice(HomeDialog::kPersonalInfo)->text(),
             QString("Personal Information:  Provide contact information so that vendors can "
                     "reach you."));
    QCOMPARE(h.dialog.findChild<QPushButton*>("QuitButton")->text(), QString("&Quit"));
    QCOMPARE(h.dialog.findChild<QGroupBox*>("StartGroup")->title(),
             QString("Where do you want to start?"));
  }

  void populatedStart() {
    Home h;
    // The flag, the saved package and the reply folder are what firstStart lacks; together they
    // turn its "11000" into "11111".
    h.services.has_sent = true;
    h.dir.Write("Data/Q12P3456.QX_", "a saved request");
    h.dir.Write("Reply/REPLY1/Reply.Txt", "thanks");
    QString enabled;
    h.Run(kStartNone, [&](HomeDialog*) {
      enabled = h.Enabled();
      h.Ok();
    });
    QCOMPARE(enabled, QString("11111"));
  }

  void whatCountsAsPrevious() {
    Home h;
    // Neither a directory nor the working file, in any capitals, is a previous request; a
    // plain file in Reply is no reply.
    (void)MakeDirectories(h.request.dirs.data + "/OLD.QX_");
    h.dir.Write("Data/vendlink.qx_", "the working file");
    h.dir.Write("Data/notes.txt", "no header");
    h.dir.Write("Reply/stray.txt", "not a folder");
    QVERIFY(!HomeDialog::HoldsPreviousRequest(h.request.dirs.data, "VENDLINK.QX_", h.services));
    QVERIFY(!HomeDialog::HoldsPreviousReply(h.request.dirs.reply));
    // A folder that does not exist is answered like an empty one, not treated as an error.
    QVERIFY(!HomeDialog::HoldsPreviousReply(h.dir.path() + "missing"));
    // The entries refused above are still in the folder, so one real request among them is enough
    // to turn the answer to true.
    h.dir.Write("Data/Q12P3456.QX_", "a saved request");
    QVERIFY(HomeDialog::HoldsPreviousRequest(h.request.dirs.data, "VENDLINK.QX_", h.services));
  }

  void answers_data() {
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("answer");
    // The answers are the raw StartMode values. The previous reply choice has no row, because OK
    // on it opens the list and keeps the dialog open, so a single OK would never end Run.
    QTest::newRow("personal info") << int(HomeDialog::kPersonalInfo) << 0;
    QTest::newRow("new request") << int(HomeDialog::kNewRequest) << 1;
    QTest::newRow("check for reply") << int(HomeDialog::kCheckForReply) << 2;
    QTest::newRow("previous request") << int(HomeDialog::kPreviousRequest) << 4;
  }
  void answers() {
    QFETCH(int, choice);
    QFETCH(int, answer);
    Home h;
    // Some rows click choices that are disabled on a first start, and a click on a disabled button
    // does nothing, so every row gets the populated state.
    h.services.has_sent = true;
    h.dir.Write("Data/Q12P3456.QX_", "a saved request");
    const StartMode got = h.Run(kStartNone, [&](HomeDialog* d) {
      QTest::mouseClick(d->choice(static_cast<HomeDialog::Choice>(choice)), Qt::LeftButton);
      h.Ok();
    });
    QCOMPARE(int(got), answer);
  }

  void sendWaitingShowsWhileRequestsWaitAndStartsAConnection() {
    Home h;
    h.Run(kStartNone, [&](HomeDialog* d) {
      QVERIFY(!d->choice(HomeDialog::kSendWaiting)->isVisible());
      h.Ok();
    });
    for (const char* name : {"6AVP-001.001", "6AVH-001.002"}) {
      h.dir.Write(std::string("Data/") + name, "a waiting request");
      QVERIFY(AddToOutbox(h.request.dirs.data,
                          {name, RequestType::kProblemReport, 7, "Northwind", {}, 0, {}}));
    }
    // A second Home brings an unused dialog, pointed at the folders of the first. Those files
    // belong to h.dir, so h has to stay alive while this dialog runs.
    Home again;
    again.request.dirs = h.request.dirs;
    QString text;
    const StartMode got = again.Run(kStartNone, [&](HomeDialog* d) {
      QRadioButton* waiting = d->choice(HomeDialog::kSendWaiting);
      QVERIFY(waiting->isVisible());
      QVERIFY(waiting->isEnabled());
      text = waiting->text();
      QTest::mouseClick(waiting, Qt::LeftButton);
      again.Ok();
    });
    QCOMPARE(text, QString("Send Waiting Requests (2):  Send the requests in the outbox now, and "
                           "check for replies."));
    // A check for replies, even with nothing sent before: every connection sends the outbox
    // first.
    QCOMPARE(got, kStartCheckReplies);
  }

  void previousReplyOpensTheListAndStays() {
    Home h;
    h.dir.Write("Reply/REPLY1/Reply.Txt", "thanks");
    std::vector<bool> checked_after;
    const StartMode got = h.Run(kStartNone, [&](HomeDialog* d) {
      // OK on this choice opens the list and moves the selection back to New Request. The second
      // pass shows that the choice can be used again in the same run.
      for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(d->choice(HomeDialog::kPreviousReply), Qt::LeftButton);
        h.Ok();
        QVERIFY(d->isVisible());
        checked_after.push_back(d->choice(HomeDialog::kNewRequest)->isChecked());
      }
      // New Request is selected again by now, so this plain OK is the one that ends Run.
      h.Ok();
    });
    QCOMPARE(h.services.Count("OpenReplyList"), 2);
    QCOMPARE(checked_after, (std::vector<bool>{true, true}));
    QCOMPARE(got, kStartNewRequest);
  }

  void replyListModeOpensTheListOnceDrawn() {
    Home h;
    const StartMode got = h.Run(kStartReplyList, [&](HomeDialog*) {
      // The list is opened only after the dialog is on screen, so this keeps events running until
      // the count reaches 1. The count taken after Run shows that it was not opened a second time.
      QTRY_COMPARE(h.services.Count("OpenReplyList"), 1);
      h.Ok();
    });
    QCOMPARE(h.services.Count("OpenReplyList"), 1);
    QCOMPARE(got, kStartNewRequest);
  }

  void quit() {
    Home h;
    // The answers are used in the order queued: No for the Quit button, No for Escape, Yes for the
    // second Quit click.
    h.prompter.Expect("Do you want to exit?", PromptAnswer::kNo, "Vendlink");
    h.prompter.Expect("Do you want to exit?", PromptAnswer::kNo);
    h.prompter.Expect("Do you want to exit?", PromptAnswer::kYes);
    bool stayed = false;
    const StartMode got = h.Run(kStartNone, [&](HomeDialog* d) {
      // Moves the selection off the default, so that the later check shows a refused exit keeps
      // the user's choice as well as the dialog.
      QTest::mouseClick(d->choice(HomeDialog::kPersonalInfo), Qt::LeftButton);
      QTest::mouseClick(d->findChild<QPushButton*>("QuitButton"), Qt::LeftButton);
      QTest::keyClick(d, Qt::Key_Escape);
      stayed = d->isVisible() && d->choice(HomeDialog::kPersonalInfo)->isChecked();
      QTest::mouseClick(d->findChild<QPushButton*>("QuitButton"), Qt::LeftButton);
    });
    QVERIFY(stayed);
    // Quitting answers kStartNone, the same value that was passed in as the mode.
    QCOMPARE(got, kStartNone);
    QCOMPARE(h.prompter.shown().front().icon, PromptIcon::kWarning);
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::HomeDialogTest)
#include "home_dialog_test.moc"
