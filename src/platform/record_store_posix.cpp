// POSIX: each store is one file, <root>/<vendor>/records, replaced whole under a lock.
#include "platform/record_store.h"

#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tv {
namespace {

constexpr const char* kHeader = "# tarvolo record store 1";

// These are the bytes the file format uses itself: line breaks, the brackets of a key line, the
// backslash between components, the "=" after a name and "%". Bytes from 0x80 up are stored
// unchanged.
bool needs_escape(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '%' || c == '\\' || c == '[' || c == ']' || c == '=';
}

std::string escape(const std::string& s) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (needs_escape(c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The reverse of escape: "%3D" gives 3 * 16 + 13 = 61, which is "=". A "%" without two hex digits
// after it is kept as it stands.
std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Only the separators stay bare backslashes: {"a\b", "c"} becomes a%5Cb\c. That is why split_key
// can cut at each backslash first and unescape the pieces afterwards.
std::string join_key(const KeyPath& k) {
    std::string out;
    for (std::size_t i = 0; i < k.size(); ++i) {
        if (i) out += '\\';
        out += escape(k[i]);
    }
    return out;
}

KeyPath split_key(const std::string& s) {
    KeyPath k;
    if (s.empty()) return k;
    std::size_t start = 0;
    for (;;) {
        std::size_t sep = s.find('\\', start);
        k.push_back(unescape(s.substr(start, sep == std::string::npos ? std::string::npos : sep - start)));
        if (sep == std::string::npos) break;
        start = sep + 1;
    }
    return k;
}

// Reads a store file; a missing or damaged file gives what could be read.
RecordStore::Tree load_tree(const std::string& file) {
    RecordStore::Tree tree;
    std::ifstream in(file, std::ios::binary);
    if (!in) return tree;
    std::string line;
    RecordStore::Group* group = nullptr;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            // The pointer stays valid while more keys are added, because std::map does not move
            // its elements. A key line that appears twice continues the same group.
            group = &tree[split_key(line.substr(1, line.size() - 2))];
            continue;
        }
        // The first "=" ends the name, since escape leaves none inside it. In "i count=5" it is at
        // 7, so the name is the 5 characters from position 2. The checks on the first two
        // characters keep it at 2 or later, so eq - 2 cannot wrap.
        std::size_t eq = line.find('=');
        if (!group || line.size() < 3 || line[1] != ' ' || eq == std::string::npos) continue;
        char type = line[0];
        if (type != 's' && type != 'i' && type != 'b') continue;
        (*group)[unescape(line.substr(2, eq - 2))] = RecordStore::Value{type, unescape(line.substr(eq + 1))};
    }
    return tree;
}

std::string serialise(const RecordStore::Tree& tree) {
    std::ostringstream out;
    out << kHeader << '\n';
    for (const auto& [key, group] : tree) {
        out << '[' << join_key(key) << "]\n";
        for (const auto& [name, value] : group)
            out << value.type << ' ' << escape(name) << '=' << escape(value.text) << '\n';
    }
    return out.str();
}

// The search starts one past the last separator, so "/a/b" makes "/a" and then "/a/b", never an
// empty name for the root. EEXIST also comes back for a plain file, which is why the stat at the
// end decides.
bool make_dirs(const std::string& dir) {
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        partial = dir.substr(0, pos);
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st{};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Holds an exclusive advisory lock on the store's lock file for its lifetime.
class FileLock {
public:
    explicit FileLock(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        // Waits until another holder lets go; a signal during the wait only restarts it.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A variable that is set but empty counts as not set.
std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

}  // namespace

RecordRoots RecordRoots::from_environment() {
    RecordRoots r;
    std::string config = env_or("XDG_CONFIG_HOME", "");
    if (config.empty()) config = env_or("HOME", ".") + "/.config";
    r.user_dir = env_or("TARVOLO_RECORD_USER_DIR", config);
    r.machine_dir = env_or("TARVOLO_RECORD_MACHINE_DIR", "/etc");
    return r;
}

bool RecordStore::NameLess::operator()(const std::string& a, const std::string& b) const { return a < b; }

std::string RecordStore::store_name(const std::string& root, bool) const {
    return root + "/" + vendor_ + "/records";
}

RecordStore::Tree RecordStore::load(const std::string& root, bool machine) const {
    return load_tree(store_name(root, machine));
}

// Each early return leaves pending_ and user_ as they were, so a later flush can try the same
// changes again.
bool RecordStore::write_pending() {
    std::string dir = roots_.user_dir + "/" + vendor_;
    if (!make_dirs(dir)) return false;
    // The lock sits on a file of its own because the rename below replaces the store file; a lock
    // on that would stay with the old one.
    FileLock lock(dir + "/records.lock");
    if (!lock.held()) return false;

    // Replay our changes on what is on disk now, so keys another process wrote
    // since we read the file survive.
    Tree tree = load_tree(user_file());
    for (const Change& c : pending_) apply(tree, c);

    // The temporary file lies beside the store file, so the rename stays within one folder and
    // readers, which take no lock, find either the old content or the new.
    std::string tmp = user_file() + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    // The data is synced before the rename, so the store's name does not come to point at content
    // that is not yet on disk.
    bool ok = write_all(fd, serialise(tree)) && ::fsync(fd) == 0;
    // close comes first in the expression so that it runs even when the write has failed.
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.c_str(), user_file().c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    // From here on reads also see what other processes had saved.
    user_ = std::move(tree);
    pending_.clear();
    return true;
}

}  // namespace tv
