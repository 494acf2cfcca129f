/*
 * Runs PHP's built-in web server as a child process that lives no longer than the object. The
 * constructor returns only when the port accepts connections and otherwise throws with the
 * server's stderr, so url() is usable at once. That stderr goes to a file in the object's own
 * temporary folder, where log_text() finds it even after stop().
 */
#include "support/php_server.h"

#include <stdexcept>

#include "support/wait.h"

namespace tvtest {

PhpServer::PhpServer(const std::string& root, PhpServerOptions options) : work_("tarvolo-php") {
    // The port is picked free and handed over; a rare clash shows as a start failure,
    // so try a few ports before giving up.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = free_port();
        std::vector<std::string> argv;
        if (!options.user.empty()) argv = {"/usr/sbin/runuser", "-u", options.user, "--"};
        argv.push_back("/usr/bin/php");
        for (const std::string& setting : options.ini) {
            argv.push_back("-d");
            argv.push_back(setting);
        }
        for (std::string a : {std::string("-S"), "127.0.0.1:" + std::to_string(port_), std::string("-t"), root})
            argv.push_back(std::move(a));
        if (!options.router.empty()) argv.push_back(options.router);
        ChildProcess::Options po;
        po.stderr_file = work_.file("stderr.txt");
        if (options.workers > 0)
            po.env.emplace_back("PHP_CLI_SERVER_WORKERS", std::to_string(options.workers));
        process_ = std::make_unique<ChildProcess>(argv, po);
        const int port = port_;
        // The wait also ends when the process exits, so a server that lost its port moves on to
        // the next attempt without using up the 15 seconds.
        bool up = wait_until([&] { return !process_->running() || port_open(port); },
                             std::chrono::seconds(15));
        // An open port alone proves little, since another process may hold it; the child must
        // still be running too.
        if (up && process_->running()) return;
        process_->stop();
    }
    throw std::runtime_error("php -S did not start: " + log_text());
}

PhpServer::~PhpServer() { stop(); }

void PhpServer::stop() {
    if (process_) process_->stop();
}

std::string PhpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

std::string PhpServer::log_text() const { return work_.read("stderr.txt"); }

}  // namespace tvtest
