// The start-up and end of a run, driven in this process: directories and settings, the splash,
// the fonts and flags the application offers, and the work files cleared at the end.
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "core/app/splash_wait.h"
#include "core/platform/paths.h"
#include "core/settings/key_table.h"
#include "core/vendordb/queries.h"
#include "core/vendordb/vendor_database.h"
#include "gui/app/application.h"
#include "gui/app/single_instance.h"
#include "gui/app/splash_window.h"
#include "gui/support/end_run.h"
#include "gui/support/gui_home.h"
#include "gui/support/qtest_prompter.h"
#include "gui/support/test_objects.h"
#include "gui/ui/qt_prompter.h"
#include "support/test_person.h"

namespace vl::gui {
namespace {

// Finds the splash by its dynamic type among the top-level windows. Null means there is none at
// that moment: for the polling timers "not yet", and after a run the proof that none was left
// behind.
SplashWindow* FindSplash() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* splash = dynamic_cast<SplashWindow*>(w)) return splash;
  return nullptr;
}

// Clicks the splash as soon as it takes clicks, so that a run without "dqr" need not wait.
void ClickSplashWhenReady(QObject* owner) {
  // The timer is a child of `owner`, so it goes when the owner does, even if no splash ever came.
  // The lambda holds only the timer's pointer, which stays valid for as long as the timer can
  // fire.
  auto* timer = new QTimer(owner);
  QObject::connect(timer, &QTimer::timeout, [timer] {
    SplashWindow* splash = FindSplash();
    // A click before ready() holds is dropped by the splash, not kept for later, so the timer goes
    // on polling until one can count.
    if (!splash || !splash->ready()) return;
    // Stopped before the click, so that a run gets one click at most from this timer.
    timer->stop();
    QTest::mouseClick(splash, Qt::LeftButton);
  });
  timer->start(10);
}

// Shipped vendor data of one vendor, 7, and one product, 70 "Acme Scanner".
void ShipOneProduct(test::GuiHome& home) {
  // The second field of the product row, 7, is the first field of the vendor row and joins the
  // two; a different number there would leave the product without its vendor. Call this before
  // Run, because the database is made from these files during start-up.
  home.root().Write("share/vendordb/vendors.txt", "7,\"Acme Corp\",\"help@acme.example\",3\n");
  home.root().Write("share/vendordb/products.txt",
                    "70,7,\"Acme Scanner\",\"\",\"\",\"\",\"\",\"\",1,1,1,\"\"\n");
}

// Start-up makes Main the current directory; every test puts it back.
class CurrentDirectoryGuard {
 public:
  // Each test of StartupTest declares the guard first, so it is destroyed last, after the
  // Application and the home have gone.
  ~CurrentDirectoryGuard() { std::filesystem::current_path(start_); }

 private:
  // Read when the guard is built, so the guard must come before Run and before any change of
  // directory the test makes itself.
  std::filesystem::path start_ = std::filesystem::current_path();
};

}  // namespace

// Each test builds its own home, prompter, pump and Application, the last after the objects it is
// given, so that it is destroyed before them. Run blocks until the run ends; whatever is to act
// during it (a timer, an expected message, QuitWhenShown) must therefore be set up before the
// call.
class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void quickRunPreparesTheHomeAndClearsItsWorkFiles() {
    CurrentDirectoryGuard cwd;
    test::GuiHome home;
    // All three names end in QX_, so the ending alone does not decide what is cleared: the working
    // file and the one in TEMP must go, the saved request must stay.
    home.root().Write("home/Data/VENDLINK.QX_", "working file of an earlier run");
    home.root().Write("home/Data/TEMP/SEND.QX_", "left in Temp");
    home.root().Write("home/Data/Q12P3456.QX_", "a saved request");
    test::QtTestPrompter prompter;
    QtPump pump;
    Application app(prompter, pump);
    QString shown;
    test::QuitWhenShown(prompter, &shown);
    QCOMPARE(app.Run({"dqr"}), 0);
    // A quick run skips the home dialog and starts a new request; without personal information
    // that begins on its page.
    QCOMPARE(shown, QString("wizard 194"));
    // The wizard does not outlive Run, though the Application does.
    QVERIFY(!app.wizard());

    QCOMPARE(home.settings(), home.FreshSettings());
    QVERIFY(FileExists(home.home() + "CLIENT.INI"));
    for (const char* dir : {"Data/TEMP", "PIF", "Reply", "Update"})
      QVERIFY2(DirectoryExists(home.home() + dir), dir);
    QVERIFY(std::filesystem::is_empty(home.home() + "Data/TEMP"));
    QVERIFY(!FileExists(home.home() + "Data/VENDLINK.QX_"));
    QVERIFY(FileExists(home.home() + "Data/Q12P3456.QX_"));
    QCOMPARE(home.root().Read("home/tech.txt"), std::string("shipped"));
    QVERIFY(!FindSplash());
    QVERIFY(!QApplication::overrideCursor());
    // The lock is given back at the end.
    QVERIFY(!QFile::exists(QString::fromStdString(home.runtime() + "/vendlink.lock")));
  }

  void splashShowsWithTheWaitCursorUntilClickedOnceReady() {
    CurrentDirectoryGuard cwd;
    test::GuiHome home;
    test::QtTestPrompter prompter;
    QtPump pump;
    Application app(prompter, pump);
    // The timer's callback only records what it sees, and the checks follow after Run. A failing
    // QVERIFY inside the lambda would return from the lambda alone and let the test go on.
    bool seen = false, progress_hidden = false, busy_cursor = false, work_done_first = false;
    QTimer poll;
    poll.setInterval(20);
    connect(&poll, &QTimer::timeout, [&] {
      SplashWindow* splash = FindSplash();
      // Ticks before the splash is ready fall out here, and so do those after it has closed, which
      // is why the timer need not be stopped.
      if (!splash || !splash->isVisible() || !splash->ready()) return;
      seen = true;
      progress_hidden = !splash->findChild<QWidget*>("progress_line")->isVisible() &&
                        !splash->findChild<QWidget*>("progress_bar")->isVisible();
      // overrideCursor() is null when no override is set, so the pointer is tested before its
      // shape is read.
      busy_cursor = QApplication::overrideCursor() &&
                    QApplication::overrideCursor()->shape() == Qt::WaitCursor;
      // The directories are ready before the splash is.
      work_done_first = home.settings() == home.SettingsWhileRunning();
      // Written once start-up has done its work, so the empty TEMP found after Run shows the
      // clearing at the end of the run, not the one at its start.
      home.root().Write("home/Data/TEMP/MADE.QX_", "made during the run");
      QTest::mouseClick(splash, Qt::LeftButton);
    });
    poll.start();
    QString shown;
    test::QuitWhenShown(prompter, &shown);
    QElapsedTimer run;
    run.start();
    QCOMPARE(app.Run({}), 0);
    QCOMPARE(shown, QString("home"));
    QVERIFY(seen);
    QVERIFY(progress_hidden);
    QVERIFY(busy_cursor);
    QVERIFY(work_done_first);
    // The time covers the whole run, start-up and end included. Staying below the splash's minimum
    // is possible only if the click cut the wait short.
    QVERIFY2(run.elapsed() < kSplashMinimumMs, "the click did not end the wait");
    QVERIFY(std::filesystem::is_empty(home.home() + "Data/TEMP"));
    QVERIFY(!QApplication::overrideCursor());
  }

  void launchFileStartsADirectRequestForAKnownProduct() {
    CurrentDirectoryGuard cwd;
    test::GuiHome home;
    // The shipped vendor data holds one product; the user's details are complete.
    ShipOneProduct(home);
    // Without personal details a new request begins on page 194, as in the quick run above; with
    // them the launch file can lead straight to page 197.
    home.root().Write("windir/VENDLINK.INI", test::TestPersonSettings());
    // Only the first case has both a known product and a serial number. Each of the others lacks
    // one of the two and must end on the home dialog, so neither condition is enough by itself.
    const std::pair<const char*, QString> cases[] = {
        {"[Vendlink]\nProdName=Acme Scanner\nProdVer=2.1\nProdSN=SN-42\n", "wizard 197"},
        {"[Vendlink]\nProdName=Unknown Gadget\nProdVer=2.1\nProdSN=SN-42\n", "home"},
        {"[Vendlink]\nProdName=Acme Scanner\nProdVer=2.1\n", "home"},  // no serial number
    };
    // The cases share one home, so the second and third runs start with the settings and database
    // the first has left. Only launch.ini is written anew for each.
    for (const auto& [launch, want] : cases) {
      home.root().Write("launch.ini", launch);
      test::QtTestPrompter prompter;
      QtPump pump;
      Application app(prompter, pump);
      QString shown;
      test::QuitWhenShown(prompter, &shown);
      // These runs have no "dqr" and so show the splash. The timer belongs to `app` and ends with
      // it, before the next case makes its own.
      ClickSplashWhenReady(&app);
      QCOMPARE(app.Run({"/r:ht:" + home.root().path() + "launch.ini"}), 0);
      QCOMPARE(shown, want);
      if (want == "wizard 197") {
        QCOMPARE(app.request().req.vendor, std::string("Acme Corp"));
        // The type comes from the "ht" in the /r: switch; the launch file names only the product,
        // its version and its serial number.
        QCOMPARE(app.request().user.request_type, RequestType::kHowTo);
      }
    }
  }

  // Look-ups share a read transaction while an event is handled; once the program waits, another
  // program can write VENDORS.DB again.
  void theVendorDatabaseIsFreeWhileTheProgramWaits() {
    CurrentDirectoryGuard cwd;
    test::GuiHome home;
    ShipOneProduct(home);
    test::QtTestPrompter prompter;
    QtPump pump;
    Application app(prompter, pump);
    int32_t found = 0;
    bool shared = false;
    // -1 is no SQLite result code, so a write that was never tried cannot pass for SQLITE_OK,
    // which is 0.
    int written = -1;
    QElapsedTimer since;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
      VendorDatabase* db = app.database();
      // Wait for the wizard as well as the open database, so that the look-up happens in the
      // running program and not during start-up.
      if (!db || !db->IsOpen() || !app.wizard()) return;
      // `since` also serves as the mark that the look-up is done. The first tick looks up and
      // returns, which ends the event and lets the shared read finish; the write is tried from the
      // next tick on. Both in one tick would set the write against a read still open.
      if (!since.isValid()) {
        found = GetClosestProduct(*db, "acme");
        shared = db->engine().sharing_read();
        since.start();
        return;
      }
      sqlite3* other = nullptr;
      // A connection of its own plays the other program. Without SQLITE_OPEN_CREATE it can open
      // only the file that is already there, so a wrong path fails instead of making a new
      // database.
      sqlite3_open_v2(db->path().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr);
      written = sqlite3_exec(other, "CREATE TABLE other_program (x)", nullptr, nullptr, nullptr);
      sqlite3_close(other);
      // A refused write is tried again at each tick. After ten seconds the run is ended anyway, so
      // a lock that is never given up shows as a failed comparison and not as a hang.
      if (written == SQLITE_OK || since.elapsed() > 10000) {
        poll.stop();
        // Armed only now, because doing it before Run would end the run before the write had been
        // tried.
        test::QuitWhenShown(prompter);
      }
    });
    poll.start();
    QCOMPARE(app.Run({"dqr"}), 0);
    QCOMPARE(found, 70);
    QVERIFY(shared);
    QCOMPARE(written, SQLITE_OK);
  }

  void offersFontsFlagsAndPaths() {
    CurrentDirectoryGuard cwd;
    test::GuiHome home;
    test::QtTestPrompter prompter;
    QtPump pump;
    Application app(prompter, pump);
    test::QuitWhenShown(prompter);
    QCOMPARE(app.Run({"/NC", "/nv", "/cl", "/s:e", "dqr"}), 0);

    QCOMPARE(app.module_directory(), home.home());
    QCOMPARE(app.settings_file_path(), home.windir() + "VENDLINK.INI");
    // The arguments are kept in lower case, joined by single spaces: "/NC" comes back as "/nc".
    QCOMPARE(app.command_line(), std::string("/nc /nv /cl /s:e dqr"));
    QCOMPARE(app.start_mode(), kStartNewRequest);  // a quick run goes straight to a new request
    app.set_start_mode(kStartCheckReplies);
    QCOMPARE(app.start_mode(), kStartCheckReplies);
    // The flag can be taken once: the first call returns it and clears it, so the second finds it
    // unset.
    QVERIFY(app.TakeNoCollection());
    QVERIFY(!app.TakeNoCollection());
    QVERIFY(app.no_vendor_files());
    QVERIFY(app.close_after_check());
    // The letter after "/s:" becomes an index counted from 0: with a as 0, e is 4.
    QCOMPARE(app.support_index(), int16_t{4});
    QCOMPARE(app.directories().temp, home.home() + "Data/TEMP");

    QScreen* screen = QGuiApplication::primaryScreen();
    // The expected heights are worked out from the screen's own resolution, so the test holds on
    // displays of different density.
    int dpi_y = qRound(screen->logicalDotsPerInchY());
    QCOMPARE(app.normal_font().pixelSize(), FontPixelHeight(8, dpi_y));
    QCOMPARE(app.normal_font().weight(), QFont::Normal);
    QCOMPARE(app.bold_font().pixelSize(), FontPixelHeight(8, dpi_y));
    QCOMPARE(int(app.bold_font().weight()), 700);
    QCOMPARE(app.normal_font().family(),
             QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    QCOMPARE(app.fixed_font().pixelSize(), FontPixelHeight(9, dpi_y));
    QCOMPARE(app.fixed_font().family(),
             QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    QCOMPARE(app.colour_depth(), screen->depth());
    QCOMPARE(app.bitmap_mode(), screen->depth() >= 8);
    // The bound is strict: at exactly 96 dots per inch the fonts do not count as large.
    QCOMPARE(app.large_fonts(), screen->logicalDotsPerInchX() > 96);
    // The database was made in Main while the splash showed, and the end of the run closed it.
    QVERIFY(app.database());
    // The database object stays after the run and only its connection is closed, so database() not
    // being null does not mean it can be queried; IsOpen() tells that.
    QVERIFY(!app.database()->IsOpen());
    QVERIFY(FileExists(JoinPath(app.directories().main, key::kVendorsDb)));
    app.PlaySound(kNavigationSound);  // offscreen: silence
    app.PlaySound(1);
  }

  // Only a RequestFile tells the type of the request last built: a start and an end of run leave
  // the SettingsFile's RequestType as the wizard set it, here (no request made) the reset value.
  void theRequestTypeIsNotReadBackFromTheSettingsFile() {
    CurrentDirectoryGuard cwd;
    test::GuiHome home;
    // FirstName stands in the same section to show that the section is read. Otherwise a file that
    // was never loaded would also leave the request type at its reset value.
    home.root().Write("windir/VENDLINK.INI", "[UserInfo]\nFirstName=Ada\nRequestType=3\n");
    test::QtTestPrompter prompter;
    QtPump pump;
    Application app(prompter, pump);
    test::QuitWhenShown(prompter);
    QCOMPARE(app.Run({"dqr"}), 0);
    QCOMPARE(app.request().user.first_name, std::string("Ada"));
    QCOMPARE(app.request().user.request_type, RequestType::kProblemReport);
    // The 3 written above has become 0, so the run saved its own value over the old one.
    QVERIFY(home.settings().find("RequestType=0\n") != std::string::npos);
  }

  // Relative directory variables keep naming the places they named at start, though start-up
  // makes Main the current directory: no database message, everything where it belongs.
  void relativeVariablesNameTheSamePlacesAfterStartUp() {
    CurrentDirectoryGuard cwd;
    test::GuiHome home;
    // The relative values below are meant from the root of the test home, so the current directory
    // must be there before Run reads them.
    std::filesystem::current_path(home.root().path());
    test::ScopedEnv windir("VENDLINK_WINDIR", "windir");
    test::ScopedEnv main("VENDLINK_HOME", "./home/");
    test::ScopedEnv share("VENDLINK_SHARE_DIR", "share");
    test::QtTestPrompter prompter;
    QtPump pump;
    Application app(prompter, pump);
    test::QuitWhenShown(prompter);
    QCOMPARE(app.Run({"dqr"}), 0);
    QCOMPARE(app.module_directory(), home.home());
    QCOMPARE(app.settings_file_path(), home.windir() + "VENDLINK.INI");
    QCOMPARE(home.settings(), home.FreshSettings());
    QVERIFY(FileExists(home.home() + "VENDORS.DB"));
    QCOMPARE(home.root().Read("home/tech.txt"), std::string("shipped"));
    // Were "./home/" resolved again after start-up has moved into Main, it would name home/home;
    // that folder must not exist.
    QVERIFY(!DirectoryExists(home.home() + "home"));
  }

  void settingsThatCannotBeSavedAtTheEndAreSaidOnce() {
    CurrentDirectoryGuard cwd;
    test::GuiHome home;
    // A folder in the way: no write replaces it, not even the superuser's.
    QVERIFY(MakeDirectories(home.windir() + "VENDLINK.INI"));
    test::QtTestPrompter prompter;
    QtPump pump;
    Application app(prompter, pump);
    test::QuitWhenShown(prompter);
    // The text is compared with the system's own reason in it, "Is a directory", which comes from
    // the folder made in the file's place.
    prompter.Expect(
        "Vendlink could not save its settings, so the changes of this run are lost:\n\n" +
        home.windir() +
        "VENDLINK.INI: Is a directory\n\nMake room on the disk or allow writing to "
        "that folder before Vendlink is started again.");
    // Settings that cannot be saved are reported, but they do not make the run fail: the exit code
    // stays 0.
    QCOMPARE(app.Run({"dqr"}), 0);
    QVERIFY(prompter.AllAnswered());
  }

  void aMissingShareDirectoryIsSaidOnce() {
    CurrentDirectoryGuard cwd;
    test::GuiHome home;
    const std::string missing = home.root().path() + "gone/share/vendlink/";
    test::ScopedEnv share("VENDLINK_SHARE_DIR", missing);
    test::QtTestPrompter prompter;
    prompter.Expect(
        "Vendlink cannot find the files it ships (help, program information files and sample "
        "vendor data) in\n" +
        missing +
        "\n\nReinstall Vendlink, or set VENDLINK_SHARE_DIR to the folder that holds them. Until "
        "then the vendor and product lists stay empty.");
    QtPump pump;
    Application app(prompter, pump);
    test::QuitWhenShown(prompter);
    // Missing shipped files are no reason to stop. The run goes on to its first window and ends
    // normally, unlike the one with no home directory below.
    QCOMPARE(app.Run({"dqr"}), 0);
    QVERIFY(prompter.AllAnswered());
  }

  // HOME names no directory: one message says so, with the cause, and the run ends at once,
  // before anything else would fail on the missing folders; the home directory is not made.
  void aMissingHomeIsSaidOnceAndNothingIsMade() {
    CurrentDirectoryGuard cwd;
    test::GuiHome home;
    const std::string gone = home.root().path() + "gone/";
    test::ScopedEnv home_env("HOME", gone);
    // These variables name the folders directly and would take the place of HOME, so they are
    // overridden for the test and HOME alone decides.
    test::ScopedEnv unset[] = {{"VENDLINK_HOME", ""},
                               {"VENDLINK_WINDIR", ""},
                               {"XDG_CONFIG_HOME", ""},
                               {"XDG_DATA_HOME", ""}};
    test::QtTestPrompter prompter;
    prompter.Expect("Vendlink cannot keep its settings and files in your home directory " + gone +
                    ": No such file or directory.\n\nSet HOME to your home directory (or set "
                    "VENDLINK_HOME and VENDLINK_WINDIR to folders you may write in) and start "
                    "Vendlink again.");
    QtPump pump;
    Application app(prompter, pump);
    // No QuitWhenShown here: the run has to end by itself, before any window, and 1 tells the
    // caller that it could not start.
    QCOMPARE(app.Run({"dqr"}), 1);
    QVERIFY(prompter.AllAnswered());
    QVERIFY(!DirectoryExists(gone));
    // The early way out must leave no lock behind either, or it could hold off the next start.
    QVERIFY(!QFile::exists(QString::fromStdString(home.runtime() + "/vendlink.lock")));
  }

  void aRunWhileAnotherHoldsTheLockEndsAtOnceAndTouchesNothing() {
    CurrentDirectoryGuard cwd;
    test::GuiHome home;
    // This object holds the lock of the same runtime directory the Application will use, and so
    // plays the run that came first.
    SingleInstance first(QString::fromStdString(home.runtime()));
    QVERIFY(first.Acquire());
    QSignalSpy knocked(&first, &SingleInstance::ActivationRequested);
    test::QtTestPrompter prompter;
    QtPump pump;
    Application app(prompter, pump);
    // Handing over to the running program counts as success, so the exit code is 0; and as no
    // window comes, nothing has to close one.
    QCOMPARE(app.Run({"dqr"}), 0);
    // The knock arrives through the event loop some time after Run has returned, so the count is
    // polled and not read once.
    QTRY_COMPARE(knocked.count(), 1);
    // Neither the settings file nor the Data folder exists, so the lock is asked for before
    // start-up prepares the home.
    QVERIFY(!FileExists(home.windir() + "VENDLINK.INI"));
    QVERIFY(!DirectoryExists(home.home() + "Data"));
  }
};

// Several SingleInstance objects in one process stand for several runs. Acquire takes the lock,
// ActivateRunning knocks on its holder, and destroying the holder gives the lock back; the first
// is often held by a unique_ptr so that a test can end that run at a chosen point.
class SingleInstanceTest : public QObject {
  Q_OBJECT

 private slots:
  void secondIsRefusedAndKnocksOnTheFirst() {
    test::GuiHome home;
    const QString dir = QString::fromStdString(home.runtime());
    auto first = std::make_unique<SingleInstance>(dir);
    QVERIFY(first->Acquire());
    QSignalSpy knocked(first.get(), &SingleInstance::ActivationRequested);
    SingleInstance second(dir);
    QVERIFY(!second.Acquire());
    QVERIFY(second.ActivateRunning());
    QTRY_COMPARE(knocked.count(), 1);

    first.reset();  // the first run ends
    // Nobody listens any more, so the knock has to report failure; a caller could otherwise
    // believe that a running program had come forward.
    QVERIFY(!second.ActivateRunning(200));
    SingleInstance third(dir);
    QVERIFY(third.Acquire());
  }

  // Two logins of one user: two runtime directories, one home. The home's lock holds the second
  // off, and its knock reaches the first through the socket the first wrote into that lock.
  void theHomeLockHoldsAcrossRuntimeDirectories() {
    test::GuiHome home;
    const QString main = QString::fromStdString(home.home());
    // No Application runs here to make the home, and the lock file VENDLINK.LCK needs its folder
    // to exist.
    QVERIFY(MakeDirectories(home.home()));
    const QString login_a = QString::fromStdString(home.runtime() + "/a");
    const QString login_b = QString::fromStdString(home.runtime() + "/b");
    auto first = std::make_unique<SingleInstance>(login_a, main);
    QVERIFY(first->Acquire());
    QSignalSpy knocked(first.get(), &SingleInstance::ActivationRequested);
    struct stat st {};
    QCOMPARE(::stat((home.home() + "VENDLINK.LCK").c_str(), &st), 0);
    // The mask drops the file type from st_mode and keeps the permission bits, so that 0600 (read
    // and write for the owner alone) can be compared exactly.
    QCOMPARE(st.st_mode & 07777, 0600u);

    SingleInstance second(login_b, main);
    // The lock in login_b's own directory is free, so it is the home's lock that refuses this one.
    // The runtime lock taken on the way must then be given back, or it would block login_b after
    // the first run has ended.
    QVERIFY(!second.Acquire());
    QVERIFY(!QFile::exists(second.lock_path()));  // it gave back what it took
    QVERIFY(second.ActivateRunning());
    QTRY_COMPARE(knocked.count(), 1);

    first.reset();  // the first run ends
    QVERIFY(!second.ActivateRunning(200));
    SingleInstance third(login_b, main);
    QVERIFY(third.Acquire());
  }

  void theLockAndAFolderMadeForItArePrivate() {
    test::GuiHome home;
    // This folder does not exist yet, so Acquire has to make it, with 0700: entry for the owner
    // alone.
    const std::string dir = home.runtime() + "/made";
    SingleInstance instance(QString::fromStdString(dir));
    QVERIFY(instance.Acquire());
    struct stat st {};
    QCOMPARE(::stat(dir.c_str(), &st), 0);
    QCOMPARE(st.st_mode & 07777, 0700u);
    QCOMPARE(::stat((dir + "/vendlink.lock").c_str(), &st), 0);
    QCOMPARE(st.st_mode & 07777, 0600u);
  }

  void aLeftoverSocketDoesNotStopListening() {
    test::GuiHome home;
    const QString dir = QString::fromStdString(home.runtime());
    SingleInstance first(dir);
    // An ordinary file sits where the listening socket belongs. Binding a local socket fails on a
    // name that exists, so Acquire has to clear it first; the knock that arrives below shows that
    // it listens.
    home.root().Write("run/vendlink.socket", "left by a crash");
    QVERIFY(first.Acquire());
    QSignalSpy knocked(&first, &SingleInstance::ActivationRequested);
    // A temporary object knocks without having tried Acquire, so knocking does not depend on a
    // refused lock.
    QVERIFY(SingleInstance(dir).ActivateRunning());
    QTRY_COMPARE(knocked.count(), 1);
  }
};

// These tests drive the splash without an Application, calling SetReady and SetPercent themselves,
// so each state can be checked before and after its change.
class SplashWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Three clicks, of which only the last counts: left before ready, right after it, left after it.
  // The check after the right click also shows that the early left click was not remembered when
  // SetReady came.
  void clickEndsTheWaitOnlyOnceReady() {
    SplashWindow splash(QApplication::font());
    splash.show();
    QTest::mouseClick(&splash, Qt::LeftButton);
    QVERIFY(!splash.clicked());
    splash.SetReady();
    QTest::mouseClick(&splash, Qt::RightButton);
    QVERIFY(!splash.clicked());
    QTest::mouseClick(&splash, Qt::LeftButton);
    QVERIFY(splash.clicked());
  }

  void progressAppearsWithItsFirstValue() {
    SplashWindow splash(QApplication::font());
    splash.show();
    auto* line = splash.findChild<QWidget*>("progress_line");
    auto* bar = splash.findChild<QWidget*>("progress_bar");
    QVERIFY(line && bar);
    // The splash itself is shown, so both children must have been hidden on their own until there
    // is a value to display.
    QVERIFY(!line->isVisible() && !bar->isVisible());
    QCOMPARE(static_cast<QLabel*>(line)->text(), QString("Updating Vendlink database..."));

    splash.SetPercent(25);
    QVERIFY(line->isVisible() && bar->isVisible());
    QImage image = bar->grab().toImage();
    // The bar has a border of one pixel on each side, so its inside runs from x = 1 to width - 2.
    const int inside = image.width() - 2;
    const int mid_y = image.height() / 2;
    QCOMPARE(image.pixelColor(1, mid_y), QColor(0, 0, 128));
    // With an inside of 100 pixels, 25 percent fills x = 1 to 25. Pixel 25 must be blue and 27
    // grey; 26, at the edge, is left out so that rounding does not matter.
    QCOMPARE(image.pixelColor(1 + inside / 4 - 1, mid_y), QColor(0, 0, 128));
    QCOMPARE(image.pixelColor(1 + inside / 4 + 1, mid_y), QColor(192, 192, 192));
    QCOMPARE(image.pixelColor(image.width() - 2, mid_y), QColor(192, 192, 192));

    // A value above 100 fills the bar and no more: the last inside pixel, grey at 25 percent, is
    // now blue.
    splash.SetPercent(140);
    image = bar->grab().toImage();
    QCOMPARE(image.pixelColor(image.width() - 2, mid_y), QColor(0, 0, 128));
  }
};

}  // namespace vl::gui

// One process runs three test objects, which QTEST_MAIN, made for a single one, cannot do. The
// QApplication comes first because the tests make widgets and ask for fonts and screens, and being
// declared first it also outlives the test objects.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vl::gui::StartupTest startup;
  vl::gui::SingleInstanceTest single_instance;
  vl::gui::SplashWindowTest splash_window;
  return vl::test::ExecTestObjects(argc, argv, {&startup, &single_instance, &splash_window});
}

#include "startup_test.moc"
