// The Success page's blocks over real replies on disk: the replies of a run shown one at a time,
// Prev and Next, Open Reply on the reply shown, the Replies Received Report, and the wizard
// handing its run's replies to the page.
#include "gui/pages/success_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/platform/paths.h"
#include "gui/dialogs/open_replies_dialog.h"
#include "gui/support/modal.h"
#include "gui/support/page_host.h"
#include "gui/support/pdf_text.h"
#include "gui/support/qtest_prompter.h"
#include "gui/wizard/wizard_fixture.h"
#include "support/reply_files.h"
#include "support/temp_home.h"

namespace vl::gui {
namespace {

using Host = test::PageHostStub;

// The product and the problem text are the same for every reply; the tests tell replies apart by
// vendor.
PartRequest Request(const char* vendor) {
  return test::MakePartRequest("NetWidget", vendor, "Card drops the line");
}

// The page by itself, with a stub in place of the wizard. It is built on references to `request`
// and `host`, so both are declared before it and outlive it.
struct Rig {
  Rig() : page(*FindPageInfo(kPageSuccess), request, host) {
    // The page already exists at this point. It can still use these directories because it holds
    // the request by reference.
    request.dirs.reply = dir.path() + "Reply/";
    request.dirs.data = dir.path() + "Data/";
    (void)MakeDirectories(request.dirs.reply);
    (void)MakeDirectories(request.dirs.data);
    // The rig does not show the page as a window, so it is given a size here for its controls to
    // be laid out in.
    page.resize(800, 560);
  }
  // Two replies of a run: to a request of Southwind's and, earlier, to one of Harbor's.
  std::vector<ReplyRecord> Two() {
    // StoreReply puts each reply on disk and returns its record. The number after the confirmation
    // number is the reply number: 1 gives the folder 6AVP0042.02S/REPLY1 and 0 gives
    // 6AVH0043.02S/REPLY0. The dates are 2 January 1997 and 31 December 1996, so the replies stand
    // newest first, the order the list of replies also uses.
    return {test::StoreReply(request.dirs.reply, request.dirs.data,
                             {"6AVP0042.02S",
                              1,
                              Request("Southwind Software"),
                              RequestStatus::kClosed,
                              "Fixed in 2.3.",
                              {},
                              {{1997, 1, 2}, 9, 0, 0}}),
            test::StoreReply(request.dirs.reply, request.dirs.data,
                             {"6AVH0043.02S",
                              0,
                              Request("Harbor Devices"),
                              RequestStatus::kPending,
                              "See page 12.",
                              {},
                              {{1996, 12, 31}, 9, 0, 0}})};
  }
  template <class T>
  T* Control(const char* name) {
    return page.findChild<T*>(QString::fromLatin1(name));
  }
  // isVisible() would be false for every control while the page itself is not shown. isVisibleTo
  // asks whether the control would be visible if the page were.
  bool Shown(const char* name) { return Control<QWidget>(name)->isVisibleTo(&page); }
  // Takes the text from whichever kind of control has this name. Line edits and labels are tried
  // first; anything else must be a button, so a name that does not exist on the page may not be
  // passed.
  QString Text(const char* name) {
    if (auto* box = Control<QLineEdit>(name)) return box->text();
    if (auto* label = Control<QLabel>(name)) return label->text();
    return Control<QPushButton>(name)->text();
  }

  // These are built from top to bottom and destroyed in reverse, so the page goes before the
  // request, the host and the directory it works with.
  test::TempDir dir;
  SupportRequest request;
  Host host;
  SuccessPage page;
};

}  // namespace

class SuccessPageTest : public QObject {
  Q_OBJECT

 private slots:
  void withoutRepliesOnlyTheLineShows() {
    Rig r;
    QVERIFY(r.page.EnterPage());
    // Entering the page allows Next at once; it does not wait for replies to be handed over.
    QVERIFY(r.host.next);
    r.page.ShowReplies({});
    QCOMPARE(r.Text("ReplyLine"), QStringLiteral("There were no replies received."));
    QVERIFY(r.Shown("ReplyLine"));
    // The name is also passed as the failure message, so a failing run says which control was
    // visible.
    for (const char* hidden :
         {"ReplyVendor", "ReplyFolder", "OpenReplyButton", "PrintRepliesButton", "PrevReplyButton",
          "NextReplyButton", "ReplyCounter", "ConfirmationBlock", "UpdateBlock",
          "UpdateNoticeBlock"})
      QVERIFY2(!r.Shown(hidden), hidden);
    // current() is an index from 0 into the replies, and -1 says that there is none to show.
    QCOMPARE(r.page.current(), -1);
  }

  void oneReplyShowsItsVendorAndFolder() {
    Rig r;
    QVERIFY(r.page.EnterPage());
    std::vector<ReplyRecord> replies = r.Two();
    // Drops the Harbor reply, which leaves only Southwind's.
    replies.pop_back();
    r.page.ShowReplies(replies);
    QCOMPARE(r.Text("ReplyLine"),
             QStringLiteral("You have received a reply to an earlier request."));
    QCOMPARE(r.Text("ReplyVendor"), QStringLiteral("Southwind Software"));
    // The folder is made of the reply directory, the confirmation number and REPLY with the reply
    // number, here 1.
    QCOMPARE(r.Text("ReplyFolder"),
             QString::fromStdString(r.request.dirs.reply + "6AVP0042.02S/REPLY1"));
    // The caption depends on the count: "Print" for a single reply, "Print All" for more. The
    // ampersand marks the shortcut letter.
    QCOMPARE(r.Text("PrintRepliesButton"), QStringLiteral("P&rint"));
    QVERIFY(r.Shown("OpenReplyButton"));
    // With one reply there is nothing to step through, so the buttons and the counter are hidden
    // and not just disabled.
    for (const char* hidden : {"PrevReplyButton", "NextReplyButton", "ReplyCounter"})
      QVERIFY2(!r.Shown(hidden), hidden);
  }

  void prevAndNextStepThroughTheRunsReplies() {
    Rig r;
    QVERIFY(r.page.EnterPage());
    r.page.ShowReplies(r.Two());
    QCOMPARE(r.Text("ReplyCounter"), QStringLiteral("Reply 1 of 2"));
    QCOMPARE(r.Text("PrintRepliesButton"), QStringLiteral("P&rint All"));
    auto* prev = r.Control<QPushButton>("PrevReplyButton");
    auto* next = r.Control<QPushButton>("NextReplyButton");
    QCOMPARE(prev->text(), QStringLiteral("< &Prev"));
    QCOMPARE(next->text(), QStringLiteral("&Next >"));
    QVERIFY(r.Shown("PrevReplyButton") && r.Shown("ReplyCounter"));
    // The first reply is shown, so only Next can move. At the second of two it is the other way
    // round.
    QVERIFY(!prev->isEnabled());
    QVERIFY(next->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(r.Text("ReplyCounter"), QStringLiteral("Reply 2 of 2"));
    QCOMPARE(r.Text("ReplyVendor"), QStringLiteral("Harbor Devices"));
    QCOMPARE(r.Text("ReplyFolder"),
             QString::fromStdString(r.request.dirs.reply + "6AVH0043.02S/REPLY0"));
    QVERIFY(prev->isEnabled());
    QVERIFY(!next->isEnabled());
    // Called directly, since a click on the disabled button would do nothing. It shows that Next()
    // itself keeps within the list: the index stays 1, the last of two.
    r.page.Next();  // already at the last: nothing moves
    QCOMPARE(r.page.current(), 1);
    QTest::mouseClick(prev, Qt::LeftButton);
    QCOMPARE(r.Text("ReplyCounter"), QStringLiteral("Reply 1 of 2"));
    QVERIFY(!prev->isEnabled());
    // Shown again, the page empties its lines until it is given the run's replies.
    QVERIFY(r.page.EnterPage());
    QCOMPARE(r.Text("ReplyVendor"), QString());
    QCOMPARE(r.Text("ReplyFolder"), QString());
    QCOMPARE(r.Text("ReplyCounter"), QString());
  }

  void openReplyOpensTheListOnTheReplyShown() {
    Rig r;
    QVERIFY(r.page.EnterPage());
    r.page.ShowReplies(r.Two());
    // Steps to the Harbor reply. Being second in the list, it cannot be mistaken for a line that
    // is current merely by default.
    r.page.Next();
    bool seen = false;
    test::WhenModal<OpenRepliesDialog>([&](OpenRepliesDialog* d) {
      seen = true;
      QCOMPARE(d->column(), ReplyColumn::kDate);
      QCOMPARE(d->order(), SortOrder::kDescending);
      QCOMPARE(d->list()->topLevelItemCount(), 2);
      // The newest reply stands first, while the current line is the older one the page was
      // showing. The number in brackets is the reply number.
      QCOMPARE(d->list()->topLevelItem(0)->text(0), QStringLiteral("6AVP0042.02S(1)"));
      QCOMPARE(d->list()->currentItem()->text(0), QStringLiteral("6AVH0043.02S(0)"));
      QCOMPARE(d->reply_box()->toPlainText(), QStringLiteral("See page 12."));
      d->accept();
    });
    QTest::mouseClick(r.Control<QPushButton>("OpenReplyButton"), Qt::LeftButton);
    // The comparisons are inside the handler, so if the dialog never opened they would be skipped
    // unnoticed.
    QVERIFY(seen);
  }

  void printPrintsTheRepliesReceivedReport() {
    // The report is checked by turning the PDF back into text, which needs an outside tool;
    // without it the test is skipped, not failed.
    if (!test::HavePdfToText()) QSKIP("pdftotext (poppler-utils) is not installed");
    Rig r;
    QVERIFY(r.page.EnterPage());
    const std::vector<ReplyRecord> replies = r.Two();
    r.page.ShowReplies(replies);
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("replies.pdf"));
    // Must be set before the click. It replaces the choice of a printer, so the report goes to the
    // file and nobody has to answer a print dialog.
    r.page.set_printer_chooser(test::PrintToPdfFile(pdf));
    QTest::mouseClick(r.Control<QPushButton>("PrintRepliesButton"), Qt::LeftButton);
    const QString text = test::PdfText(pdf);
    // Each piece is looked for separately, so line breaks and spacing in the PDF do not matter.
    // The reply file's path is taken from the stored record because it depends on the temporary
    // directory.
    for (const std::string& expected :
         {std::string("Replies Received Report"),
          std::string("You have received a total of 2 "
                      "replies:"),
          std::string("Reply 1:"), std::string("Conf No: 6AVP0042.02S"),
          std::string("Received from: Southwind Software"),
          "Reply file: " + replies[0].reply_program, std::string("Reply 2:"),
          std::string("Conf No: 6AVH0043.02S"), std::string("Received from: Harbor Devices")})
      QVERIFY2(text.contains(QString::fromStdString(expected)), expected.c_str());
  }

  void theConfirmationAndUpdateBlocks() {
    Rig r;
    // The number has to survive the EnterPage that follows. Reply lines behave differently, as
    // entering the page empties them.
    r.page.ShowConfirmation("6AVP0042.02S");  // before the page was ever shown
    QVERIFY(r.page.EnterPage());
    QVERIFY(r.Shown("ConfirmationBlock"));
    QCOMPARE(r.Text("ConfirmationNumber"), QStringLiteral("6AVP0042.02S"));
    QVERIFY(!r.Shown("UpdateBlock"));
    r.page.ShowUpdateReceived(true);
    QVERIFY(r.Shown("UpdateBlock"));
    r.page.ShowConfirmation({});  // a reply check
    QVERIFY(!r.Shown("ConfirmationBlock"));
    QVERIFY(!r.Shown("UpdateNoticeBlock"));
    // A notice shows its block while it has text and hides it when given an empty one. The outbox
    // notice below follows the same rule.
    r.page.ShowUpdateNotice("The update to version 2 that the vendor service offered was refused.");
    QVERIFY(r.Shown("UpdateNoticeBlock"));
    QCOMPARE(
        r.Text("UpdateNotice"),
        QStringLiteral("The update to version 2 that the vendor service offered was refused."));
    r.page.ShowUpdateNotice({});
    QVERIFY(!r.Shown("UpdateNoticeBlock"));
    QVERIFY(!r.Shown("OutboxNoticeBlock"));
    // The notice comes with CR LF between its lines, and the label is expected to hold a plain LF.
    r.page.ShowOutboxNotice(
        "Sent from the outbox: 6AVP-001.001 as confirmation number 714P0001.007.\r\n6AVP-001.002 "
        "still waits in the outbox: The line dropped.");
    QVERIFY(r.Shown("OutboxNoticeBlock"));
    QCOMPARE(r.Text("OutboxNotice"),
             QStringLiteral("Sent from the outbox: 6AVP-001.001 as confirmation number "
                            "714P0001.007.\n6AVP-001.002 still waits in the outbox: The line "
                            "dropped."));
    r.page.ShowOutboxNotice({});
    QVERIFY(!r.Shown("OutboxNoticeBlock"));
  }

  void theWizardHandsTheRunsRepliesToThePage() {
    test::WizardRig rig(true, &CreateRequestPage);
    rig.request.dirs.reply = rig.home.home() + "Reply/";
    rig.request.dirs.data = rig.home.home() + "Data/";
    (void)MakeDirectories(rig.request.dirs.reply);
    (void)MakeDirectories(rig.request.dirs.data);
    const ReplyRecord reply = test::StoreReply(
        rig.request.dirs.reply, rig.request.dirs.data,
        {"6AVP0042.02S", 0, Request("Southwind Software"), RequestStatus::kClosed, "Fixed."});
    // Left in the wizard's list before the run. If it stayed there, the page would count three
    // replies instead of two.
    rig.wizard->received_replies().push_back(reply);  // a reply of an earlier run
    // Runs at the point where the wizard would be sending. The list must have been emptied by
    // then, and what is put in here counts as the replies of this run. The same record serves
    // twice, because only the count and the first vendor are checked.
    rig.services.during_send = [&](RequestWizard& w) {
      QVERIFY(w.received_replies().empty());
      w.received_replies().push_back(reply);
      w.received_replies().push_back(reply);
    };
    rig.Start(kStartCheckReplies);
    QTRY_COMPARE(rig.page(), int(kPageSuccess));
    // The cast holds because the page with this id is the Success page; `replies()` is not
    // available on the base type.
    auto* page = static_cast<SuccessPage*>(rig.wizard->PageWithId(kPageSuccess));
    QCOMPARE(page->replies().size(), 2u);
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("ReplyCounter"))->text(),
             QStringLiteral("Reply 1 of 2"));
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("ReplyVendor"))->text(),
             QStringLiteral("Southwind Software"));
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::SuccessPageTest)
#include "success_page_test.moc"
