/*
 * Remembers which private key file and passphrase SFTP logins to each server use, and why the
 * latest key login failed. A client looks up its key by server, reports a refusal through
 * note_key_login_failure, and the caller turns the stored problem into a message with
 * key_login_message. Keys and problem share one mutex, and lookups return copies.
 * ssh_key_file_problem works on the file alone and can run before any key is set.
 */
#include "transfer/ssh_login_key.h"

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

}  // namespace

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
    // The not_accepted case ends up here after the switch, so every path returns a message.
    return transfer_tr("The SFTP server did not accept the login with the SSH key ") + p.file +
           transfer_tr(" (is its public key in the account's authorized keys?)");
}

std::string ssh_key_file_problem(const std::string& file) {
    std::string text;
    // A private key is a few kilobytes; anything far larger is not one.
    const auto size = file_size(file);
    // The tests run left to right and stop at the first failure, so the content is read only for a
    // file of known size up to 1 MiB (1 << 20 = 1048576 bytes). An empty file counts as
    // unreadable.
    if (followed_path_kind(file) != PathKind::file || !size || *size > (1u << 20) || !read_whole_file(file, text) ||
        text.empty())
        return transfer_tr("The SSH key file cannot be read: ") + file;
    // This tail is common to PEM headers such as "BEGIN OPENSSH PRIVATE KEY-----" and "BEGIN RSA
    // PRIVATE KEY-----", and a public key file lacks it. Neither the key data nor the passphrase
    // is tested here; such a failure shows up at login as KeyLoginFailure::unusable.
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
