// The Problem Report page inside the request wizard, over a small vendor database: the symptom
// boxes and their limit, the vendor's questions at the head of the description, when Next is
// allowed, the symptom lines on leaving, a change of product, and the attachments.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "core/request/type_answers.h"
#include "gui/dialogs/attach_file_dialog.h"
#include "gui/pages/type_of_request_page.h"
#include "gui/support/fixture_database.h"
#include "gui/support/modal.h"
#include "gui/ui/page_header.h"
#include "gui/wizard/wizard_fixture.h"

namespace vl::gui {

using test::WhenModal;

namespace {

// Codes(101, 3) gives "101,102,103,". The trailing comma is wanted, because the question codes are
// appended straight after it.
std::string Codes(int first, int count) {
  std::string codes;
  for (int i = 0; i < count; ++i)
    codes += std::to_string(first + i) + ",";
  return codes;
}

// Acme makes the Alpha Widget (fourteen symptoms, three questions), the Beta Board (fourteen
// other symptoms, no questions) and the Gamma Drive (only a second question).
test::FixtureDatabase::Files Fixture() {
  // Alpha's symptoms take codes 101 to 114 and Beta's 121 to 134. The ranges do not meet, so a
  // label left over from the other product shows up at once.
  std::string probcode;
  for (int i = 1; i <= 14; ++i) {
    probcode += std::to_string(100 + i) + ",\"Alpha symptom " + std::to_string(i) + "\"\n";
    probcode += std::to_string(120 + i) + ",\"Beta symptom " + std::to_string(i) + "\"\n";
  }
  // The last number but one in a product row picks its `problems` row: 10 leads to 2, 11 to 3 and
  // 12 to 4. After the fourteen symptom codes come the question codes. Gamma reuses Alpha's
  // symptoms and has question 202 between two entries of 300, so that only the middle place has a
  // question to show.
  return {{"vendors", "1,\"Acme Corp\",\"help@acme.example\",3\n"},
          {"products",
           "10,1,\"Alpha Widget\",,,,,,1,2,1,\n"
           "11,1,\"Beta Board\",,,,,,1,3,1,\n"
           "12,1,\"Gamma Drive\",,,,,,1,4,1,\n"},
          {"problems", "2,\"Alpha\",0," + Codes(101, 14) + "201,202,203\n" +  //
                           "3,\"Beta\",0," + Codes(121, 14) + "\n" +          //
                           "4,\"Gamma\",0," + Codes(101, 14) + "300,202,300\n"},
          {"probcode", probcode},
          {"question",
           "201,\"Which version is installed?\"\n202,\"Does it happen after a restart?\"\n"
           "203,\"Which system do you use?\"\n300,\"\"\n"}};
}

// This is the text as the edit box holds it, with LF. The request stores the same text with CR LF,
// so the two are compared with different literals.
constexpr const char* kAlphaQuestions =
    "1) Which version is installed?\n\n2) Does it happen after a restart?\n\n"
    "3) Which system do you use?\n\nPlease describe your problem in detail:\n";

// A wizard over the fixture database, started on the Problem Report page for `product`.
struct PageRig {
  // Comes before `rig` so that the database is still there while the wizard is being destroyed.
  test::FixtureDatabase fixture{Fixture()};
  test::WizardRig rig{true, &CreateRequestPage};

  explicit PageRig(int32_t product = 10, bool with_database = true) {
    // The fixture is built either way; leaving `with_database` false merely keeps it from the
    // host. Database and product are set before Start because the page fills its boxes and
    // description on being entered.
    if (with_database) rig.host.db = &fixture.db();
    rig.request.req.product_number = product;
    rig.Start(kStartProblemReport);
    if (rig.page() != kPageProblemReport)
      QTest::qFail("the wizard is not on the Problem Report page", __FILE__, __LINE__);
    // Typing and setFocus work reliably only in the active window, so the tests start after
    // activation.
    if (!QTest::qWaitForWindowActive(rig.wizard.get()))
      QTest::qFail("the wizard did not become active", __FILE__, __LINE__);
  }

  template <class T>
  T* Control(int page, const QString& name) const {
    T* control = rig.wizard->PageWithId(page)->findChild<T*>(name);
    if (!control) QTest::qFail(qPrintable(name), __FILE__, __LINE__);
    return control;
  }
  // `i` runs from 0 to kSymptomCount - 1, one behind the number in the label: Symptom(12) shows
  // "Alpha symptom 13".
  QCheckBox* Symptom(int i) const {
    return Control<QCheckBox>(kPageProblemReport, QStringLiteral("Symptom%1").arg(i));
  }
  QPlainTextEdit* Description() const {
    return Control<QPlainTextEdit>(kPageProblemReport, QStringLiteral("Description"));
  }
  // Reads all the boxes, so a comparison also catches one that was left blank or kept an old
  // label.
  QStringList Labels() const {
    QStringList out;
    for (int i = 0; i < kSymptomCount; ++i)
      out << Symptom(i)->text();
    return out;
  }
  bool next() const { return rig.button(WizardButton::kNext)->isEnabled(); }
  ProblemReport& problem() { return rig.request.problem; }
};

// Counts from 1 to `count` inclusive, as the fixture's labels do, so Numbered("Alpha symptom %1",
// 14) ends with "Alpha symptom 14".
QStringList Numbered(const QString& stem, int count) {
  QStringList out;
  for (int i = 1; i <= count; ++i)
    out << stem.arg(i);
  return out;
}

}  // namespace

class ProblemReportPageTest : public QObject {
  Q_OBJECT

 private slots:
  void boxesTakeTheProductsSymptomsAndTheDescriptionItsQuestions() {
    PageRig p;
    QCOMPARE(p.Labels(), Numbered(QStringLiteral("Alpha symptom %1"), 14));
    QCOMPARE(p.Description()->toPlainText(), QString::fromLatin1(kAlphaQuestions));
    QCOMPARE(p.problem().description,
             std::string("1) Which version is installed?\r\n\r\n2) Does it happen after a "
                         "restart?\r\n\r\n3) Which system do you use?\r\n\r\nPlease describe "
                         "your problem in detail:\r\n"));
    QCOMPARE(p.Description()->textCursor().position(),
             p.Description()->toPlainText().size());  // the caret waits on its own line
    QCOMPARE(p.rig.wizard->PageWithId(kPageProblemReport)->findChild<PageHeader*>()->caption(),
             QStringLiteral("PROBLEM REPORT"));
  }

  void aListWithOnlyASecondQuestionNumbersItOne() {
    // Product 12 is the Gamma Drive. Its one question is in the second place, yet it is numbered
    // 1: numbers go to the questions shown, not to their places in the row.
    PageRig p(12);
    QCOMPARE(p.Description()->toPlainText(),
             QStringLiteral("1) Does it happen after a restart?\n\n"
                            "Please describe your problem in detail:\n"));
  }

  void withoutADatabaseTheBoxesAreBlankAndTheDescriptionEmpty() {
    PageRig p(10, false);
    // All fourteen boxes are still there, only without text. The typed description below is then
    // enough for Next with no symptom ticked.
    QCOMPARE(p.Labels(), QStringList(14, QString()));
    QCOMPARE(p.Description()->toPlainText(), QString());
    QVERIFY(!p.next());
    p.Description()->setFocus();
    QTest::keyClicks(p.Description(), QStringLiteral("It does not start."));
    QVERIFY(p.next());
  }

  void nextFollowsTheFirstChangeOfTheDescriptionAndItsEmptying() {
    PageRig p(11);  // no questions: the description starts empty
    QCOMPARE(p.Description()->toPlainText(), QString());
    QVERIFY(!p.next());
    p.Description()->setFocus();
    // One character is both a change by the user and some text, which opens Next. Deleting it
    // leaves the change on record but the description empty, and Next closes again.
    QTest::keyClicks(p.Description(), QStringLiteral("x"));
    QVERIFY(p.next());
    QVERIFY(p.problem().description_changed);
    QTest::keyClick(p.Description(), Qt::Key_Backspace);
    QVERIFY(!p.next());

    // Questions put in by the page are no change of the user's.
    PageRig q;
    // The description already holds the questions here, so text by itself does not open Next; it
    // has to be the user's own change. The Return typed below is such a change.
    QVERIFY(!q.next());
    q.Description()->setFocus();
    QTest::keyClick(q.Description(), Qt::Key_Return);  // Enter starts a line, not Next
    QCOMPARE(q.rig.page(), int(kPageProblemReport));
    QVERIFY(q.next());
  }

  void theNinthSymptomIsRefused() {
    PageRig p;
    // Boxes 0 to 7 bring the count to exactly the limit of eight, with no message so far.
    for (int i = 0; i < 8; ++i)
      QTest::mouseClick(p.Symptom(i), Qt::LeftButton);
    // Nothing was typed, so ticked symptoms open Next without any change to the description.
    QVERIFY(p.next());
    // The message appears inside the click on the ninth box, so the answer must be waiting before
    // that click.
    p.rig.prompter.Expect("The maximum number of problem symptoms you can check is 8.",
                          PromptAnswer::kOk, "Vendlink");
    QTest::mouseClick(p.Symptom(12), Qt::LeftButton);
    QVERIFY(p.rig.prompter.AllAnswered());
    QVERIFY(!p.Symptom(12)->isChecked());
    for (int i = 0; i < 8; ++i)
      QVERIFY(p.Symptom(i)->isChecked());
    // The refusal has to be undone in two places, on the screen and in the request. The boxes were
    // checked above; this checks the flags behind them.
    QCOMPARE(CountTicked(p.problem().symptoms), 8);
    QVERIFY(!p.problem().symptoms[12]);

    // Unticking one makes room again.
    QTest::mouseClick(p.Symptom(0), Qt::LeftButton);
    // Unticking box 0 brings the count down to seven, and box 12 makes it eight again, which is
    // within the limit.
    QTest::mouseClick(p.Symptom(12), Qt::LeftButton);
    QVERIFY(p.Symptom(12)->isChecked());
  }

  void leavingWritesTheTickedLabelsAsSymptomLines() {
    PageRig p;
    // The boxes are ticked out of order on purpose. The lines must come out in box order, so 13,
    // 0, 4 gives symptoms 1, 5 and 14.
    for (int i : {13, 0, 4})
      QTest::mouseClick(p.Symptom(i), Qt::LeftButton);
    p.rig.Click(WizardButton::kNext);
    QCOMPARE(p.rig.page(), int(kPageSystemDiagnostic));
    QCOMPARE(p.problem().symptom_lines,
             (std::vector<std::string>{"Alpha symptom 1", "Alpha symptom 5", "Alpha symptom 14"}));
    // The flags stay set beside the written lines, so the page can show the same ticks when it is
    // entered again.
    QCOMPARE(p.problem().symptoms[4], true);
  }

  // Back on the type of request page another product is chosen: the page shows its symptoms and
  // questions, and the answers given for the first product are gone with it.
  void anotherProductRelabelsTheBoxes() {
    // PageRig starts on the Problem Report page, but this test has to begin on the type of request
    // page, so it sets up the fixture and wizard itself, in the same order.
    test::FixtureDatabase fixture{Fixture()};
    test::WizardRig rig{true, &CreateRequestPage};
    rig.host.db = &fixture.db();
    rig.Start(kStartNewRequest);
    QVERIFY(QTest::qWaitForWindowActive(rig.wizard.get()));
    auto* page = rig.wizard->PageWithId(kPageTypeOfRequest);
    auto* product = page->findChild<QLineEdit*>(QStringLiteral("Product"));
    // Types a product name over the old one and goes on to the Problem Report page. Moving the
    // focus to the serial number ends the editing of the product, which lets the page take the
    // name. Next is waited for because it need not be enabled at once.
    const auto choose = [&](const QString& name) {
      product->setFocus();
      product->selectAll();
      QTest::keyClicks(product, name);
      page->findChild<QLineEdit*>(QStringLiteral("SerialNumber"))->setFocus();
      QTRY_VERIFY(rig.button(WizardButton::kNext)->isEnabled());
      rig.Click(WizardButton::kNext);
      QCOMPARE(rig.page(), int(kPageProblemReport));
    };
    // The serial number is filled in once, before the first choice; `choose` afterwards only moves
    // the focus there.
    page->findChild<QLineEdit*>(QStringLiteral("SerialNumber"))->setText(QStringLiteral("SN-1"));
    choose(QStringLiteral("Alpha Widget"));
    // The pointer stays good for the whole test, as the wizard keeps the page and relabels the
    // same box.
    auto* first = rig.wizard->PageWithId(kPageProblemReport)->findChild<QCheckBox*>("Symptom0");
    QCOMPARE(first->text(), QStringLiteral("Alpha symptom 1"));
    QTest::mouseClick(first, Qt::LeftButton);

    rig.Click(WizardButton::kBack);
    QCOMPARE(rig.page(), int(kPageTypeOfRequest));
    choose(QStringLiteral("Beta Board"));
    QCOMPARE(first->text(), QStringLiteral("Beta symptom 1"));
    QVERIFY(!first->isChecked());
    // Beta has no questions, so an empty description shows that Alpha's have been taken out and
    // not merely left alone.
    QCOMPARE(rig.wizard->PageWithId(kPageProblemReport)
                 ->findChild<QPlainTextEdit*>("Description")
                 ->toPlainText(),
             QString());

    // The same product again keeps what was ticked.
    QTest::mouseClick(first, Qt::LeftButton);
    // Back and Next without touching the product: the tick must survive, unlike after the change
    // to another product above.
    rig.Click(WizardButton::kBack);
    rig.Click(WizardButton::kNext);
    QCOMPARE(rig.page(), int(kPageProblemReport));
    QVERIFY(first->isChecked());
  }

  void attachedFilesShowInTheMark() {
    test::TempDir dir;
    dir.Write("log.txt", "error 42\n");
    PageRig p;
    // The mark only reports whether files are attached. It is disabled, so the user cannot tick it
    // directly.
    auto* mark = p.Control<QCheckBox>(kPageProblemReport, QStringLiteral("FilesAttached"));
    QVERIFY(!mark->isChecked());
    QVERIFY(!mark->isEnabled());

    // The dialog runs inside the click on the Attach button, so the handler is armed first. When
    // mouseClick returns the dialog is closed, and the results can be checked without waiting.
    WhenModal<AttachFileDialog>([&](AttachFileDialog* dialog) {
      dialog->AddFile(QString::fromStdString(dir / "log.txt"));
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OkButton")),
                        Qt::LeftButton);
    });
    QTest::mouseClick(p.Control<QPushButton>(kPageProblemReport, "AttachFilesButton"),
                      Qt::LeftButton);
    QVERIFY(mark->isChecked());
    QCOMPARE(p.rig.request.req.user_files[0], dir / "log.txt");

    // Cancelled, the dialog changes nothing.
    WhenModal<AttachFileDialog>([](AttachFileDialog* dialog) {
      // The list is cleared before Cancel, so this shows that the dialog's changes reach the
      // request through OK alone.
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("ClearFilesButton")),
                        Qt::LeftButton);
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CancelButton")),
                        Qt::LeftButton);
    });
    QTest::mouseClick(p.Control<QPushButton>(kPageProblemReport, "AttachFilesButton"),
                      Qt::LeftButton);
    QVERIFY(mark->isChecked());
    QCOMPARE(p.rig.request.req.user_files[0], dir / "log.txt");
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::ProblemReportPageTest)
#include "problem_report_page_test.moc"
