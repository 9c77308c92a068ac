// The Internet connection run against the real service over HTTPS with certificates from a CA
// the test makes: it sends, fetches replies and updates and logs out as the modem run does, and
// its failures end the run with their texts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../transmission/https_fixture.h"
#include "core/platform/atomic_file.h"
#include "core/request/outbox.h"
#include "core/request/request_sections.h"
#include "core/settings/profile.h"
#include "core/settings/send_method_options.h"
#include "core/transmission/https_channel.h"
#include "sending_fixture.h"
#include "support/confirmation_numbers.h"

namespace vl::test {
namespace {

// Each test makes an Internet run against a service listening for HTTPS on a loopback port, with a
// certificate from an authority created in the test's own temporary directory. The fixture starts
// the service, waits until its port is known and stores the address, the directory and the
// authority's certificate in the settings. A test then arranges requests, replies or a fault,
// calls Internet(), and judges the run by its result (1 or 0), by Text() and by what the service's
// inbox holds. The settings, request_ and state_ are shared by the runs within one test, so a
// second run starts from what the first left.
constexpr const char* kCaName = "Vendlink Test CA";

class InternetRun : public SendingTest {
 protected:
  // The lambda is handed the temporary directory because it belongs to the base's construction,
  // when the members declared below do not exist yet.
  InternetRun()
      : SendingTest(5, [](const TempDir& dir) {
          const TestCa ca(dir.path() + "ca", kCaName);
          // Issued for localhost, the name UseAddress is given, although the service listens on
          // 127.0.0.1.
          const TestCa::Issued cert = ca.Issue("server", "localhost", 30, 1);
          return std::vector<std::string>{
              "--https",   "127.0.0.1:0", "--tls-cert",        cert.cert,
              "--tls-key", cert.key,      "--https-port-file", dir.path() + "https.port"};
        }) {
    EXPECT_TRUE(WaitForPath(dir_.path() + "https.port"));
    // Port 0 lets the system choose, and the port file may exist before its number can be read.
    // atoi then gives 0 and the file is read again, up to 200 times 5 ms apart, about a second in
    // all.
    for (int i = 0; i < 200 && port_ == 0; ++i) {
      port_ = std::atoi(ReadText(dir_.path() + "https.port").c_str());
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The TestCa that made the certificate is gone by now, so its path is put together again from
    // the same directory and name; a change to either has to be made in both places.
    ca_file_ = dir_.path() + "ca/" + kCaName + ".pem";
    UseAddress("localhost:" + std::to_string(port_));
    EXPECT_TRUE(PutProfileText("SendMethod", "CAFile", ca_file_, settings_file()));
  }
  // The send options as the Send Method page stores them.
  void UseAddress(const std::string& address, const std::string& directory = "/vendlink") {
    request_.send.send_method = SendMethod::kInternet;
    request_.send.ip_address = address;
    request_.send.ftp_dir = directory;
    EXPECT_TRUE(SaveSendMethod(request_, settings_file()));
  }
  std::string Url() const { return "https://localhost:" + std::to_string(port_) + "/vendlink"; }

  // Both spellings are overridden while the fixture lives, so that a proxy set on the machine
  // running the tests does not take part.
  ScopedEnv https_proxy_{"https_proxy", ""}, upper_proxy_{"HTTPS_PROXY", ""};
  int port_ = 0;
  std::string ca_file_;
};

TEST_F(InternetRun, ASendGetsItsNumberAndFetchesRepliesAndUpdates) {
  const std::string north = SendEarlierRequest(kNorthwind);
  const std::string south = SendEarlierRequest(kSouthwind);
  PostReply(north, "pending");
  PostReply(south, "closed");
  Publish(1, {{"tech.txt", "new notes\r\n"}});
  UseTransferFile(700000);
  ASSERT_EQ(Internet(), 1) << Text();
  const std::string conf(TextOf(request_.user.confirmation));
  EXPECT_TRUE(InInbox(conf)) << conf;
  // The two earlier requests and the one this run sent.
  EXPECT_EQ(Inbox().size(), 3u);
  // Archived under its number, logged as sent, its replies of every vendor taken in.
  const Result<std::string> archived = ReadWholeFile(request_.dirs.data + conf);
  const Result<std::string> transfer = ReadWholeFile(request_.package_path);
  ASSERT_TRUE(archived);
  ASSERT_TRUE(transfer);
  EXPECT_EQ(*archived, *transfer);
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_TRUE(state_.update_received);
  EXPECT_EQ(dir_.Read("Update/tech.txt"), "new notes\r\n");
  EXPECT_EQ(Text(), "");
  // The "at:" line shows the service's address; the stages are the link's own.
  EXPECT_EQ(display_.numbers.front(), Url());
  for (const char* line : {"Setting up communications link...", "Connecting...", "Logging in...",
                           "Sending data...", "Logging out..."})
    EXPECT_TRUE(display_.Saw(line)) << line;
  EXPECT_FALSE(display_.Saw("Checking for file " + conf + "..."));
  EXPECT_EQ(status_.block_count(), 0) << "the run ends with the StatusWindow reset";
}

TEST_F(InternetRun, ACheckForRepliesNeverSends) {
  const std::string north = SendEarlierRequest(kNorthwind);
  PostReply(north, "closed");
  // A number other than the earlier request's: the reply still comes for the earlier one, and the
  // run leaves this field empty.
  request_.user.confirmation = Conf("6AVP0009.02S");
  state_.check_run = true;
  ASSERT_EQ(Internet(), 1) << Text();
  EXPECT_EQ(Inbox().size(), 1u);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(std::string(TextOf(received_[0].confirmation)), north);
  EXPECT_EQ(TextOf(request_.user.confirmation), "");
}

TEST_F(InternetRun, TheWaitingRequestsGoFirstAndAWaitingRunSendsThemAlone) {
  // An ASSERT that fails in here leaves only the lambda, not the test. The seeds differ so that
  // the packages do.
  auto queue = [&](const std::string& name, uint32_t seed) {
    MakePackage(request_.dirs.data, name, 3000, seed);
    ASSERT_TRUE(AddToOutbox(request_.dirs.data, {name,
                                                 RequestType::kProblemReport,
                                                 kNorthwind,
                                                 "Northwind Systems",
                                                 "01/04/2027 @ 9:30",
                                                 0,
                                                 {}}));
  };
  queue("6AVP-001.001", 2);
  UseTransferFile();
  ASSERT_EQ(Internet(), 1) << Text();
  // Only the request from the outbox is listed here; the run's own has its number in
  // request_.user.confirmation.
  ASSERT_EQ(state_.waiting.size(), 1u);
  EXPECT_TRUE(InInbox(state_.waiting[0].confirmation)) << state_.waiting[0].error;
  EXPECT_TRUE(LoadOutbox(request_.dirs.data).empty());
  // vendlink --send-waiting's run, over the Internet of the settings: the waiting one alone.
  queue("6AVP-001.002", 3);
  // Emptied so that the outcome checked next can only be the second run's.
  state_.waiting.clear();
  EXPECT_EQ(WaitingTransmission(request_, status_, services_, state_), 1) << Text();
  ASSERT_EQ(state_.waiting.size(), 1u);
  EXPECT_TRUE(InInbox(state_.waiting[0].confirmation)) << state_.waiting[0].error;
  EXPECT_TRUE(LoadOutbox(request_.dirs.data).empty());
  // Two from the outbox and the first run's own; a waiting run that also sent request_ would make
  // it four.
  EXPECT_EQ(Inbox().size(), 3u);
  EXPECT_EQ(display_.numbers.back(), Url());
}

TEST_F(InternetRun, AFailureEndsTheRunWithItsExplanation) {
  // This authority did not issue the service's certificate, so trusting it alone must make the
  // connection fail.
  const TestCa stranger(dir_.path() + "stranger", "Someone Else");
  const struct {
    const char* what;
    std::string address, ca_file, text;
  } cases[] = {
      {"an authority the program does not trust", "localhost:" + std::to_string(port_),
       stranger.certificate(),
       FormatText(kTextCertificateUntrusted, std::string_view("localhost"))},
      {"no address", "", ca_file_, std::string(kTextNoInternetAddress)},
      {"a directory without the service", "localhost:" + std::to_string(port_), ca_file_,
       "There is no vendor service at https://localhost:" + std::to_string(port_) +
           "/elsewhere. Check the IP address and the directory in the send options."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the last case gets /elsewhere: the first has another CA file and the second has no
    // address, so both keep /vendlink and fail for their own reason.
    UseAddress(c.address, c.ca_file == ca_file_ && !c.address.empty() ? "/elsewhere" : "/vendlink");
    ASSERT_TRUE(PutProfileText("SendMethod", "CAFile", c.ca_file, settings_file()));
    UseTransferFile();
    // Announced before the run, since the prompt is answered while Internet() is still working.
    prompter_.Expect(std::string(kNotSentMessage));
    EXPECT_EQ(Internet(), 0);
    EXPECT_EQ(Text(), std::string(kNotSentMessage) + "  " + c.text);
    EXPECT_TRUE(prompter_.AllAnswered());
    EXPECT_EQ(TextOf(request_.user.confirmation), "");
  }
  EXPECT_TRUE(Inbox().empty());
}

TEST_F(InternetRun, ADroppedConnectionCostsARetryNotASecondRequest) {
  // The cut comes in the middle of the second piece of the upload.
  Relay relay(port_, 400000, -1);
  // Still localhost, so the certificate fits; only the port changes, to the relay that passes the
  // traffic on.
  UseAddress("localhost:" + std::to_string(relay.port()));
  UseTransferFile(900000);
  ASSERT_EQ(Internet(), 1) << Text();
  EXPECT_EQ(relay.cuts(), 1);
  // Exactly one entry, under the number the client was given: a retry that started a new request
  // would leave a second.
  EXPECT_EQ(Inbox(), std::vector<std::string>{std::string(TextOf(request_.user.confirmation))});
}

TEST_F(InternetRun, ACancelWhileSendingLeavesNothingBehind) {
  UseTransferFile(900000);
  // Cancels from within the run once 20 blocks are counted, when the upload is under way; the
  // check of cancelled() keeps later dispatches from cancelling again.
  pump_.on_dispatch = [&] {
    if (status_.block_count() >= 20 && !status_.cancelled()) status_.Cancel();
  };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Internet(), 0);
  // A generous limit that shows the cancel cuts the run short instead of waiting for a timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(Text(), "Canceled by User.");
  EXPECT_EQ(TextOf(request_.user.confirmation), "");
  EXPECT_TRUE(Inbox().empty());
  EXPECT_TRUE(display_.Saw("Acknowledging Cancel..."));
}

}  // namespace
}  // namespace vl::test
