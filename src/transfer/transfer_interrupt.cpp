#include "transfer/transfer_interrupt.h"

#include "platform/sem_guard.h"

namespace tv {

void TransferInterrupt::interrupt() {
    SemGuard hold(lock_);
    interrupted_ = true;
    // shutdown (not close): the library still owns the sockets and closes them itself; a poll
    // waiting on one returns, a connect under way is dropped. Where the wait goes on (Windows),
    // the progress callback still ends the request at its next call.
    for (Socket s : sockets_) shutdown_socket(s);
}

Socket TransferInterrupt::open_socket(int domain, int type, int protocol) {
    SemGuard hold(lock_);
    if (interrupted_) return no_socket;
    const Socket s = tv::open_socket(domain, type, protocol);
    if (s != no_socket) sockets_.insert(s);
    return s;
}

int TransferInterrupt::close_socket(Socket socket) {
    SemGuard hold(lock_);
    sockets_.erase(socket);
    return tv::close_socket(socket);
}

}  // namespace tv
