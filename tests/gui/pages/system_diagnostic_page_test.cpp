// The System Diagnostic page inside the request wizard: the three choices with their texts and
// the warning icon, the prior-file list with its rules, OK and Cancel of that list, and a prior
// file that has gone since it was chosen.
#include "gui/pages/system_diagnostic_page.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "core/collection/collector_run.h"
#include "gui/dialogs/prior_file_dialog.h"
#include "gui/support/modal.h"
#include "gui/ui/text.h"
#include "gui/wizard/wizard_fixture.h"
#include "support/diagnostic_file.h"

namespace vl::gui {
namespace {

QString Text(std::string_view text) {
  return FromBytes(text);
}

// A wizard on the System Diagnostic page of a Problem Report (or a Registration), over a Data
// directory of the test's own.
struct DiagnosticRig {
  // The rig supplies no vendor database: what these tests look at depends on the request type and
  // on the files in `data`.
  test::WizardRig rig{true, &CreateRequestPage};
  test::TempDir data;

  // The type is only remembered here. Show() puts it into the request later, once the wizard has
  // started.
  explicit DiagnosticRig(RequestType request_type = RequestType::kProblemReport) {
    rig.request.dirs.data = data.path();
    rig.request.dirs.working_diagnostic_file = "VENDLINK.QX_";
    type = request_type;
  }
  // A usable prior file named `name`, modified on `day` of March 2024.
  void Prior(const std::string& name, int day = 1, long size = 30000) const {
    // The defaults make a file the list accepts: 30000 bytes is large enough, where 20000 is not.
    // `day` sets the modification time, by which the list is sorted.
    test::PriorFileSpec prior;
    prior.description = "About " + name;
    prior.size = size;
    prior.modified = {{2024, 3, day}, 12, 0, 0};
    if (!test::MakePriorFile(data / name, prior)) QTest::qFail("no prior file", __FILE__, __LINE__);
  }
  void Show() {
    // From the Problem Report page, whatever the type: a Registration would start collecting.
    rig.Start(kStartProblemReport);
    // Set between Start and Next, so that the System Diagnostic page is entered with the type
    // under test although the wizard came through the Problem Report page.
    rig.request.user.request_type = type;
    // Calls the wizard's own Next() and does not click the button. With nothing ticked or typed on
    // the Problem Report page, the button would be disabled.
    rig.wizard->Next();
    if (rig.page() != kPageSystemDiagnostic)
      QTest::qFail("the wizard is not on the System Diagnostic page", __FILE__, __LINE__);
  }
  SystemDiagnosticPage* page() const {
    return static_cast<SystemDiagnosticPage*>(rig.wizard->PageWithId(kPageSystemDiagnostic));
  }
  QRadioButton* choice(DataType data_type) const { return page()->choice(data_type); }
  // Takes the number the request stores: 0 is a new collection, 1 a prior file and 2 leaving the
  // diagnostics out.
  QRadioButton* choice(int data_type) const {
    return choice(FromStoredNumber<DataType>(static_cast<int16_t>(data_type)));
  }
  // On the button's circle: a button may be wider than its text, and only they take a click.
  void Click(int data_type) const {
    QRadioButton* button = choice(data_type);
    QTest::mouseClick(button, Qt::LeftButton, {},
                      QPoint(button->height() / 2, button->height() / 2));
  }
  int data_type() const { return StoredNumber(rig.request.collect.data_type); }
  QString explanation() const { return page()->explanation()->text(); }
  // Asks about visibility relative to the page, so the answer is about the icon and not about the
  // window around it.
  bool icon_shown() const { return page()->warning_icon()->isVisibleTo(page()); }

  RequestType type;
};

}  // namespace

class SystemDiagnosticPageTest : public QObject {
  Q_OBJECT

 private slots:
  void collectingNewIsTheDefault() {
    DiagnosticRig d;
    d.Show();
    QVERIFY(d.choice(DataType::kCollect)->isChecked());
    QCOMPARE(d.data_type(), 0);
    QCOMPARE(d.explanation(), Text(kCollectNewText));
    QVERIFY(!d.icon_shown());
    // The prior file's label and box are enabled only while that choice is in force.
    QVERIFY(!d.page()->findChild<QLabel*>("PriorFileLabel")->isEnabled());
    QVERIFY(!d.page()->prior_file()->isEnabled());
    QVERIFY(d.rig.button(WizardButton::kNext)->isEnabled());
    QCOMPARE(d.page()->prior_file()->font().bold(), false);
  }

  void smallOrHowToFilesLeaveNothingToChoose() {
    DiagnosticRig d;
    // None of the three files may be offered: the first is too small, the second belongs to a
    // how-to request, and the third has the name of the working diagnostic file. With nothing left
    // to list, the choice is disabled.
    d.Prior("Q12P0001.QX_", 1, 20000);
    d.Prior("Q12H0002.QX_");
    d.Prior("VENDLINK.QX_");
    d.Show();
    QVERIFY(!d.choice(DataType::kPrevious)->isEnabled());
  }

  // Qt Test pairs this with omitShowsTheWarning by its name and runs that test once for every row.
  void omitShowsTheWarning_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("problem report") << int(RequestType::kProblemReport)
                                    << Text(std::string(kOmitWarning) + std::string(kOmitAdvice));
    QTest::newRow("registration: no warning sentence, still the icon")
        << int(RequestType::kRegistration) << Text(kOmitAdvice);
  }
  void omitShowsTheWarning() {
    // The table carries the type as a plain int, which needs no registration with Qt; here it
    // becomes a RequestType again.
    QFETCH(int, type);
    QFETCH(QString, text);
    DiagnosticRig d(FromStoredNumber<RequestType>(static_cast<int16_t>(type)));
    d.Show();
    d.Click(2);
    QCOMPARE(d.data_type(), 2);
    QCOMPARE(d.explanation(), text);
    QVERIFY(d.icon_shown());
    // Going back to a new collection must take the icon away again as well as change the stored
    // number.
    d.Click(0);
    QCOMPARE(d.data_type(), 0);
    QVERIFY(!d.icon_shown());
  }

  void cancellingTheListReturnsToTheChoiceBefore_data() {
    // Both ways to reach the list are tried, since Cancel must return to the choice made before it
    // and not to a fixed default.
    QTest::addColumn<int>("before");
    QTest::newRow("omit") << 2;
    QTest::newRow("collect new") << 0;
  }
  void cancellingTheListReturnsToTheChoiceBefore() {
    QFETCH(int, before);
    DiagnosticRig d;
    // At least one usable file is needed. Without it the prior-file choice is disabled and the
    // click would open no list.
    d.Prior("Q12P0001.QX_");
    d.Show();
    d.Click(before);
    bool listed = false;
    // The request already says 1 while the list is still open. Cancel therefore has to put the old
    // choice back, and with it the text and the icon.
    test::WhenModal<PriorFileDialog>([&](PriorFileDialog* dialog) {
      listed = dialog->list()->topLevelItemCount() == 1;
      // While the list is open the page says what choosing a prior file means.
      QCOMPARE(d.data_type(), 1);
      QCOMPARE(d.explanation(), Text(kPriorFileText));
      QTest::mouseClick(dialog->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
    });
    d.Click(1);
    // Stays false if the list never opened or did not hold exactly the one file.
    QVERIFY(listed);
    QCOMPARE(d.data_type(), before);
    QVERIFY(d.choice(before)->isChecked());
    QCOMPARE(d.explanation(), before == 2
                                  ? Text(std::string(kOmitWarning) + std::string(kOmitAdvice))
                                  : Text(kCollectNewText));
    QCOMPARE(d.icon_shown(), before == 2);
    QVERIFY(d.rig.request.collect.prev_collect_filename.empty());
  }

  void theListNewestFirstAndOkTakesTheFile() {
    DiagnosticRig d;
    // The files are made in the order of days 1, 9, 5, so a list left in order of creation or name
    // would fail. Newest first gives 9, 5, 1.
    d.Prior("Q12P0001.QX_", 1);
    d.Prior("Q12R-002.QX_", 9);  // not sent: no confirmation number
    d.Prior("Q12P0003.QX_", 5);
    d.Show();
    test::WhenModal<PriorFileDialog>([&](PriorFileDialog* dialog) {
      QTreeWidget* list = dialog->list();
      QCOMPARE(dialog->windowTitle(),
               QStringLiteral("Select Previously Collected Diagnostic File"));
      QCOMPARE(list->headerItem()->text(0), QStringLiteral("Date:"));
      QCOMPARE(list->headerItem()->text(1), QStringLiteral("Confirmation:"));
      QCOMPARE(list->headerItem()->text(2), QStringLiteral("Description:"));
      QCOMPARE(list->topLevelItemCount(), 3);
      // The confirmation column is empty for the file that was not sent. For the other two it
      // shows the file name.
      QCOMPARE(list->topLevelItem(0)->text(1), QString());
      QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("About Q12R-002.QX_"));
      QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("Q12P0003.QX_"));
      QCOMPARE(list->topLevelItem(2)->text(1), QStringLiteral("Q12P0001.QX_"));
      // The newest file is selected to begin with. One press of Down moves to the file of day 5,
      // so OK is tested on a line that had to be chosen.
      QCOMPARE(list->currentItem(), list->topLevelItem(0));
      QTest::keyClick(list, Qt::Key_Down);
      QTest::mouseClick(dialog->findChild<QPushButton*>("OkButton"), Qt::LeftButton);
    });
    d.Click(1);
    QCOMPARE(d.data_type(), 1);
    QCOMPARE(d.rig.request.collect.prev_collect_filename, d.data / "Q12P0003.QX_");
    // The stored text is confirmation and description with a tab between them; the page shows the
    // tab as three spaces.
    QCOMPARE(d.rig.request.collect.prev_collect_descr,
             std::string("Q12P0003.QX_\tAbout Q12P0003.QX_"));
    QCOMPARE(d.page()->prior_file()->text(), QStringLiteral("Q12P0003.QX_   About Q12P0003.QX_"));
    QVERIFY(d.page()->prior_file()->isEnabled());
    QCOMPARE(d.explanation(), Text(kPriorFileText));

    // Cancel now keeps the file chosen before.
    test::ClickInModal<PriorFileDialog>("CancelButton");
    // The choice before this second list is already the prior file, so Cancel goes back to it,
    // with its file name unchanged.
    d.Click(1);
    QCOMPARE(d.data_type(), 1);
    QCOMPARE(d.rig.request.collect.prev_collect_filename, d.data / "Q12P0003.QX_");

    // Next hands the chosen file to the program.
    d.rig.wizard->Next();
    // With a prior file, Next calls the program once to take it over and goes straight on to the
    // letter.
    QCOMPARE(d.rig.services.Count("UsePreviousDiagnosticFile"), 1);
    QCOMPARE(d.rig.page(), int(kPageLetterView));
  }

  void aPriorFileThatHasGoneTurnsTheChoiceBackSilently() {
    DiagnosticRig d;
    d.Prior("Q12P0001.QX_");
    d.Prior("Q12P0002.QX_");
    // The request is set up as if the file had been chosen on an earlier visit. The file is then
    // removed before the page is entered, which is when the page looks for it.
    d.rig.request.collect.data_type = DataType::kPrevious;
    d.rig.request.collect.prev_collect_filename = d.data / "Q12P0002.QX_";
    d.rig.request.collect.prev_collect_descr = "Q12P0002.QX_\tAbout it";
    ::unlink((d.data / "Q12P0002.QX_").c_str());
    d.Show();  // the prompter fails the test on any message
    QCOMPARE(d.data_type(), 0);
    QVERIFY(d.choice(DataType::kCollect)->isChecked());
    QCOMPARE(d.page()->prior_file()->text(), QString());
    // Q12P0001.QX_ is still there, so the choice stays open although the chosen file has gone.
    QVERIFY(d.choice(DataType::kPrevious)->isEnabled());
    // Cancelling the list now returns to the new collection, never to the file that has gone.
    test::ClickInModal<PriorFileDialog>("CancelButton");
    d.Click(1);
    QCOMPARE(d.data_type(), 0);
    QVERIFY(d.choice(DataType::kCollect)->isChecked());
  }

  void aPriorFileStillThereIsShownAgain() {
    DiagnosticRig d;
    d.Prior("Q12P0001.QX_");
    // The counterpart of the test above: the chosen file still exists, so the page keeps the
    // choice.
    d.rig.request.collect.data_type = DataType::kPrevious;
    d.rig.request.collect.prev_collect_filename = d.data / "Q12P0001.QX_";
    d.rig.request.collect.prev_collect_descr = "Q12P0001.QX_\tAbout it";
    d.Show();
    QVERIFY(d.choice(DataType::kPrevious)->isChecked());
    // The text comes from the request and not from the file, whose own description is "About
    // Q12P0001.QX_".
    QCOMPARE(d.page()->prior_file()->text(), QStringLiteral("Q12P0001.QX_   About it"));
  }

  void theListWithoutFilesOffersNoOk() {
    // The dialog is built directly, because with no usable file the page disables the choice that
    // would open it.
    test::TempDir data;
    PriorFileDialog dialog(data.path(), "VENDLINK.QX_");
    QVERIFY(!dialog.findChild<QPushButton*>("OkButton")->isEnabled());
    QCOMPARE(dialog.list()->topLevelItemCount(), 0);
  }

  void whileCollectingThePageSaysSo() {
    DiagnosticRig d;
    d.Show();
    // Called directly, without starting a collection; only the text and the icon matter here.
    d.page()->ShowCollecting();
    QCOMPARE(d.explanation(), Text(kCollectingText));
    QVERIFY(!d.icon_shown());
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::SystemDiagnosticPageTest)
#include "system_diagnostic_page_test.moc"
