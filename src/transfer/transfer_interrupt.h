#pragma once
// Cuts off, from any thread and at once, every request of the clients that point at it
// (CFTPClient::interrupt). A request waits in poll() on its sockets, and the progress callback
// only runs about once a second while nothing arrives; shutting the sockets down wakes the
// poll at once (on POSIX; on Windows the next progress callback ends it), so a closing window
// never waits for a silent server. After interrupt() new sockets are refused and every progress
// callback aborts, until reset().
#include <atomic>
#include "platform/counting_semaphore.h"
#include <set>

#include "platform/sockets.h"

namespace tv {

class TransferInterrupt {
public:
    TransferInterrupt() = default;
    TransferInterrupt(const TransferInterrupt&) = delete;
    TransferInterrupt& operator=(const TransferInterrupt&) = delete;

    void interrupt();
    bool interrupted() const { return interrupted_.load(); }
    // Only while no client uses it (its threads have ended).
    void reset() { interrupted_ = false; }

    // For the client's socket callbacks: a new socket (no_socket once interrupted) and its
    // close.
    Socket open_socket(int domain, int type, int protocol);
    int close_socket(Socket socket);

private:
    std::atomic<bool> interrupted_{false};
    // Sockets that are open right now; shutdown and close both happen under the lock, so a
    // shutdown never reaches a socket number that has been closed and given out again.
    tv::counting_semaphore<1> lock_{1};
    std::set<Socket> sockets_;
};

}  // namespace tv
