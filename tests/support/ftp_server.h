#pragma once
// The loopback FTP server of tests/fixtures/ftpserver.py, started on a free port.
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tvtest {

struct FtpServerOptions {
    std::string user = "tester";
    std::string password = "secret";
    std::string root;                    // empty: a fresh TempDir owned by the server
    // Fault switches of ftpserver.py, e.g. {"--stor-fail", "451", "--delay-ms", "10"}:
    // --refuse-passive, --refuse-quoted-chmod, --stor-fail CODE, --stor-fail-count N,
    // --stor-fail-match SUFFIX (only STORs of paths ending so fail),
    // --refuse-after N, --max-cons N, --delay-ms MS, --drop-data-after BYTES,
    // --drop-data-count N, --refuse-login, --refuse-overwrite, --refuse-dele, --refuse-rename,
    // --deny NAME (CWD/LIST of a folder so named gets 550; repeatable),
    // --list-delay-ms MS, --list-delay-match SUFFIX (only LISTs of folders ending so wait),
    // --host 127.x.y.z (then url() is not the address to use),
    // --tls-cert PEM --tls-key PEM (explicit TLS; TestCertificates::server_switches),
    // --tls-required (no login or data connection without TLS),
    // --tls-require-reuse (a data connection must resume the control connection's session)
    std::vector<std::string> switches;
};

// One command as the server received it ("PASS ****" for the password).
struct LoggedCommand {
    int connection = 0;                  // 1, 2, ... in order of arrival
    std::string verb;                    // upper-cased first word ("STOR", "SITE")
    std::string line;                    // the whole command line as sent
};

class FtpServer {
public:
    explicit FtpServer(FtpServerOptions options = {});
    // Default login and a fresh root, with these fault switches.
    explicit FtpServer(std::vector<std::string> switches)
        : FtpServer(FtpServerOptions{"tester", "secret", "", std::move(switches)}) {}
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    int port() const { return port_; }
    // The server's process (for a benchmark that lowers its priority, as if it ran elsewhere).
    int pid() const { return process_ ? process_->pid() : -1; }
    const std::string& root() const { return root_; }
    const std::string& user() const { return options_.user; }
    const std::string& password() const { return options_.password; }
    // "ftp://user:password@127.0.0.1:PORT/" + path (user and password %-escaped)
    std::string url(const std::string& path = "") const;
    // Same server, other login (for refused-login tests).
    std::string url_as(const std::string& user, const std::string& password,
                       const std::string& path = "") const;

    // Every command received since start (or since clear_log()), in order.
    std::vector<LoggedCommand> commands() const;
    // Only the command lines, e.g. {"USER tester", "PASS ****", "PWD", "CWD a", ...}.
    std::vector<std::string> command_lines() const;
    int count(const std::string& verb) const;
    // Number of distinct connections seen.
    int connections() const;
    void clear_log();
    // While held the server answers nothing (two minutes at most): a test looks at a client
    // that waits for its next reply, then releases the server.
    void hold();
    void release();
    // Raw log text (for diagnostics in failure messages).
    std::string log_text() const;

    void stop();

private:
    FtpServerOptions options_;
    std::unique_ptr<TempDir> own_root_;
    TempDir work_;                       // the command log and the server's stderr
    std::string root_;
    std::string log_path_;
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

// Path of a file under tests/fixtures/.
std::string fixture_path(const std::string& relative);

}  // namespace tvtest
