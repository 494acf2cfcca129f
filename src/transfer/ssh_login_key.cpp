#include "transfer/ssh_login_key.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/files.h"
#include "transfer/ftp_error_text.h"

namespace tv {
namespace {

// Keys are held per server, but there is one problem slot for all: a newer failure overwrites an
// older one, whichever server it came from.
struct KeyState {
    std::mutex lock;
    std::map<std::string, SshLoginKey> keys;
    std::optional<KeyLoginProblem> last_problem;
};

KeyState& state() {
    static KeyState s;
    return s;
}

// The bytes of base64 text; characters outside the alphabet (line ends) are skipped.
std::string base64_decoded(std::string_view text) {
    std::string clean;
    for (const char ch : text)
        if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '+' || ch == '/' || ch == '=') clean.push_back(ch);
    if (clean.empty() || clean.size() % 4 != 0) return {};
    std::string out(clean.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (n < 0) return {};
    // The library counts the padding's bytes too.
    const std::size_t padding = clean.size() - clean.find_last_not_of('=') - 1;
    out.resize(static_cast<std::size_t>(n) - std::min<std::size_t>(padding, static_cast<std::size_t>(n)));
    return out;
}

// A private key file's text; false when it cannot be read. A private key is a few kilobytes;
// anything far larger is not one.
bool read_key_file(const std::string& file, std::string& text) {
    const auto size = file_size(file);
    return followed_path_kind(file) == PathKind::file && size && *size <= (1u << 20) && read_whole_file(file, text) &&
           !text.empty();
}

// Reads one SSH string (32-bit length, then the bytes) at `at`; false when the data ends first.
bool read_ssh_string(const std::string& data, std::size_t& at, std::string& out) {
    if (data.size() < at + 4) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
    const std::size_t length = (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) | (std::size_t(p[2]) << 8) | p[3];
    at += 4;
    if (data.size() - at < length) return false;
    out = data.substr(at, length);
    at += length;
    return true;
}

}  // namespace

bool ssh_library_signs_rsa_with_sha2() {
    const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
    int major = 0, minor = 0;
    if (!v || !v->libssh_version || std::sscanf(v->libssh_version, "libssh2/%d.%d", &major, &minor) != 2)
        return false;
    return major > 1 || (major == 1 && minor >= 11);
}

bool ssh_key_is_rsa(const std::string& file) {
    std::string text;
    if (!read_key_file(file, text)) return false;
    if (text.find("-----BEGIN RSA PRIVATE KEY-----") != std::string::npos) return true;
    static const std::string kBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    const auto begin = text.find(kBegin);
    const auto end = text.find("-----END OPENSSH PRIVATE KEY-----");
    if (begin == std::string::npos || end == std::string::npos || end < begin) return false;
    // "openssh-key-v1\0", cipher, key derivation and its options, the number of keys, then the
    // first public key, whose first string is its type.
    const std::string data = base64_decoded(std::string_view(text).substr(begin + kBegin.size(), end - begin - kBegin.size()));
    static const std::string kMagic("openssh-key-v1\0", 15);
    if (data.compare(0, kMagic.size(), kMagic) != 0) return false;
    std::size_t at = kMagic.size();
    std::string field;
    for (int i = 0; i < 3; ++i)
        if (!read_ssh_string(data, at, field)) return false;
    at += 4;
    std::string public_key, type;
    std::size_t in_key = 0;
    return read_ssh_string(data, at, public_key) && read_ssh_string(public_key, in_key, type) && type == "ssh-rsa";
}

void use_ssh_login_key(const std::string& server, const std::string& file, const std::string& passphrase) {
    std::lock_guard<std::mutex> g(state().lock);
    if (file.empty())
        state().keys.erase(server);
    else
        state().keys[server] = {file, passphrase};
    // A new choice of key makes the old failure of this server stale; a problem noted for another
    // server stays.
    if (state().last_problem && state().last_problem->server == server) state().last_problem.reset();
}

std::optional<SshLoginKey> ssh_login_key(const std::string& server) {
    std::lock_guard<std::mutex> g(state().lock);
    const auto it = state().keys.find(server);
    if (it == state().keys.end()) return std::nullopt;
    return it->second;
}

void note_key_login_failure(const std::string& server, const std::string& library_text) {
    std::lock_guard<std::mutex> g(state().lock);
    const auto it = state().keys.find(server);
    // No key is set for the server, so the refusal was not a key's and an earlier problem is left
    // as it is.
    if (it == state().keys.end()) return;
    // Starts as the server's refusal and is narrowed by the library's text. The order of the tests
    // matters: "Unable to open private key file" also contains "private key file", so the longer
    // phrase has to be tried first.
    KeyLoginProblem p{server, it->second.file, KeyLoginFailure::not_accepted};
    // The library's reasons (libssh2): the file it could not open, the key it could not
    // decrypt or parse, else the server's refusal.
    if (library_text.find("Unable to open private key file") != std::string::npos)
        p.failure = KeyLoginFailure::unreadable;
    else if (library_text.find("private key file") != std::string::npos)
        p.failure = KeyLoginFailure::unusable;
    state().last_problem = p;
}

std::optional<KeyLoginProblem> last_key_login_problem() {
    std::lock_guard<std::mutex> g(state().lock);
    return state().last_problem;
}

void forget_key_login_problem() {
    std::lock_guard<std::mutex> g(state().lock);
    state().last_problem.reset();
}

std::string key_login_message(const KeyLoginProblem& p) {
    switch (p.failure) {
    case KeyLoginFailure::unreadable:
        return transfer_tr("The SSH key file cannot be read: ") + p.file;
    case KeyLoginFailure::unusable:
        return transfer_tr("The SSH key file could not be used: the passphrase is wrong, or it is not a "
                           "private key in OpenSSH format: ") + p.file;
    case KeyLoginFailure::not_accepted: break;
    }
    std::string text = transfer_tr("The SFTP server did not accept the login with the SSH key ") + p.file +
                       transfer_tr(" (is its public key in the account's authorized keys?)");
    // The SSH library of this build signs an RSA key's login with SHA-1 only, which servers
    // refuse by default since OpenSSH 8.8, whether or not the key is authorized.
    if (ssh_key_is_rsa(p.file) && !ssh_library_signs_rsa_with_sha2())
        text += transfer_tr(" It is an RSA key, whose login this installer can sign only with SHA-1, which "
                            "current SSH servers refuse: an Ed25519 or ECDSA key, or the password, works with "
                            "them.");
    return text;
}

std::string ssh_key_file_problem(const std::string& file) {
    std::string text;
    if (!read_key_file(file, text)) return transfer_tr("The SSH key file cannot be read: ") + file;
    if (text.find("PRIVATE KEY-----") == std::string::npos)
        return transfer_tr("The SSH key file holds no private key: ") + file;
    return {};
}

void reset_ssh_login_keys() {
    std::lock_guard<std::mutex> g(state().lock);
    state().keys.clear();
    state().last_problem.reset();
}

}  // namespace tv
