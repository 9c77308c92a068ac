// The collector's progress window: it follows the progress lines, closes when they end, and
// Esc or Cancel reject it, which tells the collector to stop.
#include "window/collector_window.h"

#include <unistd.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace vl::collector {

class CollectorWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Feed takes text in arbitrary pieces. The unfinished "40 Di" waits for its newline, so 12 still
  // stands until the second call completes "40 Disks". A line without a number is passed over, and
  // 140 is held to 100.
  void followsTheProgressLines() {
    CollectorWindow window(-1);
    QCOMPARE(window.windowTitle(), QStringLiteral("WQXDATA"));
    window.Feed("12 Processor\n40 Di");
    QCOMPARE(window.percent(), 12);
    QCOMPARE(window.area(), QStringLiteral("Examining: Processor"));
    window.Feed("sks\nnot a line\n140 Writing\n");
    QCOMPARE(window.percent(), 100);
    QCOMPARE(window.area(), QStringLiteral("Examining: Writing"));
  }

  void closesWhenTheCollectorIsDone() {
    int fds[2];
    QVERIFY(::pipe(fds) == 0);
    CollectorWindow window(fds[0]);
    window.show();
    const char progress[] = "55 Video\n";
    // The size less one leaves out the terminating zero, which is not part of the line.
    QVERIFY(::write(fds[1], progress, sizeof progress - 1) > 0);
    QTRY_COMPARE(window.percent(), 55);
    ::close(fds[1]);
    // Closing the only write end gives the window end of file on the pipe. It notices this in the
    // event loop, so the check has to keep polling.
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(window.result(), int{QDialog::Accepted});
    ::close(fds[0]);
  }

  void escapeCancels() {
    CollectorWindow window(-1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_Escape);
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(window.result(), int{QDialog::Rejected});
  }

  void cancelButtonCancels() {
    CollectorWindow window(-1);
    window.show();
    // No object name is given, so this relies on Cancel being the push button found.
    auto* cancel = window.findChild<QPushButton*>();
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(window.result(), int{QDialog::Rejected});
  }
};

}  // namespace vl::collector

QTEST_MAIN(vl::collector::CollectorWindowTest)
#include "collector_window_test.moc"
