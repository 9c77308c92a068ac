// The transfer client against a real vendor service: over modemsim's pseudo-terminal line and
// over the LAN spool.
#include "core/transmission/transfer_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "core/platform/paths.h"
#include "core/settings/profile.h"
#include "core/transmission/client_session.h"
#include "core/transmission/session_crypto.h"
#include "core/transmission/update_signature.h"
#include "support/real_conditions.h"
#include "support/transfer_fixture.h"

namespace vl {
namespace {

using test::ClientHome;
using test::ModemSim;
using test::Service;
using test::TempDir;

// Runs the transfer client against a live vendor service, both through a simulated modem and
// through the LAN spool directories. A fixture gives each test a fresh root directory and service;
// the test adds client homes and, where it dials, a modem on the COM1 link. Control follows the
// client's call order: set the two settings files, log in to get a handle, send, check or get,
// then log out with that handle. Progress arrives through a callback that records the codes and
// can cancel. A failure is judged by the return value 0 and by the text the client leaves in its
// settings file.
struct Recorder {
  std::vector<int> codes;
  int stop_after_blocks = -1;  // answer 0 once this many blocks were reported
  int Count(int code) const {
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
  }
  // The callback keeps a pointer to this recorder, so the recorder must stay in place for as long
  // as the client may report progress.
  TransferCallback Callback() {
    return [this](void*, int code, const std::string&) {
      // Recorded before the limit is tested, so the block that reaches the limit is counted too:
      // with a limit of 20, the list ends up with 20 block codes.
      codes.push_back(code);
      if (stop_after_blocks >= 0 &&
          Count(kProgressBlockSent) + Count(kProgressBlockReceived) >= stop_after_blocks)
        return 0;
      // Any value but 0 lets the transfer go on; with the limit left at -1 this is the only answer
      // given.
      return 1;
    };
  }
};

// Reads back what the client wrote for the user after a call; empty if there is no such entry.
std::string Text(const ClientHome& home) {
  return GetProfileText("Client", "Text", "", home.client_ini);
}

class Transfer : public ::testing::Test {
 protected:
  Transfer() : service_(root_), link_(root_.path() + "COM1") {}

  static std::unique_ptr<TransferClient> Client(const ClientHome& home,
                                                const TransferOptions& options) {
    auto c = std::make_unique<TransferClient>(options);
    c->HcSetProgramIni(home.client_ini);
    c->HcSetCallerIni(home.settings);
    return c;
  }
  // Logs in (empty dial: LAN), sends the package, logs out; → the confirmation or "".
  std::string Send(const ClientHome& home, const std::string& dial, const std::string& package,
                   char letter = 'P', uint16_t vendor = 7) {
    TransferClient c(test::TestOptions(root_));
    c.HcSetProgramIni(home.client_ini);
    c.HcSetCallerIni(home.settings);
    Recorder r;
    uint32_t h = 0;
    if (!c.HcInitiateLogin(nullptr, dial, 0, r.Callback(), &h)) return {};
    std::array<char, kConfirmationBufferSize> conf{};
    uint16_t ok = c.HcSendFile(h, letter, package, vendor, conf);
    c.HcLogout(&h);
    return ok ? std::string(conf.data()) : std::string();
  }
  // Text that does not compress, so a reply's size on the line is what the test says.
  static std::string Noise(size_t n, uint32_t seed = 5) {
    std::mt19937 rng(seed);
    std::string out(n, ' ');
    for (char& ch : out)
      ch = static_cast<char>(' ' + rng() % 90);
    return out;
  }
  void Reply(const std::string& conf, const std::string& text, const std::string& status = "") {
    root_.Write("answer.txt", text);
    std::vector<std::string> args{"reply", conf, "--text", root_.path() + "answer.txt"};
    if (!status.empty()) args.insert(args.end(), {"--status", status});
    std::string out, err;
    ASSERT_EQ(service_.Admin(args, &out, &err), 0) << err;
  }

  // The order of these members matters: the service and the link path are built from the root
  // directory, and destruction runs backwards, so the service is gone before its directory is
  // removed.
  TempDir root_;
  Service service_;
  std::string link_;
};

TEST_F(Transfer, SendOverTheModemLineGivesAConfirmationNumberAndStoresThePackage) {
  ModemSim modem(root_, link_, service_.port(), {"--baud", "115200"});
  ClientHome home(root_, "a", service_, link_);
  const std::string package = test::MakePackage(home.temp, "6AVP-001.007", 9000);

  auto c = Client(home, test::TestOptions(root_));
  Recorder r;
  uint32_t h = 0;
  ASSERT_EQ(c->HcInitiateLogin(nullptr, "555-0100", 0, r.Callback(), &h), 1) << c->last_failure();
  EXPECT_NE(h, 0u);
  EXPECT_EQ(r.codes, (std::vector<int>{1, 2, 3}));
  std::array<char, kConfirmationBufferSize> conf{};
  ASSERT_EQ(c->HcSendFile(h, 'H', package, 7, conf), 1) << c->last_failure();
  const std::string number = conf.data();
  // An 8.3 name with the type letter fourth, the first sequence number of the day and the
  // vendor's code as the extension: never the '-' of a package not sent.
  ASSERT_EQ(number.size(), 12u);
  EXPECT_EQ(number[3], 'H');
  EXPECT_EQ(number.substr(4), "0001.007");
  const size_t size = test::ReadText(package).size();
  EXPECT_EQ(r.Count(kProgressBlockSent), static_cast<int>((size + 127) / 128));
  ASSERT_EQ(c->HcLogout(&h), 1);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(r.codes.back(), kProgressClosing);
  EXPECT_EQ(test::ReadText(service_.state() + "packages/" + number), test::ReadText(package));

  std::string inbox;
  ASSERT_EQ(service_.Admin({"inbox", "--json"}, &inbox), 0);
  EXPECT_NE(inbox.find("\"confirmation\": \"" + number + "\""), std::string::npos) << inbox;
  std::string shown;
  ASSERT_EQ(service_.Admin({"show", number}, &shown), 0);
  EXPECT_NE(shown.find("NetWidget"), std::string::npos) << shown;
  // The installation's key file is private and its secret never reaches the service's log.
  struct stat st {};
  ASSERT_EQ(::stat((home.dir + "CLIENT.KEY").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  InstallationIdentity id;
  ASSERT_TRUE(LoadOrCreateIdentity(home.dir, id));
  EXPECT_EQ(service_.Log().find(ToHex(id.secret)), std::string::npos);
  EXPECT_NE(service_.Log().find(ToHex(id.id)), std::string::npos);
}

TEST_F(Transfer, SendOverTheLanSpool) {
  ClientHome home(root_, "a", service_, link_);
  const std::string package = test::MakePackage(home.temp, "6AVP-001.007", 3000);
  const std::string number = Send(home, "", package, 'R', 100);
  ASSERT_EQ(number.size(), 12u) << Text(home);
  EXPECT_EQ(number[3], 'R');
  // The extension is the vendor number in base 36: 100 is 2 * 36 + 28, and digit 28 is S, so 02S.
  EXPECT_EQ(number.substr(8), ".02S");
  EXPECT_EQ(test::ReadText(service_.state() + "packages/" + number), test::ReadText(package));
  // The spool holds nothing of the session afterwards.
  EXPECT_TRUE(test::ListDirectory(service_.send_dir()).empty());
  EXPECT_TRUE(test::ListDirectory(service_.reply_dir()).empty());
  // The same package again is the same request, not a second one.
  EXPECT_EQ(Send(home, "", package, 'R', 100), number);
  std::string inbox;
  service_.Admin({"inbox"}, &inbox);
  // The line count is that of a single request; a second one stored for the repeated package would
  // make the list longer.
  EXPECT_EQ(std::count(inbox.begin(), inbox.end(), '\n'), 2) << inbox;
}

TEST_F(Transfer, AReplyGoesToTheInstallationThatSentTheRequestOnly) {
  ModemSim modem(root_, link_, service_.port(), {"--baud", "115200"});
  ClientHome home(root_, "a", service_, link_);
  ClientHome other(root_, "b", service_, link_);
  const std::string number = Send(home, "", test::MakePackage(home.temp, "6AVP-001.007", 3000));
  ASSERT_FALSE(number.empty()) << Text(home);
  Reply(number, "We have fixed it.\r\n", "pending");

  // Another installation sees nothing waiting, and a get is refused.
  {
    auto c = Client(other, test::TestOptions(root_));
    // The size starts at 99 so that the 0 seen below must have been written by the check.
    uint32_t h = 0, size = 99;
    ASSERT_EQ(c->HcInitiateLogin(nullptr, "", 0, {}, &h), 1) << c->last_failure();
    // Having nothing waiting is a successful answer with size 0, whereas asking to get the file
    // anyway is a failure.
    ASSERT_EQ(c->HcCheckFileExist(h, 'C', number, 7, &size), 1);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(c->HcGetFile(h, 'C', number, 7), 0);
    EXPECT_EQ(c->last_failure(), "No reply to " + number + " is waiting for this installation.");
    EXPECT_EQ(Text(other), c->last_failure());
    c->HcLogout(&h);
    // The refused get must not leave even an empty file behind.
    EXPECT_TRUE(test::ListDirectory(other.temp).empty());
  }
  // Its own installation gets it, over the modem line, block by block.
  auto c = Client(home, test::TestOptions(root_));
  Recorder r;
  uint32_t h = 0, size = 0;
  ASSERT_EQ(c->HcInitiateLogin(nullptr, "555-0100", 0, r.Callback(), &h), 1) << c->last_failure();
  // Right installation and right number, but vendor 8 instead of 7: the service reports nothing.
  ASSERT_EQ(c->HcCheckFileExist(h, 'C', number, 8, &size), 1);
  EXPECT_EQ(size, 0u) << "the vendor number belongs to the question";
  ASSERT_EQ(c->HcCheckFileExist(h, 'C', number, 7, &size), 1);
  // 463 bytes is the length of the status trailer alone, so a real reply must be larger.
  ASSERT_GT(size, 463u);
  ASSERT_EQ(c->HcGetFile(h, 'C', number, 7), 1) << c->last_failure();
  EXPECT_EQ(r.Count(kProgressBlockReceived), static_cast<int>((size + 127) / 128));
  const std::string placed = home.temp + number;
  EXPECT_EQ(test::ReadText(placed).size(), size);
  struct stat st {};
  ASSERT_EQ(::stat(placed.c_str(), &st), 0);
  // The received reply is readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Delivered: not offered again.
  ASSERT_EQ(c->HcCheckFileExist(h, 'C', number, 7, &size), 1);
  EXPECT_EQ(size, 0u);
  c->HcLogout(&h);
}

TEST_F(Transfer, LargeFilesTravelInPiecesByteForByte) {
  ClientHome home(root_, "a", service_, link_);
  const std::string package = test::MakePackage(home.temp, "6AVP-001.007", 1 << 20, 9);
  const size_t package_size = test::ReadText(package).size();
  ASSERT_GT(package_size, 3 * kPieceSize);
  auto c = Client(home, test::TestOptions(root_));
  Recorder r;
  uint32_t h = 0;
  ASSERT_EQ(c->HcInitiateLogin(nullptr, "", 0, r.Callback(), &h), 1) << c->last_failure();
  std::array<char, kConfirmationBufferSize> conf{};
  ASSERT_EQ(c->HcSendFile(h, 'P', package, 7, conf), 1) << c->last_failure();
  const std::string number = conf.data();
  EXPECT_EQ(r.Count(kProgressBlockSent), static_cast<int>((package_size + 127) / 128));
  EXPECT_EQ(test::ReadText(service_.state() + "packages/" + number), test::ReadText(package));
  // The vendor answers between two calls: a session left idle while a slow machine writes the
  // reply would end at the service's time-out.
  c->HcLogout(&h);

  // A reply above the 16 MiB that one message once carried.
  const std::vector<uint8_t> big = test::SeededBytes((16 << 20) + 300000, 4);
  root_.Write("big.bin", std::string(big.begin(), big.end()));
  root_.Write("answer.txt", "The log you asked for.\r\n");
  std::string err;
  ASSERT_EQ(service_.Admin({"reply", number, "--text", root_.path() + "answer.txt", "--attach",
                            root_.path() + "big.bin"},
                           nullptr, &err),
            0)
      << err;
  ASSERT_EQ(c->HcInitiateLogin(nullptr, "", 0, r.Callback(), &h), 1) << c->last_failure();
  uint32_t size = 0;
  ASSERT_EQ(c->HcCheckFileExist(h, 'C', number, 7, &size), 1) << c->last_failure();
  ASSERT_GT(size, 16u << 20);
  ASSERT_EQ(c->HcGetFile(h, 'C', number, 7), 1) << c->last_failure();
  EXPECT_EQ(r.Count(kProgressBlockReceived), static_cast<int>((size + 127) / 128));
  c->HcLogout(&h);
  EXPECT_TRUE(test::ReadText(home.temp + number) ==
              test::ReadText(service_.state() + "replies/1.rpl"));
  EXPECT_EQ(test::ReadText(home.temp + number).size(), size);
}

TEST_F(Transfer, UpdatesComeSignedByTheServiceKey) {
  ClientHome home(root_, "a", service_, link_);
  root_.Write("VENDORS.TXT", "1|Northwind Systems\r\n");
  std::string err;
  ASSERT_EQ(service_.Admin({"publish-update", "--version", "3", root_.path() + "VENDORS.TXT=.\\"},
                           nullptr, &err),
            0)
      << err;
  // The service prints its public key as text, which the client side parses back into the 32 bytes
  // to pin.
  std::string key_text;
  ASSERT_EQ(service_.Admin({"public-key"}, &key_text), 0);
  Key32 key{};
  ASSERT_TRUE(ParsePublicKeyText(key_text, key));

  TransferOptions options = test::TestOptions(root_);
  // With a key set here, the login succeeds only with a service that proves it holds the matching
  // secret.
  options.service_key = key;
  auto c = Client(home, options);
  uint32_t h = 0, size = 0;
  ASSERT_EQ(c->HcInitiateLogin(nullptr, "", 0, {}, &h), 1) << c->last_failure();
  ASSERT_EQ(c->HcCheckFileExist(h, 'U', "UPDATES.VER", 1, &size), 1);
  ASSERT_GT(size, 0u);
  // The list is fetched first, as it carries the hashes against which the file is checked below.
  ASSERT_EQ(c->HcGetFile(h, 'U', "UPDATES.VER", 1), 1) << c->last_failure();
  ASSERT_EQ(c->HcGetFile(h, 'U', "VENDORS.TXT", 1), 1) << c->last_failure();
  // Here 0 means the question itself was refused: a name with a path could reach outside the
  // update directory. A file that is merely absent would return 1 with size 0.
  EXPECT_EQ(c->HcCheckFileExist(h, 'U', "../VENDORS.TXT", 1, &size), 0);
  EXPECT_EQ(c->last_failure(), "The file name ../VENDORS.TXT cannot be used.");
  c->HcLogout(&h);
  const std::string list = test::ReadText(home.update + "UPDATES.VER");
  const std::string file = test::ReadText(home.update + "VENDORS.TXT");
  EXPECT_TRUE(VerifyUpdateList(list, key));
  EXPECT_TRUE(VerifyUpdateFile(list, "VENDORS.TXT",
                               {reinterpret_cast<const uint8_t*>(file.data()), file.size()}));
  EXPECT_EQ(GetProfileText("3", "File1", "", home.update + "UPDATES.VER"), "VENDORS.TXT");
}

TEST_F(Transfer, AServiceWithoutTheShippedKeyIsRefused) {
  ClientHome home(root_, "a", service_, link_);
  TransferOptions options = test::TestOptions(root_);
  options.service_key = Key32{1, 2, 3};
  auto c = Client(home, options);
  uint32_t h = 0;
  EXPECT_EQ(c->HcInitiateLogin(nullptr, "", 0, {}, &h), 0);
  EXPECT_EQ(Text(home), kTextServiceUnproven);
}

TEST_F(Transfer, LineNoiseInBothDirectionsStillDeliversEveryByte) {
  // The fixed seed makes the same disturbances come back in each run, so a failure can be
  // repeated.
  ModemSim modem(root_, link_, service_.port(),
                 {"--baud", "115200", "--noise", "0.01", "--seed", "7"});
  ClientHome home(root_, "a", service_, link_);
  const std::string package = test::MakePackage(home.temp, "6AVP-001.007", 12000, 3);
  const std::string number = Send(home, "555-0100", package);
  ASSERT_FALSE(number.empty()) << Text(home) << modem.Log();
  EXPECT_EQ(test::ReadText(service_.state() + "packages/" + number), test::ReadText(package));
  // Text that hardly compresses keeps the archive large, so many blocks have to cross the noisy
  // line.
  Reply(number, Noise(6000), "closed");
  auto c = Client(home, test::TestOptions(root_));
  uint32_t h = 0, size = 0;
  ASSERT_EQ(c->HcInitiateLogin(nullptr, "555-0100", 0, {}, &h), 1) << c->last_failure();
  ASSERT_EQ(c->HcCheckFileExist(h, 'C', number, 7, &size), 1) << c->last_failure();
  ASSERT_EQ(c->HcGetFile(h, 'C', number, 7), 1) << c->last_failure();
  c->HcLogout(&h);
  // The first reply stored by this service. It serves as the reference because what travels is the
  // finished reply file with archive and trailer, not the plain answer text.
  const std::string stored = test::ReadText(service_.state() + "replies/1.rpl");
  EXPECT_EQ(test::ReadText(home.temp + number), stored);
}

TEST_F(Transfer, ALineDroppedInTheMiddleFailsCleanlyAndLeavesNothingHalfWritten) {
  // The line drops after 6000 bytes: enough for the login, which must still succeed, but too few
  // for the package.
  ModemSim modem(root_, link_, service_.port(), {"--baud", "115200", "--drop-after", "6000"});
  ClientHome home(root_, "a", service_, link_);
  const std::string package = test::MakePackage(home.temp, "6AVP-001.007", 20000);
  auto c = Client(home, test::TestOptions(root_));
  uint32_t h = 0;
  ASSERT_EQ(c->HcInitiateLogin(nullptr, "555-0100", 0, {}, &h), 1) << c->last_failure();
  std::array<char, kConfirmationBufferSize> conf{};
  EXPECT_EQ(c->HcSendFile(h, 'P', package, 7, conf), 0);
  // A failed send leaves the confirmation buffer empty, so no caller can take old contents for a
  // number.
  EXPECT_EQ(conf[0], '\0');
  EXPECT_EQ(Text(home), kTextLinkLost);
  c->HcLogout(&h);
  // The service stored nothing, not even a partial file.
  EXPECT_TRUE(test::ListDirectory(service_.state() + "packages").empty());
  std::string inbox;
  service_.Admin({"inbox"}, &inbox);
  EXPECT_EQ(inbox, "No requests.\n");
}

TEST_F(Transfer, AReplyCutOffOnTheLineIsNotPlaced) {
  ClientHome home(root_, "a", service_, link_);
  // The request and its reply go over the LAN before the modem exists, so they use up none of the
  // 8000 bytes the line will carry.
  const std::string number = Send(home, "", test::MakePackage(home.temp, "6AVP-001.007", 3000));
  ASSERT_FALSE(number.empty());
  // Random characters from 90 values need about 6.5 bits each, so 30000 of them stay above 24000
  // bytes even when packed and cannot fit before the drop.
  Reply(number, Noise(30000));
  ModemSim modem(root_, link_, service_.port(), {"--baud", "115200", "--drop-after", "8000"});
  auto c = Client(home, test::TestOptions(root_));
  uint32_t h = 0, size = 0;
  ASSERT_EQ(c->HcInitiateLogin(nullptr, "555-0100", 0, {}, &h), 1) << c->last_failure();
  ASSERT_EQ(c->HcCheckFileExist(h, 'C', number, 7, &size), 1);
  EXPECT_EQ(c->HcGetFile(h, 'C', number, 7), 0);
  c->HcLogout(&h);
  EXPECT_TRUE(test::ListDirectory(home.temp).size() == 2)  // the package and its letter
      << "no reply file and no temporary file";
  EXPECT_FALSE(vl::FileExists(home.temp + number));
  // Still waiting at the service for the next call.
  std::string inbox;
  service_.Admin({"inbox", "--json"}, &inbox);
  // An interrupted delivery must not count as delivered, or the reply would be lost to the
  // customer.
  EXPECT_NE(inbox.find("\"waiting\": 1"), std::string::npos) << inbox;
}

TEST_F(Transfer, BusyNoAnswerAndNoDialToneEachHaveTheirText) {
  ClientHome home(root_, "a", service_, link_);
  struct Case {
    std::vector<std::string> modem;
    std::string_view text;
  } cases[] = {{{"--busy"}, kTextBusy},
               {{"--no-answer"}, kTextNoAnswer},
               {{"--no-dialtone"}, kTextNoDialtone}};
  // S7=1: the modem waits one second for an answer.
  root_.Write("a/CLIENT.INI", "[Client]\nPort=COM1\nBaud=65315\nInit=ATS12=5S7=1\n");
  for (const Case& k : cases) {
    // A new modem for each case, gone at the end of the round, so the next can take over the same
    // link path.
    ModemSim modem(root_, link_, service_.port(), k.modem);
    auto c = Client(home, test::TestOptions(root_));
    // The handle starts at 7 to show that a failed login resets it to 0.
    uint32_t h = 7;
    EXPECT_EQ(c->HcInitiateLogin(nullptr, "555-0100", 0, {}, &h), 0);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(Text(home), k.text);
  }
}

TEST_F(Transfer, TheCallbackCancelsASendAndTheLineIsHungUp) {
  ModemSim modem(root_, link_, service_.port(), {"--baud", "115200"});
  ClientHome home(root_, "a", service_, link_);
  const std::string package = test::MakePackage(home.temp, "6AVP-001.007", 9000);
  auto c = Client(home, test::TestOptions(root_));
  Recorder r;
  r.stop_after_blocks = 20;
  uint32_t h = 0;
  ASSERT_EQ(c->HcInitiateLogin(nullptr, "555-0100", 0, r.Callback(), &h), 1);
  std::array<char, kConfirmationBufferSize> conf{};
  EXPECT_EQ(c->HcSendFile(h, 'P', package, 7, conf), 0);
  EXPECT_EQ(Text(home), kTextCancelled);
  EXPECT_EQ(r.Count(kProgressBlockSent), 20);
  c->HcLogout(&h);
  // The call ended at once: DTR went down, or the service hung up on the cancel first.
  auto ended = [](const std::string& log) {
    return log.find("call ended (DTR dropped)") != std::string::npos ||
           log.find("far end hung up") != std::string::npos;
  };
  std::string log;
  EXPECT_TRUE(test::WaitUntil([&] { return ended(log = modem.Log()); }, 2000)) << log;
  // The service drops the half-received package once it has seen the line go, a moment later.
  const std::string packages = service_.state() + "packages";
  EXPECT_TRUE(test::WaitUntil([&] { return test::ListDirectory(packages).empty(); }, 2000))
      << test::ListDirectory(packages).front();
  // The modem is free again for the next call.
  EXPECT_FALSE(Send(home, "555-0100", test::MakePackage(home.temp, "small", 1000)).empty())
      << Text(home);
}

TEST_F(Transfer, WrongSettingsAndAnAbsentServiceFailWithAText) {
  ClientHome home(root_, "a", service_, link_);
  // One client serves the next four attempts while its settings files are rewritten, so each login
  // must read them afresh.
  auto c = Client(home, test::TestOptions(root_));
  uint32_t h = 0;
  // No modem on the port.
  EXPECT_EQ(c->HcInitiateLogin(nullptr, "555", 0, {}, &h), 0);
  // The port leads to the link path in the root directory, and without a modem nothing exists
  // there.
  EXPECT_EQ(Text(home), "COM1 cannot be used: No such file or directory.");
  // No port chosen.
  root_.Write("a/CLIENT.INI", "[Client]\nPort=COM0\n");
  EXPECT_EQ(c->HcInitiateLogin(nullptr, "555", 0, {}, &h), 0);
  EXPECT_EQ(Text(home), kTextNoPort);
  // A spool directory that does not exist.
  root_.Write("a/VENDLINK.INI",
              "[SendMethod]\nSendDir=" + root_.path() + "nowhere\nReplyDir=" + root_.path() + "\n");
  EXPECT_EQ(c->HcInitiateLogin(nullptr, "", 0, {}, &h), 0);
  EXPECT_EQ(Text(home), "The directory " + root_.path() + "nowhere cannot be used.");
  // The reply directory is the same directory spelled with a dot at the end, so comparing the two
  // paths as plain text would not notice. Both sides need separate directories to tell their files
  // apart.
  root_.Write("a/VENDLINK.INI",
              "[SendMethod]\nSendDir=" + root_.path() + "\nReplyDir=" + root_.path() + ".\n");
  EXPECT_EQ(c->HcInitiateLogin(nullptr, "", 0, {}, &h), 0);
  EXPECT_EQ(Text(home), kTextSpoolSame);
  // The service does not run: the spool stays unanswered.
  service_.Stop();
  // A new home, because the settings of the first now name unusable directories.
  ClientHome fresh(root_, "c", service_, link_);
  TransferOptions quick = test::TestOptions(root_);
  // Nobody will answer, so a wait of 300 ms keeps the test short.
  quick.response_timeout_ms = 300;
  auto d = Client(fresh, quick);
  EXPECT_EQ(d->HcInitiateLogin(nullptr, "", 0, {}, &h), 0);
  EXPECT_EQ(Text(fresh), kTextNoResponse);
  EXPECT_TRUE(test::ListDirectory(service_.send_dir()).empty()) << "the client took its file back";
}

TEST_F(Transfer, InstallationsSendingAtOnceEachGetTheirOwnNumber) {
  constexpr int kClients = 8;
  std::vector<std::unique_ptr<ClientHome>> homes;
  // The homes are all set up before the first thread starts, so only the sending itself runs in
  // parallel.
  for (int i = 0; i < kClients; ++i)
    homes.push_back(std::make_unique<ClientHome>(root_, "h" + std::to_string(i), service_, link_));
  // Sized in advance: each thread writes its own element and nothing moves, so no lock is needed.
  std::vector<std::string> numbers(kClients);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop goes on changing it while the threads run.
  for (int i = 0; i < kClients; ++i)
    threads.emplace_back([&, i] {
      numbers[static_cast<size_t>(i)] =
          Send(*homes[static_cast<size_t>(i)], "",
               test::MakePackage(homes[static_cast<size_t>(i)]->temp, "P.QX_", 5000,
                                 static_cast<uint32_t>(i)));
    });
  // The results may be read only after all the threads have ended.
  for (auto& t : threads)
    t.join();
  std::set<std::string> distinct(numbers.begin(), numbers.end());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kClients));
  // The count alone would miss one failure: seven numbers and one empty string also make eight
  // distinct values.
  EXPECT_FALSE(distinct.contains(""));
  EXPECT_EQ(test::ListDirectory(service_.state() + "packages").size(),
            static_cast<size_t>(kClients));
}

// A reply fetched into a Temp on a disk that is really full: the failure says the disk is full
// and what to do, nothing half-written is left, and the service keeps the reply for the next call.
TEST_F(Transfer, AReplyThatFindsTheDiskFullSaysSoAndWaitsForTheNextCall) {
  ClientHome home(root_, "a", service_, link_);
  const std::string number = Send(home, "", test::MakePackage(home.temp, "6AVP-001.007", 3000));
  ASSERT_FALSE(number.empty()) << Text(home);
  Reply(number, "We have fixed it.\r\n");
  uint32_t h = 0, size = 0;
  {
    test::SmallDisk disk(home.temp, 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    ASSERT_TRUE(disk.Fill());
    auto c = Client(home, test::TestOptions(root_));
    ASSERT_EQ(c->HcInitiateLogin(nullptr, "", 0, {}, &h), 1) << c->last_failure();
    ASSERT_EQ(c->HcCheckFileExist(h, 'C', number, 7, &size), 1);
    EXPECT_EQ(c->HcGetFile(h, 'C', number, 7), 0);
    EXPECT_EQ(c->last_failure(),
              "The file " + number + " could not be stored in " + home.temp +
                  ": no space left on device. The disk is full. Make room on it (delete or move "
                  "files you no longer need), then try again.");
    EXPECT_EQ(test::ListDirectory(home.temp), (std::vector<std::string>{"filler"}));
    c->HcLogout(&h);
  }
  auto c = Client(home, test::TestOptions(root_));
  ASSERT_EQ(c->HcInitiateLogin(nullptr, "", 0, {}, &h), 1) << c->last_failure();
  ASSERT_EQ(c->HcCheckFileExist(h, 'C', number, 7, &size), 1);
  ASSERT_GT(size, 0u) << "still waiting at the service";
  EXPECT_EQ(c->HcGetFile(h, 'C', number, 7), 1) << c->last_failure();
  c->HcLogout(&h);
}

}  // namespace
}  // namespace vl
