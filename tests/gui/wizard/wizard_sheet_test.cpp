// The wizard frame and its page base: the enter/leave protocol of SetActivePage, the page list,
// the large-font layout number, and the modal run with its owner and end codes.
#include "gui/ui/wizard_sheet.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace vl::gui {
namespace {

// A page that records the protocol and refuses to be left while `refuse` is set.
class RecordingPage : public CWizardPage {
 public:
  // The log is held by reference and must outlive the page. The second number, id + 100, is the
  // one largeFontLayout expects as the large layout: 294 for page 194.
  RecordingPage(int id, std::vector<std::string>& log)
      : CWizardPage(id, id + 100, "P"), log_(log) {}
  bool refuse = false;
  int creations = 0;
  QLineEdit* edit = nullptr;

 protected:
  bool CreatePage() override {
    ++creations;
    edit = new QLineEdit(this);
    (new QVBoxLayout(this))->addWidget(edit);
    return true;
  }
  bool ExchangeData(bool to_record) override {
    // Logged before the answer is given, so a refused leave shows up too.
    log_.push_back((to_record ? "leave " : "enter ") + std::to_string(id()));
    // Only leaving can fail; entering succeeds even while `refuse` is set.
    return !(to_record && refuse);
  }

 private:
  std::vector<std::string>& log_;
};

// The log is declared before the sheet so that it outlives the pages writing to it. `pages` holds
// bare pointers, good only while the sheet lives.
struct Sheet {
  std::vector<std::string> log;
  CWizardSheet sheet;
  std::vector<RecordingPage*> pages;
  Sheet() {
    for (int id : {10, 20, 30}) {
      auto page = std::make_unique<RecordingPage>(id, log);
      // The pointer is taken before the move, which leaves `page` empty.
      pages.push_back(page.get());
      sheet.AddPage(std::move(page));
    }
    // A child widget counts as visible only when its window is shown, so the isVisible checks
    // depend on this.
    sheet.show();
  }
};

}  // namespace

// Each slot is run as a test of its own and builds its own objects, so no state passes from one to
// the next.
class WizardSheetTest : public QObject {
  Q_OBJECT

 private slots:
  void pageList() {
    Sheet s;
    QCOMPARE(s.sheet.PageCount(), 3);
    QCOMPARE(s.sheet.IndexOf(20), 1);
    QCOMPARE(s.sheet.IndexOf(25), -1);
    QCOMPARE(s.sheet.Page(3), nullptr);
    QCOMPARE(s.sheet.Page(-1), nullptr);
    // The index is already 0 before a page has been entered; only the null ActivePage tells that
    // none is active.
    QCOMPARE(s.sheet.active_index(), 0);
    QCOMPARE(s.sheet.ActivePage(), nullptr);
    QCOMPARE(s.pages[0]->sheet(), &s.sheet);
  }

  void enterAndLeave() {
    Sheet s;
    QVERIFY(s.sheet.SetActivePage(0));
    QVERIFY(s.sheet.SetActivePage(0));  // the first page re-entered is not left
    QVERIFY(s.sheet.SetActivePage(2));
    QVERIFY(s.sheet.SetActivePage(0));
    QVERIFY(s.sheet.SetActivePage(2));
    QCOMPARE(s.log, (std::vector<std::string>{"enter 10", "enter 10", "leave 10", "enter 30",
                                              "leave 30", "enter 10", "leave 10", "enter 30"}));
    // Page 10 was entered three times and page 30 twice, yet each was created once; page 20, never
    // entered, was not created at all.
    QCOMPARE(s.pages[0]->creations, 1);
    QCOMPARE(s.pages[2]->creations, 1);
    QCOMPARE(s.pages[1]->creations, 0);
    QVERIFY(s.pages[2]->isVisible());
    QVERIFY(s.pages[2]->isEnabled());
    QVERIFY(!s.pages[0]->isVisible());
    QVERIFY(!s.pages[0]->isEnabled());
    // Focus arrives through the event loop, hence the retry. A window the desktop does not
    // activate cannot have it, so that case passes as well.
    QTRY_VERIFY(s.pages[2]->edit->hasFocus() || !s.sheet.isActiveWindow());
    QCOMPARE(s.sheet.ActivePageId(), 30);
  }

  void aRefusingPageKeepsTheSheet() {
    Sheet s;
    QVERIFY(s.sheet.SetActivePage(1));
    s.pages[1]->refuse = true;
    // Drops "enter 20", leaving only what the refused change adds.
    s.log.clear();
    QVERIFY(!s.sheet.SetActivePage(2));
    QCOMPARE(s.log, std::vector<std::string>{"leave 20"});
    QCOMPARE(s.sheet.active_index(), 1);
    QVERIFY(s.pages[1]->isVisible());
    // The refusal comes before the target page is created.
    QCOMPARE(s.pages[2]->creations, 0);
    QVERIFY(!s.sheet.SetActivePage(3));  // no such page
  }

  void noPage() {
    Sheet s;
    QVERIFY(s.sheet.SetActivePage(1));
    // An index of -1 leaves the current page and enters none, and this counts as success.
    QVERIFY(s.sheet.SetActivePage(-1));
    QCOMPARE(s.sheet.ActivePage(), nullptr);
    QVERIFY(!s.pages[1]->isVisible());
  }

  void largeFontLayout() {
    std::vector<std::string> log;
    RecordingPage page(194, log);
    QCOMPARE(page.layout_id(), 194);
    page.set_large_fonts(true);
    QCOMPARE(page.layout_id(), 294);
    QCOMPARE(page.id(), 194);
  }

  void modalRunDisablesTheOwner() {
    QWidget owner;
    owner.show();
    CWizardSheet sheet(&owner);
    bool owner_disabled = false;
    // Queued beforehand because RunModal blocks; the timer fires once its event loop is running.
    QTimer::singleShot(0, &sheet, [&] {
      owner_disabled = !owner.isEnabled();
      QVERIFY(sheet.running());
      sheet.EndModal(CWizardSheet::kEndOk);
    });
    // The braces turn the enumerator into an int, as QCOMPARE wants both sides of one type.
    QCOMPARE(sheet.RunModal(), int{CWizardSheet::kEndOk});
    QVERIFY(owner_disabled);
    QVERIFY(owner.isEnabled());
    QVERIFY(!sheet.isVisible());
    QVERIFY(!sheet.running());
  }

  void quitEndsTheRunAsACancel() {
    CWizardSheet sheet;
    // The exit code 0 does not come through as the result: a run ended from outside reports a
    // cancel.
    QTimer::singleShot(0, &sheet, [] { QCoreApplication::exit(0); });
    QCOMPARE(sheet.RunModal(), int{CWizardSheet::kEndCancel});
  }
};

}  // namespace vl::gui

// Supplies main with a QApplication, which the widgets need. The moc include below it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(vl::gui::WizardSheetTest)
#include "wizard_sheet_test.moc"
