// The session protocol's messages, its cryptography and key files, signed update lists, and what
// passes as a request package.
#include "core/transmission/protocol.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <thread>

#include "core/diagnostics/container.h"
#include "core/diagnostics/file_io.h"
#include "core/platform/atomic_file.h"
#include "core/transmission/crc32.h"
#include "core/transmission/package_check.h"
#include "core/transmission/session_crypto.h"
#include "core/transmission/update_signature.h"
#include "support/result_assert.h"
#include "support/temp_home.h"
#include "support/transfer_fixture.h"

namespace vl {
namespace {

// These are the message types accepted outside the seal. The login appears twice because its
// length depends on the enrol flag, and the error is also in SealedSamples since it is valid on
// both sides.
std::vector<Message> Samples() {
  std::vector<Message> all;
  Message m;
  m.type = MessageType::kHello;
  m.hello.installation[0] = 1;
  m.hello.ephemeral_key[31] = 2;
  m.hello.line_rate = 9600;
  m.hello.program = "Vendlink 1.0";
  all.push_back(m);
  // Resetting before each sample keeps fields of the one before out of it, so a sample holds only
  // what is set below.
  m = {};
  m.type = MessageType::kChallenge;
  m.challenge.known = true;
  m.challenge.signature[63] = 9;
  all.push_back(m);
  m = {};
  m.type = MessageType::kLogin;
  m.login.enrol = true;
  m.login.public_key[31] = 3;
  all.push_back(m);
  m = {};
  // Without enrol the public key is not sent, which makes this login 32 bytes shorter than the one
  // above.
  m.type = MessageType::kLogin;
  m.login.signature[0] = 4;
  all.push_back(m);
  all.push_back(MakeError(ErrorCode::kBusy, "later"));
  m = {};
  m.type = MessageType::kSealed;
  // All eight bytes differ, so a decoder that reads the counter narrower than it was written, or
  // in another byte order, cannot give back the same bytes.
  m.counter = 0x0102030405060708ull;
  m.ciphertext = {1, 2, 3};
  all.push_back(m);
  return all;
}

// These types are accepted only inside the seal, apart from the error, which Samples holds as
// well.
std::vector<Message> SealedSamples() {
  std::vector<Message> all;
  Message m;
  m.type = MessageType::kWelcome;
  m.text = "service";
  all.push_back(m);
  m = {};
  m.type = MessageType::kFileStart;
  // 65535 is the largest number the two-byte field can hold, and 300000 needs more than 16 bits,
  // so a size cut to two bytes would show.
  m.start = {'R', 65535, {}, 300000, "6AVP-001.007"};
  all.push_back(m);
  m = {};
  m.type = MessageType::kPiece;
  // The first field, the file's size, does not travel in a kPiece message. It stays 0 here and is
  // set only for kFilePiece.
  m.piece = {0, 262144, {9, 8, 7}};
  all.push_back(m);
  m = {};
  m.type = MessageType::kConfirmation;
  m.text = "6AVP0001.007";
  all.push_back(m);
  for (MessageType t : {MessageType::kCheck, MessageType::kGet}) {
    m = {};
    m.type = t;
    // Only the get asks for a position in the file; the check leaves it 0.
    m.query = {'U', 1, t == MessageType::kGet ? 524288u : 0u, "UPDATES.VER"};
    all.push_back(m);
  }
  m = {};
  m.type = MessageType::kTaken;
  m.query = {'C', 0, 0, "6AVP0001.007"};
  all.push_back(m);
  m = {};
  m.type = MessageType::kSize;
  m.size = 123456;
  all.push_back(m);
  m = {};
  m.type = MessageType::kFilePiece;
  // The two bytes end at 262146, well inside the stated file size of 300000; the decoder refuses a
  // piece that runs past it.
  m.piece = {300000, 262144, {0, 255}};
  all.push_back(m);
  all.push_back(MakeSimple(MessageType::kDone));
  all.push_back(MakeSimple(MessageType::kBye));
  all.push_back(MakeError(ErrorCode::kNothingWaiting, "none"));
  return all;
}

// The test compares encoded bytes instead of messages: a field the decoder drops or misreads
// changes the second encoding. The sealed flag tells DecodeMessage which set of types to accept.
TEST(Protocol, EveryMessageRoundTripsOnItsSideOfTheSealOnly) {
  for (bool sealed : {false, true}) {
    for (const Message& m : sealed ? SealedSamples() : Samples()) {
      ByteVector bytes = EncodeMessage(m);
      auto back = DecodeMessage(bytes, sealed);
      // This has to be an ASSERT because the next line dereferences the result. The type is
      // printed as its letter on the wire.
      ASSERT_TRUE(back) << static_cast<char>(m.type);
      EXPECT_EQ(EncodeMessage(*back), bytes);
      // An error can be sent before the seal exists as well as under it, so it is the one type
      // here that decodes with either flag.
      if (m.type != MessageType::kError) {
        EXPECT_FALSE(DecodeMessage(bytes, !sealed));
      }
      // Cut short or followed by a stray byte, it is no message (a sealed message's ciphertext
      // runs to the end: the seal itself finds such damage).
      if (bytes.size() > 1 && m.type != MessageType::kSealed) {
        // One-byte messages are left out, since cutting them gives the empty input that
        // StrangeBytesAreNoMessage covers.
        EXPECT_FALSE(DecodeMessage({bytes.data(), bytes.size() - 1}, sealed));
      }
      // This changes the buffer, so it must stay after the checks that need the intact bytes.
      bytes.push_back(0);
      if (m.type != MessageType::kSealed) {
        EXPECT_FALSE(DecodeMessage(bytes, sealed));
      }
    }
  }
}

TEST(Protocol, StrangeBytesAreNoMessage) {
  struct Case {
    ByteVector bytes;
    // The side matters: a type letter decoded on the wrong side is refused for that alone, and the
    // case would then prove nothing about its damaged field.
    bool sealed;
  } cases[] = {{{}, false},
               {{'?'}, false},
               {{'Q', 'X', 1, 0, 0}, true},               // kind other than C or U
               {{'L', 2}, false},                         // enrol flag 2
               {{'P', 0, 0, 0, 0, 5, 0, 0, 0, 1}, true},  // data shorter than its length
               {{'H', 1, 0}, false},
               // A piece beyond the file it belongs to.
               {{'D', 4, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 2}, true}};
  // The byte counts of the cases all differ, so the printed size tells which one failed. In the
  // last, a file of 4 bytes gets 2 bytes at offset 3, which would end at 5.
  for (const Case& c : cases)
    EXPECT_FALSE(DecodeMessage(c.bytes, c.sealed)) << c.bytes.size();
}

// The version and the lowest accepted version sit right after the type letter, low byte first, so
// 7, 0 reads as 7 and 5, 0 as 5. They can be read even when the rest of the hello has an unknown
// form.
TEST(Protocol, TheVersionsOfAnyHelloCanBeRead) {
  ByteVector future = {'H', 7, 0, 5, 0, 0xFF};
  uint16_t version = 0, lowest = 0;
  ASSERT_TRUE(PeekHelloVersions(future, version, lowest));
  EXPECT_EQ(version, 7);
  EXPECT_EQ(lowest, 5);
  // The same numbers behind another type letter are refused: only a hello carries versions at this
  // place.
  EXPECT_FALSE(PeekHelloVersions(ByteVector{'L', 7, 0, 5, 0}, version, lowest));
}

// A round trip still passes when encoder and decoder change together. Comparing with fixed bytes
// catches that, so a failure here means that peers already in use would no longer understand the
// messages.
TEST(Protocol, TheWireLayoutIsAsDocumented) {
  // The example bytes of docs/transfer-protocol.md, section 4.
  Message hello;
  hello.type = MessageType::kHello;
  hello.hello.installation.fill(0x11);
  hello.hello.ephemeral_key.fill(0x22);
  // 9600 is 0x2580 and goes out as 80 25 00 00, since numbers are written low byte first.
  hello.hello.line_rate = 9600;
  hello.hello.program = "VL";
  Message login;
  login.type = MessageType::kLogin;
  login.login.enrol = true;
  login.login.public_key.fill(0x33);
  login.login.signature.fill(0x44);
  Message start;
  start.type = MessageType::kFileStart;
  // 262145 is 0x40001, one more than the offset used below, so size and offset cannot be swapped
  // unnoticed: 01000400 against 00000400.
  start.start = {'P', 7, {}, 262145, "A"};
  start.start.content_id.fill(0x55);
  Message piece;
  piece.type = MessageType::kPiece;
  piece.piece = {0, 262144, {0xAA, 0xBB, 0xCC}};
  Message get;
  get.type = MessageType::kGet;
  get.query = {'C', 7, 262144, "6AVP0001.007"};
  Message file;
  file.type = MessageType::kFilePiece;
  // One byte at offset 262144 ends exactly at the file size of 262145, the furthest a piece may
  // reach.
  file.piece = {262145, 262144, {0x5A}};
  // Hexadecimal with blanks between the fields; "11*16" is the byte 11 sixteen times.
  auto hex = [](std::string_view fields) {
    std::string out;
    for (size_t at = 0; at < fields.size();) {
      // For the last field find returns npos, and the minimum turns that into the end of the text.
      // The step to end + 1 then goes past the size and ends the loop.
      size_t end = std::min(fields.find(' ', at), fields.size());
      std::string_view field = fields.substr(at, end - at);
      size_t star = field.find('*');
      if (star == std::string_view::npos) {
        out += field;
      } else {
        // For "11*16" the star is at index 2: the count 16 is read behind it and the two digits
        // before it are appended 16 times, giving 32 digits.
        for (int i = std::stoi(std::string(field.substr(star + 1))); i > 0; --i)
          out += field.substr(0, star);
      }
      at = end + 1;
    }
    return out;
  };
  struct Case {
    // The cases refer to the messages above without copying them, so those may be changed only
    // after the loop has run.
    const Message& message;
    std::string_view fields;
  } cases[] = {
      {hello, "48 0200 0200 11*16 22*32 80250000 02 564c"},
      {login, "4c 01 33*32 44*64"},
      {start, "46 50 0700 55*32 01000400 01 41"},
      {piece, "50 00000400 03000000 aabbcc"},
      {get, "47 43 0700 00000400 0c 36415650303030312e303037"},
      {file, "44 01000400 00000400 01000000 5a"},
  };
  for (const Case& c : cases) {
    const ByteVector bytes = EncodeMessage(c.message);
    EXPECT_EQ(ToHex(bytes), hex(c.fields)) << static_cast<char>(c.message.type);
    const bool sealed =
        c.message.type != MessageType::kHello && c.message.type != MessageType::kLogin;
    EXPECT_TRUE(DecodeMessage(bytes, sealed)) << static_cast<char>(c.message.type);
  }
  // The sum is 1 for the type, 2 + 2 for the versions, 16 + 32 for identity and key, 4 for the
  // line rate, 1 for the name's length and 2 for the name.
  EXPECT_EQ(EncodeMessage(hello).size(), 60u);
  // These are 1 for the type, 1 for the flag, 32 for the public key and 64 for the signature; with
  // the flag off the key goes and 66 remain.
  EXPECT_EQ(EncodeMessage(login).size(), 98u);
  login.login.enrol = false;
  EXPECT_EQ(EncodeMessage(login).size(), 66u);
  // The longest clear message fits the bound a link reads before the login; the longest piece
  // with its seal fits the bound after it.
  hello.hello.program = std::string(255, 'x');
  EXPECT_LE(EncodeMessage(hello).size(), kMaxClearMessage);
  // The largest possible file size keeps the piece within its file, so only the length of the data
  // is tested here.
  file.piece = {UINT32_MAX, 0, ByteVector(kPieceSize, 1)};
  EXPECT_LE(EncodeMessage(file).size() + 9 + 16, kMaxSealedMessage);
  EXPECT_TRUE(DecodeMessage(EncodeMessage(file), true));
  // One byte more than a piece is no message.
  piece.piece.data.assign(kPieceSize + 1, 1);
  EXPECT_FALSE(DecodeMessage(EncodeMessage(piece), true));
}

// The first call makes the key file and later calls must read it back. A second key pair would
// give the installation a new identity, because the identity is derived from the public key.
TEST(InstallationKey, IsMadeOncePrivateAndBoundToItsIdentity) {
  test::TempDir dir;
  InstallationIdentity first, again;
  ASSERT_TRUE(test::Worked(LoadOrCreateIdentity(dir.path(), first)));
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() + "CLIENT.KEY").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The 77 bytes are 8 of file mark, 64 of key material, 1 enrolment flag and 4 for the check sum.
  EXPECT_EQ(st.st_size, 77);
  ASSERT_TRUE(LoadOrCreateIdentity(dir.path(), again));
  EXPECT_EQ(first.id, again.id);
  EXPECT_EQ(first.secret, again.secret);
  EXPECT_NE(first.public_key, Key32{});
  EXPECT_EQ(first.id, IdentityOfKey(first.public_key));
  EXPECT_FALSE(first.enrolled);
  const std::string bytes = dir.Read("CLIENT.KEY");
  EXPECT_EQ(bytes.substr(0, 8), "VLIDKEY2");
  // The public key fills the second half of the 64 key bytes, which start at offset 8, and so ends
  // at 72, where the enrolment flag follows.
  EXPECT_EQ(bytes.substr(40, 32), std::string(first.public_key.begin(), first.public_key.end()));
  EXPECT_EQ(bytes[72], 0);
  // The identity is the public key's hash: another key, another identity.
  InstallationIdentity other;
  test::TempDir elsewhere;
  ASSERT_TRUE(LoadOrCreateIdentity(elsewhere.path(), other));
  EXPECT_NE(other.id, first.id);

  // MarkEnrolled sets the flag in the object passed in and in the file. Loading into the other
  // object afterwards shows that the file has it too.
  ASSERT_TRUE(test::Worked(MarkEnrolled(dir.path(), first)));
  EXPECT_TRUE(first.enrolled);
  ASSERT_TRUE(LoadOrCreateIdentity(dir.path(), again));
  EXPECT_TRUE(again.enrolled);
  EXPECT_EQ(again.secret, first.secret) << "the key pair stays";
  // Marking changes the file, so its mode is checked again: the secret key must stay readable by
  // its owner only.
  ASSERT_EQ(::stat((dir.path() + "CLIENT.KEY").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing but the key file may remain, so no temporary file is left behind with a copy of the
  // secret.
  EXPECT_EQ(test::ListDirectory(dir.path()), std::vector<std::string>{"CLIENT.KEY"});
}

// Eight threads play the racing processes. Whichever key reaches the file first must win, and the
// others must return that key and not the one they may have made themselves.
TEST(InstallationKey, RacingProcessesEndWithOneIdentity) {
  test::TempDir dir;
  std::vector<InstallationIdentity> ids(8);
  std::vector<std::thread> threads;
  // The vector has its full size before the threads start, so each reference stays valid and each
  // thread writes only its own element.
  for (auto& id : ids)
    threads.emplace_back(
        [&dir, &id] { EXPECT_TRUE(test::Worked(LoadOrCreateIdentity(dir.path(), id))); });
  for (auto& t : threads)
    t.join();
  for (const auto& id : ids)
    EXPECT_EQ(id.id, ids[0].id);
  EXPECT_EQ(test::ListDirectory(dir.path()), std::vector<std::string>{"CLIENT.KEY"});
}

TEST(InstallationKey, ADamagedFileIsReportedAndKept) {
  test::TempDir dir;
  InstallationIdentity id;
  ASSERT_TRUE(LoadOrCreateIdentity(dir.path(), id));
  const std::string good = dir.Read("CLIENT.KEY");
  struct Case {
    // The flipped bit in byte 30 leaves the length at 77, so only the check sum can find it. The
    // other two cases fail on their size.
    std::string bytes;
    std::string problem;
  } cases[] = {
      {good.substr(0, 30) + char(good[30] ^ 1) + good.substr(31), "its check sum is wrong"},
      {"short", "its size is wrong"},
      {good + "x", "its size is wrong"},
  };
  for (const Case& c : cases) {
    dir.Write("CLIENT.KEY", c.bytes);
    const Status loaded = LoadOrCreateIdentity(dir.path(), id);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(loaded.code_as<KeyFileFailure>(), KeyFileFailure::kUnusable);
    EXPECT_EQ(loaded.message(), dir.path() + "CLIENT.KEY: damaged (" + c.problem + ")");
    // The object still held a good key from the load before the loop. A failed load must clear it,
    // or a caller could go on with a key that does not match the file.
    EXPECT_EQ(id.secret, SecretKey64{});
    // The damaged file stays as it is, since replacing it with a new key would silently change the
    // identity.
    EXPECT_EQ(dir.Read("CLIENT.KEY"), c.bytes);
  }
}

TEST(InstallationKey, AKeyOfTheFirstVersionIsKeptAsideAndANewPairMade) {
  test::TempDir dir;
  // VLIDKEY1: identity (16), shared secret (32), CRC-32.
  ByteVector old = {'V', 'L', 'I', 'D', 'K', 'E', 'Y', '1'};
  // The length of 56 is 8 + 16 + 32, everything before the check sum.
  old.resize(56, 0x5A);
  const uint32_t crc = Crc32(old);
  // The check sum is appended low byte first: 0x11223344 would go out as 44 33 22 11. It has to be
  // right, so that the file counts as an old key and not as a damaged one.
  for (int i = 0; i < 4; ++i)
    old.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  dir.Write("CLIENT.KEY", std::string(old.begin(), old.end()));
  InstallationIdentity id;
  std::string note;
  ASSERT_TRUE(test::Worked(LoadOrCreateIdentity(dir.path(), id, &note)));
  // The new pair has a new public key, which no service knows yet, so enrolment starts from the
  // beginning.
  EXPECT_FALSE(id.enrolled);
  EXPECT_EQ(dir.Read("CLIENT.KEY").substr(0, 8), "VLIDKEY2");
  EXPECT_EQ(dir.Read("CLIENT.KEY.v1"), std::string(old.begin(), old.end()));
  EXPECT_NE(note.find("CLIENT.KEY.v1"), std::string::npos) << note;
  EXPECT_NE(note.find("enrols with the vendor service again"), std::string::npos) << note;
}

TEST(ServicePin, IsWrittenPrivateReadBackAndRefusedWhenDamaged) {
  test::TempDir dir;
  Key32 key{}, read{};
  std::string error;
  // A missing pin and a damaged one are different states here, while ReadPinnedServiceKey gives no
  // key for either. A caller that must tell them apart needs ReadServicePin.
  EXPECT_EQ(ReadServicePin(dir.path(), read, error), PinState::kNone);
  EXPECT_FALSE(ReadPinnedServiceKey(dir.path()));
  key.fill(0x42);
  ASSERT_TRUE(test::Worked(PinServiceKey(dir.path(), key)));
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() + "SERVICE.PIN").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string bytes = dir.Read("SERVICE.PIN");
  // The size is 8 of file mark, 32 of key and 4 of check sum.
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(bytes.substr(0, 8), "VLPIN001");
  EXPECT_EQ(bytes.substr(8, 32), std::string(32, '\x42'));
  EXPECT_EQ(ReadPinnedServiceKey(dir.path()), key);
  key.fill(0x43);
  ASSERT_TRUE(PinServiceKey(dir.path(), key));
  EXPECT_EQ(ReadPinnedServiceKey(dir.path()), key) << "a new pin replaces the old one";
  std::string damaged = dir.Read("SERVICE.PIN");
  // Byte 20 lies inside the key, which runs from 8 to 39, so mark and size still fit and only the
  // check sum shows the damage.
  damaged[20] ^= 1;
  dir.Write("SERVICE.PIN", damaged);
  EXPECT_EQ(ReadServicePin(dir.path(), read, error), PinState::kDamaged);
  EXPECT_EQ(error, dir.path() + "SERVICE.PIN: damaged (its check sum is wrong)");
  EXPECT_FALSE(ReadPinnedServiceKey(dir.path()));
  EXPECT_EQ(test::ListDirectory(dir.path()), std::vector<std::string>{"SERVICE.PIN"});
}

TEST(SessionCrypto, TheLoginProvesBothSidesAndSealsEachWayInOrder) {
  test::TempDir dir;
  SigningKey service;
  InstallationIdentity client;
  ASSERT_TRUE(test::Worked(LoadOrCreateSigningKey(dir.path(), service)));
  ASSERT_TRUE(test::Worked(LoadOrCreateIdentity(dir.path(), client)));
  const ByteVector hello = {'H', 2, 0, 2, 0};
  Challenge c;
  // Signing also puts the service's public key into the challenge. The signature covers the
  // hello's bytes as received, so a changed hello no longer verifies.
  SignChallenge(c, hello, service);
  EXPECT_EQ(c.service_key, service.public_key);
  EXPECT_TRUE(VerifyChallenge(c, hello));
  EXPECT_FALSE(VerifyChallenge(c, ByteVector{'H', 2, 0, 2, 1})) << "bound to the hello";
  for (auto change :
       {+[](Challenge& f) { f.known = !f.known; }, +[](Challenge& f) { f.ephemeral_key[0] ^= 1; },
        +[](Challenge& f) { f.service_key[0] ^= 1; }}) {
    Challenge forged = c;
    change(forged);
    EXPECT_FALSE(VerifyChallenge(forged, hello));
  }

  // The transcript binds the login to both messages before it: with another second message the
  // same signature fails.
  const Key32 t = Transcript(hello, ByteVector{'C'});
  const Signature s = SignLogin(client, t);
  EXPECT_TRUE(VerifyLogin(client.public_key, t, s));
  EXPECT_FALSE(VerifyLogin(client.public_key, Transcript(hello, ByteVector{'D'}), s));
  EXPECT_FALSE(VerifyLogin(service.public_key, t, s));

  // Both sides reach the same secret from their own halves; a point of small order gives none.
  EphemeralKey a = MakeEphemeralKey(), b = MakeEphemeralKey();
  Key32 za{}, zb{};
  ASSERT_TRUE(SharedSecret(a, b.public_key, za));
  ASSERT_TRUE(SharedSecret(b, a.public_key, zb));
  EXPECT_EQ(za, zb);
  Key32 none{};
  EXPECT_FALSE(SharedSecret(a, Key32{}, none));

  // The flag picks the direction, so the two ends of a session need opposite values along with the
  // same secret and transcript.
  Envelope mine(za, t, true), theirs(zb, t, false);
  std::vector<ByteVector> sent;
  for (uint8_t i = 0; i < 3; ++i)
    sent.push_back(mine.Seal(ByteVector{'O', i}));
  // The sealed message itself travels in the clear form, hence false; its content is decoded only
  // after Open.
  auto decode = [](const ByteVector& bytes) { return *DecodeMessage(bytes, false); };
  // Out of order, replayed or changed: refused; in order: opened.
  EXPECT_FALSE(theirs.Open(decode(sent[1])));
  // This opens although sent[1] was refused just before: a refusal must not move the receiver's
  // count.
  auto first = theirs.Open(decode(sent[0]));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (ByteVector{'O', 0}));
  EXPECT_FALSE(theirs.Open(decode(sent[0])));
  ByteVector changed = sent[1];
  // The ciphertext runs to the end of the message, so this flips a bit in it. The unchanged
  // message with the same count still opens afterwards.
  changed.back() ^= 1;
  EXPECT_FALSE(theirs.Open(decode(changed)));
  EXPECT_TRUE(theirs.Open(decode(sent[1])));
  // Sealed ahead, a message is the next one and counts once it goes; one dropped unsent leaves the
  // count where it was, and the peer takes the message that goes instead.
  Envelope ahead(za, t, true), twin(za, t, true), peer(zb, t, false);
  // SealNext uses the next count without taking it; CountSealed takes it. The twin, a fresh
  // envelope with the same keys, gives the same bytes, so both ways of sealing agree.
  const ByteVector made_ahead = ahead.SealNext(ByteVector{'A'});
  ahead.CountSealed();
  EXPECT_EQ(made_ahead, twin.Seal(ByteVector{'A'}));
  EXPECT_TRUE(peer.Open(decode(made_ahead)));
  (void)ahead.SealNext(ByteVector{'D'});
  // Had the dropped 'D' been counted, 'I' would come one count too high and be refused, as sent[1]
  // was before sent[0].
  auto instead = peer.Open(decode(ahead.Seal(ByteVector{'I'})));
  ASSERT_TRUE(instead);
  EXPECT_EQ(*instead, (ByteVector{'I'}));
  // The other direction has its own key: a message cannot be reflected back.
  Envelope reflected(za, t, true);
  EXPECT_FALSE(reflected.Open(decode(mine.Seal(ByteVector{'O'}))));
  // Keys of another transcript open nothing.
  Envelope other(zb, Transcript(hello, ByteVector{'D'}), false);
  // The sender is a fresh envelope at its first count, so the order is right and only the
  // differing transcript can cause the refusal.
  EXPECT_FALSE(other.Open(decode(Envelope(za, t, true).Seal(ByteVector{'O'}))));
}

TEST(UpdateSignature, TheListAndItsFilesAreCheckedByTheServiceKey) {
  test::TempDir dir;
  SigningKey key, other;
  ASSERT_TRUE(LoadOrCreateSigningKey(dir.path(), key));
  test::TempDir elsewhere;
  ASSERT_TRUE(LoadOrCreateSigningKey(elsewhere.path(), other));
  const std::string content = "1|Northwind\r\n";
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(content.data()), content.size());
  const std::string list =
      "[Versions]\r\nBegin=1\r\nEnd=1\r\n[Hashes]\r\nVENDORS.TXT=" + UpdateFileHash(bytes) + "\r\n";
  const std::string signed_list = SignUpdateList(list, key);
  EXPECT_EQ(signed_list.substr(0, list.size()), list);
  // The 21 characters are 13 for the section line with its line end and 8 for "Ed25519=".
  EXPECT_EQ(signed_list.substr(list.size(), 21), "[Signature]\r\nEd25519=");
  EXPECT_TRUE(VerifyUpdateList(signed_list, key.public_key));
  EXPECT_FALSE(VerifyUpdateList(signed_list, other.public_key));
  std::string changed = signed_list;
  // Index 10 is the carriage return after "[Versions]", so the signature covers the line ends too.
  changed[10] = 'X';
  EXPECT_FALSE(VerifyUpdateList(changed, key.public_key));
  // Text after the signature is not covered by it, so a list with anything appended must fail as a
  // whole.
  EXPECT_FALSE(VerifyUpdateList(signed_list + "[More]\r\n", key.public_key));
  EXPECT_FALSE(VerifyUpdateList(list, key.public_key));
  // The list names the file in capitals; the lookup ignores case.
  EXPECT_TRUE(VerifyUpdateFile(signed_list, "vendors.txt", bytes));
  // It has the same length as the real content, so only the hash tells them apart.
  const std::string tampered = "1|Southwind\r\n";
  EXPECT_FALSE(
      VerifyUpdateFile(signed_list, "VENDORS.TXT",
                       {reinterpret_cast<const uint8_t*>(tampered.data()), tampered.size()}));
  // A file the list does not name is refused, even though these bytes match the hash of another
  // entry.
  EXPECT_FALSE(VerifyUpdateFile(signed_list, "PRODUCTS.TXT", bytes));
  Key32 parsed{};
  ASSERT_TRUE(ParsePublicKeyText(PublicKeyText(key.public_key), parsed));
  EXPECT_EQ(parsed, key.public_key);
  EXPECT_EQ(PublicKeyText(key.public_key).size(), 65u);
}

TEST(PackageCheck, ARealPackagePassesAndDamageIsNamed) {
  test::TempDir dir;
  const std::string path = test::MakePackage(dir.path(), "P.QX_", 6000);
  std::string good = dir.Read("P.QX_");
  // In memory and read from a file a section at a time, with the same verdict.
  auto check = [&dir](const std::string& bytes) {
    Status in_memory =
        CheckRequestPackage({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    // Each call overwrites the same file, so it always holds exactly the bytes just checked in
    // memory.
    dir.Write("check.bin", bytes);
    const FileHandle file(dir.path() + "check.bin", O_RDONLY);
    const Status from_file = CheckRequestPackage(file, bytes.size());
    EXPECT_EQ(static_cast<bool>(from_file), static_cast<bool>(in_memory));
    EXPECT_EQ(from_file.message(), in_memory.message());
    return in_memory;
  };
  EXPECT_TRUE(check(good)) << check(good).message();

  const Result<ContainerHead> read = ReadHead(path);
  ASSERT_TRUE(read);
  // The reference points into the result above, and the case functions below use it, so that
  // result must live until the loop is done.
  const ContainerHead& head = *read;
  size_t request_entry = 0;
  for (size_t i = 0; i < head.entries.size(); ++i)
    if (head.entries[i].type == kRequestFileSection) request_entry = i;
  // An entry's place in the file is the directory's start plus its index times the entry size; the
  // cases below change single bytes from there.
  const size_t entry_at = kDirectoryOffset + request_entry * kEntrySize;

  struct Case {
    const char* what;
    // The text is taken by value, so every case damages its own copy and the good package stays
    // intact for the next.
    std::function<std::string(std::string)> change;
    std::string problem;
  } cases[] = {
      {"cut in the head", [](const std::string& s) { return s.substr(0, 100); },
       "shorter than a package's head"},
      {"trailer moved",
       [](std::string s) {
         s[s.size() - 8] ^= 1;
         return s;
       },
       "its appended part does not match its trailer"},
      {"section 80 beyond the end",
       [&](std::string s) {
         // Raising this byte of the entry makes the section's stated place reach far past the end
         // of the file.
         s[entry_at + 7] = 0x7F;
         return s;
       },
       "section 80 lies outside the file"},
      {"section 80 damaged",
       [&](std::string s) {
         SectionEntry e = head.entries[request_entry];
         // Eight bytes inside the section become zero while its entry and length stay the same, so
         // the place is still valid and only reading the content fails.
         for (int k = 0; k < 8; ++k)
           s[static_cast<size_t>(e.offset) + 2 + static_cast<size_t>(k)] = 0;
         return s;
       },
       "section 80 is damaged"},
      {"section 80 gone",
       [&](std::string s) {
         // The entry's first two bytes are its type. With type 0 the data is still there, but no
         // entry names it as the request file.
         s[entry_at] = 0;
         s[entry_at + 1] = 0;
         return s;
       },
       "it carries no request file (section 80)"},
  };
  for (const Case& c : cases) {
    const Status r = check(c.change(good));
    // The code and the full text are both compared, so a package refused for some other reason
    // does not pass as this case.
    EXPECT_EQ(r.error(), (Error{EINVAL, c.problem})) << c.what;
  }
}

}  // namespace
}  // namespace vl
