// The modem and LAN connection runs against a real vendlink-service: over modemsim's
// pseudo-terminal line and over the LAN spool, with a real vendor database for the sent log.
#include "core/sending/connection_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "core/diagnostics/appended_part.h"
#include "core/platform/atomic_file.h"
#include "core/settings/date_format.h"
#include "core/settings/key_table.h"
#include "core/settings/last_check.h"
#include "core/transmission/client_session.h"
#include "core/transmission/serial_port.h"
#include "sending_fixture.h"
#include "support/confirmation_numbers.h"
#include "support/dir_listing.h"
#include "support/result_assert.h"

namespace vl::test {
namespace {

// Far enough back for a reply check to be due, whatever the time of day.
FixedClock TwoDaysAgo() {
  // Going through the day number keeps the date valid across a month or year end: two days before
  // 1 March is 27 February, or 28 February in a leap year. The time of day stays as it is now.
  LocalMoment now = SystemClock().Now();
  now.date = CivilFromDayNumber(DayNumberFromCivil(now.date) - 2);
  return FixedClock(now);
}

// True for exactly one row with this number. No row gives false, and so would a number logged
// twice.
bool InSentLog(RawDb& db, const std::string& confirmation) {
  return db.Value("SELECT COUNT(*) FROM sent WHERE \"Confirmation\" = '" + confirmation + "'") ==
         "1";
}

// An unreadable header gives nullopt, so a missing archive cannot be mistaken for one with some
// status.
std::optional<RequestStatus> StatusOfArchived(const std::string& path) {
  const Result<PartHeader> header = ReadPartHeader(path);
  if (!header) return std::nullopt;
  return ParsePartHeader(*header).status;
}

// Starts a modem and prepares a transfer file before the test body runs, so a test can call
// Modem() at once. A test that makes a second sending run calls UseTransferFile() again first.
class ModemRun : public SendingTest {
 protected:
  void SetUp() override {
    StartModem(extra_);
    UseTransferFile();
  }
  // Extra arguments for the modem. SetUp reads them, so a derived fixture has to fill them in its
  // constructor; in a test body it would be too late.
  std::vector<std::string> extra_;
};

TEST_F(ModemRun, SendsTheRequestAndArchivesItUnderItsConfirmationNumber) {
  // Modem() gives 1 when the run succeeded and 0 when it failed or was cancelled. Text() then
  // holds the reason, which is why it is printed with a failed assertion.
  ASSERT_EQ(Modem(), 1) << Text();
  const std::string conf(TextOf(request_.user.confirmation));
  EXPECT_EQ(Inbox(), std::vector<std::string>{conf});
  EXPECT_EQ(conf[3], 'P');
  RawDb raw(db_path());
  EXPECT_TRUE(InSentLog(raw, conf));
  // The archived copy carries the letter again, now with the confirmation number.
  const Result<PartHeader> header = ReadPartHeader(request_.dirs.data + conf);
  ASSERT_TRUE(header);
  EXPECT_EQ(std::string(TextOf(ParsePartHeader(*header).confirmation)), conf);
  std::string archived, transfer;
  const Result<std::string> read_archived = ReadWholeFile(request_.dirs.data + conf);
  ASSERT_TRUE(read_archived);
  archived = read_archived.value_or({});
  const Result<std::string> read_transfer = ReadWholeFile(request_.package_path);
  ASSERT_TRUE(read_transfer);
  transfer = read_transfer.value_or({});
  // The transfer file itself also carries the number by now, because both files are equal byte for
  // byte.
  EXPECT_EQ(archived, transfer);
  EXPECT_EQ(request_.user.sent_date, FileDateStamp(request_.package_path));
  // Guards the line above: if both stamps were all zeros they would be equal and prove nothing.
  EXPECT_NE(request_.user.sent_date, "00/00/0000 @ 00:00");
  EXPECT_EQ(Text(), "");
  EXPECT_TRUE(display_.Saw("Sending data..."));
  EXPECT_EQ(display_.vendors.front(), "Northwind Systems");
  EXPECT_EQ(display_.numbers.front(), "555-0100");
  EXPECT_TRUE(received_.empty());
}

TEST_F(ModemRun, FetchesThisVendorsRepliesButNeverAsksForTheRequestJustSent) {
  // Both requests go out before the run under test, so they are in the sent log when it looks for
  // replies. The request sent by the run itself gets its number later and must not be asked about.
  const std::string closed = SendEarlierRequest(kNorthwind);
  const std::string pending = SendEarlierRequest(kNorthwind);
  PostReply(closed, "closed");
  PostReply(pending, "pending");
  ASSERT_EQ(Modem(), 1) << Text();
  const std::string conf(TextOf(request_.user.confirmation));

  ASSERT_EQ(received_.size(), 2u);
  RawDb raw(db_path());
  for (const ReplyRecord& r : received_) {
    EXPECT_TRUE(FileExists(r.reply_program)) << r.confirmation;
    EXPECT_EQ(r.vendor_name, "Northwind Systems");
    EXPECT_TRUE(FileExists(r.reply_folder + "/Reply.Txt")) << "opened at the end of the run";
  }
  EXPECT_FALSE(InSentLog(raw, closed)) << "a closed request is checked no more";
  EXPECT_TRUE(InSentLog(raw, pending)) << "a pending one is checked again next time";
  EXPECT_TRUE(InSentLog(raw, conf));
  EXPECT_TRUE(display_.Saw("Checking for file " + closed + "..."));
  EXPECT_FALSE(display_.Saw("Checking for file " + conf + "..."));
  // The run records when it checked for replies; a date of 0 would mean that nothing was saved.
  EXPECT_NE(LoadLastCheck().date, 0);
}

TEST_F(ModemRun, RepliesOfOtherVendorsAreFetchedWhenTheUserSaysSo) {
  const FixedClock earlier = TwoDaysAgo();
  const std::string other = SendEarlierRequest(kSouthwind, earlier);
  PostReply(other, "closed");
  // Moving the last check back two days makes the check of other vendors due. The prompter then
  // has to answer the question about them, and the yes leads to a second call, at Southwind's
  // number.
  ASSERT_TRUE(SaveLastCheck(earlier));
  prompter_.Expect(std::string(kCheckOtherVendorsQuestion), PromptAnswer::kYes);
  ASSERT_EQ(Modem(), 1) << Text();
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(std::string(TextOf(received_[0].confirmation)), other);
  EXPECT_EQ(received_[0].vendor_name, "Southwind Software");
  // Called at Southwind's own number.
  EXPECT_NE(std::find(display_.numbers.begin(), display_.numbers.end(), "555-0108"),
            display_.numbers.end());
}

TEST_F(ModemRun, ACheckForRepliesNeverSendsAndCallsEveryVendorWithRequestsOut) {
  const std::string north = SendEarlierRequest(kNorthwind);
  const std::string south = SendEarlierRequest(kSouthwind);
  PostReply(north, "closed");
  PostReply(south, "closed");
  // A number left over from before shows that a check run clears it: the confirmation and the sent
  // date are both empty at the end.
  request_.user.confirmation = test::Conf("6AVP0009.02S");
  state_.check_run = true;
  ASSERT_EQ(Modem(), 1) << Text();
  // The two entries are the earlier requests from north and south; a sent request would have made
  // it three.
  EXPECT_EQ(Inbox().size(), 2u) << "nothing new was sent";
  EXPECT_EQ(received_.size(), 2u);
  EXPECT_EQ(TextOf(request_.user.confirmation), "");
  EXPECT_EQ(request_.user.sent_date, "");
}

TEST_F(ModemRun, UpdatesComeInAndAreInstalledForTheNextStart) {
  // This file stands for an update that came in before and still waits to be installed. The new
  // part has to be added to it and must not replace it.
  dir_.Write("Update/vendors.txt", "9,\"Waiting\",\"\",3\n");
  Publish(1, {{"+vendors.001", "3,\"Cog Works\",\"\",3\n"}, {"tech.txt", "new notes\r\n"}});
  ASSERT_EQ(Modem(), 1) << Text();
  EXPECT_TRUE(state_.update_received);
  // The plus sign marks a part to append: the content of +vendors.001 ends up after the waiting
  // line in vendors.txt, and no file is left under the part's own name.
  EXPECT_EQ(dir_.Read("Update/vendors.txt"), "9,\"Waiting\",\"\",3\n3,\"Cog Works\",\"\",3\n");
  EXPECT_EQ(dir_.Read("Update/tech.txt"), "new notes\r\n");
  EXPECT_EQ(NamesIn(request_.dirs.update), (std::vector<std::string>{"tech.txt", "vendors.txt"}));
  EXPECT_EQ(Dbase(), 1);

  // Up to date: the next call finds nothing to fetch and says no update came.
  state_.update_received = false;
  UseTransferFile();
  ASSERT_EQ(Modem(), 1) << Text();
  EXPECT_FALSE(state_.update_received);
  // Unchanged after the second call: the part was appended once, not twice.
  EXPECT_EQ(dir_.Read("Update/vendors.txt"), "9,\"Waiting\",\"\",3\n3,\"Cog Works\",\"\",3\n");
}

TEST_F(ModemRun, UpToThirtyTwoThousandBytesAreFetchedWithoutAsking) {
  // 20000 and 12000 bytes make 32000, the largest total that is fetched without a question.
  Publish(1, {{"a.bin", std::string(20000, 'a')}, {"b.bin", std::string(12000, 'b')}}, "Data");
  ASSERT_EQ(Modem(), 1) << Text();
  EXPECT_TRUE(question_.asked.empty());
  EXPECT_TRUE(state_.update_received);
  EXPECT_EQ(dir_.Read("Data/b.bin").size(), 12000u);
}

TEST_F(ModemRun, AnUpdateDeclinedIsNotFetchedAndCountsAsAFailure) {
  // One byte more than in the test above: 32001 in all, so the user is asked. The message shows
  // whole units of 1024 bytes, and 32001 / 1024 gives 31.
  Publish(1, {{"a.bin", std::string(20000, 'a')}, {"b.bin", std::string(12001, 'b')}}, "Data");
  question_.yes = false;
  prompter_.Expect(std::string(kUpdateFailedMessage));
  // Still 1, although the update counts as failed: the request itself was sent.
  ASSERT_EQ(Modem(), 1) << Text();
  EXPECT_EQ(question_.asked,
            std::vector<std::string>{
                "There are 31k in updates to Vendlink files.\nDo you want to download them?"});
  EXPECT_FALSE(state_.update_received);
  EXPECT_FALSE(FileExists(request_.dirs.data + "a.bin"));
  EXPECT_EQ(NamesIn(request_.dirs.update), std::vector<std::string>{});
  // The database version stays at 0, so a declined update is not recorded as installed.
  EXPECT_EQ(Dbase(), 0);
}

// An update the service's signature does not cover is removed and told of once; the same list is
// never fetched from again, while the service's next one is.
TEST_F(ModemRun, AFileChangedAtTheServiceIsRefusedOnceAndNotFetchedAgain) {
  Publish(1, {{"tech.txt", "genuine notes"}});
  // The replacement is 13 characters long, just like the genuine text, so a comparison of sizes
  // alone would not notice it. The signed list is left as it was.
  ASSERT_TRUE(WriteFileAtomically(service_.state() + "updates/tech.txt", "forged notes!"));
  ASSERT_EQ(Modem(), 1) << Text();
  EXPECT_FALSE(state_.update_received);
  EXPECT_EQ(state_.update_notice,
            "The update to version 1 that the vendor service offered was refused and removed: its "
            "file tech.txt is not the file its signed list names. It will not be fetched again.");
  // The file is fetched first and judged afterwards, so the line is shown even though nothing is
  // kept.
  EXPECT_TRUE(display_.Saw("Receiving File tech.txt..."));
  EXPECT_EQ(NamesIn(request_.dirs.update), std::vector<std::string>{});
  EXPECT_EQ(Text(), "") << "no failure: the transfer worked";
  EXPECT_EQ(Dbase(), 0);

  // The notice and the collected lines are cleared so that the checks below cannot be met, or
  // spoiled, by what the first run left.
  state_.update_notice.clear();
  display_.lines.clear();
  UseTransferFile();
  ASSERT_EQ(Modem(), 1) << Text();
  EXPECT_EQ(state_.update_notice, "");
  EXPECT_FALSE(display_.Saw("Receiving File tech.txt..."));
  EXPECT_EQ(NamesIn(request_.dirs.update), std::vector<std::string>{});

  // The vendor puts the file right and publishes the next version: both come in.
  ASSERT_TRUE(WriteFileAtomically(service_.state() + "updates/tech.txt", "genuine notes"));
  // Version 2 adds only more.txt, yet tech.txt comes in as well: the refused version 1 was never
  // installed, so the client is still at 0 and needs both.
  Publish(2, {{"more.txt", "more notes"}});
  UseTransferFile();
  ASSERT_EQ(Modem(), 1) << Text();
  EXPECT_TRUE(state_.update_received);
  EXPECT_EQ(state_.update_notice, "");
  EXPECT_EQ(dir_.Read("Update/tech.txt"), "genuine notes");
  EXPECT_EQ(Dbase(), 2);
}

TEST_F(ModemRun, AListNotSignedByTheKnownKeyIsRefusedOnce) {
  Publish(1, {{"tech.txt", "notes"}});
  std::string list;
  const Result<std::string> read_list = ReadWholeFile(service_.state() + "updates/UPDATES.VER");
  ASSERT_TRUE(read_list);
  list = read_list.value_or({});
  // Both texts are five characters long, so only the version number changes while the signature
  // still belongs to the old text. The notice therefore speaks of version 2, the number in the
  // changed list.
  const size_t at = list.find("End=1");
  ASSERT_NE(at, std::string::npos);
  list.replace(at, 5, "End=2");
  ASSERT_TRUE(WriteFileAtomically(service_.state() + "updates/UPDATES.VER", list));
  // The first pass expects the refusal and the second an empty notice. The list at the service
  // stays the same between them, so the silence comes from what the client remembers.
  for (const std::string& notice :
       {RefusedUpdateNotice(2, kRefusedListWhy), std::string()}) {  // told once
    state_.update_notice.clear();
    UseTransferFile();
    ASSERT_EQ(Modem(), 1) << Text();
    EXPECT_EQ(state_.update_notice, notice);
    EXPECT_FALSE(display_.Saw("Receiving File tech.txt..."));
    EXPECT_EQ(NamesIn(request_.dirs.update), std::vector<std::string>{});
    EXPECT_EQ(Text(), "");
  }
}

// The build ships no key: updates are checked with the key pinned when the installation met its
// service, and one signed by any other key is refused.
class NoShippedKey : public ModemRun {
 protected:
  void SetUp() override {
    ModemRun::SetUp();
    // With no key set, the run has to rely on SERVICE.PIN, which the first login creates.
    services_.service_key.reset();
  }
  // `name` with `content` published as `version` by another service, with a key of its own, and
  // served by this one.
  void PublishWithAnotherKey(int version, const std::string& name, const std::string& content) {
    const std::string other = dir_.path() + "other-service/";
    const std::string source = dir_.path() + "other-files/" + name;
    ASSERT_TRUE(MakeDirectories(dir_.path() + "other-files"));
    ASSERT_TRUE(WriteFileAtomically(source, content));
    std::string err;
    ASSERT_EQ(RunProgram({VENDLINK_SERVICE_PATH, "publish-update", "--state", other, "--version",
                          std::to_string(version), source + "=Update"},
                         nullptr, &err),
              0)
        << err;
    for (const std::string& file : {std::string("UPDATES.VER"), name}) {
      std::string bytes;
      const Result<std::string> read_bytes = ReadWholeFile(other + "updates/" + file);
      ASSERT_TRUE(read_bytes) << file;
      bytes = read_bytes.value_or({});
      ASSERT_TRUE(WriteFileAtomically(service_.state() + "updates/" + file, bytes)) << file;
    }
  }
};

TEST_F(NoShippedKey, TheServiceEnrolledWithIsTrustedForUpdatesAndNoOther) {
  Publish(1, {{"tech.txt", "notes"}});
  ASSERT_EQ(Modem(), 1) << Text();
  EXPECT_TRUE(FileExists(main_dir() + "SERVICE.PIN"));
  EXPECT_TRUE(state_.update_received);
  EXPECT_EQ(state_.update_notice, "");
  EXPECT_EQ(dir_.Read("Update/tech.txt"), "notes");
  EXPECT_EQ(Dbase(), 1);

  // The pin from the first run is in place now. Version 2 is newer and its files match its list,
  // but the signature comes from another key, so the installed version stays at 1.
  PublishWithAnotherKey(2, "more.txt", "not from our vendor");
  state_.update_received = false;
  UseTransferFile();
  ASSERT_EQ(Modem(), 1) << Text();
  EXPECT_FALSE(state_.update_received);
  EXPECT_EQ(state_.update_notice, RefusedUpdateNotice(2, kRefusedListWhy));
  EXPECT_FALSE(FileExists(request_.dirs.update + "more.txt"));
  EXPECT_EQ(Dbase(), 1);
}

TEST_F(NoShippedKey, WithNoKeyAtAllNothingIsFetchedAndTheRunSaysSo) {
  Publish(1, {{"tech.txt", "notes"}});
  // The pin goes while the request is sent, after the login that made it.
  pump_.on_dispatch = [&] {
    if (display_.Saw("Sending data...")) ::unlink((main_dir() + "SERVICE.PIN").c_str());
  };
  ASSERT_EQ(Modem(), 1) << Text();
  EXPECT_FALSE(state_.update_received);
  EXPECT_EQ(state_.update_notice, std::string(kNoticeNoServiceKey));
  // The run stops before it asks for the list, since it would have nothing to check the list with.
  EXPECT_FALSE(display_.Saw("Receiving File Update List..."));
  EXPECT_EQ(NamesIn(request_.dirs.update), std::vector<std::string>{});
  EXPECT_EQ(Text(), "");
}

TEST_F(ModemRun, AHostileDestinationIsNeverFetched) {
  Publish(1, {{"evil.txt", "evil"}, {"good.txt", "good"}}, "Data");
  // The service's own list, with one destination turned hostile and signed again with its key.
  std::string list;
  const Result<std::string> read_list = ReadWholeFile(service_.state() + "updates/UPDATES.VER");
  ASSERT_TRUE(read_list);
  list = read_list.value_or({});
  // The old signature is cut off because the list is signed anew below. That way the signature
  // holds, and only the check of the destination can keep evil.txt out.
  list = list.substr(0, list.find("[Signature]"));
  const size_t at = list.find("evil.txt=Data");
  ASSERT_NE(at, std::string::npos);
  list.replace(at, 13, "evil.txt=../../outside");
  SigningKey key;
  // Publish has already made the key in this directory, so this loads the service's own key.
  ASSERT_TRUE(test::Worked(LoadOrCreateSigningKey(service_.state(), key)));
  ASSERT_TRUE(
      WriteFileAtomically(service_.state() + "updates/UPDATES.VER", SignUpdateList(list, key)));
  ASSERT_EQ(Modem(), 1) << Text();
  EXPECT_TRUE(state_.update_received);
  // One refused destination does not stop the others: good.txt from the same list is still
  // installed.
  EXPECT_EQ(dir_.Read("Data/good.txt"), "good");
  EXPECT_FALSE(FileExists(request_.dirs.update + "evil.txt"));
  EXPECT_EQ(NamesIn(request_.dirs.update), std::vector<std::string>{});
}

TEST_F(ModemRun, ACancelWhileSendingLeavesNothingBehind) {
  UseTransferFile(60000);
  // Waiting for 20 blocks puts the cancel in the middle of the transfer. The second condition
  // keeps the hook from cancelling again on later calls.
  pump_.on_dispatch = [&] {
    if (status_.block_count() >= 20 && !status_.cancelled()) status_.Cancel();
  };
  EXPECT_EQ(Modem(), 0);
  EXPECT_EQ(Text(), "Canceled by User.");
  EXPECT_EQ(TextOf(request_.user.confirmation), "");
  // What is left was there without a send: no archived copy under a confirmation number, and no
  // row in the sent log below.
  EXPECT_EQ(NamesIn(request_.dirs.data), (std::vector<std::string>{"LETTERVW.RP_", "TEMP"}));
  RawDb raw(db_path());
  EXPECT_EQ(raw.Value("SELECT COUNT(*) FROM sent"), "0");
  EXPECT_TRUE(display_.Saw("Acknowledging Cancel..."));
}

// At 1200 bit/s a window of frames takes half a minute to leave: a cancel must not wait for it.
// A frame takes nine seconds on this line, so both ends wait as long as they do outside tests.
class SlowLine : public SendingTest {
 protected:
  SlowLine() : SendingTest(120) {}
  void SetUp() override {
    StartModem({"--baud", "1200"});
    // A default TransferOptions supplies the waiting times used outside the tests. Shorter ones
    // could give up on the line while a single frame is still under way.
    services_.transfer.response_timeout_ms = TransferOptions{}.response_timeout_ms;
    services_.transfer.guard_ms = TransferOptions{}.guard_ms;
  }
};

TEST_F(SlowLine, ACancelWhileSendingEndsTheCallAtOnce) {
  // The modem's and the program's own guard times, as they are outside the tests.
  dir_.Write("CLIENT.INI", "[Client]\nDial=555-0100\nPort=COM1\nBaud=65315\n");
  // The settings are read from the file once, so a changed CLIENT.INI has no effect until it is
  // loaded again.
  request_.client = LoadClientSettings(client_ini(), 4);
  UseTransferFile(8000);
  std::optional<std::chrono::steady_clock::time_point> cancelled_at;
  pump_.on_dispatch = [&] {
    // The first frame has come through: the rest of the window is on its way.
    if (status_.block_count() >= 1 && !cancelled_at) {
      // The optional is also the guard: once it holds a time, later calls neither cancel again nor
      // move the start of the measurement.
      cancelled_at = std::chrono::steady_clock::now();
      status_.Cancel();
    }
  };
  EXPECT_EQ(Modem(), 0);
  ASSERT_TRUE(cancelled_at) << "the send never began: " << Text();
  const auto took = std::chrono::steady_clock::now() - *cancelled_at;
  // Three seconds is less than the nine that one frame takes here, so the run cannot have waited
  // for even one more frame to leave.
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_EQ(Text(), "Canceled by User.");
  EXPECT_TRUE(Inbox().empty());
  // The modem hung up: its DTR went down when the port was let go.
  std::string log;
  // The modem is a separate process and writes its log in its own time, hence the wait of up to
  // two seconds. Assigning the log inside the condition keeps the last text for the failure
  // message.
  EXPECT_TRUE(test::WaitUntil(
      [&] { return (log = modem_->Log()).find("call ended (DTR dropped)") != std::string::npos; },
      2000))
      << log;
}

TEST_F(ModemRun, APortHeldByAnotherProgramIsToldAndNothingIsDialled) {
  // The holder uses the same lock directory as the run, so the run sees the port as taken. It
  // lives until the end of the test and keeps the port for the whole call.
  SerialPort holder(services_.detection.lock_directory);
  std::string why;
  ASSERT_EQ(holder.Open(link(), why), PortOpen::kOpened) << why;
  prompter_.Expect(
      "Your COM port 1 appears to be in use by another\nprogram.  Please shut down the "
      "application using the COM port\nand try again.");
  EXPECT_EQ(Modem(), 0);
  EXPECT_EQ(Text(), std::string(kTextNoPortFound));
  EXPECT_TRUE(Inbox().empty());
}

class BusyLine : public ModemRun {
 protected:
  // Set in the constructor because SetUp starts the modem with these arguments.
  BusyLine() { extra_ = {"--busy"}; }
};

TEST_F(BusyLine, ASendThatCannotGetThroughFailsWithTheLinesReason) {
  prompter_.Expect(std::string(kNotSentMessage));
  EXPECT_EQ(Modem(), 0);
  EXPECT_EQ(Text(),
            "Vendlink was not able to send your request sucessfully.  The line is busy. Please "
            "try again later.");
  EXPECT_EQ(TextOf(request_.user.confirmation), "");
}

// The service stands still: it takes calls and connections but answers nothing.
class Frozen {
 public:
  // SIGSTOP cannot be caught or ignored, so the process stands still while its connections stay
  // open. The destructor wakes it again, also when a failed assertion leaves the scope early.
  explicit Frozen(const Service& service) : pid_(service.pid()) { ::kill(pid_, SIGSTOP); }
  ~Frozen() { ::kill(pid_, SIGCONT); }
  // A copy would wake the service when it is destroyed, while the original still counts on it
  // standing still.
  Frozen(const Frozen&) = delete;
  Frozen& operator=(const Frozen&) = delete;

 private:
  pid_t pid_;
};

// A check for replies that did not get through ends as a failure with the reason in Text, however
// the call failed: the line busy, the service never answering, the service gone.
TEST_F(ModemRun, ACheckForRepliesThatGetsThroughToNoVendorFails) {
  // Without a request that is out there would be no vendor to call, and the check could not fail
  // in these ways.
  SendEarlierRequest(kNorthwind);
  state_.check_run = true;
  // Replaces the modem that SetUp started; the next call without arguments brings back a line that
  // is not busy.
  StartModem({"--busy"});
  EXPECT_EQ(Modem(), 0);
  EXPECT_EQ(Text(), std::string(kTextBusy));

  StartModem();
  {
    // The inner scope lets the service run again before it is stopped for the last case.
    Frozen frozen(service_);
    EXPECT_EQ(Modem(), 0);
    EXPECT_EQ(Text(), std::string(kTextLinkLost));
  }
  service_.Stop();
  EXPECT_EQ(Modem(), 0);
  EXPECT_EQ(Text(), std::string(kTextNoCarrier));
  EXPECT_TRUE(received_.empty());
}

TEST_F(ModemRun, ACheckForRepliesThatCannotCallAVendorFailsUnlessARepliesCame) {
  RawDb raw(db_path());
  // Takes away Southwind's telephone number, so its request is out but there is nothing to dial.
  ASSERT_EQ(raw.Exec("DELETE FROM phones WHERE \"Phone Idx\" = 8"), 0);
  const std::string south = SendEarlierRequest(kSouthwind);
  state_.check_run = true;
  EXPECT_EQ(Modem(), 0);
  EXPECT_EQ(Text(),
            "No telephone number is known for Southwind Software, so its replies could not "
            "be checked.");

  const std::string north = SendEarlierRequest(kNorthwind);
  PostReply(north, "closed");
  // Southwind still cannot be called, but one reply from Northwind is enough to make the run a
  // success.
  EXPECT_EQ(Modem(), 1);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].confirmation.text(), north);
}

TEST_F(SendingTest, WithoutAModemNoneIsFoundAndTheRunFails) {
  // The first read keeps the entries that are already there. The added lines point COM2 to COM4 at
  // paths this test does not create, so no modem can be found behind them.
  dir_.Write("windir/VENDLINK.INI", dir_.Read("windir/VENDLINK.INI") + "COM2=" + main_dir() +
                                        "none2\nCOM3=" + main_dir() + "none3\nCOM4=" + main_dir() +
                                        "none4\n");
  // Port 0 means that the run has to look for the modem itself.
  request_.client.port = 0;
  UseTransferFile();
  prompter_.Expect(std::string(kTextNoPortFound));
  EXPECT_EQ(Modem(), 0);
  EXPECT_EQ(Text(), std::string(kTextNoPortFound));
}

TEST_F(SendingTest, AModemOnAutoIsFoundAndRemembered) {
  StartModem();
  dir_.Write("CLIENT.INI", "[Client]\nDial=555-0100\nPort=COM0\nInit=ATS12=5\n");
  request_.client = LoadClientSettings(client_ini(), 4);
  ASSERT_EQ(request_.client.port, 0);
  UseTransferFile();
  ASSERT_EQ(Modem(), 1) << Text();
  EXPECT_EQ(request_.client.port, 1);
  // Loading the file again shows that the port found was saved and not just set in the request.
  EXPECT_EQ(LoadClientSettings(client_ini(), 4).port, 1);
  EXPECT_TRUE(display_.Saw("Looking for Modem on COM1, pass #1..."));
}

TEST_F(SendingTest, ALanSendGetsItsNumberAndFetchesRepliesOfEveryVendor) {
  const std::string north = SendEarlierRequest(kNorthwind);
  const std::string south = SendEarlierRequest(kSouthwind);
  PostReply(north, "pending");
  PostReply(south, "closed");
  UseTransferFile();
  // No question about other vendors is prepared here: over the LAN, Southwind's reply comes in
  // along with Northwind's.
  ASSERT_EQ(Lan(), 1) << Text();
  const std::string conf(TextOf(request_.user.confirmation));
  EXPECT_TRUE(InInbox(conf)) << conf;
  EXPECT_TRUE(FileExists(request_.dirs.data + conf));
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(StatusOfArchived(request_.dirs.data + conf), RequestStatus::kUnread);
  RawDb raw(db_path());
  // As on the modem, a pending request stays in the log to be checked again, and a closed one
  // leaves it.
  EXPECT_TRUE(InSentLog(raw, north));
  EXPECT_FALSE(InSentLog(raw, south));
  EXPECT_TRUE(InSentLog(raw, conf));
  // In place of a telephone number the display shows the directory that requests are sent to.
  EXPECT_EQ(display_.numbers.front(), service_.send_dir());
  for (const char* line :
       {"Setting up communications link...", "Connecting...", "Logging in...", "Sending data..."})
    EXPECT_TRUE(display_.Saw(line)) << line;
}

TEST_F(SendingTest, ALargeUpdateOverTheLanIsAskedAboutPlainly) {
  Publish(1, {{"a.bin", std::string(32001, 'a')}}, "Data");
  UseTransferFile();
  // Over the LAN the question goes through the prompter and not through question_, which stays
  // empty. The limit is the same: 32001 bytes is one too many.
  prompter_.Expect("There are 31k in updates to Vendlink files.\nDo you want to download them?",
                   PromptAnswer::kNo);
  ASSERT_EQ(Lan(), 1) << Text();
  EXPECT_FALSE(state_.update_received);
  EXPECT_TRUE(question_.asked.empty());
  // The same version is offered again, because a no does not mark it as installed.
  prompter_.Expect("There are 31k in updates to Vendlink files.\nDo you want to download them?",
                   PromptAnswer::kYes);
  UseTransferFile();
  ASSERT_EQ(Lan(), 1) << Text();
  EXPECT_TRUE(state_.update_received);
  EXPECT_EQ(dir_.Read("Data/a.bin").size(), 32001u);
}

TEST_F(SendingTest, ACancelWhileConnectingOverTheLanLogsNothingIn) {
  UseTransferFile();
  // The cancel comes after the line for connecting and before the login, so no session directory
  // may appear at the service.
  pump_.on_wait = [&] {
    if (display_.Saw("Connecting...") && !status_.cancelled()) status_.Cancel();
  };
  EXPECT_EQ(Lan(), 0);
  EXPECT_EQ(Text(), "Canceled by User.");
  EXPECT_FALSE(display_.Saw("Logging in..."));
  EXPECT_TRUE(Inbox().empty());
  EXPECT_EQ(NamesIn(service_.send_dir()), std::vector<std::string>{}) << "no session began";
}

TEST_F(SendingTest, ALanCheckForRepliesFailsWhenTheServiceStopsAnswering) {
  const std::string earlier = SendEarlierRequest(kNorthwind);
  // One second keeps the test short, since both cases below end by running into this limit.
  services_.transfer.response_timeout_ms = 1000;
  state_.check_run = true;
  {
    Frozen frozen(service_);
    EXPECT_EQ(Lan(), 0);
    EXPECT_EQ(Text(), std::string(kTextNoResponse));
  }
  // Logged in, the service freezes before it answers the check.
  std::optional<Frozen> frozen;
  pump_.on_dispatch = [&] {
    if (!frozen && display_.Saw("Checking for file " + earlier + "...")) frozen.emplace(service_);
  };
  EXPECT_EQ(Lan(), 0);
  // Shows that the second run did get as far as the check; otherwise it would only repeat the
  // first case.
  EXPECT_TRUE(frozen);
  EXPECT_EQ(Text(), std::string(kTextNoResponse));
}

TEST_F(SendingTest, AFailedLanLoginFailsACheckForReplies) {
  // Only SendDir points to a directory that does not exist. Temp and ReplyDir stay usable, so the
  // message has to name the one that fails the login.
  dir_.Write("windir/VENDLINK.INI", "[Directories]\nTemp=" + request_.dirs.temp +
                                        "\n[SendMethod]\nSendDir=" + main_dir() +
                                        "gone\nReplyDir=" + service_.reply_dir() + "\n");
  state_.check_run = true;
  EXPECT_EQ(Lan(), 0);
  EXPECT_EQ(Text(), "The directory " + main_dir() + "gone cannot be used.");
}

}  // namespace
}  // namespace vl::test
