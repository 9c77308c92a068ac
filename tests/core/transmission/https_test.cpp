// The Internet link against real TLS: a CA and certificates the test makes with openssl, the
// service serving HTTPS on loopback beside its modem line and LAN spool, sessions over libcurl.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "core/platform/atomic_file.h"
#include "core/platform/paths.h"
#include "https_fixture.h"

namespace vl {
namespace {

using Clock = std::chrono::steady_clock;
using test::HttpsService;
using test::HttpTestOptions;
using test::TempDir;
using test::TestCa;

// Every test gets its own directory and its own CA. The services are started by the tests
// themselves, since their options and certificates differ.
class Https : public ::testing::Test {
 protected:
  Https() : ca_(root_.path() + "ca", "Vendlink Test CA") {}
  // The CA file is the fixture's own whatever certificate the service shows, so a certificate
  // signed by another CA fails the client's check.
  HttpTestOptions Options(const HttpsService& service, const std::string& host = "localhost") {
    HttpTestOptions o;
    o.base = service.Base(host);
    o.ca_file = ca_.certificate();
    o.timeout_ms = 10000;
    return o;
  }
  // The requests the service holds, as `inbox --json` lists them.
  static size_t Requests(test::Service& service) {
    std::string out;
    // A failed command gives a count that no test expects. Returning 0 would let the tests that
    // expect an empty inbox pass on an error.
    if (service.Admin({"inbox", "--json"}, &out) != 0) return 9999;
    size_t n = 0;
    // The JSON is not parsed: the quoted key "confirmation" is counted, taking it to stand once in
    // each request listed.
    for (size_t at = out.find("\"confirmation\""); at != std::string::npos;
         at = out.find("\"confirmation\"", at + 1))
      ++n;
    return n;
  }
  // root_ has to stay declared before ca_, because members are built in this order and the CA
  // writes its files below root_.path().
  TempDir root_;
  TestCa ca_;
};

// One service process carries the whole round: the request goes up, is compared with the stored
// file, is sent a second time, is answered through the admin command, and the reply is fetched by
// a new session. The LAN send at the end uses that same process.
TEST_F(Https, ASendAndItsReplyTravelOverHttpsBesideTheOtherLinks) {
  HttpsService https(root_, ca_.Issue("server", "localhost", 30, 1));
  const auto identity = test::MakeIdentity(root_.path() + "client");
  const std::string package = test::MakePackage(root_.path(), "P.QX_", 700000);
  std::string error;
  const std::string number = test::SendOverHttps(Options(https), identity, package, &error);
  ASSERT_FALSE(number.empty()) << error << "\n" << https.service().Log();
  EXPECT_EQ(test::ReadText(https.service().state() + "packages/" + number),
            test::ReadText(package));
  EXPECT_EQ(Requests(https.service()), 1u);
  // The same package again gets the same number, not a second request.
  EXPECT_EQ(test::SendOverHttps(Options(https), identity, package, &error), number);
  EXPECT_EQ(Requests(https.service()), 1u);

  // A reply of several pieces comes back whole.
  const std::vector<uint8_t> attachment = test::SeededBytes(600000, 9);
  root_.Write("answer.txt", "It works now.");
  ASSERT_TRUE(WriteFileAtomically(root_.path() + "big.bin",
                                  std::string(attachment.begin(), attachment.end())));
  ASSERT_EQ(https.service().Admin({"reply", number, "--text", root_.path() + "answer.txt",
                                   "--attach", root_.path() + "big.bin"}),
            0);
  test::HttpTestChannel channel(Options(https));
  ClientSession session(channel, identity, {});
  std::string why;
  ASSERT_TRUE(session.Login(why)) << why;
  uint32_t size = 0;
  ASSERT_TRUE(session.Check('C', number, 7, size, why)) << why;
  // The reply carries the answer's text as well as the attachment of 600000 bytes, so it has to be
  // larger than the attachment alone.
  EXPECT_GT(size, 600000u);
  std::string fetched;
  ASSERT_TRUE(session.Get(
      'C', number, 7,
      [&](std::span<const uint8_t> b) {
        fetched.append(b.begin(), b.end());
        return true;
      },
      {}, why))
      << why;
  EXPECT_EQ(fetched.size(), size);
  session.Bye();

  // The LAN spool still works in the same serve.
  test::ClientHome home(root_, "lan", https.service(), "/nonexistent");
  EXPECT_FALSE(
      test::SendByLan(root_, home, test::MakePackage(root_.path(), "L.QX_", 5000, 3)).empty());
}

// Each case is wrong in one point only, the signer, the name or the dates, so a refusal can be put
// down to that point.
TEST_F(Https, CertificatesThatDoNotProveTheServiceAreRefusedAndNothingIsStored) {
  TestCa stranger(root_.path() + "stranger", "Someone Else");
  const struct {
    const char* what;
    const TestCa* ca;
    const char* dns;
    int days;
  } cases[] = {
      {"an untrusted CA", &stranger, "localhost", 30},
      {"a wrong host name", &ca_, "other.example", 30},
      {"an expired certificate", &ca_, "localhost", -1},
  };
  int serial = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A directory for each case gives each service a state of its own, so the count of no requests
    // below says nothing about an earlier case.
    TempDir root;
    // The serial is part of the file name too: the cases use server10, server11 and server12, so
    // the two certificates signed by ca_ do not overwrite each other.
    HttpsService https(root, c.ca->Issue("server" + std::to_string(serial), c.dns, c.days, serial));
    ++serial;
    const auto identity = test::MakeIdentity(root.path() + "client");
    HttpTestOptions o = Options(https);
    std::string error;
    EXPECT_TRUE(
        test::SendOverHttps(o, identity, test::MakePackage(root.path(), "P.QX_", 5000), &error)
            .empty());
    // SendOverHttps keeps its channel to itself, so a second login is made on a channel the test
    // holds, to read which error libcurl met.
    test::HttpTestChannel probe(o);
    ClientSession session(probe, identity, {});
    EXPECT_FALSE(session.Login(error));
    // The code is checked because an empty number alone could also come from a timeout or a
    // refused connection. Here the failure has to be the certificate check itself.
    EXPECT_EQ(probe.last_curl_code(), CURLE_PEER_FAILED_VERIFICATION) << probe.LastProblem();
    EXPECT_EQ(Requests(https.service()), 0u);
    // Not a hello reached the service: it has no session to log, and knows no installation.
    EXPECT_EQ(https.service().Log().find("session https"), std::string::npos)
        << https.service().Log();
  }
}

TEST_F(Https, OnlyTls12AndNewerAndOnlyPostUnderThePath) {
  HttpsService https(root_, ca_.Issue("server", "localhost", 30, 1));
  CURL* c = curl_easy_init();
  // Two results come back: the return value says whether the transfer worked at all, and `code`
  // the HTTP status, which is 0 when no answer came. The handle is reset first, so no option of
  // the previous call, such as the POST body, carries over.
  auto status = [&](const std::string& url, long tls_max, bool post, long* code) {
    curl_easy_reset(c);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CAINFO, ca_.certificate().c_str());
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    // The body is thrown away, since libcurl would print it to standard output otherwise. The +
    // turns the lambda into a plain function pointer, which a variadic call like this needs.
    curl_easy_setopt(
        c, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    // The constant combined with tls_max sets the highest version offered. Zero leaves libcurl's
    // own choice.
    if (tls_max) curl_easy_setopt(c, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1 | tls_max);
    if (post) curl_easy_setopt(c, CURLOPT_POSTFIELDS, "x");
    const CURLcode rc = curl_easy_perform(c);
    *code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, code);
    return rc;
  };
  long code = 0;
  // A client that offers nothing above TLS 1.1 must not get through. The cases below are capped at
  // TLS 1.2 instead, which also shows that this version is accepted.
  EXPECT_NE(status(https.Base() + "/session", CURL_SSLVERSION_MAX_TLSv1_1, true, &code), CURLE_OK);
  // The last three differ in form: 32 hex digits with /1 are well formed but name no session, so
  // 404, while the leading zero in /01 and the letters of NOTHEX make the address itself wrong, so
  // 400.
  const struct {
    std::string path;
    bool post;
    long expected;
  } cases[] = {
      {"/session", false, 405},
      // Outside the path the desk answers: its sign-in page, and a body that is no form.
      {"/", false, 200},
      {"/", true, 400},
      {"/other", true, 400},
      {"/session/" + std::string(32, 'a') + "/1", true, 404},
      {"/session/" + std::string(32, 'a') + "/01", true, 400},
      {"/session/NOTHEX/1", true, 400},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.path);
    // Base() ends in /vendlink, so the two addresses outside that path are put together from the
    // port alone.
    const std::string url = k.path == "/" || k.path == "/other"
                                ? "https://localhost:" + std::to_string(https.port()) + k.path
                                : https.Base() + k.path;
    EXPECT_EQ(status(url, CURL_SSLVERSION_MAX_TLSv1_2, k.post, &code), CURLE_OK);
    EXPECT_EQ(code, k.expected);
  }
  curl_easy_cleanup(c);
}

TEST_F(Https, AnUploadCutOnTheWayIsSentAgainAndGetsOneNumber) {
  HttpsService https(root_, ca_.Issue("server", "localhost", 30, 1));
  // The cut comes in the middle of the second piece.
  test::Relay relay(https.port(), 400000, -1);
  HttpTestOptions o = Options(https);
  // The URL keeps the name localhost and changes only the port. The relay passes the TLS bytes on
  // unread, so the client still meets the service's own certificate and accepts it.
  o.base = "https://localhost:" + std::to_string(relay.port()) + "/vendlink";
  const auto identity = test::MakeIdentity(root_.path() + "client");
  const std::string package = test::MakePackage(root_.path(), "P.QX_", 900000);
  std::string error;
  // The request in flight is sent again, by libcurl itself on a connection it had reused or by
  // the channel, with the same sequence number.
  const std::string number = test::SendOverHttps(o, identity, package, &error);
  ASSERT_FALSE(number.empty()) << error << "\n" << https.service().Log();
  // This shows that the cut really came. Without it the test would also pass if the upload had
  // never reached the 400000 bytes.
  EXPECT_EQ(relay.cuts(), 1);
  EXPECT_EQ(Requests(https.service()), 1u);
  EXPECT_EQ(test::ReadText(https.service().state() + "packages/" + number),
            test::ReadText(package));
}

// The request and its reply are prepared on a direct connection, so that only the download passes
// the relay and meets the cut.
TEST_F(Https, ADownloadCutOnTheWayIsResumedByteForByte) {
  HttpsService https(root_, ca_.Issue("server", "localhost", 30, 1));
  const auto identity = test::MakeIdentity(root_.path() + "client");
  std::string error;
  const std::string number = test::SendOverHttps(
      Options(https), identity, test::MakePackage(root_.path(), "P.QX_", 5000), &error);
  ASSERT_FALSE(number.empty()) << error;
  const std::vector<uint8_t> attachment = test::SeededBytes(800000, 5);
  root_.Write("answer.txt", "Here.");
  ASSERT_TRUE(WriteFileAtomically(root_.path() + "big.bin",
                                  std::string(attachment.begin(), attachment.end())));
  ASSERT_EQ(https.service().Admin({"reply", number, "--text", root_.path() + "answer.txt",
                                   "--attach", root_.path() + "big.bin"}),
            0);
  // The service has answered one request, so its directory of replies is taken to hold one file.
  // The loop would keep the last name listed.
  std::string reply_file;
  for (const std::string& name : test::ListDirectory(https.service().state() + "replies"))
    reply_file = https.service().state() + "replies/" + name;
  // The cut comes inside the second piece of the reply, once the login's answers have passed.
  test::Relay relay(https.port(), -1, 400000);
  HttpTestOptions o = Options(https);
  o.base = "https://localhost:" + std::to_string(relay.port()) + "/vendlink";
  test::HttpTestChannel channel(o);
  ClientSession session(channel, identity, {});
  ASSERT_TRUE(session.Login(error)) << error;
  std::string fetched;
  ASSERT_TRUE(session.Get(
      'C', number, 7,
      [&](std::span<const uint8_t> b) {
        fetched.append(b.begin(), b.end());
        return true;
      },
      {}, error))
      << error;
  session.Bye();
  EXPECT_EQ(relay.cuts(), 1);
  // Here the channel itself has to have sent a request again. The upload test leaves this open,
  // because libcurl may repeat the request on its own.
  EXPECT_GE(channel.resent(), 1);
  // The comparison with the stored file shows that no bytes were lost or written twice where the
  // download was taken up again.
  EXPECT_EQ(fetched, test::ReadText(reply_file));
}

TEST_F(Https, APackageOverTheServicesLimitIsRefusedWithTheLimitNamed) {
  HttpsService https(root_, ca_.Issue("server", "localhost", 30, 1), {"--max-package", "100000"});
  const auto identity = test::MakeIdentity(root_.path() + "client");
  const std::string package = test::MakePackage(root_.path(), "P.QX_", 300000);
  // The size is read from the file and not assumed to be the 300000 asked for, because the message
  // has to name the exact number of bytes.
  const size_t size = test::ReadText(package).size();
  std::string error;
  EXPECT_TRUE(test::SendOverHttps(Options(https), identity, package, &error).empty());
  EXPECT_EQ(error, "The request package is " + std::to_string(size) +
                       " bytes; the vendor service takes packages of at most 100000 bytes.");
  // The modem line and the LAN keep their own limit.
  test::ClientHome home(root_, "lan", https.service(), "/nonexistent");
  EXPECT_FALSE(test::SendByLan(root_, home, package).empty());
}

// One POST by hand; → the status, the body in `answer`.
long Post(const std::string& url, const std::string& ca, const std::vector<uint8_t>& body,
          std::string* answer = nullptr) {
  CURL* c = curl_easy_init();
  std::string got;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  // libcurl does not copy these bytes, so `body` has to live until the transfer is done. The size
  // is given separately because a sealed message can contain zero bytes, at which a string would
  // end.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(
      c, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* out) {
        static_cast<std::string*>(out)->append(d, s * n);
        return s * n;
      });
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &got);
  // It stays 0 when the transfer fails, which matches none of the statuses the tests expect.
  long status = 0;
  if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(c);
  if (answer) *answer = got;
  return status;
}

// The session is driven by the client classes, while single messages are posted by hand beside it.
// That way old, altered and misnumbered messages can be sent without changing the client's own
// count.
TEST_F(Https, AMessageIsHandledOnceInSequenceAndItsRetryGetsTheSameAnswer) {
  HttpsService https(root_, ca_.Issue("server", "localhost", 30, 1),
                     {"--testing-limits", "http-ended-ms=1000"});
  const auto identity = test::MakeIdentity(root_.path() + "client");
  test::HttpTestChannel channel(Options(https));
  ClientSession session(channel, identity, {});
  std::string error;
  ASSERT_TRUE(session.Login(error)) << error;
  uint32_t size = 0;
  ASSERT_TRUE(session.Check('U', "UPDATES.VER", 1, size, error)) << error;
  const std::string base = https.Base() + "/session/" + channel.session() + "/";
  // A copy is kept, because the session sends further messages later and this one is needed again
  // after them.
  const std::vector<uint8_t> last = channel.last_sent();
  std::vector<uint8_t> other = last;
  other[3] ^= 1;  // in the counter of the seal: another message
  const uint64_t seq = channel.seq();
  const std::string here = base + std::to_string(seq);
  std::string first, again;
  // The channel has already sent this message under the same number, so both posts are retries.
  // Both have to bring the same bytes back.
  EXPECT_EQ(Post(here, ca_.certificate(), last, &first), 200);
  EXPECT_EQ(Post(here, ca_.certificate(), last, &again), 200);
  EXPECT_EQ(first, again);
  // If seq is 3, the service has handled 3 and waits for 4. Then 5 skips one and 2 is too old, and
  // both get 409, as does a changed body under 3.
  const struct {
    std::string url;
    std::vector<uint8_t> body;
    long status;
  } cases[] = {
      {here, other, 409},                           // another message under that number
      {base + std::to_string(seq + 2), last, 409},  // one skipped
      {base + std::to_string(seq - 1), last, 409},  // an older one
      {base + "0", last, 400},                      // the hello's, which has no number
      {https.Base() + "/session/" + std::string(32, 'f') + "/1", last, 404},  // unknown
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.url);
    EXPECT_EQ(Post(k.url, ca_.certificate(), k.body), k.status);
  }
  // The retry was not handled a second time: the session goes on in step.
  ASSERT_TRUE(session.Check('U', "UPDATES.VER", 1, size, error)) << error;
  // After the bye its answer is still given to a retry for a while, then the session is gone.
  session.Bye();
  // The count now stands at the bye's own message. Repeating that one is still answered, but the
  // number after it is refused with 404, because the ended session takes nothing new.
  const std::string bye = base + std::to_string(channel.seq());
  EXPECT_EQ(Post(bye, ca_.certificate(), channel.last_sent()), 200);
  EXPECT_EQ(Post(base + std::to_string(channel.seq() + 1), ca_.certificate(), last), 404);
  // The service was started with http-ended-ms=1000, so ten seconds leave ample room. The loop
  // stops at the first status other than 200, and the check after it requires that to be 404.
  const auto until = Clock::now() + std::chrono::seconds(10);
  long status = 200;
  while (status == 200 && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    status = Post(bye, ca_.certificate(), channel.last_sent());
  }
  EXPECT_EQ(status, 404);
}

// The serial number of the certificate a new connection meets.
std::string SerialSeen(const std::string& url, const std::string& ca) {
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  // libcurl collects the certificate's fields only when this is set before the transfer.
  curl_easy_setopt(c, CURLOPT_CERTINFO, 1L);
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(
      c, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
  std::string serial;
  if (curl_easy_perform(c) == CURLE_OK) {
    curl_certinfo* info = nullptr;
    curl_easy_getinfo(c, CURLINFO_CERTINFO, &info);
    // Only the first entry is read, the server's own certificate, as the others belong to its
    // chain. "Serial Number:" has 14 characters, so data + 14 is the number behind it. The list
    // belongs to the handle, so the text is copied out before the cleanup.
    for (int i = 0; info && i < info->num_of_certs && i < 1; ++i)
      for (curl_slist* s = info->certinfo[i]; s; s = s->next)
        if (std::string_view(s->data).starts_with("Serial Number:")) serial = s->data + 14;
  }
  curl_easy_cleanup(c);
  return serial;
}

TEST_F(Https, SighupReadsARenewedCertificateForNewConnections) {
  // The serials 0x11 and 0x22 are what tells the two certificates apart, since both are for
  // localhost and signed by the same CA.
  const TestCa::Issued first = ca_.Issue("first", "localhost", 30, 0x11);
  const std::string cert = root_.path() + "live.pem", key = root_.path() + "live.key";
  ASSERT_TRUE(WriteFileAtomically(cert, test::ReadText(first.cert)));
  ASSERT_TRUE(WriteFileAtomically(key, test::ReadText(first.key)));
  // The service is given the live paths and not the issued files, so that a renewal can replace
  // the content under names it already knows.
  HttpsService https(root_, {cert, key});
  const std::string url = https.Base() + "/session";
  const std::string before = SerialSeen(url, ca_.certificate());
  ASSERT_FALSE(before.empty());
  // A renewal, as an ACME client writes it, then the signal.
  const TestCa::Issued renewed = ca_.Issue("renewed", "localhost", 60, 0x22);
  ASSERT_TRUE(WriteFileAtomically(cert, test::ReadText(renewed.cert)));
  ASSERT_TRUE(WriteFileAtomically(key, test::ReadText(renewed.key)));
  // The signal comes after both files are written. In between, the new certificate would stand
  // beside the old key, and the two do not match.
  ASSERT_EQ(::kill(https.service().pid(), SIGHUP), 0);
  std::string after = before;
  const auto until = Clock::now() + std::chrono::seconds(5);
  // kill returns before the service has acted on the signal, so new connections are made until the
  // serial changes or five seconds are over.
  while (after == before && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    after = SerialSeen(url, ca_.certificate());
  }
  EXPECT_NE(after, before) << https.service().Log();
  EXPECT_NE(https.service().Log().find("certificate read again"), std::string::npos);
  // A damaged file on the next signal leaves the renewed certificate in place.
  ASSERT_TRUE(WriteFileAtomically(key, "not a key"));
  ASSERT_EQ(::kill(https.service().pid(), SIGHUP), 0);
  // The wait for the log line comes before the last check. Right after the signal the serial would
  // be unchanged simply because the service had not got to it yet.
  const auto until2 = Clock::now() + std::chrono::seconds(5);
  while (https.service().Log().find("not read again") == std::string::npos && Clock::now() < until2)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(SerialSeen(url, ca_.certificate()), after);
}

// The fixture's function of the same name is in an unnamed namespace there and cannot be reached
// from here, so this test has its own.
bool Accepts(int port, int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Every `from` in `text` becomes `to`.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  // A string that is not found fails the test, so a change in the shipped site does not slip by
  // unnoticed. ASSERT_NE returns from this function only, and needs it to return void, so the
  // calling test runs on.
  ASSERT_NE(at, std::string::npos) << from;
  for (; at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

TEST_F(Https, ASendGoesThroughNginxInFrontOfTheService) {
  if (!FileExists("/usr/sbin/nginx"))
    GTEST_SKIP() << "nginx is not installed (scripts/setup installs nginx-light)";
  const TestCa::Issued cert = ca_.Issue("server", "localhost", 30, 1);
  // TLS ends at nginx: the certificate goes into the site below, and the service behind it speaks
  // plain HTTP on its own loopback port.
  HttpsService service(root_, cert, {}, /*plain=*/true);
  // The site the package ships, with this test's names, files and ports.
  const char* source = std::getenv("VENDLINK_SOURCE_DIR");
  // The variable has to name the source tree, because the site is read from packaging/nginx in it.
  ASSERT_TRUE(source);
  const std::string prefix = root_.path() + "nginx/";
  ASSERT_TRUE(MakeDirectories(prefix));
  std::unique_ptr<test::Process> nginx;
  int port = 0;
  for (int attempt = 0; attempt < 3 && !nginx; ++attempt) {
    port = test::FreeLoopbackPort();
    // The site is read again for every attempt, since Replace fails the test when the original
    // listen line is already gone.
    std::string site =
        test::ReadText(std::string(source) + "/packaging/nginx/vendlink-service.conf");
    Replace(site, "listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(port) + " ssl;");
    Replace(site, "listen [::]:443 ssl;", "");
    Replace(site, "server_name vendlink.example.com;", "server_name localhost;");
    Replace(site, "/etc/letsencrypt/live/vendlink.example.com/fullchain.pem", cert.cert);
    Replace(site, "/etc/letsencrypt/live/vendlink.example.com/privkey.pem", cert.key);
    // This points the site at the port this service got, in place of the fixed one in the shipped
    // file.
    Replace(site, "127.0.0.1:8080", "127.0.0.1:" + std::to_string(service.port()));
    ASSERT_TRUE(WriteFileAtomically(prefix + "site.conf", site));
    std::string conf = ::geteuid() == 0 ? "user root;\n" : "";
    conf += "worker_processes 1;\npid " + prefix + "nginx.pid;\nerror_log " + prefix +
            "error.log;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n";
    // These directories would otherwise lie where nginx was built to expect them, which an
    // ordinary user usually cannot write to.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
      conf += "  " + std::string(temp) + "_temp_path " + prefix + temp + ";\n";
    conf += "  include " + prefix + "site.conf;\n}\n";
    ASSERT_TRUE(WriteFileAtomically(prefix + "nginx.conf", conf));
    nginx = std::make_unique<test::Process>(
        std::vector<std::string>{"/usr/sbin/nginx", "-p", prefix, "-c", prefix + "nginx.conf", "-g",
                                 "daemon off;"},
        prefix + "stderr.log");
    if (!Accepts(port, 5000)) nginx.reset();  // the port was taken meanwhile: another one
  }
  ASSERT_TRUE(nginx) << test::ReadText(prefix + "error.log")
                     << test::ReadText(prefix + "stderr.log");
  HttpTestOptions o = Options(service);
  // The session goes to nginx's port. Options had filled in the service's own, where plain HTTP is
  // spoken.
  o.base = "https://localhost:" + std::to_string(port) + "/vendlink";
  const auto identity = test::MakeIdentity(root_.path() + "client");
  const std::string package = test::MakePackage(root_.path(), "P.QX_", 700000);
  std::string error;
  const std::string number = test::SendOverHttps(o, identity, package, &error);
  ASSERT_FALSE(number.empty()) << error << "\n"
                               << service.service().Log() << test::ReadText(prefix + "error.log");
  EXPECT_EQ(test::ReadText(service.service().state() + "packages/" + number),
            test::ReadText(package));
  // The service counted the client by the address nginx named.
  EXPECT_NE(service.service().Log().find("session http 127.0.0.1 via 127.0.0.1:"),
            std::string::npos)
      << service.service().Log();
  // The desk's pages go through the same site.
  CURL* c = curl_easy_init();
  std::string page;
  const std::string desk = "https://localhost:" + std::to_string(port) + "/";
  curl_easy_setopt(c, CURLOPT_URL, desk.c_str());
  curl_easy_setopt(c, CURLOPT_CAINFO, ca_.certificate().c_str());
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &page);
  curl_easy_setopt(
      c, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* out) {
        static_cast<std::string*>(out)->append(d, s * n);
        return s * n;
      });
  EXPECT_EQ(curl_easy_perform(c), CURLE_OK);
  long code = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
  curl_easy_cleanup(c);
  EXPECT_EQ(code, 200);
  EXPECT_NE(page.find("<h1>Sign in</h1>"), std::string::npos) << page;
  // nginx is stopped by hand here and not left to the end of the scope, so that the result of Stop
  // can be checked.
  EXPECT_EQ(nginx->Stop(), 0);
}

// In both cases the service has to give up at the start, with a result other than 0 and a reason
// on its error output. The second passes the certificate as the key file too, so there is no
// private key to read.
TEST_F(Https, PlainHttpOnlyOnLoopbackAndHttpsOnlyWithItsFiles) {
  const TestCa::Issued cert = ca_.Issue("server", "localhost", 30, 1);
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"--http", "0.0.0.0:0"}, "not a loopback address"},
      {{"--https", "127.0.0.1:0", "--tls-cert", cert.cert, "--tls-key", cert.cert},
       "cannot serve HTTPS"},
  };
  for (const auto& k : cases) {
    std::vector<std::string> argv{VENDLINK_SERVICE_PATH, "serve", "--state",
                                  root_.path() + "state"};
    argv.insert(argv.end(), k.args.begin(), k.args.end());
    std::string out, err;
    EXPECT_NE(test::RunProgram(argv, &out, &err), 0);
    EXPECT_NE(err.find(k.said), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace vl
