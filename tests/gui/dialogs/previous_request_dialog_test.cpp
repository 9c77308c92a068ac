// "Open a Previous Request" over real packages in a Data directory: its columns, its order,
// Delete with its question, OK, and an empty directory.
#include "gui/dialogs/previous_request_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <filesystem>

#include "core/platform/paths.h"
#include "core/request/outbox.h"
#include "core/settings/date_format.h"
#include "gui/support/qtest_prompter.h"
#include "gui/ui/help_window.h"
#include "support/filled_request.h"
#include "support/saved_requests.h"
#include "support/temp_home.h"

namespace vl::gui {
namespace {

// Saves real request packages to a temporary Data folder and checks how the dialog lists, deletes
// and chooses them. Save writes a package dated in March 2026, and a test may then mark it as sent
// or enter it in the outbox, which changes the status shown. The dialog reads the folder when it
// is constructed, so all of this has to happen before that. After the dialog has been worked, the
// tests compare its lines with the files left on disk.
struct Rig {
  test::TempHome home;  // the RequestFile goes here while a package is built
  std::string data = home.home() + "Data/";
  test::QtTestPrompter prompter;

  Rig() { (void)MakeDirectories(data); }

  // A package of `type` saved on `day` of March 2026.
  std::string Save(RequestType type, int day, bool with_letter = true) {
    SupportRequest r = test::FilledRequest(type);
    // This file sits beside Data rather than in it, so building a package leaves nothing extra in
    // the folder that the dialog lists.
    r.request_file = home.home() + "VENDLINK.REQ";
    r.collect.data_type = DataType::kNone;
    // The time is always 10:00, so packages differ in age only by their day. For an unsent
    // package, with_letter decides the status: "Unread" with a letter, "None." without.
    return test::SaveRequestPackage(r, data, {{2026, 3, day}, 10, 0, 0}, with_letter);
  }
  // Cuts a path down to its file name, the form in which chosen_name() and the outbox entries
  // refer to a package.
  static QString Name(const std::string& path) {
    return QString::fromStdString(std::filesystem::path(path).filename().string());
  }
  static QStringList Line(const QTreeWidgetItem* item) {
    QStringList out;
    for (int c = 0; c < item->columnCount(); ++c)
      out << item->text(c);
    return out;
  }
  static QPushButton* Button(PreviousRequestDialog& d, const char* name) {
    return d.findChild<QPushButton*>(QString::fromLatin1(name));
  }
};

}  // namespace

class PreviousRequestDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void fiveRequestsOfEveryTypeAndState() {
    Rig r;
    // The last argument sets the status of a sent package: 0 is shown as Open, 1 as Closed and 2
    // as Pending. The name before it fills the Confirmation column, which stays empty for unsent
    // requests.
    const std::string problem =
        test::MarkPackageSent(r.Save(RequestType::kProblemReport, 2), "6C2PK3Q7.Z01", 1);
    const std::string how_to = r.Save(RequestType::kHowTo, 9);
    const std::string registration =
        test::MarkPackageSent(r.Save(RequestType::kRegistration, 1), "6C1R8T2M.Z01", 0);
    const std::string feedback =
        test::MarkPackageSent(r.Save(RequestType::kFeedback, 12), "6CCFQ4N1.Z01", 2);
    const std::string info = r.Save(RequestType::kInformation, 14, false);
    // A sixth file in Data, but its name is the one passed to the dialog as the working file, so
    // the list still has five lines.
    r.home.root().Write("home/Data/VENDLINK.QX_", "the working file");

    PreviousRequestDialog d(r.data, "VENDLINK.QX_", r.prompter);
    QCOMPARE(d.windowTitle(), QStringLiteral("Open a Previous Request"));
    QCOMPARE(d.findChild<QLabel*>(QStringLiteral("TitleLine"))->text(),
             QStringLiteral("Choose a Previous Request or Problem Report"));
    QTreeWidget* list = d.list();
    QCOMPARE(Rig::Line(list->headerItem()),
             (QStringList{"Date:", "Request:", "Confirmation:", "Status:", "Description:"}));
    for (int c = 0; c < 4; ++c)
      QCOMPARE(list->header()->sectionResizeMode(c), QHeaderView::Interactive);
    QCOMPARE(list->topLevelItemCount(), 5);
    // Takes day, month and year in that order. Using the function instead of fixed text keeps the
    // expected dates in step with the format it produces.
    const auto date = [](int day) { return QString::fromStdString(FormatDate(day, 3, 2026)); };
    // The newest request comes first: days 14, 12, 9, 2, 1, although they were saved in the order
    // 2, 9, 1, 12, 14.
    QCOMPARE(Rig::Line(list->topLevelItem(0)),
             (QStringList{date(14), "Product Information", "", "None.",
                          "NetWidget: NW-1234; Send the price list...."}));
    QCOMPARE(Rig::Line(list->topLevelItem(1)),
             (QStringList{date(12), "Customer Feedback", "6CCFQ4N1.Z01", "Pending",
                          "NetWidget: NW-1234; The manual is good...."}));
    QCOMPARE(Rig::Line(list->topLevelItem(2)),
             (QStringList{date(9), "\"How To\" Request", "", "Unread",
                          "NetWidget: NW-1234; How do I print labels?..."}));
    // After the product and its number comes a piece of text that depends on the type of request.
    // A problem report has none here, so the line ends right after the semicolon and space.
    QCOMPARE(
        Rig::Line(list->topLevelItem(3)),
        (QStringList{date(2), "Problem Report", "6C2PK3Q7.Z01", "Closed", "NetWidget: NW-1234; "}));
    QCOMPARE(Rig::Line(list->topLevelItem(4)),
             (QStringList{date(1), "Product Registration", "6C1R8T2M.Z01", "Open",
                          "NetWidget: NW-1234; Ada Lovelace"}));
    // The first line is selected without a click, so OK alone chooses the newest request, the one
    // of day 14.
    QCOMPARE(list->currentItem(), list->topLevelItem(0));
    QTest::mouseClick(Rig::Button(d, "OkButton"), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.chosen_path(), info);
    QCOMPARE(QString::fromStdString(d.chosen_name()), Rig::Name(info));
    (void)problem, (void)how_to, (void)registration, (void)feedback;
  }

  void deletingTheSecondOfThreeThenChoosingTheNewSecond() {
    Rig r;
    // The variables are named for their place in the list, not for the order of saving: day 3 is
    // the oldest and therefore the third line.
    const std::string third = r.Save(RequestType::kHowTo, 3);
    const std::string second = r.Save(RequestType::kFeedback, 4);
    const std::string first = r.Save(RequestType::kInformation, 5);
    PreviousRequestDialog d(r.data, "VENDLINK.QX_", r.prompter);
    QTreeWidget* list = d.list();
    list->setCurrentItem(list->topLevelItem(1));
    // The question repeats the columns joined by single spaces. An unsent request has an empty
    // confirmation, which leaves two spaces between the type and the status.
    const std::string line =
        FormatDate(4, 3, 2026) +
        " Customer Feedback  Unread NetWidget: NW-1234; The manual is good....";

    r.prompter.Expect("Are you sure you want to remove " + line + "?", PromptAnswer::kNo,
                      "Confirmation");
    QTest::mouseClick(Rig::Button(d, "DeleteButton"), Qt::LeftButton);
    QCOMPARE(list->topLevelItemCount(), 3);
    // Answering No must leave the file as well as the line.
    QVERIFY(std::filesystem::exists(second));
    QCOMPARE(r.prompter.shown().back().icon, PromptIcon::kQuestion);

    r.prompter.Expect("Are you sure you want to remove " + line + "?", PromptAnswer::kYes,
                      "Confirmation");
    // The same question reached by the Delete key; this time Yes removes the package from disk and
    // its line from the list.
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(r.prompter.AllAnswered());
    QVERIFY(!std::filesystem::exists(second));
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->currentItem(), list->topLevelItem(0));  // the first line takes the selection

    // With the middle line gone, index 1 is the request that used to be third, so a chosen path
    // that still followed the old positions would show up here.
    list->setCurrentItem(list->topLevelItem(1));
    QTest::mouseClick(Rig::Button(d, "OkButton"), Qt::LeftButton);
    QCOMPARE(d.chosen_path(), third);
    (void)first;
  }

  void deletingTheLastLineLeavesOnlyCancelAndHelp() {
    Rig r;
    r.Save(RequestType::kHowTo, 3);
    PreviousRequestDialog d(r.data, "VENDLINK.QX_", r.prompter);
    // The question keeps a line break inside the description, "print\r\nlabels", where the list
    // line shows a space.
    r.prompter.Expect("Are you sure you want to remove " + FormatDate(3, 3, 2026) +
                          " \"How To\" Request  Unread NetWidget: NW-1234; How do I print\r\n"
                          "labels?...?",
                      PromptAnswer::kYes, "Confirmation");
    QTest::mouseClick(Rig::Button(d, "DeleteButton"), Qt::LeftButton);
    QCOMPARE(d.list()->topLevelItemCount(), 0);
    QVERIFY(!Rig::Button(d, "OkButton")->isEnabled());
    QVERIFY(!Rig::Button(d, "DeleteButton")->isEnabled());
    QVERIFY(Rig::Button(d, "CancelButton")->isEnabled());
    QTest::keyClick(d.list(), Qt::Key_Delete);  // nothing to delete: no question
    // Called directly because the OK button is disabled and cannot be clicked. With no line
    // selected the call must not accept, so the result still reads Rejected and no path is set.
    d.accept();                                 // nor to choose
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(d.chosen_path(), std::string());
  }

  void aWaitingRequestShowsWaitingAndCanLeaveTheOutbox() {
    Rig r;
    const std::string saved = r.Save(RequestType::kHowTo, 3);
    const std::string waiting = r.Save(RequestType::kFeedback, 4);
    const std::string name = Rig::Name(waiting).toStdString();
    // The entry is tied to its package by the file name alone, without the folder. While it
    // exists, the status reads "Waiting" in place of "Unread".
    QVERIFY(AddToOutbox(r.data, {name, RequestType::kFeedback, 7, "Northwind", "03/04/2026 @ 9:30",
                                 2, "The line dropped."}));
    PreviousRequestDialog d(r.data, "VENDLINK.QX_", r.prompter);
    QTreeWidget* list = d.list();
    QPushButton* remove = Rig::Button(d, "RemoveWaitingButton");
    QCOMPARE(remove->text(), QStringLiteral("Remove from &Outbox"));
    QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("Waiting"));
    // Made from the last three fields of the entry: the time, the count of 2 tries and the text of
    // the last failure.
    QCOMPARE(list->topLevelItem(0)->toolTip(3),
             QStringLiteral("Waiting in the outbox since 03/04/2026 @ 9:30. Tried 2 times; the "
                            "last attempt failed: The line dropped."));
    QCOMPARE(list->topLevelItem(1)->text(3), QStringLiteral("Unread"));
    QVERIFY(remove->isEnabled());
    // The button follows the selection: it is enabled only while the current line is a request in
    // the outbox.
    list->setCurrentItem(list->topLevelItem(1));
    QVERIFY2(!remove->isEnabled(), "a saved request is in no outbox");
    list->setCurrentItem(list->topLevelItem(0));
    // No answer is queued, since leaving the outbox asks nothing. The status changes at once in
    // the open list, and the package stays on disk.
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("Unread"));
    QVERIFY(!remove->isEnabled());
    QCOMPARE(CountWaiting(r.data), size_t{0});
    QVERIFY2(std::filesystem::exists(waiting), "it stays as a saved request");

    // Deleting a waiting request takes it out of the outbox too.
    QVERIFY(AddToOutbox(r.data, {name, RequestType::kFeedback, 7, "Northwind", {}, 0, {}}));
    // The dialog above read the outbox before this entry was added again, so a new one is needed
    // to show the request as waiting.
    PreviousRequestDialog again(r.data, "VENDLINK.QX_", r.prompter);
    r.prompter.Expect("Are you sure you want to remove " + FormatDate(4, 3, 2026) +
                          " Customer Feedback  Waiting NetWidget: NW-1234; The manual is "
                          "good....?",
                      PromptAnswer::kYes, "Confirmation");
    QTest::mouseClick(Rig::Button(again, "DeleteButton"), Qt::LeftButton);
    QVERIFY(!std::filesystem::exists(waiting));
    // Deleting the package also removes its entry, and the outbox file disappears once it has no
    // entries left.
    QVERIFY(!std::filesystem::exists(r.data + "OUTBOX.INI"));
    (void)saved;
  }

  void anEmptyDirectoryAndHelp() {
    Rig r;
    PreviousRequestDialog d(r.data, "VENDLINK.QX_", r.prompter);
    QCOMPARE(d.list()->topLevelItemCount(), 0);
    QVERIFY(!Rig::Button(d, "OkButton")->isEnabled());
    QVERIFY(!Rig::Button(d, "DeleteButton")->isEnabled());
    QTest::mouseClick(Rig::Button(d, "HelpButton"), Qt::LeftButton);
    QVERIFY(HelpWindow::Instance());
    // Each dialog asks for its own help context: 58 here, 57 for the list of replies. The next
    // check makes sure that a topic was found for it.
    QCOMPARE(HelpWindow::Instance()->context(), 58);
    QVERIFY(HelpWindow::Instance()->topic_found());
    HelpWindow::Instance()->close();
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::PreviousRequestDialogTest)
#include "previous_request_dialog_test.moc"
