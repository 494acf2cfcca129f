#include "transfer/transfer_interrupt.h"

#include <sys/socket.h>
#include <unistd.h>

#include "platform/sem_guard.h"

namespace tv {

void TransferInterrupt::interrupt() {
    SemGuard hold(lock_);
    interrupted_ = true;
    // shutdown (not close): the library still owns the descriptors and closes them itself;
    // a poll waiting on one returns at once, a connect under way is dropped.
    for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
}

int TransferInterrupt::open_socket(int domain, int type, int protocol) {
    SemGuard hold(lock_);
    if (interrupted_) return -1;
    const int fd = ::socket(domain, type | SOCK_CLOEXEC, protocol);
    if (fd >= 0) sockets_.insert(fd);
    return fd;
}

int TransferInterrupt::close_socket(int fd) {
    SemGuard hold(lock_);
    sockets_.erase(fd);
    return ::close(fd);
}

}  // namespace tv
