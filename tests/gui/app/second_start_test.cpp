// The real program, started as processes in a temporary home: a first start, a second start while
// the first runs, a start after a run was killed and left its lock behind, a run ended by SIGTERM
// while its splash shows, a user whose home directory no one can tell, and one who may not write
// in it.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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
    if (!QTest::qWaitFor([&home] { return !home.settings().empty(); }, kRunLimitMs))
      qWarning("the run wrote no settings");
    terminate();
    return EndedCleanly();
  }
  bool EndedCleanly() {
    return waitForFinished(kRunLimitMs) && exitStatus() == NormalExit && exitCode() == 0;
  }
  QString Errors() { return QString::fromLocal8Bit(readAllStandardError()); }
};

// Waits until `process` has written `text` to its standard error; `seen` collects what it wrote.
bool SaidOnStandardError(QProcess& process, const QString& text, QString& seen) {
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    seen += QString::fromLocal8Bit(process.readAllStandardError());
    if (seen.contains(text)) return true;
    if (waited.elapsed() > kRunLimitMs || process.state() == QProcess::NotRunning) return false;
    process.waitForReadyRead(100);
  }
}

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

  // Another login of the same user on the same home: its runtime directory is another, so only
  // the lock in the program's own folder tells it that a run is under way. It brings that run
  // forward and ends, writing nothing.
  void aSecondLoginOnTheSameHomeEndsAtOnceAndBringsTheFirstForward() {
    test::GuiHome home;
    Vendlink first(home, {});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(LockFile(home)) && !home.settings().empty(), 10000);

    const std::string other_login = home.root().path() + "other-login";
    QCOMPARE(::mkdir(other_login.c_str(), 0700), 0);
    QProcessEnvironment env = home.Environment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(other_login));
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(VENDLINK_EXE), {"dqr"});
    QVERIFY(second.waitForFinished(kRunLimitMs));
    QCOMPARE(second.exitCode(), 0);
    const QString said = QString::fromLocal8Bit(second.readAllStandardError());
    QVERIFY2(said.contains("asked it to come to the front: true"), qPrintable(said));
    QVERIFY2(!said.contains("splash shown"), qPrintable(said));
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(!QFile::exists(QString::fromStdString(other_login + "/vendlink.lock")));

    QVERIFY(first.QuitWhenUnderWay(home));
    QVERIFY(first.Errors().contains("a second start asked for the window"));
    QCOMPARE(home.settings(), home.FreshSettings());
  }

  // SIGTERM (or Ctrl+C) while the splash shows and the sample vendor data goes in: the run does
  // not serve out the splash's minimum time but ends at once, as a Quit would, with the settings
  // saved, Temp cleared and the lock given back; the update not finished waits for the next start.
  void sigtermDuringTheSplashEndsTheRunAtOnceAndCleanly() {
    test::GuiHome home;
    QProcessEnvironment env = home.Environment();
    env.remove("VENDLINK_SHARE_DIR");  // the build's shipped files, sample vendor data included
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(QStringLiteral(VENDLINK_EXE), {});
    QString errors;
    QVERIFY2(SaidOnStandardError(run, "splash shown", errors), qPrintable(errors));
    QElapsedTimer since_signal;
    since_signal.start();
    run.terminate();
    QVERIFY(run.waitForFinished(kRunLimitMs));
    QVERIFY2(since_signal.elapsed() < kSplashMinimumMs, "the splash's minimum time was served");
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(home.settings(), home.FreshSettings());
    QVERIFY(std::filesystem::is_empty(home.home() + "Data/TEMP"));
    QVERIFY(!QFile::exists(LockFile(home)));
  }

  // With HOME unset and no entry in the password database, there is nowhere safe for the
  // settings: the program says so and ends, and makes nothing anywhere (never in /tmp).
  void noHomeDirectoryIsRefusedWithAClearMessage() {
    if (::geteuid() != 0)
      QSKIP("only the superuser can start a program as a user without an entry");
    uid_t unknown = 2000000000;
    while (::getpwuid(unknown))
      ++unknown;
    test::GuiHome home;
    QProcessEnvironment env = home.Environment();
    for (const char* name :
         {"HOME", "VENDLINK_HOME", "VENDLINK_WINDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      env.remove(name);
    QProcess refused;
    refused.setProcessEnvironment(env);
    refused.setChildProcessModifier([unknown] {
      if (::setgid(unknown) != 0 || ::setuid(unknown) != 0) ::_exit(3);
    });
    refused.start(QStringLiteral(VENDLINK_EXE), {"dqr"});
    QString errors;
    QVERIFY2(SaidOnStandardError(refused,
                                 "Vendlink cannot tell where to keep your settings: HOME is not "
                                 "set and the password database has no home directory for your "
                                 "user ID.\n\nSet HOME (or VENDLINK_HOME and VENDLINK_WINDIR) "
                                 "and start Vendlink again.",
                                 errors),
             qPrintable(errors));
    refused.terminate();  // the message box waits for the user
    QVERIFY(refused.waitForFinished(kRunLimitMs));
    QCOMPARE(refused.exitCode(), 1);
    QVERIFY(!QFile::exists(LockFile(home)));
    QVERIFY(!FileExists(home.windir() + "VENDLINK.INI"));
  }

  // A home directory the user may not write in: one message names the folder that cannot be
  // made and why, and the run ends before anything else tries (and fails) to write there. The
  // superuser writes anywhere, so it starts the program as a user without rights here.
  void anUnwritableHomeIsSaidOnceAndTheRunEnds() {
    test::GuiHome home;
    const std::string locked = home.root().path() + "locked";
    QVERIFY(MakeDirectories(locked));
    QCOMPARE(::chmod(locked.c_str(), 0555), 0);
    QCOMPARE(::chmod(home.root().path().c_str(), 0755), 0);  // the way to it stays open
    QProcessEnvironment env = home.Environment();
    for (const char* name :
         {"VENDLINK_HOME", "VENDLINK_WINDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
      env.remove(name);
    env.insert("HOME", QString::fromStdString(locked));
    QProcess refused;
    refused.setProcessEnvironment(env);
    if (::geteuid() == 0) {
      uid_t stranger = 2000000000;
      while (::getpwuid(stranger))
        ++stranger;
      refused.setChildProcessModifier([stranger] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(stranger) != 0 || ::setuid(stranger) != 0)
          ::_exit(3);
      });
    }
    refused.start(QStringLiteral(VENDLINK_EXE), {"dqr"});
    QString errors;
    QVERIFY2(
        SaidOnStandardError(refused,
                            QString::fromStdString("Vendlink cannot make its folder " + locked +
                                                   "/.local: Permission denied.\n\nAllow "
                                                   "yourself to write in " +
                                                   locked + "/ (or set VENDLINK_HOME"),
                            errors),
        qPrintable(errors));
    refused.terminate();  // the message box waits for the user
    QVERIFY(refused.waitForFinished(kRunLimitMs));
    errors += QString::fromLocal8Bit(refused.readAllStandardError());
    QCOMPARE(refused.exitCode(), 1);
    // Nothing after it was tried: no settings, no database, no shipped files.
    QCOMPARE(errors.count(QStringLiteral("vendlink: error:")), 1);
    for (const char* later :
         {"could not", "vendor database", "shipped files could", "first screen"})
      QVERIFY2(!errors.contains(QLatin1String(later)), later);
    QVERIFY(std::filesystem::is_empty(locked));
    ::chmod(locked.c_str(), 0755);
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
