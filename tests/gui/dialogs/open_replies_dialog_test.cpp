// "Open Replies" over real replies on disk: its columns, sorting by the header buttons, the boxes,
// Delete with its question, Print to a PDF file and Help.
#include "gui/dialogs/open_replies_dialog.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "core/platform/paths.h"
#include "gui/support/pdf_text.h"
#include "gui/support/qtest_prompter.h"
#include "gui/ui/help_window.h"
#include "support/dir_listing.h"
#include "support/reply_files.h"
#include "support/temp_home.h"

namespace vl::gui {
namespace {

// Opens the reply list over replies stored in temporary folders and checks what it shows, sorts,
// deletes and prints. Rig creates the Reply and Data folders, and Three stores a fixed set of
// replies whose dates, vendors and statuses give each sort a different outcome to check. The
// dialog fills its list while it is constructed, so a test stores or removes files first and
// builds the dialog afterwards. Questions go to the scripted prompter, whose answers must be
// queued before the click or key that asks.
PartRequest Request(const char* product, const char* vendor, const char* description) {
  return test::MakePartRequest(product, vendor, description);
}

struct Rig {
  // Has to stay the first member: the two paths below are computed from it during construction,
  // and members are initialised in the order they are declared.
  test::TempDir dir;
  // Ends in a slash, unlike the folders of the home dialog test, so file names are appended to it
  // directly.
  std::string reply = dir.path() + "Reply/";
  std::string data = dir.path() + "Data/";
  test::QtTestPrompter prompter;

  Rig() {
    (void)MakeDirectories(reply);
    (void)MakeDirectories(data);
  }
  // Writes to both folders: the reply goes under Reply, and the request it answers goes to Data
  // under the confirmation name.
  ReplyRecord Store(const test::StoredReply& r) { return test::StoreReply(reply, data, r); }
  // Three replies: two to one request, received on 31 December 1996 and 2 January 1997, and one
  // to another, received on 15 March 1997.
  void Three() {
    Store({"6AVP0042.02S",
           0,
           Request("NetWidget", "Southwind Software", "Card drops the line"),
           RequestStatus::kPending,
           "Try driver 2.2.\nThen tell us.",
           {{"DRIVER.ZIP", "PK"}},
           {{1996, 12, 31}, 9, 0, 0}});
    // The first two fields form the name in the list: "6AVP0042.02S" with 1 is shown as
    // "6AVP0042.02S(1)" and is kept on disk in the folder REPLY1.
    Store({"6AVP0042.02S",
           1,
           Request("NetWidget", "Southwind Software", "Card drops the line"),
           RequestStatus::kPending,
           "Fixed in 2.3.",
           {},
           {{1997, 1, 2}, 9, 0, 0}});
    // The small first letter of the vendor matters. Compared byte by byte, 'h' comes after 'S', so
    // this reply leads the vendor sort only if capitals are ignored.
    Store({"6AVH0043.02S",
           0,
           Request("PortMaster", "harbor devices", "Sharing a printer"),
           RequestStatus::kClosed,
           "See page 12.",
           {},
           {{1997, 3, 15}, 9, 0, 0}});
  }
  static QStringList Line(const QTreeWidgetItem* item) {
    QStringList out;
    for (int c = 0; c < item->columnCount(); ++c)
      out << item->text(c);
    return out;
  }
  // Reads column 0 from top to bottom, so comparing the result checks both the sort order and
  // which replies are left.
  static QStringList Names(const OpenRepliesDialog& d) {
    QStringList out;
    for (int i = 0; i < d.list()->topLevelItemCount(); ++i)
      out << d.list()->topLevelItem(i)->text(0);
    return out;
  }
  // findChild gives null for an unknown name and the callers use the result unchecked, so the name
  // must match the button's object name exactly.
  static QPushButton* Button(OpenRepliesDialog& d, const char* name) {
    return d.findChild<QPushButton*>(QString::fromLatin1(name));
  }
};

}  // namespace

class OpenRepliesDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void linesAndBoxes() {
    Rig r;
    r.Three();
    OpenRepliesDialog d(r.reply, r.data, r.prompter, ReplyColumn::kDescription,
                        SortOrder::kAscending);
    QCOMPARE(d.windowTitle(), QStringLiteral("Open Replies"));
    QStringList headers;
    for (int c = 0; c < kReplyColumnCount; ++c)
      headers << d.header(static_cast<ReplyColumn>(c))->text();
    // The letter after each ampersand is that header's Alt key. Confirmation uses O, which is why
    // the sort test presses Alt+O to sort by name.
    QCOMPARE(headers, (QStringList{"C&onfirmation", "&Vendor", "D&ate", "P&roduct", "&Status",
                                   "D&escription"}));
    QCOMPARE(Rig::Line(d.list()->topLevelItem(0)),
             (QStringList{"6AVP0042.02S(0)", "Southwind Software", "12/31/1996", "NetWidget",
                          "Pending", "Card drops the line"}));
    // The first two replies share one description, and (0) stands before (1). "Card drops the
    // line" sorts before "Sharing a printer", so the third reply comes last.
    QCOMPARE(Rig::Names(d), (QStringList{"6AVP0042.02S(0)", "6AVP0042.02S(1)", "6AVH0043.02S(0)"}));
    QCOMPARE(d.list()->currentItem(), d.list()->topLevelItem(0));
    QCOMPARE(d.reply_box()->toPlainText(), QStringLiteral("Try driver 2.2.\nThen tell us."));
    QVERIFY(d.reply_box()->isReadOnly());
    QCOMPARE(d.reply_box()->font().pointSize(), 8);
    // The box shows the whole path of the attachment, built from the request's folder, then REPLY
    // and the reply number, then the file name.
    QCOMPARE(d.attached_box()->toPlainText(),
             QString::fromStdString(r.reply + "6AVP0042.02S/REPLY0/DRIVER.ZIP"));
    // Changing the current line is enough to refresh both boxes; no click or activation is needed.
    d.list()->setCurrentItem(d.list()->topLevelItem(2));
    QCOMPARE(d.reply_box()->toPlainText(), QStringLiteral("See page 12."));
    QCOMPARE(d.attached_box()->toPlainText(), QStringLiteral("No attached files."));
  }

  void theHeadersSortAscendingFirstAndKeepTheSelection() {
    Rig r;
    r.Three();
    OpenRepliesDialog d(r.reply, r.data, r.prompter, ReplyColumn::kDescription,
                        SortOrder::kAscending);
    d.show();
    d.list()->setCurrentItem(d.list()->topLevelItem(1));  // 6AVP0042.02S(1)
    // The list starts out sorted by description, so the first click on Date switches the column
    // and begins ascending. The next click on the same header only reverses the order.
    QTest::mouseClick(d.header(ReplyColumn::kDate), Qt::LeftButton);
    QCOMPARE(d.order(), SortOrder::kAscending);
    // Dates are compared as dates, not as the text shown: 12/31/1996 comes before 01/02/1997,
    // although its text would sort last.
    QCOMPARE(Rig::Names(d), (QStringList{"6AVP0042.02S(0)", "6AVP0042.02S(1)", "6AVH0043.02S(0)"}));
    QCOMPARE(d.list()->currentItem()->text(0), QStringLiteral("6AVP0042.02S(1)"));
    QTest::mouseClick(d.header(ReplyColumn::kDate), Qt::LeftButton);
    QCOMPARE(d.order(), SortOrder::kDescending);
    QCOMPARE(Rig::Names(d), (QStringList{"6AVH0043.02S(0)", "6AVP0042.02S(1)", "6AVP0042.02S(0)"}));
    // The reply box still belongs to the selected reply, (1), after two sorts have rearranged the
    // lines around it.
    QCOMPARE(d.reply_box()->toPlainText(), QStringLiteral("Fixed in 2.3."));
    // Texts ignore case: "harbor devices" sorts before "Southwind Software".
    QTest::mouseClick(d.header(ReplyColumn::kVendor), Qt::LeftButton);
    QCOMPARE(d.column(), ReplyColumn::kVendor);
    QCOMPARE(Rig::Names(d).first(), QStringLiteral("6AVH0043.02S(0)"));
    QTest::mouseClick(d.header(ReplyColumn::kStatus), Qt::LeftButton);  // Closed 1, Pending 2
    QCOMPARE(Rig::Names(d).first(), QStringLiteral("6AVH0043.02S(0)"));
    QTest::mouseClick(d.header(ReplyColumn::kStatus), Qt::LeftButton);
    QCOMPARE(Rig::Names(d).last(), QStringLiteral("6AVH0043.02S(0)"));
    // The headers answer their keys as well.
    d.activateWindow();
    // Shortcut keys are handled only in the active window, and activation is finished by the
    // window system a little later, so the key press has to wait for it.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QTest::keyClick(&d, Qt::Key_O, Qt::AltModifier);
    QTRY_COMPARE(d.column(), ReplyColumn::kName);  // a key clicks its button a moment later
    // Within the names, 6AVH sorts before 6AVP, and replies to the same request follow their
    // number.
    QCOMPARE(Rig::Names(d), (QStringList{"6AVH0043.02S(0)", "6AVP0042.02S(0)", "6AVP0042.02S(1)"}));
    // The columns stand under their headers.
    QCOMPARE(d.list()->columnWidth(2), d.header(ReplyColumn::kDate)->width());
  }

  void theSuccessPagesViewSelectsTheReplyShownThere() {
    Rig r;
    r.Three();
    // The last argument names the reply to select. Sorted newest first, the reply of 15 March
    // heads the list and the named one is last, so the selection cannot be the default first line.
    OpenRepliesDialog d(r.reply, r.data, r.prompter, ReplyColumn::kDate, SortOrder::kDescending,
                        "6AVP0042.02S(0)");
    QCOMPARE(Rig::Names(d), (QStringList{"6AVH0043.02S(0)", "6AVP0042.02S(1)", "6AVP0042.02S(0)"}));
    QCOMPARE(d.list()->currentItem()->text(0), QStringLiteral("6AVP0042.02S(0)"));
    // A name that matches no reply is not an error; the selection falls back to the first line.
    OpenRepliesDialog gone(r.reply, r.data, r.prompter, ReplyColumn::kDate, SortOrder::kDescending,
                           "6AVX9999.02S(0)");
    QCOMPARE(gone.list()->currentItem(), gone.list()->topLevelItem(0));
  }

  void withoutRepliesTheListAndBoxesAreEmpty() {
    Rig r;
    OpenRepliesDialog d(r.reply, r.data, r.prompter, ReplyColumn::kDescription,
                        SortOrder::kAscending);
    QCOMPARE(d.list()->topLevelItemCount(), 0);
    QCOMPARE(d.reply_box()->toPlainText(), QString());
    QCOMPARE(d.attached_box()->toPlainText(), QString());
    QVERIFY(!Rig::Button(d, "DeleteButton")->isEnabled());
    QVERIFY(!Rig::Button(d, "PrintButton")->isEnabled());
    QTest::keyClick(d.list(), Qt::Key_Delete);  // nothing to ask about
  }

  void aReplyWhoseRequestIsGone() {
    Rig r;
    r.Three();
    // Removes only the request from Data. The reply itself stays under Reply, so its line must
    // still appear.
    std::filesystem::remove(r.data + "6AVH0043.02S");
    OpenRepliesDialog d(r.reply, r.data, r.prompter, ReplyColumn::kName, SortOrder::kAscending);
    // The name and the date come from the reply and survive. Vendor, product and status come from
    // the lost request and read "None.", while the description says that loading failed.
    QCOMPARE(Rig::Line(d.list()->topLevelItem(0)),
             (QStringList{"6AVH0043.02S(0)", "None.", "03/15/1997", "None.", "None.",
                          "Unable to load previous reply."}));
  }

  void deleteAsksThenRemovesTheReplyAndItsFiles() {
    Rig r;
    r.Three();
    // Sorting by name puts 6AVH0043.02S(0) on the first line, which is selected from the start, so
    // Delete can be clicked without choosing a line.
    OpenRepliesDialog d(r.reply, r.data, r.prompter, ReplyColumn::kName, SortOrder::kAscending);
    QCOMPARE(d.list()->currentItem()->text(0), QStringLiteral("6AVH0043.02S(0)"));
    const std::string question =
        "Are you sure that you want to delete the reply\nfor '6AVH0043.02S(0)' and its "
        "associated files?";
    r.prompter.Expect(question, PromptAnswer::kCancel, "Vendlink");
    QTest::mouseClick(Rig::Button(d, "DeleteButton"), Qt::LeftButton);
    QCOMPARE(d.list()->topLevelItemCount(), 3);
    QCOMPARE(r.prompter.shown().back().icon, PromptIcon::kQuestion);
    QCOMPARE(r.prompter.shown().back().buttons, PromptButtons::kOkCancel);

    r.prompter.Expect(question, PromptAnswer::kOk);
    // The Delete key in the list asks the same question as the button and, with OK, really
    // deletes.
    QTest::keyClick(d.list(), Qt::Key_Delete);
    QVERIFY(r.prompter.AllAnswered());
    QCOMPARE(Rig::Names(d), (QStringList{"6AVP0042.02S(0)", "6AVP0042.02S(1)"}));
    QCOMPARE(d.list()->currentItem(), d.list()->topLevelItem(0));
    // The only reply of its request takes the request's folder with it; the request stays.
    QCOMPARE(test::NamesIn(r.reply), std::vector<std::string>{"6AVP0042.02S"});
    QVERIFY(std::filesystem::exists(r.data + "6AVH0043.02S"));

    r.prompter.Expect(
        "Are you sure that you want to delete the reply\nfor '6AVP0042.02S(0)' and its "
        "associated files?",
        PromptAnswer::kOk);
    // Acts on the line that took over the selection after the last delete. This request had two
    // replies, so its folder stays, and the remaining reply keeps its number in REPLY1.
    QTest::mouseClick(Rig::Button(d, "DeleteButton"), Qt::LeftButton);
    QCOMPARE(test::NamesIn(r.reply + "6AVP0042.02S"), std::vector<std::string>{"REPLY1"});
  }

  void printsTheReplyFromVendorReport() {
    // The printed text is read back with an external tool, so without it the test is reported as
    // skipped instead of failed.
    if (!test::HavePdfToText()) QSKIP("pdftotext (poppler-utils) is not installed");
    Rig r;
    r.Three();
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("reply.pdf"));
    OpenRepliesDialog d(r.reply, r.data, r.prompter, ReplyColumn::kName, SortOrder::kAscending);
    d.list()->setCurrentItem(d.list()->topLevelItem(1));
    // Takes the place of the printer choice and sends the output to a file. It must be set before
    // the click, which starts printing at once.
    d.set_printer_chooser(test::PrintToPdfFile(pdf));
    QTest::mouseClick(Rig::Button(d, "PrintButton"), Qt::LeftButton);
    const QString text = test::PdfText(pdf);
    // Each text is looked for on its own, because the order of extracted PDF text depends on the
    // layout. QVERIFY2 names the one that is missing.
    for (const char* expected :
         {"Reply From Vendor Report", "Conf No:", "6AVP0042.02S(0)",
          "Vendor:", "Southwind Software", "Date:", "12/31/1996", "Product:", "NetWidget",
          "The vendor's reply is:", "Try driver 2.2.", "Then tell us.",
          "The vendor has attached the following files to this reply:", "DRIVER.ZIP",
          "Your request was:", "Card drops the line", "Page 1"})
      QVERIFY2(text.contains(QString::fromLatin1(expected)), expected);
  }

  void helpShowsItsTopic() {
    Rig r;
    OpenRepliesDialog d(r.reply, r.data, r.prompter, ReplyColumn::kName, SortOrder::kAscending);
    QTest::mouseClick(Rig::Button(d, "HelpButton"), Qt::LeftButton);
    QVERIFY(HelpWindow::Instance());
    QCOMPARE(HelpWindow::Instance()->context(), 57);
    QVERIFY(HelpWindow::Instance()->topic_found());
    QVERIFY(HelpWindow::Instance()->html().contains(QStringLiteral("Open Replies")));
    // The help window is reached through a shared instance rather than owned by the dialog, so it
    // is closed here explicitly.
    HelpWindow::Instance()->close();
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::OpenRepliesDialogTest)
#include "open_replies_dialog_test.moc"
