// The pages of the other four request types inside the request wizard: "How To" and Customer
// Feedback with their one text, the Information Request's boxes and their limit, and the Product
// Registration's questionnaire with the wizard's way on from it.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "gui/ui/page_header.h"
#include "gui/wizard/wizard_fixture.h"

namespace vl::gui {
namespace {

// A click on the box's square: a box may be wider than its text, and only the square and the text
// take a click.
void Tick(QCheckBox* box) {
  // Half the height serves for both coordinates, so the point stays in the square at the left end:
  // a box 20 high is clicked at (10, 10), however wide it is.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
}

// A wizard started directly on the page of `mode`.
struct PageRig {
  test::WizardRig rig{true, &CreateRequestPage};
  int id;

  // Starts the wizard in the given mode and checks that it opens on the given page. The id is kept
  // because Control and Heading search that page even when the wizard has moved on.
  PageRig(StartMode mode, int page, bool large_fonts = false) : id(page) {
    rig.wizard->PageWithId(page)->set_large_fonts(large_fonts);  // before it is first shown
    rig.Start(mode);
    if (rig.page() != page) QTest::qFail("the wizard is not on the page", __FILE__, __LINE__);
  }

  template <class T>
  T* Control(const QString& name) const {
    T* control = rig.wizard->PageWithId(id)->findChild<T*>(name);
    if (!control) QTest::qFail(qPrintable(name), __FILE__, __LINE__);
    return control;
  }
  QCheckBox* Box(const char* name) const { return Control<QCheckBox>(QString::fromLatin1(name)); }
  QPlainTextEdit* Text(const char* name) const {
    return Control<QPlainTextEdit>(QString::fromLatin1(name));
  }
  bool next() const { return rig.button(WizardButton::kNext)->isEnabled(); }
  QString Heading() const {
    return rig.wizard->PageWithId(id)->findChild<PageHeader*>()->caption();
  }
};

}  // namespace

class TypePagesTest : public QObject {
  Q_OBJECT

 private slots:
  // The mode and page travel as int, which QFETCH handles without registering the enums; the test
  // casts the mode back.
  void commentPagesGoOnOnceTheBoxHoldsAnything_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("explanation");
    QTest::newRow("how to") << int(kStartHowTo) << int(kPageHowTo) << "HowToComment"
                            << "\"HOW TO\" REQUEST"
                            << "You can use this request to request instructions on how to "
                               "perform specific functions that are perhaps not clear or you have "
                               "not been able to find in the manual or on-line help.";
    QTest::newRow("feedback") << int(kStartFeedback) << int(kPageFeedback) << "FeedbackComment"
                              << "CUSTOMER FEEDBACK REQUEST"
                              << "Please use this request to provide feedback on a product or "
                                 "vendor issue.  Particularly, ideas for product improvements or "
                                 "comments on a recent support experience.";
  }
  // One test serves both pages, as they differ only in their texts and in the request field they
  // fill.
  void commentPagesGoOnOnceTheBoxHoldsAnything() {
    QFETCH(int, mode);
    QFETCH(int, page);
    QFETCH(QString, box);
    QFETCH(QString, heading);
    QFETCH(QString, explanation);
    PageRig p(StartMode(mode), page);
    QCOMPARE(p.Heading(), heading);
    QCOMPARE(p.Control<QLabel>(QStringLiteral("Explanation"))->text(), explanation);
    auto* text = p.Control<QPlainTextEdit>(box);
    QVERIFY(!p.next());
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("  "));  // only spaces are something too
    QVERIFY(p.next());
    // Two presses take out the two spaces, and the empty box shuts Next again.
    QTest::keyClick(text, Qt::Key_Backspace);
    QTest::keyClick(text, Qt::Key_Backspace);
    QVERIFY(!p.next());
    QTest::keyClicks(text, QStringLiteral("Two \"lines\""));
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, QStringLiteral("of text"));
    // Each page writes to its own field. The Return typed above is stored as a carriage return and
    // line feed, while the box itself holds a plain line feed.
    const std::string& comment =
        page == kPageHowTo ? p.rig.request.how_to_comment : p.rig.request.feedback_comment;
    QCOMPARE(comment, std::string("Two \"lines\"\r\nof text"));
    p.rig.Click(WizardButton::kNext);
    QCOMPARE(p.rig.page(), int(kPageLetterView));

    // Back on the page (by the personal information, as a direct start goes), the text is there
    // again.
    p.rig.Click(WizardButton::kBack);
    QCOMPARE(p.rig.page(), int(kPagePersonalInfo));
    // Next from the personal information leads back to the page, where the stored line end must
    // turn into a single line feed again.
    p.rig.Click(WizardButton::kNext);
    QCOMPARE(p.rig.page(), page);
    QCOMPARE(text->toPlainText(), QStringLiteral("Two \"lines\"\nof text"));
    QVERIFY(p.next());
  }

  // The limit is checked at the tick itself: the box that goes beyond it raises a message and does
  // not stay ticked.
  void theSeventhInformationBoxIsRefused() {
    PageRig p(kStartInformation, kPageInformation);
    QCOMPARE(p.Heading(), QStringLiteral("PRODUCT INFORMATION REQUEST"));
    QCOMPARE(p.Box("Topic6")->text(), QStringLiteral("Remove from Mailing List"));
    QVERIFY(!p.next());
    for (const char* name : {"Topic0", "Topic2", "Topic3", "Topic5", "Topic8", "Topic9"})
      Tick(p.Box(name));
    // The expected message and its answer are set up before the tick that raises it.
    p.rig.prompter.Expect("The maximum number of information request boxes you can check is 6.",
                          PromptAnswer::kOk, "Vendlink");
    Tick(p.Box("Topic1"));
    QVERIFY(p.rig.prompter.AllAnswered());
    QVERIFY(!p.Box("Topic1")->isChecked());
    // Position i stands for box Topic i: true at 0, 2, 3, 5, 8 and 9, and false at 1, the refused
    // one.
    const std::array<bool, 10> six = {true, false, true,  true, false,
                                      true, false, false, true, true};
    QCOMPARE(p.rig.request.information.topics, six);
    QVERIFY(p.next());
  }

  // Either one is enough. The tick is taken back before the comment is typed, so each opens Next
  // by itself.
  void anInformationRequestNeedsABoxOrAComment() {
    PageRig p(kStartInformation, kPageInformation);
    QVERIFY(!p.next());
    Tick(p.Box("Topic4"));
    QVERIFY(p.next());
    Tick(p.Box("Topic4"));
    QVERIFY(!p.next());
    p.Text("Comments")->setFocus();
    QTest::keyClicks(p.Text("Comments"), QStringLiteral("Price list, please."));
    QVERIFY(p.next());
    QCOMPARE(p.rig.request.information.description, std::string("Price list, please."));
    p.rig.Click(WizardButton::kNext);
    QCOMPARE(p.rig.page(), int(kPageLetterView));
  }

  void aRegistrationWithNothingChosenGoesOn() {
    PageRig p(kStartRegistration, kPageRegistration);
    QCOMPARE(p.Heading(), QStringLiteral("PRODUCT REGISTRATION"));
    QVERIFY(p.next());
    QVERIFY(p.Box("IncludeDiags")->isChecked());  // a new request sends its diagnostics
    // The box starts ticked, so this click clears it, and the request then passes to the letter
    // without collecting.
    Tick(p.Box("IncludeDiags"));
    p.rig.Click(WizardButton::kNext);
    QCOMPARE(p.rig.page(), int(kPageLetterView));
    // Compared as a whole, so an answer that is filled in without being chosen fails the test,
    // whichever field it lands in.
    const RegistrationRequest nothing_chosen{0, 0, 0, 0, 0, 0, 0, 0, 0, ""};
    QCOMPARE(p.rig.request.registration, nothing_chosen);
    QCOMPARE(p.rig.request.collect.data_type, DataType::kNone);
  }

  void registrationAnswersAndTheWayToTheDiagnostics() {
    PageRig p(kStartRegistration, kPageRegistration);
    auto* occupation = p.Control<QComboBox>(QStringLiteral("YourOccupation"));
    QCOMPARE(occupation->count(), 9);
    occupation->setFocus();
    // End goes to the last of the nine entries, index 8; the Down key below moves the other list
    // from index 0 to 1.
    QTest::keyClick(occupation, Qt::Key_End);
    auto* where = p.Control<QComboBox>(QStringLiteral("WherePurchased"));
    where->setFocus();
    QTest::keyClick(where, Qt::Key_Down);
    Tick(p.Box("ResellerInfo"));
    p.Text("Comment")->setFocus();
    QTest::keyClicks(p.Text("Comment"), QStringLiteral("Bought at the fair."));
    // A reference into the live request: the answers are there as soon as they are given, before
    // Next is clicked. A ticked box counts as 1, an untouched one as 0.
    const RegistrationRequest& g = p.rig.request.registration;
    QCOMPARE(g.your_occupation, int16_t{8});
    QCOMPARE(g.where_purchased, int16_t{1});
    QCOMPARE(g.reseller_info, int16_t{1});
    QCOMPARE(g.multi_user, int16_t{0});
    QCOMPARE(g.comment, std::string("Bought at the fair."));

    // With diagnostics the System Diagnostic page collects at once.
    p.rig.Click(WizardButton::kNext);
    // The collector runs exactly once, and the wizard is already on the letter afterwards, with no
    // further click.
    QCOMPARE(p.rig.services.Count("RunCollector"), 1);
    QCOMPARE(p.rig.request.collect.data_type, DataType::kCollect);
    QCOMPARE(p.rig.page(), int(kPageLetterView));
  }

  // The question is worded differently in the two layouts. Each pass builds a new wizard, since
  // the font size has to be set before the page is first shown.
  void theLargeFontLayoutAsksWhereTheProductWasBought() {
    for (bool large : {false, true}) {
      PageRig p(kStartRegistration, kPageRegistration, large);
      auto* where = p.Control<QComboBox>(QStringLiteral("WherePurchased"));
      QLabel* label = nullptr;
      // The label is found through its buddy, the list it belongs to, so the check also covers
      // that link, which a mnemonic would follow.
      for (QLabel* l : p.rig.wizard->PageWithId(kPageRegistration)->findChildren<QLabel*>())
        if (l->buddy() == where) label = l;
      // Stops the test here if no label points to the list; the next check reads through the
      // pointer.
      QVERIFY(label);
      QCOMPARE(label->text(), large ? QStringLiteral("Where did you\nbuy our product?")
                                    : QStringLiteral("Where did you\npurchase our product?"));
    }
  }
};

}  // namespace vl::gui

// Each test program has its own main, so these tests run apart from those of the type of request
// page.
QTEST_MAIN(vl::gui::TypePagesTest)
#include "type_pages_test.moc"
