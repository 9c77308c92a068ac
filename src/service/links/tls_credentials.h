// The HTTPS link's certificate and key, read from the files an ACME client (or the vendor)
// keeps up to date, and read again on SIGHUP: a handshake takes whichever was read last, so a
// renewed certificate reaches new connections without the listener closing.
#pragma once

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>

#include <string>

namespace vl::service {

// Reads the certificate chain (PEM, the server's own first) and the private key (PEM) and makes
// them the ones handshakes use from now on. False with `error` (and the ones read before stay)
// when a file cannot be read, holds no certificate or key, or the key is not the certificate's.
[[nodiscard]] bool LoadTlsCredentials(const std::string& cert_file, const std::string& key_file,
                                      std::string& error);
// The handshake's call for the certificate (MHD_OPTION_HTTPS_CERT_CALLBACK).
int RetrieveTlsCredentials(gnutls_session_t session, const gnutls_datum_t* req_ca_rdn, int nreqs,
                           const gnutls_pk_algorithm_t* pk_algos, int pk_algos_length,
                           gnutls_pcert_st** pcert, unsigned int* pcert_length,
                           gnutls_privkey_t* privkey);
// What the log says about the certificate in use: its subject and when it expires.
std::string DescribeTlsCredentials();

}  // namespace vl::service
