#pragma once
// Small POSIX file helpers shared by the record store and the log.
#include <string_view>

namespace tv {

// Writes every byte, going on after short writes and interruptions; false on an error.
bool write_all(int fd, std::string_view data);

}  // namespace tv
