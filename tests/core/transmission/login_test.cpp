// The service's side of the login, spoken by hand over the LAN spool: replays, strangers,
// identities enrolled with keys their senders do not hold, versions it does not know, messages
// out of turn or too long, and pieces that do not follow each other are refused, each with its
// error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/platform/paths.h"
#include "core/transmission/client_session.h"
#include "core/transmission/protocol.h"
#include "core/transmission/session_crypto.h"
#include "core/transmission/spool_channel.h"
#include "support/result_assert.h"
#include "support/transfer_fixture.h"

namespace vl {
namespace {

class Login : public ::testing::Test {
 protected:
  Login() : service_(root_) {
    EXPECT_TRUE(test::Worked(LoadOrCreateIdentity(root_.path(), identity_)));
  }

  // One session of raw messages, spoken by the test.
  struct Raw {
    explicit Raw(const test::Service& s)
        : channel(s.send_dir(), s.reply_dir(), NewSpoolSession(), {}) {}
    ~Raw() { channel.Close(); }
    std::optional<Message> Exchange(const ByteVector& out, ByteVector* in_bytes = nullptr) {
      if (channel.Send(out, {}) != ChannelStatus::kOk) return std::nullopt;
      ByteVector in;
      if (channel.Receive(in, 3000, {}) != ChannelStatus::kOk) return std::nullopt;
      if (in_bytes) *in_bytes = in;
      return DecodeMessage(in, false);
    }
    // After the login: sends `inner` sealed and opens the answer.
    std::optional<Message> Sealed(const Message& inner) {
      auto answer = Exchange(envelope->Seal(EncodeMessage(inner)));
      if (!answer || answer->type != MessageType::kSealed) return std::nullopt;
      auto opened = envelope->Open(*answer);
      return opened ? DecodeMessage(*opened, true) : std::nullopt;
    }
    SpoolChannel channel;
    EphemeralKey ephemeral = MakeEphemeralKey();
    std::unique_ptr<Envelope> envelope;
  };

  ByteVector Hello(Raw& raw, uint16_t version = kProtocolVersion,
                   uint16_t lowest = kProtocolVersion) {
    Message h;
    h.type = MessageType::kHello;
    h.hello.version = version;
    h.hello.lowest = lowest;
    h.hello.installation = identity_.id;
    h.hello.ephemeral_key = raw.ephemeral.public_key;
    return EncodeMessage(h);
  }
  // The login for the challenge, signed by `signer` (the installation's own key by default).
  static Message LoginFor(const ByteVector& hello, const ByteVector& challenge_bytes,
                          const InstallationIdentity& signer, bool enrol) {
    Message login;
    login.type = MessageType::kLogin;
    login.login.enrol = enrol;
    if (enrol) login.login.public_key = signer.public_key;
    login.login.signature = SignLogin(signer, Transcript(hello, challenge_bytes));
    return login;
  }
  // A full login by hand; the login message it sent in `login_bytes`.
  bool LogIn(Raw& raw, ByteVector* login_bytes = nullptr) {
    ByteVector hello = Hello(raw), challenge_bytes;
    auto c = raw.Exchange(hello, &challenge_bytes);
    if (!c || c->type != MessageType::kChallenge || !VerifyChallenge(c->challenge, hello))
      return false;
    ByteVector bytes =
        EncodeMessage(LoginFor(hello, challenge_bytes, identity_, !c->challenge.known));
    if (login_bytes) *login_bytes = bytes;
    auto w = raw.Exchange(bytes);
    Key32 shared{};
    if (!w || w->type != MessageType::kSealed ||
        !SharedSecret(raw.ephemeral, c->challenge.ephemeral_key, shared))
      return false;
    raw.envelope = std::make_unique<Envelope>(shared, Transcript(hello, challenge_bytes), true);
    auto welcome = raw.envelope->Open(*w);
    return welcome && DecodeMessage(*welcome, true)->type == MessageType::kWelcome;
  }
  // Someone else's key pair.
  static InstallationIdentity Stranger() {
    test::TempDir dir;
    InstallationIdentity other;
    EXPECT_TRUE(test::Worked(LoadOrCreateIdentity(dir.path(), other)));
    return other;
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
  // The same login against a fresh challenge proves nothing.
  Raw third(service_);
  auto c = third.Exchange(Hello(third));
  ASSERT_TRUE(c && c->type == MessageType::kChallenge);
  EXPECT_TRUE(c->challenge.known);
  auto answer = third.Exchange(recorded);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->type, MessageType::kError);
  EXPECT_EQ(answer->error.code, ErrorCode::kLoginRefused);
  EXPECT_EQ(answer->error.text, "The vendor service did not accept this installation's login.");
}

TEST_F(Login, NobodyEnrolsAnIdentityWhoseKeyTheyDoNotHold) {
  // Someone who overheard the installation's hello (its identity, and later its public key) and
  // enrols it with a key of their own: before the installation enrols, and after.
  const InstallationIdentity stranger = Stranger();
  struct Attempt {
    const char* what;
    Key32 shown;                         // the public key in the login
    const InstallationIdentity* signer;  // whose secret signs it
  };
  const Attempt attempts[] = {{"own key", stranger.public_key, &stranger},
                              {"the overheard key", identity_.public_key, &stranger}};
  for (bool enrolled_first : {false, true}) {
    if (enrolled_first) {
      Raw real(service_);
      ASSERT_TRUE(LogIn(real));
    }
    for (const Attempt& a : attempts) {
      Raw raw(service_);
      ByteVector hello = Hello(raw), challenge_bytes;
      auto c = raw.Exchange(hello, &challenge_bytes);
      ASSERT_TRUE(c && c->type == MessageType::kChallenge);
      EXPECT_EQ(c->challenge.known, enrolled_first);
      Message login = LoginFor(hello, challenge_bytes, *a.signer, true);
      login.login.public_key = a.shown;
      auto answer = raw.Exchange(EncodeMessage(login));
      ASSERT_TRUE(answer && answer->type == MessageType::kError) << a.what;
      EXPECT_EQ(answer->error.code,
                enrolled_first ? ErrorCode::kIdentityTaken : ErrorCode::kLoginRefused)
          << a.what;
    }
  }
  // The installation itself still logs in with its own key.
  Raw raw(service_);
  ASSERT_TRUE(LogIn(raw));
}

TEST_F(Login, AStrangerMustEnrolAndAWrongSignatureIsRefused) {
  Raw raw(service_);
  ByteVector hello = Hello(raw), challenge_bytes;
  auto c = raw.Exchange(hello, &challenge_bytes);
  ASSERT_TRUE(c && c->type == MessageType::kChallenge);
  EXPECT_FALSE(c->challenge.known);
  EXPECT_EQ(c->challenge.version, kProtocolVersion);
  EXPECT_TRUE(VerifyChallenge(c->challenge, hello));
  auto answer = raw.Exchange(EncodeMessage(LoginFor(hello, challenge_bytes, identity_, false)));
  ASSERT_TRUE(answer && answer->type == MessageType::kError);
  EXPECT_EQ(answer->error.code, ErrorCode::kLoginRefused);
  EXPECT_EQ(answer->error.text, "This installation is not known to the vendor service.");

  {
    Raw first(service_);
    ASSERT_TRUE(LogIn(first));
  }
  // Known now; a login signed by another key, or for another session, is refused.
  Raw second(service_);
  hello = Hello(second);
  c = second.Exchange(hello, &challenge_bytes);
  ASSERT_TRUE(c && c->challenge.known);
  answer = second.Exchange(EncodeMessage(LoginFor(hello, challenge_bytes, Stranger(), false)));
  ASSERT_TRUE(answer && answer->type == MessageType::kError);
  EXPECT_EQ(answer->error.code, ErrorCode::kLoginRefused);
}

TEST_F(Login, AnUnknownVersionIsRefusedCleanly) {
  struct Case {
    uint16_t version, lowest;
    std::string text;
  } cases[] = {{1, 1,
                "The vendor service speaks version 2 of the transfer protocol; this program "
                "asks for version 1."},
               {9, 3,
                "The vendor service speaks version 2 of the transfer protocol; this program "
                "asks for version 3 to 9."}};
  for (const Case& k : cases) {
    Raw raw(service_);
    auto answer = raw.Exchange(Hello(raw, k.version, k.lowest));
    ASSERT_TRUE(answer && answer->type == MessageType::kError);
    EXPECT_EQ(answer->error.code, ErrorCode::kUnsupportedVersion);
    EXPECT_EQ(answer->error.text, k.text);
  }
  // A version 1 hello, whatever follows its first three fields, gets the same clear words.
  Raw old(service_);
  auto answer = old.Exchange(ByteVector{'H', 1, 0, 1, 0, 0xFF, 0xFF});
  ASSERT_TRUE(answer && answer->type == MessageType::kError);
  EXPECT_EQ(answer->error.code, ErrorCode::kUnsupportedVersion);
  // A hello that speaks version 2 among others is taken.
  Raw raw(service_);
  answer = raw.Exchange(Hello(raw, 4, 1));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->type, MessageType::kChallenge);
}

TEST_F(Login, MessagesOutOfTurnOrTooLongEndTheSession) {
  struct Case {
    const char* what;
    ByteVector message;
    ErrorCode code;
  } cases[] = {
      {"a bye first", EncodeMessage(MakeSimple(MessageType::kBye)), ErrorCode::kOutOfOrder},
      // Before the login only a hello or a login, a few hundred bytes.
      {"a long first message", ByteVector(kMaxClearMessage + 1, 'H'), ErrorCode::kTooLarge},
  };
  for (const Case& c : cases) {
    Raw raw(service_);
    auto answer = raw.Exchange(c.message);
    ASSERT_TRUE(answer && answer->type == MessageType::kError) << c.what;
    EXPECT_EQ(answer->error.code, c.code) << c.what;
  }
  // After the login only sealed messages count; one sealed by someone else ends the session with
  // an error that is itself sealed.
  Raw raw(service_);
  ASSERT_TRUE(LogIn(raw));
  Envelope forged(Key32{7}, Key32{7}, true);
  auto answer = raw.Exchange(forged.Seal(EncodeMessage(MakeSimple(MessageType::kBye))));
  ASSERT_TRUE(answer && answer->type == MessageType::kSealed);
  auto opened = raw.envelope->Open(*answer);
  ASSERT_TRUE(opened);
  auto error = DecodeMessage(*opened, true);
  ASSERT_TRUE(error && error->type == MessageType::kError);
  EXPECT_EQ(error->error.code, ErrorCode::kMalformed);
}

TEST_F(Login, AFileTravelsInPiecesThatFollowEachOther) {
  Raw raw(service_);
  ASSERT_TRUE(LogIn(raw));
  const std::string package = test::MakePackage(root_.path(), "P.QX_", 300000);
  const std::string content = test::ReadText(package);
  const ByteVector bytes(content.begin(), content.end());
  Message start;
  start.type = MessageType::kFileStart;
  start.start = {'P', 7, Blake2b(bytes), static_cast<uint32_t>(bytes.size()), "P.QX_"};
  auto answer = raw.Sealed(start);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->type, MessageType::kAccepted);
  EXPECT_EQ(answer->offset, 0u);  // nothing of it from an earlier session
  Message piece;
  piece.type = MessageType::kPiece;
  piece.piece.offset = 0;
  piece.piece.data.assign(bytes.begin(), bytes.begin() + kPieceSize);
  answer = raw.Sealed(piece);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->type, MessageType::kDone);
  // A piece that does not follow the one before leaves the session out of step: it ends.
  piece.piece.offset = kPieceSize + 1;
  piece.piece.data.assign(bytes.begin() + kPieceSize + 1, bytes.end());
  answer = raw.Sealed(piece);
  ASSERT_TRUE(answer && answer->type == MessageType::kError);
  EXPECT_EQ(answer->error.code, ErrorCode::kMalformed);
  // Nothing half-received is kept, not even to go on with later.
  for (const char* folder : {"packages", "partial"})
    for (const std::string& name : test::ListDirectory(service_.state() + folder))
      ADD_FAILURE() << folder << "/" << name;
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
  for (const std::string& bad :
       {session + "-00007.vlm", session + "-000007.tmp", std::string(32, 'F') + "-000007.vlm",
        "." + session + "-00007.vlm", session.substr(1) + "x-000007.vlm", session + "-00000a.vlm"})
    EXPECT_FALSE(ParseSpoolFileName(bad)) << bad;

  const ByteVector message = {'B'};
  ByteVector file = EncodeSpoolFile(message);
  ASSERT_EQ(file.size(), 13u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "VLM1");
  EXPECT_EQ(DecodeSpoolFile(file), message);
  file[8] = 'C';
  EXPECT_FALSE(DecodeSpoolFile(file));
  file = EncodeSpoolFile(message);
  file.push_back(0);
  EXPECT_FALSE(DecodeSpoolFile(file));
}

TEST(SpoolFiles, AChannelPairCarriesMessagesAndCleansUp) {
  test::TempDir root;
  const std::string a = root.path() + "a/", b = root.path() + "b/";
  ASSERT_TRUE(MakeDirectories(a));
  ASSERT_TRUE(MakeDirectories(b));
  const std::string session = NewSpoolSession();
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
  root.Write("b/" + SpoolFileName(session, 0), "garbage");
  EXPECT_EQ(client.Receive(got, 1000, {}), ChannelStatus::kLost);
}

}  // namespace
}  // namespace vl
