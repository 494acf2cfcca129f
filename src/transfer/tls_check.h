#pragma once
// Internal to the transfer layer: the certificate check of one client's handshakes (see
// ftp_security.h for the rules), hooked into the library's OpenSSL context.
#include <string>

#include "transfer/ftp_security.h"

namespace tv {

struct TlsWatch {
    // Set before a request.
    std::string host;        // as in the address, for the host-name check of a pinned server
    std::string server;      // "host:port"
    std::string pin;         // the trusted fingerprint, "" for the library's own checks
    std::string ca_file;     // replaces the system's roots when set
    // Filled by the handshakes of the request.
    int handshakes = 0;
    bool last_ok = false;    // the last handshake's certificate passed
    bool seen = false;       // leaf below describes a certificate of this request
    CertificateInfo leaf;

    void before_request() {
        handshakes = 0;
        last_ok = false;
        seen = false;
        leaf = CertificateInfo{};
    }
};

// CURLOPT_SSL_CTX_FUNCTION with the TlsWatch as its data.
int tls_context_setup(void* curl, void* ssl_ctx, void* watch);

// Whether the library's default roots lack the system's (Windows); then system_roots_setup,
// as CURLOPT_SSL_CTX_FUNCTION, adds them for a request without a TlsWatch (https).
bool system_roots_needed();
int system_roots_setup(void* curl, void* ssl_ctx, void* unused);

}  // namespace tv
