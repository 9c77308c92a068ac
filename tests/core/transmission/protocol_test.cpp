// The session protocol's messages, its cryptography and key files, signed update lists, and what
// passes as a request package.
#include "core/transmission/protocol.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <thread>

#include "core/diagnostics/container.h"
#include "core/platform/atomic_file.h"
#include "core/transmission/package_check.h"
#include "core/transmission/session_crypto.h"
#include "core/transmission/update_signature.h"
#include "support/temp_home.h"
#include "transfer_fixture.h"

namespace vl {
namespace {

// Checks the wire protocol from the single message up to the signed update list. Two sample
// builders supply the messages for the outer layer and those that travel inside the seal, and the
// round-trip test feeds each set to the encoder and decoder. Later tests follow the login in its
// real order: signed challenge, transcript, response, then an envelope for each direction. Key
// files, lists and packages are first made valid, then damaged in one place at a time, so a
// refusal can be traced to that change. Tests that need files use their own temporary directories
// and share no state.
std::vector<Message> Samples() {
  std::vector<Message> all;
  Message m;
  m.type = MessageType::kHello;
  m.hello.installation[0] = 1;
  // A nonzero byte at a high index shows up as a different encoding if the array is cut short or
  // shifted on the way back.
  m.hello.client_nonce[31] = 2;
  m.hello.line_rate = 9600;
  m.hello.program = "Vendlink 1.0";
  all.push_back(m);
  m = {};
  m.type = MessageType::kChallenge;
  m.challenge.known = true;
  m.challenge.signature[63] = 9;
  all.push_back(m);
  m = {};
  m.type = MessageType::kLogin;
  m.login.enrol = true;
  m.login.sealed_key[79] = 3;
  all.push_back(m);
  m = {};
  m.type = MessageType::kLogin;
  // The second login leaves enrol false and fills the response instead of the sealed key, so both
  // values of the flag go through the round trip.
  m.login.response[0] = 4;
  all.push_back(m);
  all.push_back(MakeError(ErrorCode::kBusy, "later"));
  m = {};
  m.type = MessageType::kSealed;
  // Eight different byte values, so a decoder that drops or reorders some of them cannot give the
  // same encoding again.
  m.counter = 0x0102030405060708ull;
  m.ciphertext = {1, 2, 3};
  all.push_back(m);
  return all;
}

// These messages are accepted only when the decoder is told they came out of a seal. The exception
// is the error message, which stands in both sample lists. Assigning {} to m between samples keeps
// fields of the previous one from leaking into the next.
std::vector<Message> SealedSamples() {
  std::vector<Message> all;
  Message m;
  m.type = MessageType::kWelcome;
  m.text = "service";
  all.push_back(m);
  m = {};
  m.type = MessageType::kSendFile;
  // 65535 is the top of the 16-bit range, so a number stored in fewer bits would not survive.
  m.send = {'R', 65535, {}, "6AVP-001.007", {9, 8, 7}};
  all.push_back(m);
  m = {};
  m.type = MessageType::kConfirmation;
  m.text = "6AVP-001.007";
  all.push_back(m);
  for (MessageType t : {MessageType::kCheck, MessageType::kGet}) {
    m = {};
    m.type = t;
    m.query = {'U', 1, "UPDATES.VER"};
    all.push_back(m);
  }
  m = {};
  m.type = MessageType::kTaken;
  m.query = {'C', 0, "6AVP-001.007"};
  all.push_back(m);
  m = {};
  m.type = MessageType::kSize;
  m.size = 123456;
  all.push_back(m);
  m = {};
  m.type = MessageType::kFileData;
  m.data = {0, 255};
  all.push_back(m);
  all.push_back(MakeSimple(MessageType::kDone));
  all.push_back(MakeSimple(MessageType::kBye));
  all.push_back(MakeError(ErrorCode::kNothingWaiting, "none"));
  return all;
}

TEST(Protocol, EveryMessageRoundTripsOnItsSideOfTheSealOnly) {
  for (bool sealed : {false, true}) {
    for (const Message& m : sealed ? SealedSamples() : Samples()) {
      // The comparison is made on encoded bytes, not on Message fields: encode, decode, encode
      // again, and both encodings must agree.
      ByteVector bytes = EncodeMessage(m);
      auto back = DecodeMessage(bytes, sealed);
      ASSERT_TRUE(back) << static_cast<char>(m.type);
      EXPECT_EQ(EncodeMessage(*back), bytes);
      // An error is valid on either side of the seal, so the opposite-side refusal is not asked of
      // it.
      if (m.type != MessageType::kError) {
        EXPECT_FALSE(DecodeMessage(bytes, !sealed));
      }
      // Cut short or followed by a stray byte, it is no message (a sealed message's ciphertext
      // runs to the end: the seal itself finds such damage).
      if (bytes.size() > 1 && m.type != MessageType::kSealed) {
        EXPECT_FALSE(DecodeMessage({bytes.data(), bytes.size() - 1}, sealed));
      }
      // This changes the buffer itself, so it has to come after the comparisons that need the
      // intact encoding.
      bytes.push_back(0);
      if (m.type != MessageType::kSealed) {
        EXPECT_FALSE(DecodeMessage(bytes, sealed));
      }
    }
  }
}

TEST(Protocol, StrangeBytesAreNoMessage) {
  // The sealed flag names the side where each first byte would be at home, so the refusal is due
  // to the malformed rest. In the 'D' case, 5,0,0,0 announces five bytes of data but one follows.
  struct Case {
    ByteVector bytes;
    bool sealed;
  } cases[] = {{{}, false},
               {{'?'}, false},
               {{'Q', 'X', 1, 0, 0}, true},   // kind other than C or U
               {{'L', 2}, false},             // enrol flag 2
               {{'D', 5, 0, 0, 0, 1}, true},  // data shorter than its length
               {{'H', 1, 0}, false}};
  for (const Case& c : cases)
    EXPECT_FALSE(DecodeMessage(c.bytes, c.sealed)) << c.bytes.size();
}

TEST(Protocol, TheVersionsOfAnyHelloCanBeRead) {
  // Both versions are 16-bit, low byte first: 7,0 is version 7 and 5,0 is the lowest accepted
  // version 5. The 0xFF after them belongs to no known layout and must not matter, or a newer peer
  // could not be told which versions are spoken here.
  ByteVector future = {'H', 7, 0, 5, 0, 0xFF};
  uint16_t version = 0, lowest = 0;
  ASSERT_TRUE(PeekHelloVersions(future, version, lowest));
  EXPECT_EQ(version, 7);
  EXPECT_EQ(lowest, 5);
  EXPECT_FALSE(PeekHelloVersions(ByteVector{'L', 7, 0, 5, 0}, version, lowest));
}

TEST(InstallationKey, IsMadeOncePrivateAndReadBack) {
  test::TempDir dir;
  InstallationIdentity first, again;
  std::string error;
  ASSERT_TRUE(LoadOrCreateIdentity(dir.path(), first, error)) << error;
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() + "CLIENT.KEY").c_str(), &st), 0);
  // The mask leaves just the permission bits; 0600 lets the owner read and write and gives nobody
  // else access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 60);
  // The file now exists, so this call must read it rather than make new keys; equal id and secret
  // prove it.
  ASSERT_TRUE(LoadOrCreateIdentity(dir.path(), again, error));
  EXPECT_EQ(first.id, again.id);
  EXPECT_EQ(first.secret, again.secret);
  EXPECT_NE(first.secret, Key32{});
  EXPECT_EQ(dir.Read("CLIENT.KEY").substr(0, 8), "VLIDKEY1");
}

TEST(InstallationKey, RacingProcessesEndWithOneIdentity) {
  test::TempDir dir;
  // Sized before the threads start, because each thread holds a reference to its own element and a
  // growing vector would invalidate it.
  std::vector<InstallationIdentity> ids(8);
  std::vector<std::thread> threads;
  for (auto& id : ids)
    threads.emplace_back([&dir, &id] {
      std::string error;
      EXPECT_TRUE(LoadOrCreateIdentity(dir.path(), id, error)) << error;
    });
  for (auto& t : threads)
    t.join();
  for (const auto& id : ids)
    EXPECT_EQ(id.id, ids[0].id);
  // Nothing but the key file may remain: threads that lose the race must also remove whatever they
  // wrote on the way.
  EXPECT_EQ(test::ListDirectory(dir.path()), std::vector<std::string>{"CLIENT.KEY"});
}

TEST(InstallationKey, ADamagedFileIsReportedAndKept) {
  test::TempDir dir;
  InstallationIdentity id;
  std::string error;
  ASSERT_TRUE(LoadOrCreateIdentity(dir.path(), id, error));
  std::string bytes = dir.Read("CLIENT.KEY");
  // One flipped bit leaves the size right, so only the check sum can notice it.
  bytes[30] ^= 1;
  dir.Write("CLIENT.KEY", bytes);
  EXPECT_FALSE(LoadOrCreateIdentity(dir.path(), id, error));
  EXPECT_EQ(error, dir.path() + "CLIENT.KEY: damaged (its check sum is wrong)");
  // The first load put a real secret into id, so an all-zero value here shows that a failed load
  // clears the output.
  EXPECT_EQ(id.secret, Key32{});
  // A damaged file is not silently replaced by a new identity; its bytes stay as they were.
  EXPECT_EQ(dir.Read("CLIENT.KEY"), bytes);
  dir.Write("CLIENT.KEY", "short");
  EXPECT_FALSE(LoadOrCreateIdentity(dir.path(), id, error));
  EXPECT_EQ(error, dir.path() + "CLIENT.KEY: damaged (its size is wrong)");
}

TEST(SessionCrypto, TheLoginProvesTheSecretAndSealsEachWayInOrder) {
  test::TempDir dir;
  SigningKey service;
  InstallationIdentity client;
  std::string error;
  ASSERT_TRUE(LoadOrCreateSigningKey(dir.path(), service, error)) << error;
  ASSERT_TRUE(LoadOrCreateIdentity(dir.path(), client, error)) << error;
  const ByteVector hello = {'H', 1, 0, 1, 0};
  Challenge c;
  SignChallenge(c, hello, service);
  EXPECT_EQ(c.service_key, service.public_key);
  EXPECT_TRUE(VerifyChallenge(c, hello));
  EXPECT_FALSE(VerifyChallenge(c, ByteVector{'H', 1, 0, 1, 1})) << "bound to the hello";
  // Flipping the known flag while keeping the signature shows that the signature covers the
  // challenge's own fields as well as the hello.
  Challenge forged = c;
  forged.known = !forged.known;
  EXPECT_FALSE(VerifyChallenge(forged, hello));

  const Key32 t = Transcript(hello, ByteVector{'C'});
  const Key32 response = LoginResponse(client.secret, t);
  EXPECT_TRUE(CheckLoginResponse(client.secret, t, response));
  // The transcript depends on both of its inputs. With 'D' in place of 'C' it becomes another
  // value, and a response made for the first no longer fits.
  EXPECT_FALSE(CheckLoginResponse(client.secret, Transcript(hello, ByteVector{'D'}), response));

  EphemeralKey eph = MakeEphemeralKey();
  Key32 opened{};
  ASSERT_TRUE(OpenSealedSecret(SealSecret(client.secret, eph.public_key), eph, opened));
  EXPECT_EQ(opened, client.secret);
  EXPECT_FALSE(
      OpenSealedSecret(SealSecret(client.secret, MakeEphemeralKey().public_key), eph, opened));

  // The last argument chooses the side. Both envelopes derive from the same secret and transcript,
  // and what the true side seals the false side opens.
  Envelope mine(client.secret, t, true), theirs(client.secret, t, false);
  std::vector<ByteVector> sent;
  for (uint8_t i = 0; i < 3; ++i)
    sent.push_back(mine.Seal(ByteVector{'O', i}));
  // The result is dereferenced unchecked, so it is fit only for bytes that came from Seal. Damage
  // to the ciphertext still decodes, since that part is opaque until opened. The flag is false
  // because the envelope itself is an outer message.
  auto decode = [](const ByteVector& b) { return *DecodeMessage(b, false); };
  // Out of order, replayed or changed: refused; in order: opened.
  EXPECT_FALSE(theirs.Open(decode(sent[1])));
  // The refused attempt just before must not have advanced the receiver, which still expects the
  // first message.
  auto first = theirs.Open(decode(sent[0]));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (ByteVector{'O', 0}));
  EXPECT_FALSE(theirs.Open(decode(sent[0])));
  ByteVector changed = sent[1];
  changed.back() ^= 1;
  EXPECT_FALSE(theirs.Open(decode(changed)));
  EXPECT_TRUE(theirs.Open(decode(sent[1])));
  // The other direction has its own key: a message cannot be reflected back.
  Envelope reflected(client.secret, t, true);
  EXPECT_FALSE(reflected.Open(decode(mine.Seal(ByteVector{'O'}))));
}

TEST(UpdateSignature, TheListAndItsFilesAreCheckedByTheServiceKey) {
  test::TempDir dir;
  SigningKey key, other;
  std::string error;
  ASSERT_TRUE(LoadOrCreateSigningKey(dir.path(), key, error));
  // A second directory is needed because the same one would hand back the key already stored
  // there.
  test::TempDir elsewhere;
  ASSERT_TRUE(LoadOrCreateSigningKey(elsewhere.path(), other, error));
  const std::string content = "1|Northwind\r\n";
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(content.data()), content.size());
  const std::string list =
      "[Versions]\r\nBegin=1\r\nEnd=1\r\n[Hashes]\r\nVENDORS.TXT=" + UpdateFileHash(bytes) + "\r\n";
  const std::string signed_list = SignUpdateList(list, key);
  EXPECT_EQ(signed_list.substr(0, list.size()), list);
  // The 21 characters are 13 for the section line with its CR LF and 8 for "Ed25519=".
  EXPECT_EQ(signed_list.substr(list.size(), 21), "[Signature]\r\nEd25519=");
  EXPECT_TRUE(VerifyUpdateList(signed_list, key.public_key));
  EXPECT_FALSE(VerifyUpdateList(signed_list, other.public_key));
  std::string changed = signed_list;
  // Index 10 is the carriage return right after the ten characters of "[Versions]", so even a
  // changed line end breaks the signature.
  changed[10] = 'X';
  EXPECT_FALSE(VerifyUpdateList(changed, key.public_key));
  // Text after the signature is refused too; otherwise a section could be added without the key.
  EXPECT_FALSE(VerifyUpdateList(signed_list + "[More]\r\n", key.public_key));
  EXPECT_FALSE(VerifyUpdateList(list, key.public_key));
  // The lower-case name finds the entry written in capitals, so the lookup ignores case.
  EXPECT_TRUE(VerifyUpdateFile(signed_list, "vendors.txt", bytes));
  // Same length as the original 13 bytes, so only the hash can tell them apart.
  const std::string tampered = "1|Southwind\r\n";
  EXPECT_FALSE(
      VerifyUpdateFile(signed_list, "VENDORS.TXT",
                       {reinterpret_cast<const uint8_t*>(tampered.data()), tampered.size()}));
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
  auto check = [](const std::string& bytes) {
    return CheckRequestPackage({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  };
  EXPECT_TRUE(check(good).ok) << check(good).problem;

  ContainerHead head;
  ASSERT_TRUE(ReadHead(path, head));
  size_t request_entry = 0;
  for (size_t i = 0; i < head.entries.size(); ++i)
    if (head.entries[i].type == kRequestFileSection) request_entry = i;
  // File position of the directory entry for section 80; the cases below edit the entry through
  // it, whichever index the section has.
  const size_t entry_at = kDirectoryOffset + request_entry * kEntrySize;

  // Each change takes the package by value and returns a damaged copy, so the good bytes serve all
  // the cases. The expected problem is compared exactly: a refusal for some other reason fails the
  // test.
  struct Case {
    const char* what;
    std::function<std::string(std::string)> change;
    std::string problem;
  } cases[] = {
      {"cut in the head", [](std::string s) { return s.substr(0, 100); },
       "shorter than a package's head"},
      {"trailer moved",
       [](std::string s) {
         s[s.size() - 8] ^= 1;
         return s;
       },
       "its appended part does not match its trailer"},
      {"section 80 beyond the end",
       [&](std::string s) {
         // Only the directory entry is altered; the section's data stays intact, but the place it
         // names is now past the end of the file.
         s[entry_at + 7] = 0x7F;
         return s;
       },
       "section 80 lies outside the file"},
      {"section 80 damaged",
       [&](std::string s) {
         SectionEntry e = head.entries[request_entry];
         // Overwrites bytes 2 to 9 of the section's data and leaves the directory alone, so the
         // section is found but its content is bad.
         for (int k = 0; k < 8; ++k)
           s[static_cast<size_t>(e.offset) + 2 + static_cast<size_t>(k)] = 0;
         return s;
       },
       "section 80 is damaged"},
      {"section 80 gone",
       [&](std::string s) {
         s[entry_at] = 0;
         s[entry_at + 1] = 0;
         return s;
       },
       "it carries no request file (section 80)"},
  };
  for (const Case& c : cases) {
    PackageCheck r = check(c.change(good));
    EXPECT_FALSE(r.ok) << c.what;
    EXPECT_EQ(r.problem, c.problem) << c.what;
  }
}

TEST(PackageCheck, ConfirmationNumbersAre83Names) {
  // A name has one to eight characters, then optionally a dot and one to three more, in either
  // case. In the refused list, nine characters, a four-character extension and an empty one each
  // break a limit. Separators and ".." must fail because the number is also used as a file name.
  for (const char* yes : {"6AVP-001.007", "A", "ABCDEFGH.XYZ", "6avp-001.02s", "X_Y.Z"})
    EXPECT_TRUE(IsConfirmationNumber(yes)) << yes;
  for (const char* no :
       {"", ".", "..", "ABCDEFGHI", "A.BCDE", "A.", "../x", "a/b", "A B", "A.B.C", "A\\B", "ÄB"})
    EXPECT_FALSE(IsConfirmationNumber(no)) << no;
}

}  // namespace
}  // namespace vl
