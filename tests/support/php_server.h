#pragma once
// PHP's built-in web server (php -S 127.0.0.1:PORT -t ROOT) on a free loopback port.
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tvtest {

struct PhpServerOptions {
    int workers = 0;       // >0 sets PHP_CLI_SERVER_WORKERS (scripts that call back into a server)
    std::string router;    // optional router script, passed after the options
    std::vector<std::string> ini = {};  // "name=value" settings, each passed with -d
    std::string user = {};              // run as this user (runuser; the tests run as root)
};

class PhpServer {
public:
    explicit PhpServer(const std::string& root, PhpServerOptions options = {});
    ~PhpServer();
    PhpServer(const PhpServer&) = delete;
    PhpServer& operator=(const PhpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT/" + path
    std::string url(const std::string& path = "") const;
    // What the server wrote to its stderr (its access log).
    std::string log_text() const;
    void stop();

private:
    TempDir work_;
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

}  // namespace tvtest
