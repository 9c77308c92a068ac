// The transfer client's Internet link against the real service over real TLS (a CA and
// certificates the test makes with openssl, the service on loopback): the texts of refused
// certificates and unusable addresses, a drop on the way that costs a retry and never a second
// request, a download cut and resumed, and proxies (tinyproxy started by the test).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "core/diagnostics/appended_part.h"
#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "core/settings/profile.h"
#include "core/transmission/https_channel.h"
#include "https_fixture.h"

namespace vl {
namespace {

using test::HttpsService;
using test::ScopedEnv;
using test::TempDir;
using test::TestCa;
using test::Tinyproxy;

// A loopback port that refuses connections: bound, and so nobody else's, but not listening.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("no port");
    port_ = ntohs(a.sin_port);
  }
  ~ClosedPort() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A proxy the curl way: unset for the test unless it sets one.
struct NoProxy {
  ScopedEnv a{"https_proxy", ""}, b{"HTTPS_PROXY", ""}, c{"all_proxy", ""}, d{"ALL_PROXY", ""},
      e{"no_proxy", ""}, f{"NO_PROXY", ""};
};

class InternetLink : public ::testing::Test {
 protected:
  InternetLink() : ca_(root_.path() + "ca", "Vendlink Test CA") {}

  struct Outcome {
    std::string confirmation;  // empty when the send failed
    std::string text;          // Text of CLIENT.INI afterwards
  };
  TransferOptions Options(const std::string& url) const {
    TransferOptions o = test::TestOptions(root_);
    o.internet_url = url;
    o.ca_file = ca_.certificate();
    o.internet_first_pause_ms = 50;
    return o;
  }
  // Logs in at `url` from `home`, sends `package` and logs out.
  static Outcome Send(const TransferOptions& options, const test::ClientHome& home,
                      const std::string& package) {
    TransferClient client(options);
    client.HcSetProgramIni(home.client_ini);
    client.HcSetCallerIni(home.settings);
    uint32_t handle = 0;
    std::array<char, kConfirmationBufferSize> conf{};
    const bool sent = client.HcInitiateLogin(nullptr, TransferLink::kInternet, {}, {}, &handle) &&
                      client.HcSendFile(handle, 'P', package, 7, conf);
    if (handle) client.HcLogout(&handle);
    return {sent ? std::string(conf.data()) : std::string(),
            GetProfileText("Client", "Text", "", home.client_ini)};
  }
  static size_t Requests(const test::Service& service) {
    std::string out;
    if (service.Admin({"inbox", "--json"}, &out) != 0) return 9999;
    size_t n = 0;
    for (size_t at = out.find("\"confirmation\""); at != std::string::npos;
         at = out.find("\"confirmation\"", at + 1))
      ++n;
    return n;
  }

  NoProxy no_proxy_;
  TempDir root_;
  TestCa ca_;
};

TEST_F(InternetLink, CertificatesThatDoNotProveTheServiceAreRefusedWithTheirTexts) {
  TestCa stranger(root_.path() + "stranger", "Someone Else");
  const struct {
    const char* what;
    const TestCa* ca;
    const char* dns;
    int days;
    std::string_view text;
  } cases[] = {
      {"an untrusted CA", &stranger, "localhost", 30, kTextCertificateUntrusted},
      {"a wrong host name", &ca_, "other.example", 30, kTextCertificateWrongHost},
      {"an expired certificate", &ca_, "localhost", -1, kTextCertificateExpired},
  };
  int serial = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    HttpsService https(root, c.ca->Issue("server" + std::to_string(serial), c.dns, c.days, serial));
    ++serial;
    test::ClientHome home(root, "client", https.service(), "/nonexistent");
    const Outcome o =
        Send(Options(https.Base()), home, test::MakePackage(root.path(), "P.QX_", 5000));
    EXPECT_EQ(o.confirmation, "");
    EXPECT_EQ(o.text, FormatText(c.text, std::string_view("localhost")));
    EXPECT_EQ(Requests(https.service()), 0u);
    // Nothing was pinned or marked: no service proved itself.
    EXPECT_FALSE(FileExists(home.dir + "SERVICE.PIN"));
  }
}

TEST_F(InternetLink, AddressesAndFilesThatCannotBeUsedSaySoBeforeAnyConnection) {
  HttpsService https(root_, ca_.Issue("server", "localhost", 30, 1));
  test::ClientHome home(root_, "client", https.service(), "/nonexistent");
  const std::string package = test::MakePackage(root_.path(), "P.QX_", 5000);
  const std::string port = std::to_string(https.port());
  root_.Write("not-a-ca.pem", "This is the vendor's authority.\n");
  struct Case {
    std::string url, ca_file, text;
  };
  const Case cases[] = {
      {"http://vendlink.example.com/vendlink", "",
       "The address http://vendlink.example.com/vendlink of the vendor service cannot be used: "
       "http:// goes only to this machine (127.0.0.1, [::1] or localhost); use https://."},
      {"ftp://localhost/x", "",
       "The address ftp://localhost/x of the vendor service cannot be used: it is not an "
       "https:// address."},
      {"https://name:secret@localhost:" + port, "",
       "The address https://name:secret@localhost:" + port +
           " of the vendor service cannot be used: a user name does not belong in it."},
      {https.Base(), root_.path() + "missing.pem",
       "No certificate authority can be read from " + root_.path() + "missing.pem."},
      {https.Base(), root_.path() + "not-a-ca.pem",
       "No certificate authority can be read from " + root_.path() + "not-a-ca.pem."},
      {"https://localhost:" + port + "/elsewhere", ca_.certificate(),
       "There is no vendor service at https://localhost:" + port +
           "/elsewhere. Check the IP address and the directory in the send options."},
      {"https://no-such-host.invalid/vendlink", ca_.certificate(),
       "The host no-such-host.invalid of the vendor service cannot be found. Check the IP "
       "address in the send options and the connection to the Internet."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    TransferOptions o = Options(c.url);
    o.ca_file = c.ca_file;
    EXPECT_EQ(Send(o, home, package).text, c.text);
  }
  // Without an address given, the SettingsFile's IPAddress: none set, none to reach.
  EXPECT_EQ(Send(Options(""), home, package).text, kTextNoInternetAddress);
  // A port nobody listens on.
  const ClosedPort nobody;
  const std::string closed = "https://127.0.0.1:" + std::to_string(nobody.port());
  EXPECT_EQ(Send(Options(closed), home, package).text,
            "No connection could be made with the vendor service at " + closed + ".");
  EXPECT_EQ(Requests(https.service()), 0u);
}

TEST_F(InternetLink, TheSettingsFileNamesTheServiceAndItsAuthorities) {
  HttpsService https(root_, ca_.Issue("server", "localhost", 30, 1));
  test::ClientHome home(root_, "client", https.service(), "/nonexistent");
  ASSERT_TRUE(PutProfileText("SendMethod", "IPAddress", "localhost:" + std::to_string(https.port()),
                             home.settings));
  ASSERT_TRUE(PutProfileText("SendMethod", "FTPDir", "/vendlink/", home.settings));
  const std::string package = test::MakePackage(root_.path(), "P.QX_", 5000);
  TransferOptions o = Options("");
  o.ca_file.clear();
  // The system's authorities do not know the test's CA.
  EXPECT_EQ(Send(o, home, package).text,
            FormatText(kTextCertificateUntrusted, std::string_view("localhost")));
  ASSERT_TRUE(PutProfileText("SendMethod", "CAFile", ca_.certificate(), home.settings));
  const Outcome sent = Send(o, home, package);
  EXPECT_NE(sent.confirmation, "") << sent.text;
  EXPECT_EQ(Requests(https.service()), 1u);
  // A name without a folder is a file beside the SettingsFile, whatever the current directory.
  ASSERT_TRUE(WriteFileAtomically(ParentDirectory(home.settings) + "vendor-ca.pem",
                                  test::ReadText(ca_.certificate())));
  ASSERT_TRUE(PutProfileText("SendMethod", "CAFile", "vendor-ca.pem", home.settings));
  EXPECT_EQ(Send(o, home, package).confirmation, sent.confirmation);
}

TEST_F(InternetLink, ADropOnTheWayCostsARetryNeverASecondRequest) {
  HttpsService https(root_, ca_.Issue("server", "localhost", 30, 1));
  test::ClientHome home(root_, "client", https.service(), "/nonexistent");
  const struct {
    const char* what;
    int closed_after_cut;
  } cases[] = {
      {"a cut", 0},
      // As when the service is on its way down and back: the port takes the connection and
      // closes it before TLS stands.
      {"a cut, then connections closed before TLS", 2},
  };
  uint32_t seed = 1;
  size_t requests = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cut comes in the middle of the third piece of the upload.
    test::Relay relay(https.port(), 600000, -1, c.closed_after_cut);
    TransferOptions o = Options("https://localhost:" + std::to_string(relay.port()) + "/vendlink");
    std::vector<std::string> notes;
    o.note = [&](const std::string& n) { notes.push_back(n); };
    const std::string package =
        test::MakePackage(root_.path(), "P" + std::to_string(seed) + ".QX_", 1200000, seed);
    ++seed;
    const Outcome sent = Send(o, home, package);
    ASSERT_NE(sent.confirmation, "") << sent.text << "\n" << https.service().Log();
    EXPECT_EQ(relay.cuts(), 1);
    // Sent again with the same sequence number: the session went on.
    EXPECT_EQ(notes, std::vector<std::string>{});
    EXPECT_EQ(Requests(https.service()), ++requests);
    EXPECT_EQ(test::ReadText(https.service().state() + "packages/" + sent.confirmation),
              test::ReadText(package));
    // The same package in a later run gets the same number at once.
    EXPECT_EQ(Send(o, home, package).confirmation, sent.confirmation);
    EXPECT_EQ(Requests(https.service()), requests);
  }
}

TEST_F(InternetLink, ASessionTheServiceForgotLogsInAgainAndTheSendGoesOn) {
  // The service forgets a session idle for 0.6 s; the send stops for 2 s once two pieces are out.
  HttpsService https(root_, ca_.Issue("server", "localhost", 30, 1),
                     {"--testing-limits", "session-timeout-ms=600"});
  test::ClientHome home(root_, "client", https.service(), "/nonexistent");
  TransferOptions o = Options(https.Base());
  std::vector<std::string> notes;
  o.note = [&](const std::string& n) { notes.push_back(n); };
  const std::string package = test::MakePackage(root_.path(), "P.QX_", 1200000);
  TransferClient client(o);
  client.HcSetProgramIni(home.client_ini);
  client.HcSetCallerIni(home.settings);
  int blocks = 0;
  const TransferCallback stop_after_two_pieces = [&](void*, int code, const std::string&) {
    if (code == kProgressBlockSent && ++blocks == 2 * static_cast<int>(kPieceSize / kProgressBlock))
      std::this_thread::sleep_for(std::chrono::seconds(2));
    return 1;
  };
  uint32_t handle = 0;
  std::array<char, kConfirmationBufferSize> conf{};
  ASSERT_TRUE(
      client.HcInitiateLogin(nullptr, TransferLink::kInternet, {}, stop_after_two_pieces, &handle))
      << client.last_failure();
  ASSERT_TRUE(client.HcSendFile(handle, 'P', package, 7, conf)) << client.last_failure() << "\n"
                                                                << https.service().Log();
  client.HcLogout(&handle);
  // Logged in again, and only what the service did not hold went again.
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "the session with the vendor service broke off; logged in again",
                       "the vendor service held 524288 bytes of P.QX_ already; the rest went "
                       "after them"}));
  EXPECT_EQ(Requests(https.service()), 1u);
  EXPECT_EQ(test::ReadText(https.service().state() + "packages/" + conf.data()),
            test::ReadText(package));
}

// The peak of this process's resident memory, in bytes, since the last ResetPeakMemory.
uint64_t PeakMemory() {
  const std::string status = test::ReadText("/proc/self/status");
  const size_t at = status.find("VmHWM:");
  return at == std::string::npos ? 0 : std::stoull(status.substr(at + 6)) * 1024;
}

// gcc says it builds with AddressSanitizer by a macro, clang by a feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VL_ADDRESS_SANITIZER 1
#endif

TEST_F(InternetLink, ALargePackageTravelsInBoundedMemory) {
#if defined(VL_ADDRESS_SANITIZER)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in its quarantine, which this would count";
#endif
  HttpsService https(root_, ca_.Issue("server", "localhost", 30, 1));
  test::ClientHome home(root_, "client", https.service(), "/nonexistent");
  // 64 MiB of appended part behind a small package, written a MiB at a time.
  const std::string package = test::MakePackage(root_.path(), "P.QX_", 5000);
  const std::string part = root_.path() + "part.bin";
  {
    FILE* f = std::fopen(part.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (uint32_t i = 0; i < 64; ++i) {
      const std::vector<uint8_t> mib = test::SeededBytes(1u << 20, i);
      ASSERT_EQ(std::fwrite(mib.data(), 1, mib.size(), f), mib.size());
    }
    std::fclose(f);
  }
  ASSERT_EQ(AppendPart(package, part, PartRequest{}, std::nullopt), AppendResult::kDone);
  ::unlink(part.c_str());
  struct stat st {};
  ASSERT_EQ(::stat(package.c_str(), &st), 0);
  ASSERT_GT(st.st_size, off_t{64} << 20);
  std::ofstream("/proc/self/clear_refs") << "5";
  const uint64_t before = PeakMemory();
  const Outcome sent = Send(Options(https.Base()), home, package);
  ASSERT_NE(sent.confirmation, "") << sent.text;
  // A piece or two and curl's buffers, not the package.
  EXPECT_LT(PeakMemory() - before, uint64_t{16} << 20);
  EXPECT_EQ(Requests(https.service()), 1u);
}

TEST_F(InternetLink, ADownloadCutOnTheWayGoesOnByteForByte) {
  HttpsService https(root_, ca_.Issue("server", "localhost", 30, 1));
  test::ClientHome home(root_, "client", https.service(), "/nonexistent");
  const std::vector<uint8_t> bytes = test::SeededBytes(900000, 11);
  const std::string source = root_.path() + "publish/BIG.DAT";
  ASSERT_TRUE(MakeDirectories(root_.path() + "publish"));
  ASSERT_TRUE(WriteFileAtomically(source, std::string(bytes.begin(), bytes.end())));
  std::string err;
  ASSERT_EQ(https.service().Admin({"publish-update", "--version", "2", source + "=Update"}, nullptr,
                                  &err),
            0)
      << err;
  for (int retries : {3, 0}) {
    SCOPED_TRACE(retries);
    ::unlink((home.update + "BIG.DAT").c_str());
    // The cut comes in the second piece of the file, after the login's answers.
    test::Relay relay(https.port(), -1, 400000);
    TransferOptions o = Options("https://localhost:" + std::to_string(relay.port()) + "/vendlink");
    o.internet_retries = retries;
    int logins_again = 0;
    o.note = [&](const std::string&) { ++logins_again; };
    TransferClient client(o);
    client.HcSetProgramIni(home.client_ini);
    client.HcSetCallerIni(home.settings);
    uint32_t handle = 0, size = 0;
    ASSERT_TRUE(client.HcInitiateLogin(nullptr, TransferLink::kInternet, {}, {}, &handle))
        << client.last_failure();
    ASSERT_TRUE(client.HcCheckFileExist(handle, 'U', "BIG.DAT", 1, &size));
    EXPECT_EQ(size, bytes.size());
    EXPECT_TRUE(client.HcGetFile(handle, 'U', "BIG.DAT", 1)) << client.last_failure();
    client.HcLogout(&handle);
    EXPECT_EQ(relay.cuts(), 1);
    EXPECT_EQ(logins_again, retries == 0 ? 1 : 0);
    EXPECT_EQ(test::ReadText(home.update + "BIG.DAT"), std::string(bytes.begin(), bytes.end()));
  }
}

TEST_F(InternetLink, ThroughAProxyAsCurlUsersSetIt) {
  HttpsService https(root_, ca_.Issue("server", "localhost", 30, 1));
  test::ClientHome home(root_, "client", https.service(), "/nonexistent");
  const std::string package = test::MakePackage(root_.path(), "P.QX_", 300000);
  Tinyproxy open(root_, "open");
  Tinyproxy guarded(root_, "guarded", "vendlink:s3cret");
  const std::string shown = "127.0.0.1:" + std::to_string(guarded.port());
  const ClosedPort nobody;
  const std::string gone = "127.0.0.1:" + std::to_string(nobody.port());
  const std::string open_shown = "127.0.0.1:" + std::to_string(open.port());
  const struct {
    const char* what;
    std::string https_proxy, upper, no_proxy;
    std::string text;  // empty: sent
    std::string url;   // empty: the service's
  } cases[] = {
      {"https_proxy", open.Url(), "", "", "", ""},
      {"HTTPS_PROXY", "", open.Url(), "", "", ""},
      {"a proxy that asks for a login", guarded.Url(), "", "",
       "The proxy " + shown +
           " asks for a user name and password. Give them in https_proxy, as in "
           "http://name:password@proxy:port.",
       ""},
      {"a login it refuses", guarded.Url("vendlink:wrong"), "", "",
       "The proxy " + shown + " did not accept the user name and password given in https_proxy.",
       ""},
      {"the login it takes", guarded.Url("vendlink:s3cret"), "", "", "", ""},
      {"no_proxy past a proxy that is not there", "http://" + gone, "", "localhost", "", ""},
      {"a proxy that is not there", "http://" + gone, "", "",
       "No connection could be made with the proxy " + gone + ".", ""},
      {"a service the proxy cannot reach", open.Url(), "", "",
       "The proxy " + open_shown + " could not reach the vendor service (HTTP status 500).",
       "https://localhost:" + std::to_string(nobody.port()) + "/vendlink"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv lower("https_proxy", c.https_proxy), upper("HTTPS_PROXY", c.upper),
        bypass("no_proxy", c.no_proxy);
    const int before = open.Connects() + guarded.Connects();
    const Outcome o = Send(Options(c.url.empty() ? https.Base() : c.url), home, package);
    if (c.text.empty()) {
      EXPECT_NE(o.confirmation, "") << o.text;
    } else {
      EXPECT_EQ(o.text, c.text);
      // The password never shows.
      EXPECT_EQ(o.text.find("s3cret"), std::string::npos);
      EXPECT_EQ(o.text.find("wrong"), std::string::npos);
    }
    if (c.no_proxy.empty() && c.text.empty()) {
      EXPECT_GT(open.Connects() + guarded.Connects(), before);
    }
  }
  EXPECT_EQ(Requests(https.service()), 1u);
}

}  // namespace
}  // namespace vl
