/*
 * Sets up and runs an OpenSSH server for one existing system user, with everything it needs in a
 * temporary folder. The constructor works in a fixed order: check the machine, hand the session
 * folder to the user, make the keys, set a new password, then write the config and start sshd
 * until a port answers. Any step that fails throws, so a constructed server accepts connections.
 * The small helpers run outside programs through ChildProcess, and sshd's log lands in the same
 * folder for log_text().
 */
#include "support/sshd_server.h"
#include "support/file_access.h"
#include "support/wait.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tvtest {

namespace {

const char* kProgram = "/usr/sbin/sshd";
const char* kUser = "tarvolo-sftp";

// Runs a program to its end; its exit status.
int run(const std::vector<std::string>& argv, const ChildProcess::Options& options = {}) {
    ChildProcess p(argv, options);
    return p.wait(std::chrono::seconds(60));
}

// Runs a shell script on the server side (under wine, through the broker: the owners, modes and
// users it handles are the Linux side's); its first line of output, or "" when it succeeds
// without one.
std::pair<int, std::string> shell(const std::string& script, const std::vector<std::string>& args = {},
                                  std::vector<std::pair<std::string, std::string>> env = {}) {
    // The last "sh" becomes $0 of the script, so the entries of args start at $1.
    std::vector<std::string> argv{"/bin/sh", "-c", script, "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess::Options o;
    o.capture_stdout = true;
    o.env = std::move(env);
    ChildProcess p(argv, o);
    std::string line;
    p.read_line(line, std::chrono::seconds(60));
    return {p.wait(std::chrono::seconds(60)), line};
}

std::string random_password() {
    static const char kLetters[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device random;
    std::string out;
    // sizeof counts the closing zero character, so one is taken off to keep it out of the
    // password. The letters leave out look-alikes such as l, I, O, 0 and 1, which leaves 57 to
    // choose from.
    for (int i = 0; i < 20; ++i) out += kLetters[random() % (sizeof kLetters - 1)];
    return out;
}

}  // namespace

// The script prints the first obstacle it meets and still exits with 0, as it does when it finds
// none. A failing status without a line therefore means that the script itself could not run,
// which needs a reason of its own, because an empty result tells the caller that sshd can be used.
std::string SshdServer::unavailable_reason() {
    const auto [status, why] = shell(
        "if [ ! -x \"$1\" ]; then echo \"$1 is not installed\"; "
        "elif [ \"$(id -u)\" != 0 ]; then echo 'sshd must be started by root'; "
        "elif ! getent passwd \"$2\" >/dev/null; then echo \"there is no user \\\"$2\\\" (scripts/setup makes it)\"; fi",
        {kProgram, kUser});
    if (status != 0 && why.empty()) return "the server side cannot be asked whether sshd can run";
    return why;
}

// Under wine the usual temporary folder is inside the prefix, below the checkout, which the
// server's user may not be allowed to enter: the Windows stage names one it can.
SshdServer::SshdServer(const Options& options)
    : work_("tarvolo-sshd", std::getenv("TARVOLO_TEST_SSHD_DIR") ? std::getenv("TARVOLO_TEST_SSHD_DIR") : "") {
    // Checked before anything else is made, so that a missing sshd or user shows as that reason
    // and not as a failure of some later command.
    const std::string why = unavailable_reason();
    if (!why.empty()) throw std::runtime_error(why);
    root_ = work_.file("root");
    // The session folder belongs to the user; /run/sshd is the server's empty folder for its
    // unprivileged part.
    if (shell("mkdir -p \"$1\" /run/sshd && chmod 755 \"$2\" \"$1\" && chown \"$3:\" \"$1\"",
              {root_, work_.path(), kUser})
            .first != 0)
        throw std::runtime_error("cannot hand " + root_ + " to " + kUser);

    const std::string key = work_.file("host_key");
    if (run({"/usr/bin/ssh-keygen", "-q", "-t", options.host_key_type, "-N", "", "-f", key}) != 0)
        throw std::runtime_error("ssh-keygen made no host key");
    ChildProcess::Options listing;
    listing.capture_stdout = true;
    {
        ChildProcess p({"/usr/bin/ssh-keygen", "-l", "-E", "sha256", "-f", key + ".pub"}, listing);
        std::string line;
        p.read_line(line, std::chrono::seconds(30));
        std::istringstream words(line);
        std::string bits;
        // ssh-keygen -l prints the key length, the fingerprint, the comment and the type, as in
        // "256 SHA256:... name (ED25519)", so the second word is the one to keep.
        words >> bits >> fingerprint_;
        p.wait(std::chrono::seconds(30));
    }
    key_file_ = work_.file("user_key");
    protected_key_file_ = work_.file("user_key_protected");
    foreign_key_file_ = work_.file("foreign_key");
    key_passphrase_ = random_password();
    // All three pairs are made alike; what makes the third key foreign is that its public half is
    // left out of authorized_keys below.
    for (const auto& [file, passphrase] : {std::pair{key_file_, std::string()},
                                           std::pair{protected_key_file_, key_passphrase_},
                                           std::pair{foreign_key_file_, std::string()}})
        if (run({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", passphrase, "-C", "tarvolo-test", "-f",
                 file}) != 0)
            throw std::runtime_error("ssh-keygen made no key " + file);
    // Read by the server as the user: the file and its folder are open to all (StrictModes is off).
    work_.write("authorized_keys", work_.read("user_key.pub") + work_.read("user_key_protected.pub"));
    password_ = random_password();
    // The "user:password" line reaches chpasswd through the environment and a pipe, and so stays
    // out of the command's arguments, which other processes can list. It changes the password of
    // the real system account, so a second server started meanwhile would make this password_
    // stale.
    if (shell("chmod 644 \"$1\" && printf '%s\\n' \"$TV_SFTP_LOGIN\" | /usr/sbin/chpasswd",
              {work_.file("authorized_keys")}, {{"TV_SFTP_LOGIN", std::string(kUser) + ":" + password_}})
            .first != 0)
        throw std::runtime_error("chpasswd did not set the password");

    // port_ stays 0 until a server has answered, and so doubles as the sign of success for this
    // loop and for the check after it.
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        const int port = free_port();
        // The server reads these paths itself: in its own form.
        const std::string root = server_path(root_);
        // The stream is a temporary that closes at the end of this statement, so the config is
        // complete on disk before sshd reads it. Each attempt writes the file anew with its own
        // port.
        std::ofstream(work_.file("sshd_config"))
            << "Port " << port << "\nListenAddress 127.0.0.1\nHostKey " << server_path(key)
            << "\nPidFile none\nAuthorizedKeysFile " << server_path(work_.file("authorized_keys"))
            << "\nPubkeyAuthentication yes\n"
            << (options.login == PasswordLogin::password
                    ? "PasswordAuthentication yes\nKbdInteractiveAuthentication no\nUsePAM no\n"
                    : "PasswordAuthentication no\nKbdInteractiveAuthentication yes\nUsePAM yes\n")
            << "PermitRootLogin no\n"
               "AllowUsers " << kUser << "\nStrictModes no\nLogLevel VERBOSE\n"
            << (options.sftp ? "ForceCommand internal-sftp -d " + root + "\nSubsystem sftp internal-sftp -d " + root + "\n"
                             : std::string("ForceCommand /bin/true\n"));
        ChildProcess::Options o;
        o.stderr_file = work_.file("sshd.log");
        // With -D sshd stays in the foreground, so process_ is the server itself and stopping it
        // works; -e sends its log to stderr, which goes to sshd.log.
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{kProgram, "-D", "-e", "-f", work_.file("sshd_config")}, o);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (process_->running() && std::chrono::steady_clock::now() < end) {
            if (port_open(port)) {
                port_ = port;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The process may have exited or may still run without answering; either way it is ended
        // before the next attempt picks another port.
        if (port_ == 0) process_->stop();
    }
    if (port_ == 0) throw std::runtime_error("sshd did not start: " + log_text());
}

// The file name carries the type, so "rsa" gives user_key_rsa beside the keys made at the start.
// sshd reads authorized_keys at each login, so the running server accepts the new key without a
// restart. The old lines are written back with the new one because write() replaces the whole
// file.
std::string SshdServer::make_accepted_key(const std::string& type) {
    const std::string file = work_.file("user_key_" + type);
    if (run({"/usr/bin/ssh-keygen", "-q", "-t", type, "-N", "", "-C", "tarvolo-test", "-f", file}) != 0)
        throw std::runtime_error("ssh-keygen made no " + type + " key");
    work_.write("authorized_keys", work_.read("authorized_keys") + work_.read("user_key_" + type + ".pub"));
    return file;
}

SshdServer::~SshdServer() {
    if (process_) process_->stop();
}

std::string SshdServer::url() const { return "sftp://127.0.0.1:" + std::to_string(port_) + "/~/"; }

std::string SshdServer::log_text() const { return work_.read("sshd.log"); }

}  // namespace tvtest
