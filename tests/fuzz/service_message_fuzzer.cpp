// The vendor service answers whatever reaches it. A fuzz input is a series of messages, each a
// 2-byte length and its bytes; with the first byte odd, a real login comes first and every
// message after it is sealed as the logged-in client would seal it, so that the requests behind
// the seal (files in pieces among them) are reached too. Whatever the messages, the session
// answers or ends, never crashes, and stores nothing that is not a checked package.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/atomic_file.h"
#include "core/transmission/package_check.h"
#include "core/transmission/protocol.h"
#include "core/transmission/session_crypto.h"
#include "service/session/service_session.h"
#include "service/storage/storage.h"

namespace {

struct World {
  World() {
    std::string base = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                       "/vendlink-fuzz-service-XXXXXX";
    if (!::mkdtemp(base.data())) std::abort();
    dir = base;
    std::string error;
    if (!(state = vl::service::OpenStorage(dir, error)) || !vl::LoadOrCreateSigningKey(dir, key) ||
        !vl::LoadOrCreateIdentity(dir, identity))
      std::abort();
  }
  ~World() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
  std::unique_ptr<vl::service::Storage> state;
  vl::SigningKey key;
  vl::InstallationIdentity identity;
};

World& TheWorld() {
  static World world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  World& w = TheWorld();
  auto owned = std::make_unique<vl::service::ServiceSession>(*w.state, w.key);
  vl::service::ServiceSession& session = *owned;
  std::vector<vl::ByteVector> answers;
  std::unique_ptr<vl::Envelope> envelope;
  if (data[0] & 1) {
    vl::EphemeralKey ephemeral = vl::MakeEphemeralKey();
    vl::Message hello;
    hello.type = vl::MessageType::kHello;
    hello.hello.installation = w.identity.id;
    hello.hello.ephemeral_key = ephemeral.public_key;
    vl::ByteVector hello_bytes = vl::EncodeMessage(hello);
    if (!session.Handle(hello_bytes, answers)) std::abort();
    const vl::ByteVector challenge_bytes = answers.back();
    auto c = vl::DecodeMessage(challenge_bytes, false);
    vl::Key32 shared{};
    if (!c || c->type != vl::MessageType::kChallenge ||
        !vl::SharedSecret(ephemeral, c->challenge.ephemeral_key, shared))
      std::abort();
    const vl::Key32 t = vl::Transcript(hello_bytes, challenge_bytes);
    vl::Message login;
    login.type = vl::MessageType::kLogin;
    login.login.enrol = !c->challenge.known;
    login.login.public_key = w.identity.public_key;
    login.login.signature = vl::SignLogin(w.identity, t);
    if (!session.Handle(vl::EncodeMessage(login), answers)) std::abort();
    envelope = std::make_unique<vl::Envelope>(shared, t, true);
  }
  for (size_t at = 1; at + 2 <= size;) {
    size_t n = std::min<size_t>(data[at] | (data[at + 1] << 8), size - at - 2);
    vl::ByteVector message(data + at + 2, data + at + 2 + n);
    at += 2 + n;
    if (envelope) message = envelope->Seal(message);
    answers.clear();
    bool go_on = session.Handle(message, answers);
    if (answers.empty()) std::abort();  // every message gets an answer
    if (!go_on) break;
  }
  owned.reset();
  // Whatever was stored passed the package check, and nothing is left half-stored once the
  // session is over. Stored packages are removed again, so that the state stays small over a
  // long run.
  for (const auto& entry : std::filesystem::directory_iterator(w.dir + "/packages")) {
    if (entry.path().filename().string().rfind(".incoming", 0) == 0) std::abort();
    const auto read = vl::ReadWholeFile(entry.path().string());
    if (!read.ok()) std::abort();
    const std::string& bytes = *read;
    if (!vl::CheckRequestPackage({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()})
             .ok())
      std::abort();
    std::error_code ec;
    std::filesystem::remove(entry.path(), ec);
  }
  return 0;
}
