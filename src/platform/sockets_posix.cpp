#include "platform/sockets.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tv {

Socket open_socket(int domain, int type, int protocol) {
  const int fd = ::socket(domain, type | SOCK_CLOEXEC, protocol);
  return fd < 0 ? no_socket : fd;
}

void shutdown_socket(Socket socket) { ::shutdown(socket, SHUT_RDWR); }

int close_socket(Socket socket) { return ::close(socket); }

bool is_ip_address(const std::string& host) {
  unsigned char buf[16];
  return ::inet_pton(AF_INET, host.c_str(), buf) == 1 || ::inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

}  // namespace tv
