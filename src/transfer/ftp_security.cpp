/*
 * Keeps the process-wide choice of FTP encryption and a record of which servers' certificates were
 * trusted or refused, and which servers were reached with or without TLS. The choice is a lone
 * atomic; the rest sits in one struct behind one mutex, which the accessors hold while they read
 * or write and from which they hand out copies. Entries are found by exact text, so callers need
 * the "host:port" form that the two key functions build. The parsing and formatting helpers leave
 * this record alone.
 */
#include "transfer/ftp_security.h"

#include <strings.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "transfer/ftp_error_text.h"

namespace tv {
namespace {

std::atomic<FtpSecurity> g_security{FtpSecurity::tls_if_offered};

// Every field is read and written under lock. last_rejected repeats the newest entry of rejected,
// for a caller that does not know which server was refused.
struct SecurityState {
    std::mutex lock;
    std::map<std::string, std::string> trusted;
    std::map<std::string, CertificateInfo> rejected;
    std::optional<CertificateInfo> last_rejected;
    std::set<std::string> tls_servers;
    std::set<std::string> plain_servers;
};

// Built on first use, which C++ makes thread-safe, so it is ready even for code that runs during
// static initialisation.
SecurityState& state() {
    static SecurityState s;
    return s;
}

std::string lower(std::string s) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 127 can be.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

const char* ftp_security_name(FtpSecurity s) {
    switch (s) {
    case FtpSecurity::tls_required: return "tls-required";
    case FtpSecurity::plain: return "plain";
    case FtpSecurity::tls_if_offered: break;
    }
    // Reached through the break above, so every path returns a name.
    return "tls-if-offered";
}

bool parse_ftp_security(const std::string& text, FtpSecurity& out) {
    // Compares with the names ftp_security_name gives, so writing and reading cannot drift apart.
    // A new enumerator has to be added to this list too. The match is case-sensitive, and out
    // keeps its value on failure.
    for (FtpSecurity s : {FtpSecurity::tls_if_offered, FtpSecurity::tls_required, FtpSecurity::plain})
        if (text == ftp_security_name(s)) {
            out = s;
            return true;
        }
    return false;
}

void SetFtpSecurity(FtpSecurity s) { g_security = s; }
FtpSecurity GetFtpSecurity() { return g_security.load(); }

std::string ftp_server_key(const std::string& host, int port) {
    return lower(host) + ":" + std::to_string(port);
}

std::string ftp_server_of_url(const std::string& url) {
    if (url.size() < 6 || strncasecmp(url.c_str(), "ftp://", 6) != 0) return {};
    std::string authority = url.substr(6, url.find('/', 6) == std::string::npos
                                              ? std::string::npos
                                              : url.find('/', 6) - 6);
    // The last '@' ends the login part, so one inside a user name or password does not cut the
    // host short.
    const auto at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    std::string host = authority;
    int port = 21;
    const auto bracket = authority.find(']');
    const auto colon = authority.rfind(':');
    // A colon starts a port only after a closing bracket: in "[::1]" the last colon belongs to the
    // address and the port stays 21, while "[::1]:2121" splits after the bracket.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        port = std::atoi(authority.c_str() + colon + 1);
    }
    return ftp_server_key(host, port);
}

bool normalise_fingerprint(const std::string& text, std::string& out) {
    std::string hex;
    for (char c : text) {
        if (c == ':' || c == ' ') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        hex.push_back(char(std::toupper(static_cast<unsigned char>(c))));
    }
    // A SHA-256 has 32 bytes, so 64 digits. out is first touched after this check, so a refused
    // text leaves it as it was.
    if (hex.size() != 64) return false;
    out.clear();
    // Puts a colon before each pair but the first: "abcd..." becomes "AB:CD:...". The TLS check
    // builds its fingerprints in the same form and compares them as plain strings.
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        if (i) out.push_back(':');
        out.append(hex, i, 2);
    }
    return true;
}

void trust_certificate(const std::string& server, const std::string& sha256) {
    std::lock_guard<std::mutex> g(state().lock);
    // An empty fingerprint withdraws the trust, so the map never holds an empty one and "" from
    // trusted_certificate means there is none.
    if (sha256.empty())
        state().trusted.erase(server);
    else
        state().trusted[server] = sha256;
}

std::string trusted_certificate(const std::string& server) {
    std::lock_guard<std::mutex> g(state().lock);
    auto it = state().trusted.find(server);
    return it == state().trusted.end() ? std::string() : it->second;
}

void note_rejected_certificate(const CertificateInfo& info) {
    std::lock_guard<std::mutex> g(state().lock);
    // A later refusal replaces the earlier one for the same server; both records change under one
    // lock and so stay in step.
    state().rejected[info.server] = info;
    state().last_rejected = info;
}

std::optional<CertificateInfo> rejected_certificate(const std::string& server) {
    std::lock_guard<std::mutex> g(state().lock);
    auto it = state().rejected.find(server);
    if (it == state().rejected.end()) return std::nullopt;
    return it->second;
}

std::optional<CertificateInfo> last_rejected_certificate() {
    std::lock_guard<std::mutex> g(state().lock);
    return state().last_rejected;
}

void note_tls_server(const std::string& server) {
    std::lock_guard<std::mutex> g(state().lock);
    state().tls_servers.insert(server);
}

bool tls_server_seen(const std::string& server) {
    std::lock_guard<std::mutex> g(state().lock);
    return state().tls_servers.count(server) != 0;
}

void note_plain_login(const std::string& server) {
    std::lock_guard<std::mutex> g(state().lock);
    state().plain_servers.insert(server);
}

bool plain_login_seen(const std::string& server) {
    std::lock_guard<std::mutex> g(state().lock);
    return state().plain_servers.count(server) != 0;
}

std::string ftp_ca_file() {
    const char* v = std::getenv("TARVOLO_FTP_CA_FILE");
    return v ? std::string(v) : std::string();
}

void reset_ftp_security_state() {
    // One lock spans all the clearing, so no thread sees a half-cleared state. The encryption
    // choice in g_security is kept.
    std::lock_guard<std::mutex> g(state().lock);
    state().trusted.clear();
    state().rejected.clear();
    state().last_rejected.reset();
    state().tls_servers.clear();
    state().plain_servers.clear();
}

std::string certificate_description(const CertificateInfo& info) {
    std::string text;
    // The problem line appears only when a reason was recorded. Labels are translated, values are
    // shown as they are.
    if (!info.problem.empty()) text += transfer_tr("Problem: ") + info.problem + "\n";
    text += transfer_tr("SHA-256 fingerprint: ") + info.sha256 + "\n";
    text += transfer_tr("Subject: ") + info.subject + "\n";
    text += transfer_tr("Issuer: ") + info.issuer + "\n";
    text += transfer_tr("Valid from: ") + info.not_before + "\n";
    text += transfer_tr("Valid until: ") + info.not_after + "\n";
    return text;
}

}  // namespace tv
