/*
 * Keeps the process-wide record of which SFTP host keys are trusted, which were refused and why
 * the last session setup failed. An offered key is hashed to a fingerprint and compared with the
 * one stored under the server's "host:port"; a mismatch is stored for the caller to show, and
 * trusting a key removes that entry. One mutex guards all three stores. It is not recursive, so a
 * function holding it must not call another that takes it.
 */
#include "transfer/ssh_host_keys.h"

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "transfer/ftp_error_text.h"

namespace tv {

namespace {

// The accessors below hand out bare references and do not lock, so callers hold this mutex for as
// long as they use them.
std::mutex& lock() {
    static std::mutex m;
    return m;
}
std::map<std::string, std::string>& trusted() {
    static std::map<std::string, std::string> keys;
    return keys;
}
std::map<std::string, HostKeyInfo>& rejected() {
    static std::map<std::string, HostKeyInfo> keys;
    return keys;
}

// One slot for all servers: a later failure overwrites an earlier one.
std::optional<SshSetupFailure>& setup_failure() {
    static std::optional<SshSetupFailure> failure;
    return failure;
}

// The name is only for display; trust is decided by the fingerprint.
std::string type_name(int type) {
    switch (type) {
        case CURLKHTYPE_RSA1:
        case CURLKHTYPE_RSA: return "RSA";
        case CURLKHTYPE_DSS: return "DSA";
        case CURLKHTYPE_ECDSA: return "ECDSA";
        case CURLKHTYPE_ED25519: return "ED25519";
        default: return "unknown type";
    }
}

}  // namespace

std::string sftp_server_of_url(const std::string& url) {
    if (url.size() < 7) return {};
    std::string scheme = url.substr(0, 7);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme != "sftp://") return {};
    std::string authority = url.substr(7, url.find('/', 7) == std::string::npos ? std::string::npos
                                                                                 : url.find('/', 7) - 7);
    // Cuts at the last "@", so a login that itself contains one is removed whole:
    // "me@site@HOST:2222" leaves "HOST:2222", and the result is "host:2222".
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    std::string host = authority, port = "22";
    // The brackets stay part of the host, and colons inside them are not taken for the port
    // separator: "[::1]:2222" gives host "[::1]" and port "2222".
    if (!authority.empty() && authority[0] == '[') {  // [v6 address]:port
        const size_t close = authority.find(']');
        host = authority.substr(0, close == std::string::npos ? std::string::npos : close + 1);
        if (close != std::string::npos && close + 1 < authority.size() && authority[close + 1] == ':')
            port = authority.substr(close + 2);
    } else if (const size_t colon = authority.rfind(':'); colon != std::string::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    // A colon with nothing after it leaves the port empty, which also means 22.
    return host + ":" + (port.empty() ? "22" : port);
}

std::string host_key_fingerprint(const unsigned char* key, std::size_t length) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(key, length, digest);
    // Base64 turns 32 digest bytes into 4 * 11 = 44 characters, and the encoder adds a terminating
    // zero, hence 45.
    unsigned char text[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    const int n = EVP_EncodeBlock(text, digest, SHA256_DIGEST_LENGTH);
    std::string b64(reinterpret_cast<const char*>(text), n > 0 ? static_cast<size_t>(n) : 0);
    while (!b64.empty() && b64.back() == '=') b64.pop_back();
    return "SHA256:" + b64;
}

// On false, `out` is left untouched.
bool normalise_host_key_fingerprint(const std::string& text, std::string& out) {
    if (text.size() < 7) return false;
    std::string prefix = text.substr(0, 7);
    std::transform(prefix.begin(), prefix.end(), prefix.begin(), [](unsigned char c) { return std::toupper(c); });
    if (prefix != "SHA256:") return false;
    // Only the prefix is case-folded; in base64 upper and lower case are different values.
    std::string b64 = text.substr(7);
    while (!b64.empty() && b64.back() == '=') b64.pop_back();
    // The 44 characters of an encoded SHA-256 end in one "=", so 43 remain without padding.
    if (b64.size() != 43) return false;
    for (unsigned char c : b64)
        if (!std::isalnum(c) && c != '+' && c != '/') return false;
    out = "SHA256:" + b64;
    return true;
}

// Replaces any key trusted before. The fingerprint is later compared character by character, so it
// must have the exact form host_key_fingerprint produces.
void trust_host_key(const std::string& server, const std::string& fingerprint) {
    std::lock_guard<std::mutex> guard(lock());
    trusted()[server] = fingerprint;
    rejected().erase(server);
}

std::string trusted_host_key(const std::string& server) {
    std::lock_guard<std::mutex> guard(lock());
    const auto it = trusted().find(server);
    return it == trusted().end() ? std::string() : it->second;
}

bool check_host_key(const std::string& server, int type, const unsigned char* key, std::size_t length) {
    const std::string fingerprint = host_key_fingerprint(key, length);
    std::lock_guard<std::mutex> guard(lock());
    const auto it = trusted().find(server);
    if (it != trusted().end() && it->second == fingerprint) return true;
    // The last field, `changed`, is true only if some key is already trusted for the server; a
    // first contact leaves it false.
    rejected()[server] = HostKeyInfo{server, type_name(type), fingerprint, it != trusted().end()};
    return false;
}

std::optional<HostKeyInfo> rejected_host_key(const std::string& server) {
    std::lock_guard<std::mutex> guard(lock());
    const auto it = rejected().find(server);
    if (it == rejected().end()) return std::nullopt;
    return it->second;
}

void note_ssh_setup_failure(const std::string& library_text) {
    // The library's texts (libcurl over libssh2): the session's handshake and its error number
    // (-5: the key exchange failed), or the SFTP subsystem's start.
    SshSetupFailure failure = SshSetupFailure::broken_off;
    // The comma after -5 belongs to the pattern, so that a longer number such as -50 does not
    // match. Text that fits neither pattern counts as broken_off.
    if (library_text.find("Failure initializing sftp session") != std::string::npos)
        failure = SshSetupFailure::no_sftp;
    else if (library_text.find("Failure establishing ssh session: -5,") != std::string::npos)
        failure = SshSetupFailure::no_common_method;
    std::lock_guard<std::mutex> guard(lock());
    setup_failure() = failure;
}

std::optional<SshSetupFailure> last_ssh_setup_failure() {
    std::lock_guard<std::mutex> guard(lock());
    return setup_failure();
}

std::string ssh_setup_failure_message(SshSetupFailure failure) {
    switch (failure) {
    case SshSetupFailure::no_common_method:
        return transfer_tr("The SFTP server and this installer have no method of encryption or host key in "
                           "common, so no secure connection could be made.\n") +
               transfer_tr("A server whose only host key is RSA is one such case. Ask your hosting provider, "
                           "or install over FTP with TLS.");
    case SshSetupFailure::no_sftp:
        return transfer_tr("The server accepted the login but offers no SFTP to this account.\n") +
               transfer_tr("Ask your hosting provider to enable SFTP, or install over FTP.");
    // Leaves the switch for the general message below.
    case SshSetupFailure::broken_off: break;
    }
    return transfer_tr("The SFTP server ended the connection while it was being set up.\n") +
           transfer_tr("It may allow only a few connections at once; try again in a moment.");
}

void reset_host_keys() {
    std::lock_guard<std::mutex> guard(lock());
    trusted().clear();
    rejected().clear();
    setup_failure().reset();
}

std::string host_key_description(const HostKeyInfo& info) {
    return "Server: " + info.server + "\nKey type: " + info.type + "\nFingerprint: " + info.fingerprint + "\n";
}

}  // namespace tv
