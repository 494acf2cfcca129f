#define WIN32_LEAN_AND_MEAN
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <stdexcept>

#include "platform/sockets.h"
#include "support/wait.h"

namespace tvtest {

int free_port() {
    int port = 0;
    const tv::Socket s = tv::listen_on_loopback(port);  // starts the socket library too
    if (s == tv::no_socket) throw std::runtime_error("cannot bind a loopback port");
    tv::close_socket(s);
    return port;
}

bool port_open(int port, const char* host) {
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) return false;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    ::inet_pton(AF_INET, host, &a.sin_addr);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::closesocket(s);
    return ok;
}

}  // namespace tvtest
