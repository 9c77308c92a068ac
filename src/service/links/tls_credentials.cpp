/*
 * Builds a whole credential set from two PEM files, checks that the key belongs to the first
 * certificate, and only then publishes the set through the atomic pointer g_current. The handshake
 * callback and the log text read that pointer without a lock, so they see either the old set or
 * the new one, never a half-filled one. g_all owns the published sets, and g_mutex keeps two loads
 * from publishing at once. A failed load leaves g_current as it was.
 */
#include "service/links/tls_credentials.h"

#include <gnutls/x509.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace vl::service {
namespace {

constexpr unsigned kMaxChain = 16;

// Owns its GnuTLS objects; copying is deleted because two owners would free the same handles
// twice. The destructor also cleans up after a load that stops halfway, which is why count covers
// only imported entries.
struct Credentials {
  gnutls_pcert_st chain[kMaxChain];
  unsigned count = 0;
  gnutls_privkey_t key = nullptr;
  std::string description;
  Credentials() = default;
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;
  ~Credentials() {
    for (unsigned i = 0; i < count; ++i)
      gnutls_pcert_deinit(&chain[i]);
    if (key) gnutls_privkey_deinit(key);
  }
};

// Handshakes may still be using credentials read before the last SIGHUP, and GnuTLS does not
// copy them: every set read stays until the process ends (one per renewal).
std::mutex g_mutex;
std::vector<std::unique_ptr<Credentials>> g_all;
std::atomic<const Credentials*> g_current{nullptr};

std::string GnutlsText(int code) {
  return gnutls_strerror(code);
}

// The DER of a public key, to compare two.
bool PublicKeyBytes(gnutls_pubkey_t key, std::string& out) {
  gnutls_datum_t der{};
  if (gnutls_pubkey_export2(key, GNUTLS_X509_FMT_DER, &der) < 0) return false;
  out.assign(reinterpret_cast<const char*>(der.data), der.size);
  gnutls_free(der.data);
  return true;
}

// Each failing step leaves a "?" in its place instead of an error: without a readable subject the
// text is still "?, valid until ...". An expired certificate is only marked here, not refused.
std::string Describe(const gnutls_pcert_st& pcert) {
  gnutls_x509_crt_t crt;
  if (gnutls_x509_crt_init(&crt) < 0) return "?";
  std::string text = "?";
  if (gnutls_x509_crt_import(crt, &pcert.cert, GNUTLS_X509_FMT_DER) >= 0) {
    gnutls_datum_t dn{};
    if (gnutls_x509_crt_get_dn3(crt, &dn, 0) >= 0) {
      text.assign(reinterpret_cast<const char*>(dn.data), dn.size);
      gnutls_free(dn.data);
    }
    const time_t until = gnutls_x509_crt_get_expiration_time(crt);
    char when[32] = "?";
    tm t{};
    if (until != static_cast<time_t>(-1) && gmtime_r(&until, &t))
      std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", &t);
    text += ", valid until " + std::string(when);
    if (until != static_cast<time_t>(-1) && until < std::time(nullptr)) text += " (EXPIRED)";
  }
  gnutls_x509_crt_deinit(crt);
  return text;
}

}  // namespace

bool LoadTlsCredentials(const std::string& cert_file, const std::string& key_file,
                        std::string& error) {
  auto c = std::make_unique<Credentials>();
  unsigned count = kMaxChain;
  int rc = gnutls_pcert_list_import_x509_file(c->chain, &count, cert_file.c_str(),
                                              GNUTLS_X509_FMT_PEM, nullptr, nullptr, 0);
  // Before the call count was the room in the array, afterwards the number filled. On failure it
  // becomes 0, so the destructor touches no entry that was not imported.
  c->count = rc < 0 ? 0 : count;
  if (rc < 0 || c->count == 0) {
    error = cert_file + ": " + (rc < 0 ? GnutlsText(rc) : std::string("no certificate in it"));
    return false;
  }
  gnutls_datum_t pem{};
  rc = gnutls_load_file(key_file.c_str(), &pem);
  if (rc < 0) {
    error = key_file + ": " + GnutlsText(rc);
    return false;
  }
  rc = gnutls_privkey_init(&c->key);
  if (rc >= 0) rc = gnutls_privkey_import_x509_raw(c->key, &pem, GNUTLS_X509_FMT_PEM, nullptr, 0);
  // Wiped before the result is looked at, so the key's text does not linger in freed memory on
  // either path.
  gnutls_memset(pem.data, 0, pem.size);
  gnutls_free(pem.data);
  if (rc < 0) {
    error = key_file + ": " + GnutlsText(rc);
    return false;
  }
  // A key that is not the certificate's would fail every handshake; better to say so now.
  gnutls_pubkey_t of_key;
  std::string a, b;
  // Stays false when any step below fails, so a key whose public half cannot be derived or
  // exported is refused too.
  bool same = false;
  if (gnutls_pubkey_init(&of_key) >= 0) {
    same = gnutls_pubkey_import_privkey(of_key, c->key, 0, 0) >= 0 && PublicKeyBytes(of_key, a) &&
           PublicKeyBytes(c->chain[0].pubkey, b) && a == b;
    gnutls_pubkey_deinit(of_key);
  }
  if (!same) {
    error = key_file + ": not the key of the certificate in " + cert_file;
    return false;
  }
  c->description = Describe(c->chain[0]);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_current = c.get();
  g_all.push_back(std::move(c));
  return true;
}

// Lends out pointers into the current set, which keeps ownership. Before the first successful load
// there is none, and -1 fails the handshake.
int RetrieveTlsCredentials(gnutls_session_t, const gnutls_datum_t*, int,
                           const gnutls_pk_algorithm_t*, int, gnutls_pcert_st** pcert,
                           unsigned int* pcert_length, gnutls_privkey_t* privkey) {
  const Credentials* c = g_current.load();
  if (!c) return -1;
  *pcert = const_cast<gnutls_pcert_st*>(c->chain);
  *pcert_length = c->count;
  *privkey = c->key;
  return 0;
}

std::string DescribeTlsCredentials() {
  const Credentials* c = g_current.load();
  return c ? c->description : "none";
}

}  // namespace vl::service
