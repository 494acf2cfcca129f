#pragma once
// Debian's OpenSSH server on a free loopback port, with a host key and config of its own,
// serving SFTP only, to one user ("tarvolo-sftp", made by scripts/setup) whose password is new
// and random at each start. Its sessions start in root(), which the user owns. It has to be
// started by root, as sshd is; tests that use it share the RESOURCE_LOCK "sftp-user", since
// each start sets the user's password. The user may also log in with either of two ed25519 keys
// made at each start, one of them behind a passphrase.
#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tvtest {

class SshdServer {
public:
    // Whether this machine can run one (sshd and the user are there and we are root); when not,
    // why.
    static std::string unavailable_reason();

    // How the server lets the user log in with the password: as "password", or only through
    // "keyboard-interactive" questions (PAM), as some hosting providers' servers do.
    enum class PasswordLogin { password, keyboard_interactive };
    struct Options {
        PasswordLogin login = PasswordLogin::password;
        std::string host_key_type = "ed25519";  // as ssh-keygen -t names it
        bool sftp = true;  // false: SSH logins, but no SFTP subsystem (a shell-only account)
    };
    explicit SshdServer(const Options& options);
    explicit SshdServer(PasswordLogin login = PasswordLogin::password) : SshdServer(Options{login}) {}
    ~SshdServer();
    SshdServer(const SshdServer&) = delete;
    SshdServer& operator=(const SshdServer&) = delete;

    int port() const { return port_; }
    const std::string& root() const { return root_; }
    std::string user() const { return "tarvolo-sftp"; }
    const std::string& password() const { return password_; }
    // The host key's fingerprint, as `ssh-keygen -l` prints it ("SHA256:...").
    const std::string& fingerprint() const { return fingerprint_; }
    // Private keys (OpenSSH format) whose public halves the server accepts for the user.
    const std::string& key_file() const { return key_file_; }
    const std::string& protected_key_file() const { return protected_key_file_; }
    const std::string& key_passphrase() const { return key_passphrase_; }
    // A private key the server does not accept.
    const std::string& foreign_key_file() const { return foreign_key_file_; }
    // A new private key without passphrase of this type (as ssh-keygen -t names it, "rsa",
    // "ecdsa"), whose public half the server then accepts for the user.
    std::string make_accepted_key(const std::string& type);
    // "sftp://host:port/~/": the user's session folder, root().
    std::string url() const;
    // The server's own log (for failure messages and to see what a client sent).
    std::string log_text() const;

private:
    TempDir work_;
    std::string root_;
    std::string password_;
    std::string fingerprint_;
    std::string key_file_;
    std::string protected_key_file_;
    std::string key_passphrase_;
    std::string foreign_key_file_;
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

}  // namespace tvtest
