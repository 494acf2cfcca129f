#pragma once
// A one-thread FTP control-connection server whose every reply is written by the
// test, for replies no real server library would send (over-long, binary,
// without line end). Serves connections one after the other until destroyed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

namespace tvtest {

class ScriptedFtpServer {
public:
    // reply(command line without line end) -> bytes to send; "" closes the
    // connection, and so does a reply that does not end with a line feed (after it is sent).
    using Script = std::function<std::string(const std::string&)>;

    ScriptedFtpServer(std::string banner, Script reply)
        : banner_(std::move(banner)), reply_(std::move(reply)) {
        listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(listen_fd_, 4) != 0 ||
            getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("scripted server: cannot listen");
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~ScriptedFtpServer() {
        stop_ = true;
        thread_.join();
        close(listen_fd_);
    }
    int port() const { return port_; }
    std::string url(const std::string& path = "") const {
        return "ftp://u:p@127.0.0.1:" + std::to_string(port_) + "/" + path;
    }

private:
    bool wait_readable(int fd) {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) return true;
        }
        return false;
    }
    void send_all(int fd, const std::string& s) {
        size_t off = 0;
        while (off < s.size()) {
            ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += size_t(n);
        }
    }
    void run() {
        while (wait_readable(listen_fd_)) {
            int fd = accept(listen_fd_, nullptr, nullptr);
            if (fd < 0) continue;
            serve(fd);
            close(fd);
        }
    }
    void serve(int fd) {
        send_all(fd, banner_);
        std::string pending;
        char buf[1024];
        while (wait_readable(fd)) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            pending.append(buf, size_t(n));
            size_t nl;
            while ((nl = pending.find("\r\n")) != std::string::npos) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 2);
                std::string out = reply_(line);
                if (out.empty()) return;
                send_all(fd, out);
                if (out.back() != '\n') return;
            }
        }
    }

    std::string banner_;
    Script reply_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace tvtest
