#include "package/safe_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tv {

std::string unsafe_name_reason(const std::string& name) {
    if (name.empty()) return "empty name";
    if (name[0] == '/') return "absolute name";
    if (name.find('\\') != std::string::npos) return "backslash in name";
    if (name.size() >= 2 && name[1] == ':') return "drive letter in name";
    if (name.find('\0') != std::string::npos) return "NUL in name";
    size_t start = 0;
    while (start < name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part.empty()) return "empty component in name";
        if (part == "..") return "\"..\" component in name";
        if (part == ".") return "\".\" component in name";
        start = end + 1;
    }
    return {};
}

bool is_plain_component(const std::string& name) {
    return unsafe_name_reason(name).empty() && name.find('/') == std::string::npos;
}

std::string join_path(const std::string& base, const std::string& relative) {
    if (base.empty()) return relative;
    if (base.back() == '/') return base + relative;
    return base + "/" + relative;
}

namespace {
std::vector<std::string> components(const std::string& rel) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string::npos) end = rel.size();
        if (end > start) out.push_back(rel.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Descends from base through folders, creating them; returns a descriptor of the last one.
int descend(const std::string& base, const std::vector<std::string>& parts, size_t count) {
    int dir = ::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; i < count && dir >= 0; ++i) {
        if (mkdirat(dir, parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
            ::close(dir);
            return -1;
        }
        int next = openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        dir = next;
    }
    return dir;
}
}  // namespace

bool make_folders_below(const std::string& base, const std::string& relative) {
    std::string rel = relative;
    while (!rel.empty() && rel.back() == '/') rel.pop_back();
    if (!rel.empty() && !unsafe_name_reason(rel).empty()) return false;
    auto parts = components(rel);
    int fd = descend(base, parts, parts.size());
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

int open_file_below(const std::string& base, const std::string& relative) {
    if (!unsafe_name_reason(relative).empty() || relative.back() == '/') return -1;
    auto parts = components(relative);
    int dir = descend(base, parts, parts.size() - 1);
    if (dir < 0) return -1;
    int fd = openat(dir, parts.back().c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    ::close(dir);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    fchmod(fd, st.st_mode & 0777);  // never keep set-user, set-group or sticky bits
    return fd;
}

bool remove_file_below(const std::string& base, const std::string& relative) {
    if (!unsafe_name_reason(relative).empty() || relative.back() == '/') return false;
    auto parts = components(relative);
    int dir = descend(base, parts, parts.size() - 1);
    if (dir < 0) return false;
    const bool removed = unlinkat(dir, parts.back().c_str(), 0) == 0;
    ::close(dir);
    return removed;
}

bool replace_file_below(const std::string& base, const std::string& relative, const std::string& data,
                        std::string& error) {
    if (!unsafe_name_reason(relative).empty() || relative.back() == '/') {
        error = "unsafe name";
        return false;
    }
    auto parts = components(relative);
    int dir = descend(base, parts, parts.size() - 1);
    if (dir < 0) {
        error = std::string("cannot enter its folder: ") + std::strerror(errno);
        return false;
    }
    const std::string& name = parts.back();
    mode_t mode = 0644;
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode)) {
            ::close(dir);
            error = "not a regular file";
            return false;
        }
        mode = st.st_mode & 0777;
    }
    // A fresh name each attempt: O_EXCL never opens something planted there.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = "." + name + ".tarvolo-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = std::string("cannot create a temporary file: ") + std::strerror(errno);
        ::close(dir);
        return false;
    }
    bool ok = write_all(fd, data.data(), data.size());
    if (!ok) error = std::string("cannot write: ") + std::strerror(errno);
    if (ok && (fchmod(fd, mode) != 0 || fsync(fd) != 0)) {
        error = std::string("cannot write: ") + std::strerror(errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = std::string("cannot write: ") + std::strerror(errno);
        ok = false;
    }
    if (ok && renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
        error = std::string("cannot rename the temporary file: ") + std::strerror(errno);
        ok = false;
    }
    if (!ok) unlinkat(dir, temp.c_str(), 0);
    ::close(dir);
    return ok;
}

bool write_all_and_close(int fd, const char* data, size_t size) {
    bool ok = write_all(fd, data, size);
    return ::close(fd) == 0 && ok;
}

}  // namespace tv
