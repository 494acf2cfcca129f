#pragma once
// A loopback port where the system accepts connections and nothing ever answers: a server
// that has gone quiet, for tests of cancels and time-outs.
#include <gtest/gtest.h>

#include <string>

#include "platform/sockets.h"

namespace tvtest {

class SilentPort {
public:
    SilentPort() : socket_(tv::listen_on_loopback(port_)) {
        if (socket_ == tv::no_socket) ADD_FAILURE() << "no silent port";
    }
    ~SilentPort() {
        if (socket_ != tv::no_socket) tv::close_socket(socket_);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    int port_ = 0;
    tv::Socket socket_;
};

}  // namespace tvtest
