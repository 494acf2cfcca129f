#include "support/file_access.h"

#include <sys/stat.h>

#include <filesystem>

namespace tvtest {

std::optional<bool> private_to_user(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return (st.st_mode & 07777) == (S_ISDIR(st.st_mode) ? 0700u : 0600u);
}

int server_file_mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

std::string server_path(const std::string& path) { return path; }

bool server_remove_tree(const std::string&) { return false; }

void server_symlink(const std::string& target, const std::string& link) {
    std::filesystem::create_symlink(target, link);
}

}  // namespace tvtest
