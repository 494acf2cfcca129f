#pragma once
// Debian's vsftpd on a free loopback port, with a config of its own: anonymous login with
// write access below "www/" of its root (the root itself must not be writable by the login,
// which vsftpd demands of a chroot). It has to be started by root, as vsftpd is.
#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tvtest {

class VsftpdServer {
public:
    // Whether this machine can run one (the program is there and we are root); when not, why.
    static std::string unavailable_reason();

    VsftpdServer();
    ~VsftpdServer();
    VsftpdServer(const VsftpdServer&) = delete;
    VsftpdServer& operator=(const VsftpdServer&) = delete;

    int port() const { return port_; }
    const std::string& root() const { return root_; }
    std::string user() const { return "anonymous"; }
    std::string password() const { return "tester@example.com"; }
    // The server's own log: every command and reply (for failure messages).
    std::string log_text() const;
    void stop();

private:
    TempDir work_;
    std::string root_;
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

}  // namespace tvtest
