/*
 * Repeats write from the first unwritten byte until all are taken; empty data succeeds without a
 * call.
 */
#include "platform/file_io.h"

#include <unistd.h>

#include <cerrno>

namespace tv {

bool write_all(int fd, std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            // A zero return sets no errno of its own.
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace tv
