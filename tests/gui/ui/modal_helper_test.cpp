// The modal helpers of the GUI tests end every modal loop they stand for, so that a test that goes
// wrong fails within seconds instead of hanging until the watchdog kills the program. Each case
// here goes wrong on purpose; its failure is expected, its end in time is what counts.
#include <QDialog>
#include <QElapsedTimer>
#include <QTest>

#include "gui/support/modal.h"

namespace vl::gui {
namespace {

constexpr int kTimeoutMs = 300;
// Far below the watchdog, far above the helper's timeout on a busy machine.
constexpr int kEndsWithinMs = 20000;

class Probe : public QDialog {
  Q_OBJECT

 public:
  Probe() { setObjectName(QStringLiteral("Probe")); }
};

}  // namespace

class ModalHelperTest : public QObject {
  Q_OBJECT

 private slots:
  void anActionThatClosesItsDialogPasses() {
    Probe probe;
    test::WhenModal<Probe>([](Probe* p) { p->accept(); }, kTimeoutMs);
    QCOMPARE(probe.exec(), int(QDialog::Accepted));
  }

  void anActionThatLeavesItsDialogOpenFailsAndTheDialogIsClosed() {
    Probe probe;
    QElapsedTimer clock;
    clock.start();
    QEXPECT_FAIL("", "the action leaves the dialog open", Continue);
    test::WhenModal<Probe>([](Probe*) {}, kTimeoutMs);
    QCOMPARE(probe.exec(), int(QDialog::Rejected));
    QVERIFY(clock.elapsed() < kEndsWithinMs);
  }

  // Another dialog stands in the way: it is closed when the wait is given up, and the one waited
  // for, opening late, is closed without the action.
  void aDialogThatNeverComesFailsAndWhatBlocksIsClosed() {
    bool acted = false;
    QEXPECT_FAIL("", "the dialog waited for is not the one that opens", Continue);
    test::WhenModal<Probe>([&](Probe*) { acted = true; }, kTimeoutMs);
    QDialog other;
    QCOMPARE(other.exec(), int(QDialog::Rejected));
    Probe late;
    QCOMPARE(late.exec(), int(QDialog::Rejected));
    QVERIFY(!acted);
  }
};

}  // namespace vl::gui

QTEST_MAIN(vl::gui::ModalHelperTest)
#include "modal_helper_test.moc"
