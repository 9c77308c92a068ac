// The real program, started as processes in a temporary home: a first start, a second start while
// the first runs, and a start after a run was killed and left its lock behind.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <filesystem>

#include "core/app/splash_wait.h"
#include "core/platform/paths.h"
#include "gui/support/gui_home.h"

namespace vl::gui {
namespace {

constexpr int kRunLimitMs = 30000;

class Vendlink : public QProcess {
 public:
  Vendlink(const test::GuiHome& home, const QStringList& arguments) {
    setProcessEnvironment(home.Environment());
    start(QStringLiteral(VENDLINK_EXE), arguments);
  }
  ~Vendlink() override {
    if (state() != NotRunning) {
      kill();
      waitForFinished();
    }
  }
  // A run waits at its first screen for the user; the test ends it as the desktop does at log-out,
  // once start-up has written the settings (long after the signal handler is in place).
  bool QuitWhenUnderWay(const test::GuiHome& home) {
    QElapsedTimer waited;
    waited.start();
    while (home.settings().empty() && waited.elapsed() < kRunLimitMs)
      QTest::qWait(20);
    terminate();
    return EndedCleanly();
  }
  bool EndedCleanly() {
    return waitForFinished(kRunLimitMs) && exitStatus() == NormalExit && exitCode() == 0;
  }
  QString Errors() { return QString::fromLocal8Bit(readAllStandardError()); }
};

}  // namespace

class SecondStartTest : public QObject {
  Q_OBJECT

  static QString LockFile(const test::GuiHome& home) {
    return QString::fromStdString(home.runtime() + "/vendlink.lock");
  }

 private slots:
  void firstStartMakesItsHomeAndEndsCleanly() {
    test::GuiHome home;
    Vendlink run(home, {"dqr"});
    QVERIFY(run.QuitWhenUnderWay(home));
    QCOMPARE(home.settings(), home.FreshSettings());
    QVERIFY(FileExists(home.home() + "CLIENT.INI"));
    QVERIFY(DirectoryExists(home.home() + "Data/TEMP"));
    QVERIFY(std::filesystem::is_empty(home.home() + "Data/TEMP"));
    QCOMPARE(home.root().Read("home/tech.txt"), std::string("shipped"));
    QVERIFY(!QFile::exists(LockFile(home)));
  }

  void secondStartEndsAtOnceAndBringsTheFirstForward() {
    test::GuiHome home;
    Vendlink first(home, {});
    // Under way: the lock is held and the directories are written.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(LockFile(home)) && !home.settings().empty(), 10000);

    Vendlink second(home, {"dqr"});
    QVERIFY(second.EndedCleanly());
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY2(second.Errors().contains("asked it to come to the front: true"), "no knock");

    QVERIFY(first.QuitWhenUnderWay(home));
    QVERIFY(first.Errors().contains("a second start asked for the window"));
    QCOMPARE(home.settings(), home.FreshSettings());
  }

  void aLockLeftByAKilledRunDoesNotBlock() {
    test::GuiHome home;
    {
      Vendlink killed(home, {});
      QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(LockFile(home)) && !home.settings().empty(), 10000);
      killed.kill();
      QVERIFY(killed.waitForFinished());
    }
    QVERIFY(QFile::exists(LockFile(home)));
    QVERIFY(std::filesystem::remove(home.windir() + "VENDLINK.INI"));

    Vendlink next(home, {"dqr"});
    QVERIFY(next.QuitWhenUnderWay(home));
    // It ran its course instead of looking for the dead run.
    QCOMPARE(home.settings(), home.FreshSettings());
    QVERIFY(!next.Errors().contains("another run is under way"));
    QVERIFY(!QFile::exists(LockFile(home)));
  }
};

}  // namespace vl::gui

QTEST_GUILESS_MAIN(vl::gui::SecondStartTest)
#include "second_start_test.moc"
