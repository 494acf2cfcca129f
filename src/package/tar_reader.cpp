// Tar reader: libtar parses the headers through our I/O callbacks, which inflate the section
// with zlib and never read past its end. libtar never extracts anything here.
#include "package/archive.h"
#include "package/gzip_section.h"

#include <fcntl.h>
#include <libtar.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>

namespace tv {

namespace {

// The section bounds live process-wide (libtar's callbacks carry only a descriptor), so at
// most one tar section is open at a time.
struct TarSection {
    int64_t offset = 0, length = 0;
    std::atomic<bool> open{false};  // claimed with one exchange: threads never share a section
    GzipSection gz;
    // Guards libtar's GNU long-name handling, which allocates what the header declares and
    // trusts the name to end in a NUL.
    bool in_header = false;
    int64_t longname_blocks = 0;
    bool refused_longname = false;
    // libtar takes any block whose name starts with a NUL for an end block; the archive has
    // only ended when two of them came and both were zero throughout.
    int zero_blocks = 0;
    bool damaged_zero_block = false;
} g_tar;

constexpr int64_t kMaxLongName = 1024;

int64_t octal_field(const char* f, size_t width) {
    int64_t v = 0;
    size_t i = 0;
    while (i < width && (f[i] == ' ' || f[i] == '0')) ++i;
    for (; i < width && f[i] >= '0' && f[i] <= '7'; ++i) {
        v = v * 8 + (f[i] - '0');
        if (v > (int64_t(1) << 40)) return -1;
    }
    if (i < width && f[i] != 0 && f[i] != ' ') return -1;
    return v;
}

int tar_open_cb(const char* path, int flags, ...) {
    if ((flags & O_ACCMODE) != O_RDONLY) {
        errno = EINVAL;  // writing sections is the package tool's job
        return -1;
    }
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!g_tar.gz.open(fd, g_tar.offset, g_tar.length)) {
        errno = ENOMEM;
        return -1;
    }
    return fd;
}

int tar_close_cb(int) {
    g_tar.gz.close();
    return 0;
}

ssize_t tar_read_cb(int, void* buf, size_t n) {
    long got = g_tar.gz.read(buf, n);
    if (got != T_BLOCKSIZE || !g_tar.in_header) return got;
    auto* block = static_cast<char*>(buf);
    if (g_tar.longname_blocks > 0) {
        if (--g_tar.longname_blocks == 0) block[T_BLOCKSIZE - 1] = 0;
        return got;
    }
    if (block[0] == 0) {
        ++g_tar.zero_blocks;
        if (std::any_of(block, block + T_BLOCKSIZE, [](char c) { return c != 0; }))
            g_tar.damaged_zero_block = true;
        return got;
    }
    g_tar.zero_blocks = 0;
    char type = block[156];
    if (type == GNU_LONGNAME_TYPE || type == GNU_LONGLINK_TYPE) {
        int64_t size = octal_field(block + 124, 12);
        if (size < 0 || size > kMaxLongName) {
            g_tar.refused_longname = true;
            errno = EINVAL;
            return -1;
        }
        g_tar.longname_blocks = (size + T_BLOCKSIZE - 1) / T_BLOCKSIZE;
    }
    return got;
}

ssize_t tar_write_cb(int, const void*, size_t) {
    errno = EBADF;
    return -1;
}

tartype_t g_io = {tar_open_cb, tar_close_cb, tar_read_cb, tar_write_cb};

// Where the archive broke, for the log: the entry and the inflated position.
std::string where(const std::string& entry) {
    return " (entry \"" + entry + "\", archive byte " + std::to_string(g_tar.gz.position()) + ")";
}

class TarStream : public ArchiveStream {
public:
    TarStream(TAR* t, int64_t size, std::string name, std::function<void(const std::string&)> damaged)
        : t_(t), left_(size), name_(std::move(name)), damaged_(std::move(damaged)) {}
    int Read(char* buffer, int max) override {
        if (short_) return -1;
        int done = 0;
        while (done < max && (left_ > 0 || have_ > 0)) {
            if (have_ == 0) {
                if (tar_block_read(t_, block_) != T_BLOCKSIZE) {
                    cut_short();
                    return -1;
                }
                have_ = int(std::min<int64_t>(left_, T_BLOCKSIZE));
                at_ = 0;
                left_ -= have_;
            }
            int k = std::min(max - done, have_);
            std::memcpy(buffer + done, block_ + at_, size_t(k));
            at_ += k;
            have_ -= k;
            done += k;
        }
        return done;
    }
    // Consumes the rest of the entry; false when the data ran short.
    bool skip() {
        while (left_ > 0 && !short_) {
            if (tar_block_read(t_, block_) != T_BLOCKSIZE) cut_short();
            else left_ -= std::min<int64_t>(left_, T_BLOCKSIZE);
        }
        have_ = 0;
        return !short_;
    }

private:
    void cut_short() {
        short_ = true;
        left_ = have_ = 0;
        const std::string& gz = g_tar.gz.damage();
        damaged_((gz.empty() ? std::string("entry data cut short") : gz) + where(name_));
    }

    TAR* t_;
    int64_t left_;
    std::string name_;
    std::function<void(const std::string&)> damaged_;
    char block_[T_BLOCKSIZE];
    int have_ = 0, at_ = 0;
    bool short_ = false;
};

void copy_bounded(char* dst, size_t cap, const char* src, size_t src_max) {
    size_t n = std::min(strnlen(src, src_max), cap - 1);
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

class TarReader : public archive {
public:
    ~TarReader() override { CloseSection(); }

    bool OpenSection(const std::string& path, int64_t offset, int64_t length) override {
        refusal_.clear();
        damage_.clear();
        last_.clear();
        if (offset < 0 || length < 0) return false;
        bool expected = false;
        if (!g_tar.open.compare_exchange_strong(expected, true)) return false;
        mine_ = true;
        g_tar.offset = offset;
        g_tar.length = length;
        if (tar_open(&t_, path.c_str(), &g_io, O_RDONLY, 0644, 0) != 0) {
            t_ = nullptr;
            CloseSection();
            return false;
        }
        return true;
    }

    bool CloseSection() override {
        stream_.reset();
        if (t_) {
            // tar_close leaves the last header's long names behind.
            free(t_->th_buf.gnu_longname);
            free(t_->th_buf.gnu_longlink);
            t_->th_buf.gnu_longname = t_->th_buf.gnu_longlink = nullptr;
            tar_close(t_);
        }
        t_ = nullptr;
        if (mine_) g_tar.open = false;
        mine_ = false;
        return true;
    }

    bool NextEntry(ArchiveEntry& e) override {
        e.clear();
        if (!t_) return false;
        if (!damage_.empty() || (stream_ && !stream_->skip())) return end();
        stream_.reset();
        g_tar.in_header = true;
        g_tar.longname_blocks = 0;
        g_tar.refused_longname = false;
        g_tar.zero_blocks = 0;
        g_tar.damaged_zero_block = false;
        int rc = th_read(t_);
        g_tar.in_header = false;
        if (rc == 0 && g_tar.damaged_zero_block) rc = -1;
        if (rc == 1) return at_end();
        if (rc != 0) {
            if (g_tar.refused_longname && g_tar.gz.read_to_end()) {
                refusal_ = "tar long name beyond 1024 characters";
            } else {
                // A changed byte can look like a huge long name: the gzip checksum tells.
                const std::string& gz = g_tar.gz.damage();
                set_damage((gz.empty() ? std::string("tar header damaged") : gz) + where(last_));
            }
            return end();
        }
        const tar_header& h = t_->th_buf;
        if (h.gnu_longname) {
            copy_bounded(e.name, sizeof e.name, h.gnu_longname, kMaxLongName);
        } else if (h.prefix[0]) {
            char joined[160 + 101];
            size_t p = strnlen(h.prefix, 155), n = strnlen(h.name, 100);
            std::memcpy(joined, h.prefix, p);
            joined[p] = '/';
            std::memcpy(joined + p + 1, h.name, n);
            joined[p + 1 + n] = 0;
            copy_bounded(e.name, sizeof e.name, joined, sizeof joined);
        } else {
            copy_bounded(e.name, sizeof e.name, h.name, 100);
        }
        int64_t size = octal_field(h.size, 12);
        int64_t mode = octal_field(h.mode, 8);
        if (size < 0 || size > INT32_MAX || mode < 0) {
            refusal_ = std::string("tar header with an unreadable size or mode: ") + e.name;
            return end();
        }
        e.size = int32_t(size);
        set_entry_mode(e, kind_of(h, e.name, unsigned(mode)), unsigned(mode) & 07777);
        // Links, devices and folders carry no data blocks whatever their size field says;
        // every other kind (extended headers included) is followed by its data.
        bool no_data = h.typeflag >= LNKTYPE && h.typeflag <= FIFOTYPE;
        int64_t data = no_data ? 0 : size;
        last_ = e.name;
        stream_ = std::make_unique<TarStream>(t_, data, last_,
                                              [this](const std::string& what) { set_damage(what); });
        return true;
    }

    bool SkipEntry(ArchiveEntry&) override { return stream_ ? stream_->skip() : false; }
    ArchiveStream* EntryStream() override { return stream_.get(); }

private:
    static char kind_of(const tar_header& h, const char* name, unsigned mode) {
        switch (h.typeflag) {
        case REGTYPE: case AREGTYPE: case CONTTYPE: {
            size_t n = strnlen(name, 1024);
            if (n && name[n - 1] == '/') return 'd';
            unsigned fmt = mode & 0170000;
            if (fmt == 0040000) return 'd';
            if (fmt == 0 || fmt == 0100000) return '-';
            return '?';
        }
        case DIRTYPE: return 'd';
        case SYMTYPE: case LNKTYPE: return 'l';
        case CHRTYPE: return 'c';
        case BLKTYPE: return 'b';
        case FIFOTYPE: return 'p';
        default: return '?';
        }
    }
    bool end() {
        stream_.reset();
        return false;
    }
    // The walk ends: only an archive that closed with its end blocks and whose gzip stream
    // ran to a matching trailer, with nothing after it in the section, has really ended.
    bool at_end() {
        if (!g_tar.gz.read_to_end()) {
            set_damage(g_tar.gz.damage() + where(last_));
        } else if (g_tar.damaged_zero_block || g_tar.zero_blocks < 2) {
            set_damage("tar archive ends without its end blocks" + where(last_));
        }
        return end();
    }

    TAR* t_ = nullptr;
    std::string last_;
    bool mine_ = false;
    std::unique_ptr<TarStream> stream_;
};

}  // namespace

std::unique_ptr<archive> make_tar_reader() { return std::make_unique<TarReader>(); }

}  // namespace tv
