#pragma once
#include <chrono>
#include <functional>

namespace tvtest {

using namespace std::chrono_literals;

// Polls `condition` until it holds or `timeout` has passed; true if it held.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(10),
                std::chrono::milliseconds poll = std::chrono::milliseconds(10));

// A loopback TCP port that was free a moment ago (bound to port 0, then released).
int free_port();

// True if something accepts TCP connections on host:port (an IPv4 address).
bool port_open(int port, const char* host = "127.0.0.1");

}  // namespace tvtest
