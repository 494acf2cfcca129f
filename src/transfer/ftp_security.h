#pragma once
// Encryption of FTP connections: the process-wide choice, the certificates the user trusts,
// and what the connections of this run have seen. Shared by every client on every thread.
//
// How a certificate is checked (see tls_check.cpp):
//  - no fingerprint trusted for the server: the library's own checks, against the system's
//    trusted roots (or the CA file of TARVOLO_FTP_CA_FILE) and the host name;
//  - a fingerprint trusted for the server: the library's checks are replaced by ours on
//    every handshake: the leaf certificate's SHA-256 must equal the trusted one, or the
//    certificate must pass the normal chain and host-name checks. There is never a
//    connection without one of the two.
// A certificate that fails is remembered (rejected_certificate) so that the caller can
// show it and ask whether to trust it.
//
// FTP connections use TLS 1.2: servers may insist that every data connection resumes the
// control connection's TLS session, and the library (with OpenSSL) resumes a TLS 1.3 session
// for the first data connection of a control connection only; TLS 1.2 sessions it resumes
// every time.
#include <optional>
#include <string>

namespace tv {

enum class FtpSecurity {
    tls_if_offered,  // AUTH TLS when the server offers it, else plain
    tls_required,    // no login without TLS
    plain,           // never TLS
};

// "tls-if-offered", "tls-required", "plain"
const char* ftp_security_name(FtpSecurity s);
bool parse_ftp_security(const std::string& text, FtpSecurity& out);

void SetFtpSecurity(FtpSecurity s);
FtpSecurity GetFtpSecurity();

// What identifies a server for the switches below: "host:port" (host lower-cased, port 21
// when the address names none). Empty for addresses that are not ftp://.
std::string ftp_server_of_url(const std::string& url);
std::string ftp_server_key(const std::string& host, int port);

struct CertificateInfo {
    std::string server;      // "host:port"
    std::string sha256;      // "AB:CD:..." over the leaf certificate's DER bytes
    std::string subject;
    std::string issuer;
    std::string not_before;
    std::string not_after;
    std::string problem;     // why it was refused
};

// "AB:CD:..." from 64 hexadecimal digits in any case, colons and blanks allowed; false for
// anything else.
bool normalise_fingerprint(const std::string& text, std::string& out);

// The fingerprint trusted for a server in this run ("" when none).
void trust_certificate(const std::string& server, const std::string& sha256);
std::string trusted_certificate(const std::string& server);

// The last certificate of a server that was refused.
void note_rejected_certificate(const CertificateInfo& info);
std::optional<CertificateInfo> rejected_certificate(const std::string& server);
std::optional<CertificateInfo> last_rejected_certificate();

// A TLS session was set up with the server: from now on every connection to it demands TLS.
void note_tls_server(const std::string& server);
bool tls_server_seen(const std::string& server);
// A login to the server went out unencrypted (the server does not offer TLS).
void note_plain_login(const std::string& server);
bool plain_login_seen(const std::string& server);

// The CA file that replaces the system's roots (TARVOLO_FTP_CA_FILE; for tests), or "".
std::string ftp_ca_file();

// Forgets the trusted, rejected and seen servers (tests; a new run).
void reset_ftp_security_state();

// The multi-line description shown with a certificate question or failure.
std::string certificate_description(const CertificateInfo& info);

}  // namespace tv
