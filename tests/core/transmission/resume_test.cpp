// A send cut partway, on each link, goes on in a later session from the bytes the service holds,
// and the package gets one number: never a second request. The service's log tells how many
// bytes each session took in, which shows that the later one sent only the rest.
#include <gtest/gtest.h>

#include <regex>

#include "core/platform/paths.h"
#include "https_fixture.h"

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

}  // namespace
}  // namespace vl
