// The serial line, the Hayes dialogue and modem detection on real pseudo-terminals: modemsim, and
// small answering machines of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/platform/paths.h"
#include "core/settings/client_settings.h"
#include "core/settings/profile.h"
#include "core/transmission/hayes_modem.h"
#include "core/transmission/modem_detection.h"
#include "core/transmission/serial_port.h"
#include "support/gtest_prompter.h"
#include "support/transfer_fixture.h"

namespace vl {
namespace {

using test::TempHome;

// A pseudo-terminal at `link` whose far end answers each "AT...\r" with `answer` (nothing at all
// when it is empty).
class AnsweringPty {
 public:
  // The thread starts last, once the descriptor and the link exist, because its loop uses master_
  // and stop_ from the first turn. The member initialisers have already run by then.
  AnsweringPty(const std::string& link, const std::string& answer) : link_(link) {
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master_);
    ::unlockpt(master_);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    ::unlink(link.c_str());
    // Slave names such as /dev/pts/7 change from run to run, so the tests open the fixed path
    // instead. Any earlier link is removed first, since symlink fails on a path that exists.
    EXPECT_EQ(::symlink(::ptsname(master_), link.c_str()), 0);
    // The answer is captured by value: the constructor's reference may be gone while the thread
    // still writes from it.
    thread_ = std::thread([this, answer] {
      std::string line;
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        // The 10 ms limit is what lets the loop notice stop_ on a quiet line. A wake-up without
        // POLLIN, such as the hang-up after a port is closed, only goes round again, so the same
        // machine can answer when the port is reopened.
        if (::poll(&p, 1, 10) <= 0 || !(p.revents & POLLIN)) continue;
        char buffer[256];
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        // A failed read gives -1 and skips this loop. Answers are counted by carriage returns, not
        // by reads: a command split over two reads gets one answer, and two commands in one read
        // get two.
        for (ssize_t i = 0; i < n; ++i) {
          if (buffer[i] != '\r') continue;
          if (!answer.empty()) {
            ssize_t ignored = ::write(master_, answer.data(), answer.size());
            (void)ignored;
          }
        }
      }
    });
  }
  ~AnsweringPty() {
    // The order matters: the thread must have ended before its descriptor is closed, or it could
    // poll a number that is closed or already reused.
    stop_ = true;
    thread_.join();
    ::close(master_);
    ::unlink(link_.c_str());
  }

 private:
  std::string link_;
  int master_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Moves its clock as asked, and lets a quarter of that pass for real, so that the other end of a
// pseudo-terminal has time to answer even on a busy machine.
class ScaledPump : public Pump {
 public:
  // Wait(100) moves the clock by 100 ms but sleeps for 25 ms. The clock moves nowhere else, so a
  // timeout measured by NowMs depends on the waits asked for and not on the load of the machine.
  void Wait(int ms) override {
    now_ += ms;
    std::this_thread::sleep_for(std::chrono::microseconds(ms * 250));
  }
  void DispatchPending(int) override {}
  int64_t NowMs() override { return now_; }

 private:
  int64_t now_ = 0;
};

// Records what detection reports, in order, so that a test can compare the whole sequence of ports
// and passes afterwards.
struct Status : DetectionStatus {
  void ShowLooking() override { ++looking; }
  bool ShowPass(int port, int pass) override {
    passes.emplace_back(port, pass);
    // The pass is recorded before the comparison, so a cancelled pass is still in the list. With
    // cancel_at 2 the first call returns true and the second false; the default -1 equals no size,
    // so nothing is cancelled.
    return static_cast<int>(passes.size()) != cancel_at;
  }
  void BusyCursor(bool on) override { busy.push_back(on); }
  int looking = 0;
  int cancel_at = -1;
  std::vector<std::pair<int, int>> passes;
  std::vector<bool> busy;
};

using Passes = std::vector<std::pair<int, int>>;

// The table holds high codes beside a plain 2400, which stands for itself. Codes that have no rate
// give 0 and not a neighbouring rate.
TEST(SerialPort, RateCodesAndTermiosSpeeds) {
  struct Case {
    uint16_t code;
    int rate;
  } cases[] = {{65299, 1200},  {65300, 2400},  {65302, 9600},  {65303, 14400},
               {65304, 19200}, {65307, 38400}, {65311, 57600}, {65315, 115200},
               {2400, 2400},   {65305, 0},     {65281, 0},     {65535, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(BitRateOfCode(c.code), c.rate) << c.code;
  EXPECT_EQ(TermiosSpeed(9600), static_cast<speed_t>(B9600));
  // POSIX termios has no constant for 14400, so the next higher one is expected. A rate with no
  // usable constant gives B0, as 0 itself does.
  EXPECT_EQ(TermiosSpeed(14400), static_cast<speed_t>(B19200));
  EXPECT_EQ(TermiosSpeed(0), static_cast<speed_t>(B0));
  EXPECT_EQ(TermiosSpeed(10000000), static_cast<speed_t>(B0));
}

TEST(SerialPort, APortIsTakenForOneProcessAndReleased) {
  test::TempDir root;
  const std::string link = root.path() + "tty", locks = root.path() + "lock/";
  ASSERT_TRUE(MakeDirectories(locks));
  AnsweringPty pty(link, "");
  SerialPort first(locks), second(locks);
  std::string why;
  ASSERT_EQ(first.Open(link, why), PortOpen::kOpened) << why;
  ASSERT_TRUE(first.Configure(1200));
  EXPECT_EQ(first.CurrentBitRate(), 1200);
  first.SetDtr(true);  // a pseudo-terminal has no DTR: no harm done
  // Both objects live in one process, so a lock file bearing the caller's own process number must
  // still count as taken.
  EXPECT_EQ(second.Open(link, why), PortOpen::kInUse);
  std::vector<std::string> lock_files = test::ListDirectory(locks);
  ASSERT_EQ(lock_files.size(), 1u);
  EXPECT_EQ(lock_files[0].substr(0, 5), "LCK..");
  char pid[16];
  // The number is right-aligned in ten columns and ends with a newline: 4321 becomes six spaces,
  // the digits and the newline.
  std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
  EXPECT_EQ(test::ReadText(locks + lock_files[0]), pid);
  first.Close();
  EXPECT_TRUE(test::ListDirectory(locks).empty());
  ASSERT_EQ(second.Open(link, why), PortOpen::kOpened);
  second.Close();

  // A lock file of a process that is gone is stale; one of a live process holds the port.
  root.Write("lock/" + lock_files[0], "    999999\n");
  // The lock name seen earlier is reused here, which works because the name follows from the
  // device and not from the object that opened it.
  EXPECT_EQ(first.Open(link, why), PortOpen::kOpened);
  first.Close();
  char live[16];
  // The parent serves as the live process: it is not this one, and it normally outlives the test.
  std::snprintf(live, sizeof live, "%10d\n", static_cast<int>(::getppid()));
  root.Write("lock/" + lock_files[0], live);
  EXPECT_EQ(first.Open(link, why), PortOpen::kInUse);

  root.Write("plain", "x");
  EXPECT_EQ(first.Open(root.path() + "plain", why), PortOpen::kCannotOpen);
  EXPECT_EQ(why, "not a serial device");
  EXPECT_EQ(first.Open(root.path() + "none", why), PortOpen::kCannotOpen);
}

// CONNECT must stand as a whole word, so CONNECTED is no result, while a rate may be followed by
// more text: 115200/ARQ gives 115200. A missing rate gives 0, as does the numeric 13.
TEST(HayesModem, ResultLinesVerboseAndNumeric) {
  struct Case {
    const char* line;
    bool result;
    ModemResult code;
    int rate;
  } cases[] = {{"OK", true, ModemResult::kOk, 0},
               {"CONNECT 9600", true, ModemResult::kConnect, 9600},
               {"CONNECT 115200/ARQ", true, ModemResult::kConnect, 115200},
               {"CONNECT", true, ModemResult::kConnect, 0},
               {"NO CARRIER", true, ModemResult::kNoCarrier, 0},
               {"NO DIALTONE", true, ModemResult::kNoDialtone, 0},
               {"BUSY", true, ModemResult::kBusy, 0},
               {"NO ANSWER", true, ModemResult::kNoAnswer, 0},
               {"ERROR", true, ModemResult::kError, 0},
               {"0", true, ModemResult::kOk, 0},
               {"3", true, ModemResult::kNoCarrier, 0},
               {"7", true, ModemResult::kBusy, 0},
               {"13", true, ModemResult::kConnect, 0},
               {"Vendlink modemsim", false, ModemResult::kOk, 0},
               {"CONNECTED", false, ModemResult::kOk, 0},
               {"", false, ModemResult::kOk, 0}};
  for (const Case& c : cases) {
    ModemAnswer a;
    ASSERT_EQ(ParseResultLine(c.line, a), c.result) << c.line;
    // For lines that are no result, the code and rate in the table are only fillers and are not
    // compared.
    if (!c.result) continue;
    EXPECT_EQ(a.result, c.code) << c.line;
    EXPECT_EQ(a.connect_rate, c.rate) << c.line;
  }
}

TEST(HayesModem, TalksToTheSimulatedModem) {
  test::TempDir root;
  test::Service service(root);
  const std::string link = root.path() + "COM1";
  test::ModemSim sim(root, link, service.port());
  SerialPort port(root.path());
  std::string why;
  ASSERT_EQ(port.Open(link, why), PortOpen::kOpened);
  // The speed set here is the one the CONNECT line must report further down, so the two 9600s
  // belong together.
  ASSERT_TRUE(port.Configure(9600));
  HayesModem modem(port.fd(), {});
  EXPECT_EQ(modem.Command("AT", 2000).result, ModemResult::kOk);
  EXPECT_EQ(modem.Command("ATE0", 2000).result, ModemResult::kOk);
  EXPECT_EQ(modem.Command("ATI", 2000).result, ModemResult::kOk);
  // Commands on one line run from left to right, so &F comes first: placed later, it would reset
  // the settings before it.
  EXPECT_EQ(modem.Command("AT&F&C1&D2 S7=1 S12=5", 2000).result, ModemResult::kOk);
  EXPECT_EQ(modem.Command("AT#?", 2000).result, ModemResult::kError);
  EXPECT_EQ(modem.Command("HELLO", 2000).result, ModemResult::kError);
  ModemAnswer a = modem.Command("ATDT555", 2000);
  EXPECT_EQ(a.result, ModemResult::kConnect);
  EXPECT_EQ(a.connect_rate, 9600) << "the line takes the port's speed";
  EXPECT_TRUE(modem.EscapeAndHangUp(150, 2000));
  // ATO asks to return to a call. The hang-up just before has ended it, hence NO CARRIER; the
  // order of these two lines is the point.
  EXPECT_EQ(modem.Command("ATO", 2000).result, ModemResult::kNoCarrier);
}

class Detection : public ::testing::Test {
 protected:
  // The probe never dials: the modems need no service behind them.
  static constexpr int kNoService = 9;
  // Ports are numbered by position from 1: the first device becomes COM1. Call it before Detect,
  // and fill the lower places with an absent device to test a higher port.
  void Ports(const std::vector<std::string>& devices) {
    std::string ini = "[Ports]\n";
    for (size_t i = 0; i < devices.size(); ++i)
      ini += "COM" + std::to_string(i + 1) + "=" + devices[i] + "\n";
    home_.root().Write("windir/VENDLINK.INI", ini);
  }
  std::string Dev(const std::string& name) { return home_.root().path() + name; }
  bool Detect(ClientSettings& s, Status& status) {
    return DetectModem(s, ClientIniPath(), status, prompter_, pump_, options_);
  }

  // Must stay above options_, which is built from its path: members are initialised in the order
  // of their declaration.
  TempHome home_;
  test::GtestPrompter prompter_;
  ScaledPump pump_;
  DetectionOptions options_{home_.root().path()};
};

// No ports are configured, so any search would fail; success shows that a port already set ends
// detection before anything is shown or written.
TEST_F(Detection, AStoredPortIsUsedUnchanged) {
  ClientSettings s;
  s.port = 3;
  s.baud = 65302;
  Status status;
  EXPECT_TRUE(Detect(s, status));
  EXPECT_EQ(s.port, 3);
  EXPECT_EQ(s.baud, 65302);
  EXPECT_EQ(status.looking, 0);
  EXPECT_TRUE(status.passes.empty());
  EXPECT_FALSE(FileExists(ClientIniPath()));
}

TEST_F(Detection, AModemThatAnswersOnlyAt1200IsFoundOnTheThirdPass) {
  test::ModemSim sim(home_.root(), Dev("m1"), kNoService, {"--answer-at", "1200"});
  Ports({Dev("m1"), Dev("none"), Dev("none"), Dev("none")});
  ClientSettings s = LoadClientSettings(ClientIniPath(), 4);
  Status status;
  ASSERT_TRUE(Detect(s, status));
  EXPECT_EQ(status.looking, 1);
  EXPECT_EQ(status.passes, (Passes{{1, 1}, {1, 2}, {1, 3}}));
  EXPECT_EQ(LookingOnPortText(1, 3), "Looking for Modem on COM1, pass #3...");
  EXPECT_EQ(status.busy, (std::vector<bool>{true, false}));
  EXPECT_EQ(s.port, 1);
  EXPECT_EQ(s.baud, kCode1200);
  // The port is stored by name and the speed as its code: 65299 is the code for 1200 in the rate
  // table above.
  EXPECT_EQ(home_.root().Read("home/CLIENT.INI"),
            "[Client]\nDial=1-800-555-0199\nCallWait=\nExternal=\nIntlPrefix=\nDialType=0\n"
            "Init=\nPort=COM1\nBaud=65299\n");
}

TEST_F(Detection, OkInSmallLettersCounts) {
  AnsweringPty pty(Dev("m1"), "\r\nok\r\n");
  Ports({Dev("m1")});
  ClientSettings s;
  Status status;
  ASSERT_TRUE(Detect(s, status));
  EXPECT_EQ(status.passes, (Passes{{1, 1}}));
  EXPECT_EQ(s.port, 1);
  // A modem found on the first pass is stored with the 38400 code, where one found on the third
  // gets 1200.
  EXPECT_EQ(s.baud, kCode38400);
}

TEST_F(Detection, ErrorAndSilenceMoveOnToTheNextPassAndPort) {
  AnsweringPty error(Dev("m1"), "\r\nERROR\r\n");
  AnsweringPty silent(Dev("m2"), "");
  test::ModemSim sim(home_.root(), Dev("m3"), kNoService);
  Ports({Dev("m1"), Dev("m2"), Dev("m3")});
  ClientSettings s;
  Status status;
  ASSERT_TRUE(Detect(s, status));
  // A port gets all three passes before the next is tried: three for the ERROR, three for the
  // silence, then one for the modem on COM3.
  EXPECT_EQ(status.passes, (Passes{{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 1}}));
  EXPECT_EQ(s.port, 3);
  EXPECT_EQ(s.baud, kCode38400);
}

TEST_F(Detection, ABusyPortIsSkipped) {
  AnsweringPty one(Dev("m1"), "\r\nERROR\r\n");
  test::ModemSim two(home_.root(), Dev("m2"), kNoService);
  AnsweringPty three(Dev("m3"), "\r\nERROR\r\n");
  test::ModemSim four(home_.root(), Dev("m4"), kNoService);
  Ports({Dev("m1"), Dev("m2"), Dev("m3"), Dev("m4")});
  // COM2 has a working modem, so it would be chosen if the lock were ignored. The holder uses the
  // same directory as options_, so that both see one lock.
  SerialPort holder(home_.root().path());  // another program holds COM2
  std::string why;
  ASSERT_EQ(holder.Open(Dev("m2"), why), PortOpen::kOpened);
  EXPECT_FALSE(CheckPortFree(2, options_));
  ClientSettings s;
  Status status;
  ASSERT_TRUE(Detect(s, status));
  EXPECT_EQ(status.passes, (Passes{{1, 1}, {1, 2}, {1, 3}, {3, 1}, {3, 2}, {3, 3}, {4, 1}}));
  EXPECT_EQ(s.port, 4);
  holder.Close();
  EXPECT_TRUE(CheckPortFree(2, options_));
  EXPECT_FALSE(CheckPortFree(5, options_)) << "no such device";
}

TEST_F(Detection, AModemAboveCom4IsStoredButReadsBackAsAutomatic) {
  test::ModemSim sim(home_.root(), Dev("m5"), kNoService);
  Ports({Dev("none"), Dev("none"), Dev("none"), Dev("none"), Dev("m5")});
  ClientSettings s;
  Status status;
  ASSERT_TRUE(Detect(s, status));
  EXPECT_EQ(s.port, 5);
  EXPECT_EQ(GetProfileText("Client", "Port", "", ClientIniPath()), "COM5");
  // The file keeps COM5, but loading with 4 turns it into 0, the value with which detection
  // searches again.
  EXPECT_EQ(LoadClientSettings(ClientIniPath(), 4).port, 0);
}

TEST_F(Detection, NoModemAnywhereSaysSoAndStoresNothing) {
  Ports({Dev("none")});
  ClientSettings s;
  Status status;
  // The expected message must be registered before Detect runs, as the prompt comes up during that
  // call.
  prompter_.Expect(
      "Unable to locate a communications port, or the port is in use by another program.");
  EXPECT_FALSE(Detect(s, status));
  EXPECT_TRUE(prompter_.AllAnswered());
  EXPECT_EQ(prompter_.shown().at(0).caption, "Vendlink");
  EXPECT_EQ(prompter_.shown().at(0).icon, PromptIcon::kInformation);
  EXPECT_EQ(s.port, 0);
  EXPECT_FALSE(FileExists(ClientIniPath()));
}

TEST_F(Detection, ACancelStopsAtTheNextPassWithoutAMessage) {
  AnsweringPty silent(Dev("m1"), "");
  Ports({Dev("m1")});
  ClientSettings s;
  Status status;
  status.cancel_at = 2;
  EXPECT_FALSE(Detect(s, status));
  EXPECT_EQ(status.passes.size(), 2u);
  // The busy cursor is switched off on the cancelled way out too, just once.
  EXPECT_EQ(status.busy, (std::vector<bool>{true, false}));
  EXPECT_EQ(s.port, 0);
  EXPECT_TRUE(CheckPortFree(1, options_)) << "the probe closed the port";
}

}  // namespace
}  // namespace vl
