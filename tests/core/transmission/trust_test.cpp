// The transfer client's trust in the vendor service, against hostile peers written here on a real
// LAN spool: an impostor with a key of its own gets no login from an installation that knows its
// service, a message in the clear after the login ends the session, and an installation that the
// real service forgot is told so and enrols again only when the user says so (vltransfer enrol).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/platform/paths.h"
#include "core/settings/profile.h"
#include "core/transmission/client_session.h"
#include "core/transmission/session_crypto.h"
#include "core/transmission/spool_channel.h"
#include "core/transmission/transfer_client.h"
#include "core/transmission/update_signature.h"
#include "service/session/service_session.h"
#include "service/storage/storage.h"
#include "support/transfer_fixture.h"

namespace vl {
namespace {

using test::ClientHome;
using test::Service;
using test::TempDir;

// The far end of a LAN spool of its own: it waits for a client's session and answers each of its
// messages with what `answer` gives (nothing: no answer), for at most 20 seconds.
class SpoolPeer {
 public:
  using Answer = std::function<std::vector<ByteVector>(const ByteVector& message)>;
  SpoolPeer(const TempDir& root, const std::string& name, Answer answer)
      : send_(root.path() + name + "/send/"),
        reply_(root.path() + name + "/reply/"),
        answer_(std::move(answer)) {
    EXPECT_TRUE(MakeDirectories(send_));
    EXPECT_TRUE(MakeDirectories(reply_));
    thread_ = std::thread([this] { Run(); });
  }
  ~SpoolPeer() {
    stop_ = true;
    thread_.join();
  }
  std::vector<ByteVector> Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  const std::string& send_dir() const { return send_; }
  const std::string& reply_dir() const { return reply_; }

 private:
  void Run() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::unique_ptr<SpoolChannel> channel;
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      if (!channel) {
        for (const std::string& name : test::ListDirectory(send_))
          if (auto parsed = ParseSpoolFileName(name); parsed && parsed->number == 0)
            channel = std::make_unique<SpoolChannel>(
                reply_, send_, parsed->session,
                SpoolChannelOptions{20, [this] { return !stop_.load(); }});
        if (!channel) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      ByteVector message;
      const ChannelStatus s = channel->Receive(message, 100, {});
      if (s == ChannelStatus::kTimedOut) continue;
      if (s != ChannelStatus::kOk) break;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(message);
      }
      for (const ByteVector& a : answer_(message))
        if (channel->Send(a, {}) != ChannelStatus::kOk) return;
    }
  }

  std::string send_, reply_;
  Answer answer_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<ByteVector> received_;
  std::thread thread_;
};

// The installation's VENDLINK.INI sends over the spool in `send` and `reply`.
void PointAt(const ClientHome& home, const std::string& send, const std::string& reply) {
  ASSERT_TRUE(PutProfileText("SendMethod", "SendDir", send, home.settings));
  ASSERT_TRUE(PutProfileText("SendMethod", "ReplyDir", reply, home.settings));
}

class Trust : public ::testing::Test {
 protected:
  Trust() : service_(root_), home_(root_, "a", service_, root_.path() + "COM1") {}

  // Logs in over the LAN and out again; → the failure's text, empty on success.
  std::string LogInAndOut(const TransferOptions& options) {
    TransferClient c(options);
    c.HcSetProgramIni(home_.client_ini);
    c.HcSetCallerIni(home_.settings);
    uint32_t h = 0;
    if (!c.HcInitiateLogin(nullptr, "", 0, {}, &h)) return c.last_failure();
    c.HcLogout(&h);
    return {};
  }
  std::string LogInAndOut() { return LogInAndOut(test::TestOptions(root_)); }
  std::string Text() const { return GetProfileText("Client", "Text", "", home_.client_ini); }
  // vltransfer on the installation's own settings; → its exit status.
  int Vltransfer(std::vector<std::string> args, std::string* out, std::string* err) const {
    args.insert(args.begin(),
                {"/usr/bin/env", "VENDLINK_WINDIR=" + home_.dir, "VENDLINK_HOME=" + home_.dir,
                 VLTRANSFER_PATH, "--lan", "--timeout", "5"});
    return test::RunProgram(args, out, err);
  }
  static Key32 KeyOf(const Service& s) {
    Key32 key{};
    EXPECT_TRUE(ParsePublicKeyText(test::ReadText(s.state() + "service-key.pub"), key));
    return key;
  }

  TempDir root_;
  Service service_;
  ClientHome home_;
};

TEST_F(Trust, TheFirstLoginEnrolsAndPinsTheServiceKey) {
  EXPECT_FALSE(ReadPinnedServiceKey(home_.dir));
  ASSERT_EQ(LogInAndOut(), "");
  EXPECT_EQ(ReadPinnedServiceKey(home_.dir), KeyOf(service_));
  struct stat st {};
  ASSERT_EQ(::stat((home_.dir + "SERVICE.PIN").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  InstallationIdentity id;
  ASSERT_TRUE(LoadOrCreateIdentity(home_.dir, id));
  EXPECT_TRUE(id.enrolled);
  // The service keeps the public half only; the secret half is nowhere but in CLIENT.KEY.
  EXPECT_EQ(service_.Log().find(ToHex(std::span(id.secret).first(32))), std::string::npos);
  EXPECT_EQ(test::ReadText(service_.state() + "service.db")
                .find(std::string(id.secret.begin(), id.secret.begin() + 32)),
            std::string::npos);
  // With a shipped key nothing is pinned: the shipped key is what counts.
  ClientHome shipped(root_, "b", service_, root_.path() + "COM1");
  TransferOptions options = test::TestOptions(root_);
  options.service_key = KeyOf(service_);
  TransferClient c(options);
  c.HcSetProgramIni(shipped.client_ini);
  c.HcSetCallerIni(shipped.settings);
  uint32_t h = 0;
  ASSERT_EQ(c.HcInitiateLogin(nullptr, "", 0, {}, &h), 1) << c.last_failure();
  c.HcLogout(&h);
  EXPECT_FALSE(FileExists(shipped.dir + "SERVICE.PIN"));
  ASSERT_TRUE(LoadOrCreateIdentity(shipped.dir, id));
  EXPECT_TRUE(id.enrolled) << "the enrolment is recorded all the same";
}

TEST_F(Trust, AnImpostorWithAKeyOfItsOwnGetsNoLogin) {
  ASSERT_EQ(LogInAndOut(), "");  // enrolled with the real service: its key is pinned
  test::TempDir elsewhere;
  SigningKey impostor;
  ASSERT_TRUE(LoadOrCreateSigningKey(elsewhere.path(), impostor));
  // "Not known" asks the installation to enrol, "known" to log in: neither gets anything.
  for (bool known : {false, true}) {
    SpoolPeer peer(root_, known ? "known" : "unknown", [&](const ByteVector& hello) {
      Message c;
      c.type = MessageType::kChallenge;
      c.challenge.known = known;
      c.challenge.ephemeral_key = MakeEphemeralKey().public_key;
      SignChallenge(c.challenge, hello, impostor);
      return std::vector<ByteVector>{EncodeMessage(c)};
    });
    PointAt(home_, peer.send_dir(), peer.reply_dir());
    EXPECT_EQ(LogInAndOut(), kTextServiceUnproven) << known;
    EXPECT_EQ(Text(), kTextServiceUnproven);
    // The hello, and nothing after it: no login, no key, no signature over the impostor's
    // session.
    const auto received = peer.Received();
    ASSERT_EQ(received.size(), 1u) << known;
    EXPECT_EQ(received[0][0], 'H');
  }
  EXPECT_EQ(ReadPinnedServiceKey(home_.dir), KeyOf(service_)) << "the pin stays";
}

TEST_F(Trust, AnErrorInTheClearAfterTheLoginEndsTheSessionAsALostLink) {
  // A service that logs the installation in properly, and then someone on the path who answers
  // the next request with an error in the clear.
  SigningKey key;
  std::string error;
  const auto state = service::OpenStorage(root_.path() + "peer-state", error);
  ASSERT_TRUE(state) << error;
  ASSERT_TRUE(LoadOrCreateSigningKey(state->directory(), key));
  service::ServiceSession session(*state, key);
  int messages = 0;
  SpoolPeer peer(root_, "path", [&](const ByteVector& m) {
    std::vector<ByteVector> out;
    if (++messages <= 2)
      session.Handle(m, out);
    else
      out.push_back(EncodeMessage(MakeError(ErrorCode::kPackageRefused,
                                            "The vendor service refused the request package.")));
    return out;
  });
  PointAt(home_, peer.send_dir(), peer.reply_dir());
  TransferClient c(test::TestOptions(root_));
  c.HcSetProgramIni(home_.client_ini);
  c.HcSetCallerIni(home_.settings);
  uint32_t h = 0;
  ASSERT_EQ(c.HcInitiateLogin(nullptr, "", 0, {}, &h), 1) << c.last_failure();
  std::array<char, kConfirmationBufferSize> conf{};
  const std::string package = test::MakePackage(home_.temp, "6AVP-001.007", 3000);
  EXPECT_EQ(c.HcSendFile(h, 'P', package, 7, conf), 0);
  EXPECT_EQ(Text(), kTextLinkLost);
  // The session is over: nothing more goes through it, and Text keeps saying why.
  uint32_t size = 0;
  EXPECT_EQ(c.HcCheckFileExist(h, 'U', "UPDATES.VER", 1, &size), 0);
  EXPECT_EQ(Text(), kTextLinkLost);
  c.HcLogout(&h);
}

TEST_F(Trust, AForgottenInstallationIsToldSoAndEnrolsAgainOnlyWhenAsked) {
  ASSERT_EQ(LogInAndOut(), "");
  // The vendor's service with its own key but without its installations (a state restored
  // from before the installation enrolled).
  TempDir restored_root;
  ASSERT_TRUE(MakeDirectories(restored_root.path() + "service"));
  restored_root.Write("service/service.key", test::ReadText(service_.state() + "service.key"));
  Service restored(restored_root);
  PointAt(home_, restored.send_dir(), restored.reply_dir());
  EXPECT_EQ(LogInAndOut(), kTextNoLongerKnown);
  EXPECT_EQ(Text(), kTextNoLongerKnown);

  std::string out, err;
  EXPECT_EQ(Vltransfer({"enrol"}, &out, &err), 0) << err;
  EXPECT_EQ(out, "Enrolled with the vendor service.\n");
  EXPECT_EQ(LogInAndOut(), "");
  EXPECT_EQ(Vltransfer({"enrol"}, &out, &err), 0) << err;
  EXPECT_EQ(out, "The vendor service knows this installation; nothing to enrol.\n");

  // A service with another key is refused even by enrol, until the user forgets the pinned key.
  TempDir other_root;
  Service other(other_root);
  PointAt(home_, other.send_dir(), other.reply_dir());
  EXPECT_EQ(Vltransfer({"enrol"}, &out, &err), 1);
  EXPECT_NE(err.find(std::string(kTextServiceUnproven)), std::string::npos) << err;
  EXPECT_NE(err.find("--forget-service-key"), std::string::npos) << err;
  EXPECT_EQ(ReadPinnedServiceKey(home_.dir), KeyOf(service_));
  EXPECT_EQ(Vltransfer({"enrol", "--forget-service-key"}, &out, &err), 0) << err;
  EXPECT_EQ(ReadPinnedServiceKey(home_.dir), KeyOf(other));
  EXPECT_EQ(LogInAndOut(), "");
}

}  // namespace
}  // namespace vl
