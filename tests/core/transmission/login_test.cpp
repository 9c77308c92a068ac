// The service's side of the login, spoken by hand over the LAN spool: replays, strangers,
// versions it does not know, and messages out of turn are refused, each with its error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/paths.h"
#include "core/transmission/client_session.h"
#include "core/transmission/protocol.h"
#include "core/transmission/session_crypto.h"
#include "core/transmission/spool_channel.h"
#include "transfer_fixture.h"

namespace vl {
namespace {

// The tests play the client by hand against a running service whose spool lies under root_. Hello
// and LogIn build messages from identity_, and Raw carries them, one spool session per object, so
// a test can change the identity, the version or recorded bytes between two steps.
class Login : public ::testing::Test {
 protected:
  Login() : service_(root_) {
    std::string error;
    // A gtest ASSERT returns from its function in a way a constructor does not allow, so a failure
    // here is only recorded and the test body still runs.
    EXPECT_TRUE(LoadOrCreateIdentity(root_.path(), identity_, error)) << error;
  }

  // One session of raw messages.
  struct Raw {
    // Each Raw draws a new session name, which keeps several of them apart in the same two
    // directories.
    explicit Raw(const test::Service& s)
        : channel(s.send_dir(), s.reply_dir(), NewSpoolSession(), {}) {}
    ~Raw() { channel.Close(); }
    // Sends one message and waits up to three seconds for one answer. A failed send, a missing
    // answer and one that cannot be decoded all come back as an empty optional, so callers test it
    // before they look at the type.
    std::optional<Message> Exchange(const ByteVector& out, ByteVector* in_bytes = nullptr) {
      if (channel.Send(out, {}) != ChannelStatus::kOk) return std::nullopt;
      ByteVector in;
      if (channel.Receive(in, 3000, {}) != ChannelStatus::kOk) return std::nullopt;
      if (in_bytes) *in_bytes = in;
      return DecodeMessage(in, false);
    }
    SpoolChannel channel;
  };

  // By default the range holds one version only. The nonce is new on each call, so a caller that
  // needs a transcript has to keep the bytes it sent; a second Hello() would differ.
  ByteVector Hello(uint16_t version = kProtocolVersion, uint16_t lowest = kProtocolVersion) {
    Message h;
    h.type = MessageType::kHello;
    h.hello.version = version;
    h.hello.lowest = lowest;
    h.hello.installation = identity_.id;
    RandomBytes(h.hello.client_nonce);
    return EncodeMessage(h);
  }
  // A full login by hand; the login message it sent in `login_bytes`.
  bool LogIn(Raw& raw, ByteVector* login_bytes = nullptr) {
    // Both messages stay as encoded bytes because the response is computed over exactly what
    // crossed the line.
    ByteVector hello = Hello(), challenge_bytes;
    auto c = raw.Exchange(hello, &challenge_bytes);
    if (!c || c->type != MessageType::kChallenge) return false;
    Message login;
    login.type = MessageType::kLogin;
    // The service's own view decides: the first login of an identity enrols and sends the sealed
    // secret along, later ones carry the response alone.
    login.login.enrol = !c->challenge.known;
    login.login.response = LoginResponse(identity_.secret, Transcript(hello, challenge_bytes));
    if (login.login.enrol)
      login.login.sealed_key = SealSecret(identity_.secret, c->challenge.ephemeral_key);
    ByteVector bytes = EncodeMessage(login);
    if (login_bytes) *login_bytes = bytes;
    auto w = raw.Exchange(bytes);
    return w && w->type == MessageType::kSealed;
  }

  // Members are built from top to bottom, so root_ has to stand above service_, which takes it in
  // its constructor.
  test::TempDir root_;
  test::Service service_;
  InstallationIdentity identity_;
};

TEST_F(Login, AReplayedLoginIsRefused) {
  ByteVector recorded;
  {
    Raw first(service_);  // enrols the installation
    ASSERT_TRUE(LogIn(first));
  }
  {
    Raw second(service_);  // a plain login, overheard
    ASSERT_TRUE(LogIn(second, &recorded));
  }
  // The same answer to a fresh challenge proves nothing.
  Raw third(service_);
  // The recorded response covers the second session's hello and challenge, and both are new here.
  // That `known` is true shows the refusal comes from the response, not from a missing enrolment.
  auto c = third.Exchange(Hello());
  ASSERT_TRUE(c && c->type == MessageType::kChallenge);
  EXPECT_TRUE(c->challenge.known);
  auto answer = third.Exchange(recorded);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->type, MessageType::kError);
  EXPECT_EQ(answer->error.code, ErrorCode::kLoginRefused);
  EXPECT_EQ(answer->error.text, "The vendor service did not accept this installation's login.");
}

TEST_F(Login, AKnownIdentityCannotBeEnrolledAgainWithAnotherKey) {
  {
    Raw first(service_);
    ASSERT_TRUE(LogIn(first));
  }
  // Only the secret changes; the id in the hello stays the enrolled one.
  identity_.secret[0] ^= 1;  // an impostor who learned the identity
  Raw raw(service_);
  ByteVector hello = Hello(), challenge_bytes;
  auto c = raw.Exchange(hello, &challenge_bytes);
  ASSERT_TRUE(c);
  Message login;
  login.type = MessageType::kLogin;
  // Set by hand, since LogIn would see `known` and send a plain login. Response and sealed key
  // both come from the altered secret, so they agree with each other and clash only with what was
  // enrolled before.
  login.login.enrol = true;
  login.login.response = LoginResponse(identity_.secret, Transcript(hello, challenge_bytes));
  login.login.sealed_key = SealSecret(identity_.secret, c->challenge.ephemeral_key);
  auto answer = raw.Exchange(EncodeMessage(login));
  ASSERT_TRUE(answer && answer->type == MessageType::kError);
  EXPECT_EQ(answer->error.code, ErrorCode::kIdentityTaken);
}

TEST_F(Login, AStrangerMustEnrolAndAWrongResponseIsRefused) {
  Raw raw(service_);
  ByteVector hello = Hello();
  auto c = raw.Exchange(hello);
  ASSERT_TRUE(c && c->type == MessageType::kChallenge);
  EXPECT_FALSE(c->challenge.known);
  EXPECT_EQ(c->challenge.version, kProtocolVersion);
  // Neither `enrol` nor `response` is filled in. The error code is the one a replay gets; the text
  // tells the two cases apart.
  Message login;
  login.type = MessageType::kLogin;
  auto answer = raw.Exchange(EncodeMessage(login));
  ASSERT_TRUE(answer && answer->type == MessageType::kError);
  EXPECT_EQ(answer->error.code, ErrorCode::kLoginRefused);
  EXPECT_EQ(answer->error.text, "This installation is not known to the vendor service.");
}

TEST_F(Login, AnUnknownVersionIsRefusedCleanly) {
  // The range is worded lowest first and shrinks to one number when both ends are equal: {9, 3}
  // gives "3 to 9", {2, 2} gives "2".
  struct Case {
    uint16_t version, lowest;
    std::string text;
  } cases[] = {{2, 2,
                "The vendor service speaks version 1 of the transfer protocol; this program "
                "asks for version 2."},
               {9, 3,
                "The vendor service speaks version 1 of the transfer protocol; this program "
                "asks for version 3 to 9."}};
  for (const Case& k : cases) {
    Raw raw(service_);
    auto answer = raw.Exchange(Hello(k.version, k.lowest));
    ASSERT_TRUE(answer && answer->type == MessageType::kError);
    EXPECT_EQ(answer->error.code, ErrorCode::kUnsupportedVersion);
    EXPECT_EQ(answer->error.text, k.text);
  }
  // A hello that speaks version 1 among others is taken.
  Raw raw(service_);
  auto answer = raw.Exchange(Hello(4, 1));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->type, MessageType::kChallenge);
}

TEST_F(Login, MessagesOutOfTurnEndTheSession) {
  {
    Raw raw(service_);
    // A well-formed message, so the error is about its place before any hello and not about its
    // form.
    Message bye = MakeSimple(MessageType::kBye);
    auto answer = raw.Exchange(EncodeMessage(bye));
    ASSERT_TRUE(answer && answer->type == MessageType::kError);
    EXPECT_EQ(answer->error.code, ErrorCode::kOutOfOrder);
  }
  // After the login only sealed messages count; one sealed by someone else ends the session.
  Raw raw(service_);
  ASSERT_TRUE(LogIn(raw));
  // These keys have nothing to do with the login just made. The service cannot open the envelope,
  // so the bye inside never counts and the error is kMalformed, not kOutOfOrder.
  Envelope forged(Key32{7}, Key32{7}, true);
  auto answer = raw.Exchange(forged.Seal(EncodeMessage(MakeSimple(MessageType::kBye))));
  ASSERT_TRUE(answer && answer->type == MessageType::kError);
  EXPECT_EQ(answer->error.code, ErrorCode::kMalformed);
}

TEST_F(Login, TheSpoolIgnoresWhatIsNoMessageFile) {
  // Strangers' files in the send directory: names that are no spool names, a link, a directory.
  const std::string send = service_.send_dir();
  root_.Write("outside.txt", "secret");
  // The link bears a valid spool name, as does the directory below, so the name alone does not
  // give them away.
  ASSERT_EQ(::symlink((root_.path() + "outside.txt").c_str(),
                      (send + SpoolFileName(std::string(32, 'a'), 0)).c_str()),
            0);
  root_.Write("spool/send/notes.txt", "x");
  root_.Write("spool/send/../escape-000000.vlm", "x");
  ASSERT_EQ(::mkdir((send + SpoolFileName(std::string(32, 'b'), 0)).c_str(), 0700), 0);
  // A real session still works beside them.
  {
    // The inner block closes the session before the reply directory is listed; empty then means
    // that no stranger got an answer and no reply of this session stayed behind.
    Raw raw(service_);
    ASSERT_TRUE(LogIn(raw));
  }
  EXPECT_EQ(test::ReadText(root_.path() + "outside.txt"), "secret");
  EXPECT_TRUE(FileExists(send + "notes.txt"));
  EXPECT_EQ(test::ListDirectory(service_.reply_dir()).size(), 0u);
}

TEST(SpoolFiles, NamesAndContentAreChecked) {
  const std::string session(32, 'f');
  EXPECT_EQ(SpoolFileName(session, 7), session + "-000007.vlm");
  auto parsed = ParseSpoolFileName(session + "-000007.vlm");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->session, session);
  EXPECT_EQ(parsed->number, 7u);
  // The name with the leading dot is as long as a valid one, 43 characters, because it lacks a
  // digit; the one ending in x keeps 32 session characters. A check of length alone would pass
  // both.
  for (std::string bad :
       {session + "-00007.vlm", session + "-000007.tmp", std::string(32, 'F') + "-000007.vlm",
        "." + session + "-00007.vlm", session.substr(1) + "x-000007.vlm", session + "-00000a.vlm"})
    EXPECT_FALSE(ParseSpoolFileName(bad)) << bad;

  const ByteVector message = {'B'};
  ByteVector file = EncodeSpoolFile(message);
  // One byte of message makes 13 bytes of file, so the framing takes 12, the mark included.
  ASSERT_EQ(file.size(), 13u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "VLM1");
  EXPECT_EQ(DecodeSpoolFile(file), message);
  // Size and mark stay as they were, so the refusal shows that the content is checked too.
  file[8] = 'C';
  EXPECT_FALSE(DecodeSpoolFile(file));
  // Encoded afresh, so that the extra byte at the end is the only thing wrong.
  file = EncodeSpoolFile(message);
  file.push_back(0);
  EXPECT_FALSE(DecodeSpoolFile(file));
}

TEST(SpoolFiles, AChannelPairCarriesMessagesAndCleansUp) {
  test::TempDir root;
  const std::string a = root.path() + "a/", b = root.path() + "b/";
  MakeDirectories(a);
  MakeDirectories(b);
  const std::string session = NewSpoolSession();
  // A channel writes to its first directory and reads from its second, so the two ends name them
  // in opposite order.
  SpoolChannel client(a, b, session, {}), service(b, a, session, {});
  ASSERT_EQ(client.Send(ByteVector(100000, 7), {}), ChannelStatus::kOk);
  struct stat st {};
  ASSERT_EQ(::stat((a + SpoolFileName(session, 0)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ByteVector got;
  // The files cross the other way round for the service side.
  SpoolChannel reader(b, a, session, {});
  ASSERT_EQ(reader.Receive(got, 1000, {}), ChannelStatus::kOk);
  EXPECT_EQ(got, ByteVector(100000, 7));
  EXPECT_TRUE(test::ListDirectory(a).empty()) << "the reader deletes what it read";
  EXPECT_EQ(client.Receive(got, 100, {}), ChannelStatus::kTimedOut);
  ASSERT_EQ(client.Send(ByteVector{1}, {}), ChannelStatus::kOk);
  client.Close();
  EXPECT_TRUE(test::ListDirectory(a).empty()) << "an unread message of the session goes";
  // The client has received nothing yet and still waits for number 0. A damaged file under that
  // name ends in kLost; it is not skipped until the time runs out.
  root.Write("b/" + SpoolFileName(session, 0), "garbage");
  EXPECT_EQ(client.Receive(got, 1000, {}), ChannelStatus::kLost);
}

}  // namespace
}  // namespace vl
