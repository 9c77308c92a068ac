// The outbox against a real vendlink-service: requests put there wait in Data, go out first on the
// next connection run of either kind, oldest first, and leave it with their confirmation numbers;
// one the service refuses stays with the reason. A run cut short anywhere is sent again as the
// same package, and the service answers it with the number it gave before.
#include "core/request/outbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>

#include "core/app/send_waiting.h"
#include "core/diagnostics/appended_part.h"
#include "core/platform/atomic_file.h"
#include "core/sending/send_operation.h"
#include "core/settings/profile.h"
#include "core/settings/send_method_options.h"
#include "core/transmission/package_check.h"
#include "sending_fixture.h"
#include "support/temp_home.h"

extern "C" char** environ;

namespace vl::test {
namespace {

int SentRows(RawDb& db, const std::string& confirmation) {
  return std::stoi(
      db.Value("SELECT COUNT(*) FROM sent WHERE \"Confirmation\" = '" + confirmation + "'"));
}

class OutboxTest : public SendingTest {
 protected:
  // A package waiting in Data under `name` (its fourth character the type's letter); seeds other
  // than 1 make it unlike the run's own transfer file.
  void Queue(const std::string& name, RequestType request_type, int32_t vendor, uint32_t seed,
             size_t size = 3000) {
    MakePackage(request_.dirs.data, name, size, seed);
    ASSERT_TRUE(AddToOutbox(request_.dirs.data,
                            {name,
                             request_type,
                             vendor,
                             vendor == kNorthwind ? "Northwind Systems" : "Southwind Software",
                             "01/04/2027 @ 9:30",
                             0,
                             {}}));
  }
  std::vector<std::string> WaitingNames() const {
    std::vector<std::string> names;
    for (const WaitingRequest& w : LoadOutbox(request_.dirs.data))
      names.push_back(w.name);
    return names;
  }
  std::vector<std::string> Confirmations() const {
    std::vector<std::string> numbers;
    for (const WaitingOutcome& w : state_.waiting)
      numbers.push_back(w.confirmation);
    return numbers;
  }
  // Each waiting request sent is kept in Data under its number, with the number in its part, is
  // in the sent log, and its waiting package is gone.
  void ExpectSentAndArchived(const WaitingOutcome& w) {
    SCOPED_TRACE(w.name);
    ASSERT_FALSE(w.confirmation.empty()) << w.error;
    EXPECT_TRUE(InInbox(w.confirmation));
    PartHeader header;
    {
      auto read = ReadPartHeader(request_.dirs.data + w.confirmation);
      ASSERT_TRUE(read) << read.message();
      if (read) header = *read;
    }
    EXPECT_EQ(TextOf(ParsePartHeader(header).confirmation), w.confirmation);
    EXPECT_FALSE(FileExists(request_.dirs.data + w.name));
    RawDb raw(db_path());
    EXPECT_EQ(SentRows(raw, w.confirmation), 1);
  }
};

TEST_F(OutboxTest, ALanSendSendsTheWaitingRequestsFirstOldestFirst) {
  Queue("6AVH-001.001", RequestType::kHowTo, kNorthwind, 2);
  Queue("6BVP-001.002", RequestType::kProblemReport, kSouthwind, 3);
  UseTransferFile();
  ASSERT_EQ(Lan(), 1) << Text();
  ASSERT_EQ(state_.waiting.size(), 2u);
  EXPECT_EQ(state_.waiting[0].name, "6AVH-001.001");
  EXPECT_EQ(state_.waiting[1].name, "6BVP-001.002");
  for (const WaitingOutcome& w : state_.waiting)
    ExpectSentAndArchived(w);
  EXPECT_EQ(state_.waiting[0].confirmation[3], 'H') << "sent as its own type";
  std::vector<std::string> inbox = Inbox(),
                           expected{state_.waiting[0].confirmation, state_.waiting[1].confirmation,
                                    std::string(TextOf(request_.user.confirmation))};
  std::sort(inbox.begin(), inbox.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(inbox, expected);
  EXPECT_TRUE(LoadOutbox(request_.dirs.data).empty());
  EXPECT_FALSE(FileExists(request_.dirs.data + std::string(kOutboxFileName)));
  EXPECT_EQ(Text(), "");
}

TEST_F(OutboxTest, EveryKindOfRunSendsThemFirst) {
  struct Case {
    const char* what;
    bool modem, check_run;
  };
  uint32_t seed = 10;
  for (const Case& c : {Case{"a modem send", true, false}, Case{"a modem check", true, true},
                        Case{"a LAN check", false, true}}) {
    SCOPED_TRACE(c.what);
    ++seed;
    Queue("6AVP-002.00" + std::to_string(seed % 10), RequestType::kProblemReport, kNorthwind, seed);
    if (c.modem) StartModem();
    state_.check_run = c.check_run;
    if (!c.check_run) UseTransferFile();
    EXPECT_EQ(c.modem ? Modem() : Lan(), 1) << Text();
    ASSERT_EQ(state_.waiting.size(), 1u);
    ExpectSentAndArchived(state_.waiting[0]);
    EXPECT_TRUE(WaitingNames().empty());
  }
}

TEST_F(OutboxTest, ARefusedRequestStaysWaitingWithTheReasonAndIsTriedAgain) {
  // Shorter than a package's head: the service refuses it, whoever sends it.
  ASSERT_TRUE(WriteFileAtomically(request_.dirs.data + "6AVP-003.001", "short"));
  ASSERT_TRUE(AddToOutbox(request_.dirs.data, {"6AVP-003.001",
                                               RequestType::kProblemReport,
                                               kNorthwind,
                                               "Northwind Systems",
                                               "01/04/2027 @ 9:30",
                                               0,
                                               {}}));
  Queue("6AVP-003.002", RequestType::kProblemReport, kNorthwind, 30);
  UseTransferFile();
  ASSERT_EQ(Lan(), 1) << "the run's own request went all the same";
  ASSERT_EQ(state_.waiting.size(), 2u);
  EXPECT_EQ(state_.waiting[0].confirmation, "");
  EXPECT_EQ(state_.waiting[0].error,
            "The file 6AVP-003.001 is not a request package: shorter than a package's head.");
  ExpectSentAndArchived(state_.waiting[1]);
  EXPECT_EQ(Text(), "") << "the run's own explanation is not the waiting request's";
  std::vector<WaitingRequest> left = LoadOutbox(request_.dirs.data);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].attempts, 1);
  EXPECT_EQ(left[0].last_error, state_.waiting[0].error);

  request_.send.send_method = SendMethod::kLan;
  EXPECT_EQ(WaitingTransmission(request_, status_, services_, state_), 0);
  left = LoadOutbox(request_.dirs.data);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].attempts, 2);
}

TEST_F(OutboxTest, AnInterruptedSendIsSentAgainAsTheSamePackageUnderTheSameNumber) {
  Queue("6AVP-004.001", RequestType::kProblemReport, kNorthwind, 40);
  std::string package, outbox;
  {
    auto read = ReadWholeFile(request_.dirs.data + "6AVP-004.001");
    ASSERT_TRUE(read) << read.message();
    if (read) package = *read;
  }
  {
    auto read = ReadWholeFile(request_.dirs.data + std::string(kOutboxFileName));
    ASSERT_TRUE(read) << read.message();
    if (read) outbox = *read;
  }
  request_.send.send_method = SendMethod::kLan;
  ASSERT_EQ(WaitingTransmission(request_, status_, services_, state_), 1) << Text();
  const std::string first = Confirmations().at(0);
  // As if the run had ended after the service answered and before the outbox was written.
  ASSERT_TRUE(WriteFileAtomically(request_.dirs.data + "6AVP-004.001", package));
  ASSERT_TRUE(WriteFileAtomically(request_.dirs.data + std::string(kOutboxFileName), outbox));
  ASSERT_EQ(WaitingTransmission(request_, status_, services_, state_), 1) << Text();
  EXPECT_EQ(Confirmations(), std::vector<std::string>{first});
  EXPECT_EQ(Inbox(), std::vector<std::string>{first}) << "received once";
  ExpectSentAndArchived(state_.waiting[0]);
}

TEST_F(OutboxTest, AnotherRunSendingThemLeavesThemToIt) {
  Queue("6AVP-005.001", RequestType::kProblemReport, kNorthwind, 50);
  const OutboxLock other(request_.dirs.data);
  ASSERT_TRUE(other.held());
  UseTransferFile();
  ASSERT_EQ(Lan(), 1) << Text();
  EXPECT_TRUE(state_.waiting.empty());
  EXPECT_EQ(WaitingNames(), std::vector<std::string>{"6AVP-005.001"});
  EXPECT_EQ(Inbox(), std::vector<std::string>{std::string(TextOf(request_.user.confirmation))});
}

TEST_F(OutboxTest, WithNothingWaitingAWaitingRunSucceedsWithoutCalling) {
  request_.send.send_method = SendMethod::kLan;
  EXPECT_EQ(WaitingTransmission(request_, status_, services_, state_), 1) << Text();
  EXPECT_TRUE(state_.waiting.empty());
}

// The waiting run as its own process, killed (SIGKILL) at a random moment of the seeded sequence
// after it has started, or left to finish; → its exit status, or -1 when it was killed.
int RunKilledAfter(int kill_after_ms, const std::string& log) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return -2;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  std::string program = SEND_WAITING_CHILD;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return -2;
  }
  // "ready" (or the end of the pipe) within ten seconds; then the kill's moment, unless the run
  // ends first.
  pollfd p{out[0], POLLIN, 0};
  char c = 0;
  if (::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) < 0) c = 0;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kill_after_ms);
  pid_t ended = 0;
  while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    ::poll(nullptr, 0, 2);
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ::close(out[0]);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(OutboxTest, KilledAtAnyMomentNoneIsLostAndNoneIsSentTwice) {
  IniFile settings = IniFile::Load(settings_file());
  settings.Set("SendMethod", "SendMethod", std::to_string(StoredNumber(SendMethod::kLan)));
  ASSERT_TRUE(settings.Save());
  const ScopedEnv share("VENDLINK_SHARE_DIR", service_.state());
  constexpr int kWaiting = 4;
  for (int i = 0; i < kWaiting; ++i)
    // Large enough for a send to take a while, so that most kills fall in the middle of one.
    Queue("6AVP-006.00" + std::to_string(i), RequestType::kProblemReport,
          i % 2 ? kSouthwind : kNorthwind, static_cast<uint32_t>(60 + i), 200000);
  const std::string log = dir_.path() + "send-waiting.log";
  // The packages in Data whose part carries their own name as the confirmation number.
  auto archived = [&] {
    std::set<std::string> numbers;
    for (const auto& entry : std::filesystem::directory_iterator(request_.dirs.data)) {
      const std::string name = entry.path().filename().string();
      const Result<PartHeader> header = ReadPartHeader(entry.path().string());
      if (header && TextOf(ParsePartHeader(*header).confirmation) == name) numbers.insert(name);
    }
    return numbers;
  };
  std::mt19937 rng(20270104);
  int killed = 0, status = -1;
  for (int round = 0; round < 40 && status != kWaitingAllSent; ++round) {
    // The moments spread further each round: the first kills fall early in a run, the later ones
    // anywhere in it, whatever the machine's speed.
    status = RunKilledAfter(static_cast<int>(rng() % (20 + 4 * round)), log);
    ASSERT_NE(status, -2) << "the child could not be started";
    if (status == -1) ++killed;
    // Each request either still waits or lies in Data under its number.
    EXPECT_GE(CountWaiting(request_.dirs.data) + archived().size(), size_t{kWaiting})
        << "round " << round;
  }
  if (status != kWaitingAllSent) status = RunKilledAfter(60000, log);
  ASSERT_EQ(status, kWaitingAllSent) << dir_.Read("send-waiting.log");
  EXPECT_EQ(CountWaiting(request_.dirs.data), 0u);
  const std::set<std::string> numbers = archived();
  EXPECT_EQ(numbers.size(), size_t{kWaiting});
  std::vector<std::string> inbox = Inbox();
  EXPECT_EQ(std::set<std::string>(inbox.begin(), inbox.end()), numbers);
  EXPECT_EQ(inbox.size(), size_t{kWaiting}) << "the service received each once";
  RawDb raw(db_path());
  EXPECT_EQ(raw.Value("SELECT COUNT(*) FROM sent"), std::to_string(kWaiting));
  for (int i = 0; i < kWaiting; ++i)
    EXPECT_FALSE(FileExists(request_.dirs.data + "6AVP-006.00" + std::to_string(i)));
  RecordProperty("killed", killed);
  std::printf("%d runs killed before the outbox was sent\n", killed);
}

TEST(OutboxNotice, TellsWhatWentAndWhatStillWaits) {
  EXPECT_EQ(OutboxNotice({}), "");
  EXPECT_EQ(
      OutboxNotice({{"6AVP-001.001", "714P0001.007", ""}, {"6AVH-001.002", "714H0001.007", ""}}),
      "Sent from the outbox: 6AVP-001.001 as confirmation number 714P0001.007, 6AVH-001.002 "
      "as confirmation number 714H0001.007.");
  EXPECT_EQ(OutboxNotice({{"6AVP-001.001", "", "The line dropped."},
                          {"6AVH-001.002", "714H0001.007", ""},
                          {"6AVH-001.003", "", "Canceled by User."}}),
            "Sent from the outbox: 6AVH-001.002 as confirmation number 714H0001.007.\r\n"
            "6AVP-001.001 still waits in the outbox: The line dropped.\r\n"
            "6AVH-001.003 still waits in the outbox: Canceled by User.");
}

TEST(OutboxFile, KeepsOnlyPlainNamesWhosePackagesAreThereInTheOrderTheyCame) {
  TempDir dir;
  const std::string& data = dir.path();
  for (const char* name : {"6AVP-001.001", "6AVP-001.002"})
    ASSERT_TRUE(WriteFileAtomically(data + name, "package"));
  ASSERT_TRUE(WriteFileAtomically(
      data + std::string(kOutboxFileName),
      "[6AVP-001.002]\nType=0\nVendor=7\n[../../etc/passwd]\nType=0\n[GONE-001.001]\nType=0\n"
      "[6AVP-001.001]\nType=1\nVendor=-8\nAttempts=3\nLastError=The line dropped.\n"));
  std::vector<WaitingRequest> waiting = LoadOutbox(data);
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_EQ(waiting[0].name, "6AVP-001.002");
  EXPECT_EQ(waiting[1].name, "6AVP-001.001");
  EXPECT_EQ(waiting[1].vendor_number, -8);
  EXPECT_EQ(waiting[1].attempts, 3);
  EXPECT_EQ(waiting[1].last_error, "The line dropped.");
  EXPECT_TRUE(IsWaiting(data, "6AVP-001.001"));
  EXPECT_FALSE(IsWaiting(data, "../../etc/passwd"));

  // A reason of several lines is kept on one; the file is private.
  waiting[1].last_error = "The vendor service refused it.\r\nTry again.";
  ASSERT_TRUE(SaveOutbox(data, waiting));
  EXPECT_EQ(LoadOutbox(data)[1].last_error, "The vendor service refused it.  Try again.");
  struct stat st {};
  ASSERT_EQ(::stat((data + std::string(kOutboxFileName)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_TRUE(RemoveFromOutbox(data, "6AVP-001.002"));
  EXPECT_EQ(CountWaiting(data), 1u);
  EXPECT_TRUE(FileExists(data + "6AVP-001.002")) << "the package stays as a saved request";
  ASSERT_TRUE(RemoveFromOutbox(data, "6AVP-001.001"));
  EXPECT_FALSE(FileExists(data + std::string(kOutboxFileName)));

  // A name from outside that is no package's never joins.
  const Status refused =
      AddToOutbox(data, {"../../etc/passwd", RequestType::kFeedback, 7, "", {}, 0, {}});
  EXPECT_EQ(refused.code(), EINVAL);
  EXPECT_EQ(CountWaiting(data), 0u);
}

}  // namespace
}  // namespace vl::test
