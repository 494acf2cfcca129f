/*
 * Checks a "/"-separated name, splits it into parts and walks down from the base one opened folder
 * at a time, so the file itself is handled relative to the last folder instead of through a whole
 * path. The check comes before the split, which silently drops empty parts and would hide a
 * malformed name such as "a//b". Replacing a file goes through a temporary one in the same folder
 * and a rename.
 */
#include "package/safe_path.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "platform/open_folder.h"

namespace tv {

std::string unsafe_name_reason(const std::string& name) {
    if (name.empty()) return "empty name";
    if (name[0] == '/') return "absolute name";
    if (name.find('\\') != std::string::npos) return "backslash in name";
    if (name.size() >= 2 && name[1] == ':') return "drive letter in name";
    // A std::string can carry a NUL, but a C path call would stop there and use a shorter name
    // than the one checked.
    if (name.find('\0') != std::string::npos) return "NUL in name";
    size_t start = 0;
    // One trailing "/" passes, because the loop ends once start reaches the size: "a/b/" is
    // accepted, "a//b" fails on its empty part. Functions that need a file name test the last
    // character themselves.
    while (start < name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part.empty()) return "empty component in name";
        if (part == "..") return "\"..\" component in name";
        if (part == ".") return "\".\" component in name";
        if (std::string why = system_name_reason(part); !why.empty()) return why;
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

// Descends from base through the first `count` parts, creating missing folders.
OpenFolder descend(const std::string& base, const std::vector<std::string>& parts, size_t count) {
    // The walk stops at the first folder that cannot be entered and hands back that invalid
    // result. For files, count is one less than the number of parts, which keeps the file name out
    // of the walk.
    OpenFolder dir = OpenFolder::open(base);
    for (size_t i = 0; i < count && dir.valid(); ++i) dir = dir.enter(parts[i], true);
    return dir;
}
}  // namespace

bool make_folders_below(const std::string& base, const std::string& relative) {
    std::string rel = relative;
    while (!rel.empty() && rel.back() == '/') rel.pop_back();
    // An empty rest, from "" or "/", means the base itself and skips the check, which would refuse
    // it.
    if (!rel.empty() && !unsafe_name_reason(rel).empty()) return false;
    auto parts = components(rel);
    return descend(base, parts, parts.size()).valid();
}

int open_file_below(const std::string& base, const std::string& relative) {
    // The empty name is refused first, so back() is valid and parts.size() - 1 below cannot wrap.
    if (!unsafe_name_reason(relative).empty() || relative.back() == '/') return -1;
    auto parts = components(relative);
    OpenFolder dir = descend(base, parts, parts.size() - 1);
    return dir.open_file(parts.back());
}

bool remove_file_below(const std::string& base, const std::string& relative) {
    if (!unsafe_name_reason(relative).empty() || relative.back() == '/') return false;
    auto parts = components(relative);
    return descend(base, parts, parts.size() - 1).remove_file(parts.back());
}

bool replace_file_below(const std::string& base, const std::string& relative, const std::string& data,
                        std::string& error) {
    if (!unsafe_name_reason(relative).empty() || relative.back() == '/') {
        error = "unsafe name";
        return false;
    }
    auto parts = components(relative);
    OpenFolder dir = descend(base, parts, parts.size() - 1);
    if (!dir.valid()) {
        error = std::string("cannot enter its folder: ") + std::strerror(errno);
        return false;
    }
    const std::string& name = parts.back();
    int mode = 0644;
    // No value means a new file and leaves 0644; a negative one stops the replacement.
    if (std::optional<int> now = dir.file_mode(name)) {
        if (*now < 0) {
            error = "not a regular file";
            return false;
        }
        mode = *now;
    }
    // A fresh name each attempt: an exclusive create never opens something planted there.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = "." + name + ".tarvolo-" + std::to_string(process_id()) + "-" + std::to_string(attempt);
        fd = dir.create_private_file(temp);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = std::string("cannot create a temporary file: ") + std::strerror(errno);
        return false;
    }
    bool ok = write_all(fd, data.data(), data.size());
    if (!ok) error = std::string("cannot write: ") + std::strerror(errno);
    // Mode and sync come before the rename, so the final name never shows the new data with the
    // wrong bits or still unflushed.
    if (ok && (!OpenFolder::set_mode(fd, mode) || !sync_file(fd))) {
        error = std::string("cannot write: ") + std::strerror(errno);
        ok = false;
    }
    // The close runs even after a failure, but its error is recorded only when nothing failed
    // earlier, which keeps the first reason.
    if (!close_file(fd) && ok) {
        error = std::string("cannot write: ") + std::strerror(errno);
        ok = false;
    }
    if (ok && !dir.rename(temp, name)) {
        error = std::string("cannot rename the temporary file: ") + std::strerror(errno);
        ok = false;
    }
    if (!ok) dir.remove_file(temp);
    return ok;
}

bool write_all_and_close(int fd, const char* data, size_t size) {
    bool ok = write_all(fd, data, size);
    // The close stands first so that && cannot skip it after a failed write.
    return close_file(fd) && ok;
}

}  // namespace tv
