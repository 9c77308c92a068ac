// A send cut partway, on each link, goes on in a later session from the bytes the service holds,
// and the package gets one number: never a second request. The service's log tells how many
// bytes each session took in, which shows that the later one sent only the rest.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <regex>
#include <thread>

#include "core/platform/paths.h"
#include "https_fixture.h"
#include "service/session/partial_uploads.h"

namespace vl {
namespace {

using test::TempDir;

enum class Link { kModem, kLan, kHttps };

// The bytes the session that issued `number` took in, from the service's log.
long BytesInOfSessionThatIssued(const std::string& log, const std::string& number) {
  const std::regex line("session [^\\n]*received=" + number + "[^\\n]* bytes_in=([0-9]+)");
  std::smatch m;
  if (!std::regex_search(log, m, line)) return -1;
  return std::stol(m[1]);
}

size_t Requests(test::Service& service) {
  std::string out;
  if (service.Admin({"inbox", "--json"}, &out) != 0) return 9999;
  size_t n = 0;
  for (size_t at = out.find("\"confirmation\""); at != std::string::npos;
       at = out.find("\"confirmation\"", at + 1))
    ++n;
  return n;
}

// Sends over the modem line or the LAN with the transfer client; the callback cancels after
// `stop_after_blocks` blocks (-1: never).
std::string SendWithClient(const TempDir& root, const test::ClientHome& home,
                           const std::string& dial, const std::string& package,
                           int stop_after_blocks) {
  TransferClient c(test::TestOptions(root));
  c.HcSetProgramIni(home.client_ini);
  c.HcSetCallerIni(home.settings);
  int blocks = 0;
  TransferCallback callback = [&](void*, int code, const std::string&) {
    if (code == kProgressBlockSent) ++blocks;
    return stop_after_blocks >= 0 && blocks >= stop_after_blocks ? 0 : 1;
  };
  uint32_t h = 0;
  std::array<char, kConfirmationBufferSize> conf{};
  const bool ok =
      c.HcInitiateLogin(nullptr, dial, 0, callback, &h) && c.HcSendFile(h, 'P', package, 7, conf);
  if (h) c.HcLogout(&h);
  return ok ? std::string(conf.data()) : std::string();
}

class Resume : public ::testing::TestWithParam<Link> {};

TEST_P(Resume, ASendCutPartwayGoesOnInALaterSessionAndGetsOneNumber) {
  TempDir root;
  test::TestCa ca(root.path() + "ca", "Vendlink Test CA");
  test::HttpsService https(root, ca.Issue("server", "localhost", 30, 1));
  test::Service& service = https.service();
  const std::string link = root.path() + "COM1";
  test::ClientHome home(root, "a", service, link);
  // Two whole pieces and some; the cut comes after the first piece has reached the service.
  const std::string package = test::MakePackage(home.temp, "6AVP-001.007", 600000, 4);
  const long size = static_cast<long>(test::ReadText(package).size());
  const int cut_blocks = static_cast<int>((kPieceSize + 60000) / kProgressBlock);
  std::string first, number;
  test::HttpTestOptions o;
  o.base = https.Base();
  o.ca_file = ca.certificate();
  o.timeout_ms = 10000;
  InstallationIdentity identity;
  switch (GetParam()) {
    case Link::kModem: {
      test::ModemSim modem(root, link, service.port(), {"--baud", "4000000"});
      first = SendWithClient(root, home, "555-0100", package, cut_blocks);
      // On a pseudo-terminal the modem sees DTR go down only while nobody holds the port: the
      // next call waits until it has hung up, as a user's next send would.
      const auto ended = [&] {
        const std::string log = modem.Log();
        return log.find("call ended (DTR dropped)") != std::string::npos ||
               log.find("far end hung up") != std::string::npos;
      };
      for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
           !ended() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(ended()) << modem.Log();
      number = SendWithClient(root, home, "555-0100", package, -1);
      break;
    }
    case Link::kLan:
      first = SendWithClient(root, home, "", package, cut_blocks);
      number = SendWithClient(root, home, "", package, -1);
      break;
    case Link::kHttps: {
      identity = test::MakeIdentity(home.dir);
      // The hello, the login, the file start and two pieces get through; the third is cut.
      o.cut_after = 5;
      first = test::SendOverHttps(o, identity, package);
      o.cut_after = -1;
      std::string error;
      number = test::SendOverHttps(o, identity, package, &error);
      ASSERT_FALSE(number.empty()) << error;
      break;
    }
  }
  EXPECT_TRUE(first.empty()) << "the first send was not cut";
  ASSERT_FALSE(number.empty()) << service.Log();
  EXPECT_EQ(Requests(service), 1u);
  EXPECT_EQ(test::ReadText(service.state() + "packages/" + number), test::ReadText(package));
  const long bytes_in = BytesInOfSessionThatIssued(service.Log(), number);
  EXPECT_GT(bytes_in, 0) << service.Log();
  EXPECT_LT(bytes_in, size - static_cast<long>(kPieceSize) + 20000)
      << "the later session sent the whole package again";
  // Nothing is left half-received once the package is stored.
  EXPECT_TRUE(test::ListDirectory(service.state() + "partial").empty());
}

INSTANTIATE_TEST_SUITE_P(OnEveryLink, Resume,
                         ::testing::Values(Link::kModem, Link::kLan, Link::kHttps),
                         [](const ::testing::TestParamInfo<Link>& link) {
                           switch (link.param) {
                             case Link::kModem:
                               return std::string("Modem");
                             case Link::kLan:
                               return std::string("Lan");
                             case Link::kHttps:
                               return std::string("Https");
                           }
                           return std::string("?");
                         });

// The keeper of unfinished uploads on its own: one session at a time per upload, and bounds of
// age, number per installation and space in all.
class PartialKeeper : public ::testing::Test {
 protected:
  static std::string Installation(char c) { return std::string(32, c); }
  static std::string Content(char c) { return std::string(64, c); }
  // An upload of `size` bytes of which `held` came, left for later; → its file.
  std::string Leave(service::PartialUploads& keeper, char installation, char content, uint32_t size,
                    size_t held) {
    std::string error;
    auto claim = keeper.Take(Installation(installation), Content(content), size, error);
    EXPECT_TRUE(claim) << error;
    if (!claim) return {};
    const std::vector<uint8_t> bytes(held, 7);
    EXPECT_EQ(keeper.Write(*claim, claim->held, bytes), service::PartialUploads::Written::kOk);
    std::string path = claim->path;
    keeper.Leave(*claim);
    return path;
  }
  // Makes the file look `seconds` old.
  static void Age(const std::string& path, int seconds) {
    timeval times[2];
    ::gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
  }
  TempDir root_;
};

TEST_F(PartialKeeper, ALaterSessionTakesAnUploadOverAndGoesOnWhereItStopped) {
  service::PartialUploads keeper(root_.path() + "partial", {});
  std::string error;
  auto first = keeper.Take(Installation('a'), Content('b'), 5000, error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(first->held, 0u);
  const std::vector<uint8_t> piece(1200, 1);
  ASSERT_EQ(keeper.Write(*first, 0, piece), service::PartialUploads::Written::kOk);
  auto second = keeper.Take(Installation('a'), Content('b'), 5000, error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(second->held, 1200u);
  // The session that had it writes no more of it, and its end does not take it away.
  EXPECT_EQ(keeper.Write(*first, 1200, piece), service::PartialUploads::Written::kTakenOver);
  keeper.Remove(*first, true);
  EXPECT_TRUE(FileExists(second->path));
  ASSERT_EQ(keeper.Write(*second, 1200, piece), service::PartialUploads::Written::kOk);
  keeper.Leave(*second);
  // Another size is another file: the content id belongs with its size.
  auto other = keeper.Take(Installation('a'), Content('b'), 6000, error);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->held, 0u);
  keeper.Remove(*other, true);
  auto again = keeper.Take(Installation('a'), Content('b'), 5000, error);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->held, 2400u);
  struct stat st {};
  ASSERT_EQ(::stat(again->path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  keeper.Remove(*again, true);
  EXPECT_FALSE(FileExists(again->path));
}

TEST_F(PartialKeeper, OldUploadsGoAndEachInstallationAndAllOfThemAreBounded) {
  service::PartialUploads keeper(root_.path() + "partial", {3600, 2, 4000});
  const std::string old = Leave(keeper, 'a', '1', 5000, 100);
  Age(old, 7200);
  const std::string fresh = Leave(keeper, 'a', '2', 5000, 100);
  keeper.Sweep();
  EXPECT_FALSE(FileExists(old)) << "older than the age allowed";
  EXPECT_TRUE(FileExists(fresh));

  // A third upload of one installation makes its oldest go; another installation's stay.
  const std::string b_old = Leave(keeper, 'b', '1', 1000, 900);
  Age(b_old, 60);
  Age(fresh, 120);
  const std::string second = Leave(keeper, 'a', '3', 500, 100);
  Age(second, 30);
  const std::string third = Leave(keeper, 'a', '4', 500, 100);
  EXPECT_FALSE(FileExists(fresh));
  EXPECT_TRUE(FileExists(second));
  EXPECT_TRUE(FileExists(third));
  EXPECT_TRUE(FileExists(b_old));

  // A new upload that would not fit beside the rest makes the oldest go first.
  const std::string big = Leave(keeper, 'c', '1', 3500, 10);
  EXPECT_FALSE(FileExists(b_old));
  EXPECT_TRUE(FileExists(big));
  EXPECT_TRUE(FileExists(third));
}

}  // namespace
}  // namespace vl
