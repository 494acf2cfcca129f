#include "support/file_access.h"

#include <sys/stat.h>

namespace tvtest {

std::optional<bool> private_to_user(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return (st.st_mode & 07777) == (S_ISDIR(st.st_mode) ? 0700u : 0600u);
}

}  // namespace tvtest
