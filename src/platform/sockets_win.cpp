// Before any other Windows header: <windows.h> alone brings the old winsock.h, and the lean
// define keeps wincrypt.h's X509_NAME and friends away from code that uses OpenSSL's.
#define WIN32_LEAN_AND_MEAN
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <type_traits>

#include "platform/sockets.h"

namespace tv {

static_assert(std::is_same_v<Socket, SOCKET>);
static_assert(no_socket == INVALID_SOCKET);

Socket open_socket(int domain, int type, int protocol) {
  // Overlapped, as socket() makes them: the library may wait on them with events.
  return ::WSASocketW(domain, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

void shutdown_socket(Socket socket) { ::shutdown(socket, SD_BOTH); }

int close_socket(Socket socket) { return ::closesocket(socket) == 0 ? 0 : -1; }

bool is_ip_address(const std::string& host) {
  unsigned char buf[16];
  return ::inet_pton(AF_INET, host.c_str(), buf) == 1 || ::inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

Socket listen_on_loopback(int& port) {
  // A program may ask before anything else has started the socket library.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) return no_socket;
  const Socket s = open_socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == no_socket) return no_socket;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 8) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::closesocket(s);
    return no_socket;
  }
  port = ntohs(a.sin_port);
  return s;
}

}  // namespace tv
