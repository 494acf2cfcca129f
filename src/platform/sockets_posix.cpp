/*
 * Thin wrappers over the POSIX socket calls, plus a helper that opens a loopback listener and
 * reports the port it got.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tv {

Socket open_socket(int domain, int type, int protocol) {
  // The flag goes in with the type, so no fork and exec in another thread can slip in before it is
  // set.
  const int fd = ::socket(domain, type | SOCK_CLOEXEC, protocol);
  return fd < 0 ? no_socket : fd;
}

void shutdown_socket(Socket socket) { ::shutdown(socket, SHUT_RDWR); }

int close_socket(Socket socket) { return ::close(socket); }

bool is_ip_address(const std::string& host) {
  // Sixteen bytes hold the larger result, an IPv6 address; only the return value matters. A
  // bracketed "[::1]" counts as a name.
  unsigned char buf[16];
  return ::inet_pton(AF_INET, host.c_str(), buf) == 1 || ::inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

Socket listen_on_loopback(int& port) {
  const Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s == no_socket) return no_socket;
  // The zeroed port lets bind pick a free one, which getsockname then writes back into this
  // struct.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 8) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(s);
    return no_socket;
  }
  port = ntohs(a.sin_port);
  return s;
}

}  // namespace tv
