#pragma once
// Network sockets as the system numbers them, for code that opens and closes them on behalf of
// the transfer library.
#include <cstdint>
#include <string>

namespace tv {

// The library's own socket type (curl_socket_t): a descriptor on POSIX, a pointer-sized SOCKET
// handle on Windows.
#if defined(_WIN32)
using Socket = std::uintptr_t;
inline constexpr Socket no_socket = ~Socket(0);
#else
using Socket = int;
inline constexpr Socket no_socket = -1;
#endif

// A new socket that child processes do not inherit; no_socket on a failure.
Socket open_socket(int domain, int type, int protocol);
// Ends both directions without closing it. On POSIX a wait on it in another thread returns at
// once; on Windows that wait may go on until the peer reacts, so a caller must not rely on it.
void shutdown_socket(Socket socket);
// 0, or -1 on an error.
int close_socket(Socket socket);

// Whether `host` is an IPv4 or IPv6 address in text form rather than a name.
bool is_ip_address(const std::string& host);

// A TCP socket listening on 127.0.0.1 at a free port, which `port` receives; no_socket when
// none can be had.
Socket listen_on_loopback(int& port);

}  // namespace tv
