// Opening a previous request from the type of request page, as the wizard does when the home
// dialog's "Open Previous Request" starts it: the list, the request read back with every answer in
// place, a sent one as a repeat with its confirmation number, Next when the page is complete, and
// what a cancelled or failed choice leaves.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>

#include "core/diagnostics/container.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/settings/date_format.h"
#include "gui/dialogs/previous_request_dialog.h"
#include "gui/support/fixture_database.h"
#include "gui/support/modal.h"
#include "gui/wizard/wizard_fixture.h"
#include "support/filled_request.h"
#include "support/saved_requests.h"

namespace vl::gui {

using test::WhenModal;

namespace {

// Northwind Systems (the filled request's vendor) makes the NetWidget, whose problem list has
// fourteen symptoms and two questions.
test::FixtureDatabase::Files Fixture() {
  // Symptom i gets code 100 + i, so the codes run from 101 to 114. `probcode` takes one row for
  // each, while `codes` becomes "101,102,...,114,", and its trailing comma lets the question codes
  // follow directly.
  std::string probcode, codes;
  for (int i = 1; i <= 14; ++i) {
    probcode += std::to_string(100 + i) + ",\"Widget symptom " + std::to_string(i) + "\"\n";
    codes += std::to_string(100 + i) + ",";
  }
  // The tables join by number. Product 20 carries vendor 45361 and, near the end of its row, the 2
  // that opens the "Widget" row of `problems`. That row holds the fourteen symptom codes and then
  // 201 and 202, which `question` spells out; the 0 stands where a third question would be.
  return {{"vendors", "45361,\"Northwind Systems\",\"support@northwind.example\",7\n"},
          {"products", "20,45361,\"NetWidget\",,,,,,1,2,1,\n"},
          {"problems", "2,\"Widget\",0," + codes + "201,202,0\n"},
          {"probcode", probcode},
          {"question", "201,\"Is the cable plugged in?\"\n202,\"Which driver do you use?\"\n"}};
}

// A wizard over the fixture database and a Data directory of its own. Member order matters:
// `fixture` comes first, so it is destroyed after the wizard rig whose host points at its
// database.
struct Rig {
  test::FixtureDatabase fixture{Fixture()};
  test::WizardRig rig{true, &CreateRequestPage};
  // Declared after `rig` because its initialiser reads the home directory from it.
  std::string data = rig.home.home() + "Data/";

  Rig() {
    // The database and directories must be in the request before StartWith starts the wizard,
    // since the list and the pages work from them.
    rig.host.db = &fixture.db();
    rig.request.dirs.data = data;
    rig.request.dirs.working_diagnostic_file = "VENDLINK.QX_";
    (void)MakeDirectories(data);
  }

  // A request of `type` saved on `day` of March 2026, its package's path.
  std::string Save(RequestType type, int day,
                   const std::string& comment = "How do I print labels?") {
    // Starts from the filled request and overrides only what the tests depend on. The hour is
    // fixed at 10:00, so `day` alone decides where the package comes in the list.
    SupportRequest r = test::FilledRequest(type);
    r.request_file = rig.request.request_file;
    r.collect.data_type = DataType::kNone;
    r.how_to_comment = comment;
    return test::SaveRequestPackage(r, data, {{2026, 3, day}, 10, 0, 0});
  }

  // Starts as the home dialog's choice does; `choose` acts in the list when it opens.
  void StartWith(std::function<void(PreviousRequestDialog*)> choose) {
    // The handler is armed before the start, so it is in place whenever the list opens. It runs
    // while the wizard is running, so anything a test captures by reference must live until then.
    WhenModal<PreviousRequestDialog>(std::move(choose));
    rig.Start(kStartPreviousRequest);
    // A QVERIFY that fails here returns from StartWith only; the calling test goes on to its own
    // checks.
    QVERIFY(QTest::qWaitForWindowExposed(rig.wizard.get()));
  }

  // Finds a control by object name on the page with this id, which need not be the page now shown.
  // A missing control fails the test under its name, so the log says which one it was.
  template <class T>
  T* Control(int page, const char* name) const {
    T* control = rig.wizard->PageWithId(page)->findChild<T*>(QString::fromLatin1(name));
    if (!control) QTest::qFail(name, __FILE__, __LINE__);
    return control;
  }
};

// `line` counts from 0 at the top of the list, where the newest package stands. The line is made
// current first because OK opens the current one.
void ChooseLine(PreviousRequestDialog* dialog, int line) {
  dialog->list()->setCurrentItem(dialog->list()->topLevelItem(line));
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OkButton")), Qt::LeftButton);
}

void Cancel(PreviousRequestDialog* dialog) {
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("CancelButton")),
                    Qt::LeftButton);
}

}  // namespace

// Qt Test runs each private slot as a test by itself. Each one builds its own Rig, so packages
// saved by one test are not listed in the next.
class PreviousRequestTest : public QObject {
  Q_OBJECT

 private slots:
  void aHowToReopensOnItsPageWithItsComment() {
    Rig r;
    // The comment is saved with CR LF, and the edit box is expected to show the same break as a
    // single LF.
    const std::string package = r.Save(RequestType::kHowTo, 3, "How do I print\r\nlabels?");
    r.rig.request.collect.data_type = DataType::kNone;
    r.StartWith([](PreviousRequestDialog* d) { ChooseLine(d, 0); });
    // The page changes through the event loop some time after the choice, so the check polls
    // instead of comparing once. The int() is there because QCOMPARE wants both sides to be of one
    // type.
    QTRY_COMPARE(r.rig.page(), int(kPageHowTo));
    // The start mode is used up once the request is open. Going Back below therefore stays on the
    // type of request page.
    QCOMPARE(r.rig.host.mode, kStartNone);
    SupportRequest& q = r.rig.request;
    QCOMPARE(q.user.request_type, RequestType::kHowTo);
    QCOMPARE(q.collect.data_type, DataType::kNone);  // as the page had it
    QCOMPARE(q.req.repeat_request, int16_t{0});
    QCOMPARE(q.package_path, package);
    QCOMPARE(r.Control<QPlainTextEdit>(kPageHowTo, "HowToComment")->toPlainText(),
             QStringLiteral("How do I print\nlabels?"));
    QVERIFY(r.rig.button(WizardButton::kNext)->isEnabled());

    // The type of request page shows the request it stands on.
    r.rig.Click(WizardButton::kBack);
    QCOMPARE(r.rig.page(), int(kPageTypeOfRequest));
    QCOMPARE(r.Control<QLineEdit>(kPageTypeOfRequest, "Product")->text(),
             QStringLiteral("NetWidget"));
    QCOMPARE(r.Control<QLabel>(kPageTypeOfRequest, "Vendor")->text(),
             QStringLiteral("Northwind Systems"));
    QVERIFY(!r.Control<QCheckBox>(kPageTypeOfRequest, "RepeatRequest")->isChecked());
    QVERIFY(!r.Control<QPushButton>(kPageTypeOfRequest, "SelectVendor")->isEnabled());
    QVERIFY(r.Control<QRadioButton>(kPageTypeOfRequest, "RequestType1")->isChecked());
  }

  void aSentProblemReportReopensAsARepeatWithItsConfirmation() {
    Rig r;
    // MarkPackageSent returns the path the package has from now on. That path, not the one from
    // Save, is what the request must name as its previous collection.
    const std::string sent =
        test::MarkPackageSent(r.Save(RequestType::kProblemReport, 4), "6C4PK3Q7.Z01", 1);
    r.StartWith([](PreviousRequestDialog* d) { ChooseLine(d, 0); });
    QTRY_COMPARE(r.rig.page(), int(kPageProblemReport));
    SupportRequest& q = r.rig.request;
    // This box is on the type of request page, although the wizard already stands on the Problem
    // Report page.
    QVERIFY(r.Control<QCheckBox>(kPageTypeOfRequest, "RepeatRequest")->isChecked());
    QCOMPARE(q.req.repeat_request, int16_t{1});
    QCOMPARE(std::string(TextOf(q.user.confirmation)), std::string("6C4PK3Q7.Z01"));
    QCOMPARE(q.collect.data_type, DataType::kPrevious);
    QCOMPARE(q.collect.prev_collect_filename, sent);
    QCOMPARE(q.req.product_number, 20);

    // Leaving the type of request page kept every answer read from the package.
    auto* symptom = r.Control<QCheckBox>(kPageProblemReport, "Symptom13");
    // Object names count from 0 and the fixture's labels from 1, so Symptom13 shows "Widget
    // symptom 14", code 114.
    QCOMPARE(symptom->text(), QStringLiteral("Widget symptom 14"));
    QVERIFY(symptom->isChecked());
    QVERIFY(r.Control<QCheckBox>(kPageProblemReport, "Symptom0")->isChecked());
    // The vendor's questions and the prompt come first, and the description read from the package
    // follows under a line of forty equal signs. The old text is kept whole, and its line break
    // appears as LF.
    QCOMPARE(r.Control<QPlainTextEdit>(kPageProblemReport, "Description")->toPlainText(),
             QStringLiteral("1) Is the cable plugged in?\n\n2) Which driver do you use?\n\n"
                            "Please describe your problem in detail:\n\n\n"
                            "Previous request description:\n") +
                 QString(40, '=') + QStringLiteral("\nIt fails\nat once."));
    QVERIFY(r.rig.button(WizardButton::kNext)->isEnabled());
    r.rig.Click(WizardButton::kNext);
    // Boxes 0, 3 and 13 were ticked in the saved request. Their labels become the symptom lines in
    // box order, which also proves box 3, not looked at above.
    QCOMPARE(
        q.problem.symptom_lines,
        (std::vector<std::string>{"Widget symptom 1", "Widget symptom 4", "Widget symptom 14"}));
    QCOMPARE(std::string(TextOf(q.user.confirmation)),
             std::string("6C4PK3Q7.Z01"));  // no reset on the way
  }

  void deletingTheSecondOfThreeThenOpeningTheNewSecond() {
    Rig r;
    r.Save(RequestType::kHowTo, 3, "The third, oldest");
    r.Save(RequestType::kHowTo, 4, "The second");
    r.Save(RequestType::kHowTo, 5, "The first, newest");
    // The question comes up inside the click on Delete, so its answer has to be queued beforehand.
    // FormatDate takes day, month, year: 4, 3, 2026 is the second package's 4 March.
    r.rig.prompter.Expect("Are you sure you want to remove " + FormatDate(4, 3, 2026) +
                              " \"How To\" Request  Unread NetWidget: NW-1234; The second...?",
                          PromptAnswer::kYes, "Confirmation");
    r.StartWith([&](PreviousRequestDialog* d) {
      d->list()->setCurrentItem(d->list()->topLevelItem(1));
      QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("DeleteButton")), Qt::LeftButton);
      ChooseLine(d, 1);
    });
    QTRY_COMPARE(r.rig.page(), int(kPageHowTo));
    QCOMPARE(r.rig.request.how_to_comment, std::string("The third, oldest"));
  }

  // Cancelled, the list has changed nothing: not the request in hand, not its diagnostic file.
  void cancelledTheRequestStaysAsItWas() {
    Rig r;
    r.Save(RequestType::kFeedback, 3);
    SupportRequest& q = r.rig.request;
    // This has the name given as the working diagnostic file, in the same directory, so it is the
    // very file the wizard would work on.
    const std::string diagnostics = r.data + "VENDLINK.QX_";
    QVERIFY(CreateDataFile(diagnostics));
    // The four letters fill the start of the record and the rest is zero, as the section is
    // written at its full fixed size.
    std::array<uint8_t, kDescriptionRecordSize> record{'m', 'i', 'n', 'e'};
    QVERIFY(WriteSection(diagnostics, kDescriptionSection, record));
    const Result<std::string> before_bytes = ReadWholeFile(diagnostics);
    QVERIFY(before_bytes);
    q.package_path = diagnostics;
    q.collect.data_type = DataType::kPrevious;
    q.collect.prev_collect_descr = "mine";
    SupportRequest before;
    bool cancelled = false;
    r.StartWith([&](PreviousRequestDialog* d) {
      // Starting the wizard may itself fill in parts of the request. A copy taken before StartWith
      // would count those as changes made by the list.
      before = q;  // as the page stands when the list opens
      Cancel(d);
      cancelled = true;
    });
    // Without this wait the comparisons could run before the list had opened and would then pass
    // without testing anything. It also keeps the captured locals alive until the handler has run.
    QTRY_VERIFY(cancelled);
    QCOMPARE(r.rig.page(), int(kPageTypeOfRequest));
    QCOMPARE(q.package_path, before.package_path);
    QCOMPARE(q.collect, before.collect);
    QCOMPARE(q.req, before.req);
    QCOMPARE(q.user, before.user);
    const Result<std::string> after_bytes = ReadWholeFile(diagnostics);
    QVERIFY(after_bytes);
    QVERIFY(*after_bytes == *before_bytes);
  }

  void aPackageWithoutItsRequestCannotBeOpened() {
    Rig r;
    const std::string package = r.data + "6C3P-001.Z01";
    QVERIFY(CreateDataFile(package));
    // A description section alone is enough for the package to get a line in the list, but it
    // holds no request to read back.
    std::array<uint8_t, kDescriptionRecordSize> record{};
    QVERIFY(WriteSection(package, kDescriptionSection, record));
    r.rig.prompter.Expect("Unable to create record", PromptAnswer::kOk, "Vendlink");
    r.StartWith([](PreviousRequestDialog* d) { ChooseLine(d, 0); });
    // The message is the last sign of the failed opening, so the test waits for it before looking
    // at the page and the request.
    QTRY_VERIFY(r.rig.prompter.AllAnswered());
    QCOMPARE(r.rig.page(), int(kPageTypeOfRequest));
    QCOMPARE(r.rig.request.package_path, std::string());
    QCOMPARE(r.rig.request.user.request_type, RequestType::kProblemReport);
  }
};

}  // namespace vl::gui

// The class with Q_OBJECT is defined in this source file, so its moc output is included below;
// without it the meta-object code would be missing at link time.
QTEST_MAIN(vl::gui::PreviousRequestTest)
#include "previous_request_test.moc"
