#pragma once
// The private key that SFTP logins to a server use in this run in place of the password, the
// counterpart of the trusted host key: set once per run for the account's server
// (prepare_ftp_security) and used by every client on every thread that connects there.
//
// The passphrase is a secret: it goes to the library and nowhere else; no text made here
// carries it.
#include <optional>
#include <string>

namespace tv {

struct SshLoginKey {
    std::string file;        // OpenSSH (or PEM) private key; the public key is derived from it
    std::string passphrase;  // "" for a key without one
};

// Logins to `server` ("host:port", as sftp_server_of_url names it) use this key; an empty file
// returns them to the password. Forgets a failure noted for the server.
void use_ssh_login_key(const std::string& server, const std::string& file, const std::string& passphrase);
std::optional<SshLoginKey> ssh_login_key(const std::string& server);

// Why a key login failed, for the message the user sees.
enum class KeyLoginFailure {
    unreadable,     // the file cannot be opened
    unusable,       // a wrong passphrase, or not a private key the library reads
    not_accepted,   // the server does not take this key for the user
};
// Whether the file holds an RSA key (told by its unencrypted public part; no passphrase needed).
bool ssh_key_is_rsa(const std::string& file);
// Whether the SSH library signs RSA logins and checks RSA host keys with SHA-2 (libssh2 1.11 and
// later); without it, servers since OpenSSH 8.8 refuse RSA keys.
bool ssh_library_signs_rsa_with_sha2();
// Called by the client when a key login was refused; `library_text` is the library's reason.
void note_key_login_failure(const std::string& server, const std::string& library_text);
struct KeyLoginProblem {
    std::string server;
    std::string file;
    KeyLoginFailure failure = KeyLoginFailure::not_accepted;
};
std::optional<KeyLoginProblem> last_key_login_problem();
// A login without a key was refused: its message is the password's, not an earlier key's.
void forget_key_login_problem();
// The user's message for a key login that failed.
std::string key_login_message(const KeyLoginProblem& problem);

// Whether a key file can be given to the library: "" when it can be read, else the message.
// Checked before any connection, so that a mistyped path ends a run at once.
std::string ssh_key_file_problem(const std::string& file);

// Forgets every key and failure (tests; a new run).
void reset_ssh_login_keys();

}  // namespace tv
