#pragma once
// Small POSIX file helpers shared by every writer of files.
#include <cstddef>
#include <string_view>

namespace tv {

// Writes every byte, going on after short writes and interruptions; false on an error, and
// when the system takes nothing (write returns 0), which no retry would change.
bool write_all(int fd, std::string_view data);
inline bool write_all(int fd, const char* data, std::size_t size) {
    return write_all(fd, std::string_view(data, size));
}

}  // namespace tv
