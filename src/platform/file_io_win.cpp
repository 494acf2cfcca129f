/*
 * Feeds the data to _write in bounded pieces, each starting after the last accepted byte.
 */
#include <io.h>

#include <cerrno>
#include <climits>

#include "platform/file_io.h"

namespace tv {

bool write_all(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const std::size_t left = data.size() - done;
    // _write returns an int, so a piece must fit one: 3 GiB left starts with 1073741823 bytes.
    const unsigned chunk = left > INT_MAX / 2 ? INT_MAX / 2 : static_cast<unsigned>(left);
    const int n = ::_write(fd, data.data() + done, chunk);
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace tv
