#include "transfer/tls_check.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <vector>

#include "platform/sockets.h"
#include "platform/system_roots.h"
#include "transfer/ftp_error_text.h"

namespace tv {
namespace {

std::string bio_text(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string text = n > 0 && data ? std::string(data, std::size_t(n)) : std::string();
    BIO_free(bio);
    return text;
}

std::string name_text(const X509_NAME* name) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio) return {};
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253);
    return bio_text(bio);
}

std::string time_text(const ASN1_TIME* t) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio) return {};
    ASN1_TIME_print(bio, t);
    return bio_text(bio);
}

CertificateInfo describe(X509* cert, const std::string& server) {
    CertificateInfo info;
    info.server = server;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (X509_digest(cert, EVP_sha256(), digest, &len) == 1) {
        char hex[4];
        for (unsigned int i = 0; i < len; ++i) {
            std::snprintf(hex, sizeof hex, i ? ":%02X" : "%02X", digest[i]);
            info.sha256 += hex;
        }
    }
    info.subject = name_text(X509_get_subject_name(cert));
    info.issuer = name_text(X509_get_issuer_name(cert));
    info.not_before = time_text(X509_get0_notBefore(cert));
    info.not_after = time_text(X509_get0_notAfter(cert));
    return info;
}

// Read once and kept for the whole run: every connection gets a context of its own.
const std::vector<X509*>& system_roots() {
    static const std::vector<X509*> roots = [] {
        std::vector<X509*> out;
        ERR_set_mark();
        for (const std::string& der : system_root_certificates()) {
            const auto* p = reinterpret_cast<const unsigned char*>(der.data());
            if (X509* cert = d2i_X509(nullptr, &p, long(der.size()))) out.push_back(cert);
        }
        // One that OpenSSL cannot read is left out, not reported with a later handshake.
        ERR_pop_to_mark();
        return out;
    }();
    return roots;
}

void add_system_roots(SSL_CTX* ctx) {
    X509_STORE* store = SSL_CTX_get_cert_store(ctx);
    for (X509* root : system_roots()) X509_STORE_add_cert(store, root);  // takes a reference
}

// Replaces OpenSSL's chain check for every handshake of the connection (control and data).
int verify_certificate(X509_STORE_CTX* xs, void* arg) {
    auto* w = static_cast<TlsWatch*>(arg);
    X509* cert = X509_STORE_CTX_get0_cert(xs);
    if (!cert) return 0;
    ++w->handshakes;
    w->seen = true;
    w->leaf = describe(cert, w->server);
    bool ok;
    if (!w->pin.empty() && w->leaf.sha256 == w->pin) {
        ok = true;
    } else {
        // Without a pin the library checks the host name after the handshake; with one, the
        // library's checks are off and a certificate other than the pinned one has to pass
        // the whole check here.
        if (!w->pin.empty()) {
            X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(xs);
            if (is_ip_address(w->host))
                X509_VERIFY_PARAM_set1_ip_asc(param, w->host.c_str());
            else
                X509_VERIFY_PARAM_set1_host(param, w->host.c_str(), 0);
        }
        ok = X509_verify_cert(xs) == 1;
        if (!ok) {
            const int err = X509_STORE_CTX_get_error(xs);
            w->leaf.problem = err == X509_V_ERR_HOSTNAME_MISMATCH || err == X509_V_ERR_IP_ADDRESS_MISMATCH
                                  ? transfer_tr("the certificate was issued for another host name")
                                  : X509_verify_cert_error_string(err);
        }
    }
    w->last_ok = ok;
    return ok ? 1 : 0;
}

}  // namespace

int tls_context_setup(void*, void* ssl_ctx, void* watch) {
    auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
    auto* w = static_cast<TlsWatch*>(watch);
    if (!w->pin.empty()) {
        // The library's checks are off for a pinned server; ours needs the roots for a
        // certificate that is not the pinned one, and must be able to fail the handshake.
        SSL_CTX_set_default_verify_paths(ctx);
        add_system_roots(ctx);
        if (!w->ca_file.empty()) SSL_CTX_load_verify_locations(ctx, w->ca_file.c_str(), nullptr);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    } else if (w->ca_file.empty()) {
        // The library has loaded its default roots, which on Windows are none.
        add_system_roots(ctx);
    }
    SSL_CTX_set_cert_verify_callback(ctx, &verify_certificate, w);
    return 0;  // CURLE_OK
}

bool system_roots_needed() { return !system_roots().empty(); }

int system_roots_setup(void*, void* ssl_ctx, void*) {
    add_system_roots(static_cast<SSL_CTX*>(ssl_ctx));
    return 0;  // CURLE_OK
}

}  // namespace tv
