// ZIP reader: zziplib reads the directory and inflates entries through an I/O table that
// maps the section onto a whole file. The section is checked by us first.
#include "package/archive.h"
#include "package/zip_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zzip/plugin.h>
#include <zzip/zzip.h>

#include <zlib.h>

#include <atomic>
#include <functional>
#include <cstring>

namespace tv {

namespace {

// zziplib's I/O table carries only a descriptor: the section bounds are process-wide, so at
// most one ZIP section is open at a time.
struct ZipSection {
    int64_t offset = 0, length = 0;
    std::atomic<bool> open{false};  // claimed with one exchange: threads never share a section
} g_zip;

int zip_open_cb(zzip_char_t* name, int flags, ...) {
    if ((flags & O_ACCMODE) != O_RDONLY) return -1;
    return ::open(name, O_RDONLY | O_CLOEXEC);
}
int zip_close_cb(int fd) { return ::close(fd); }
zzip_ssize_t zip_read_cb(int fd, void* buf, zzip_size_t len) {
    // Never past the section end.
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0) return -1;
    int64_t left = g_zip.offset + g_zip.length - at;
    if (left <= 0) return 0;
    if (int64_t(len) > left) len = zzip_size_t(left);
    return ::read(fd, buf, len);
}
// Positions are reported relative to the section so zziplib's saved offsets seek back right.
zzip_off_t zip_seek_cb(int fd, zzip_off_t off, int whence) {
    off_t at;
    if (whence == SEEK_SET) {
        at = lseek(fd, off + g_zip.offset, SEEK_SET);
    } else if (whence == SEEK_END) {
        at = lseek(fd, off + g_zip.offset + g_zip.length, SEEK_SET);
    } else {
        at = lseek(fd, off, SEEK_CUR);
    }
    return at < 0 ? at : at - g_zip.offset;
}
zzip_off_t zip_size_cb(int) { return g_zip.length; }
zzip_ssize_t zip_write_cb(int, const void*, zzip_size_t) { return -1; }

zzip_plugin_io_handlers g_io = [] {
    zzip_plugin_io_handlers io;
    std::memset(&io, 0, sizeof io);
    io.fd.open = zip_open_cb;
    io.fd.close = zip_close_cb;
    io.fd.read = zip_read_cb;
    io.fd.seeks = zip_seek_cb;
    io.fd.filesize = zip_size_cb;
    io.fd.sys = 1;
    io.fd.type = 0;
    io.fd.write = zip_write_cb;
    return io;
}();

// zziplib checks no CRC-32 and turns a read error into an early end: both are checked here.
class ZipStream : public ArchiveStream {
public:
    using Damaged = std::function<void(const std::string&)>;
    ZipStream(ZZIP_FILE* f, const ZipDirEntry& expect, Damaged damaged)
        : f_(f), left_(expect.size), expect_(expect), damaged_(std::move(damaged)) {}
    ~ZipStream() override { zzip_file_close(f_); }
    int Read(char* buffer, int max) override {
        if (bad_) return -1;
        // zziplib stops at the declared size too; this keeps a bomb from going further.
        if (left_ <= 0 || max <= 0) return 0;
        zzip_ssize_t got = zzip_file_read(f_, buffer, zzip_size_t(std::min<int64_t>(max, left_)));
        if (got < 0) return fail("entry data damaged");
        if (got == 0) return fail("entry data cut short");
        left_ -= got;
        crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(buffer), uInt(got));
        if (left_ == 0 && crc_ != expect_.crc32) return fail("CRC-32 does not match");
        return int(got);
    }
    // Reads the rest of the entry so that its checksum is checked; false when damaged.
    bool skip() {
        char scratch[16384];
        int got;
        while ((got = Read(scratch, sizeof scratch)) > 0) {
        }
        return got == 0;
    }

private:
    int fail(const std::string& what) {
        bad_ = true;
        damaged_(what + " (entry \"" + expect_.name + "\", byte " +
                 std::to_string(expect_.size - left_) + " of " + std::to_string(expect_.size) + ")");
        return -1;
    }

    ZZIP_FILE* f_;
    int64_t left_;
    ZipDirEntry expect_;
    Damaged damaged_;
    uLong crc_ = crc32(0, nullptr, 0);
    bool bad_ = false;
};

class ZipReader : public archive {
public:
    ~ZipReader() override { CloseSection(); }

    bool OpenSection(const std::string& path, int64_t offset, int64_t length) override {
        refusal_.clear();
        damage_.clear();
        if (offset < 0 || length < 0) return false;
        bool expected = false;
        if (!g_zip.open.compare_exchange_strong(expected, true)) return false;
        mine_ = true;
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return CloseSection() && false;
        struct stat st;
        bool fits = fstat(fd, &st) == 0 && offset + length <= st.st_size;
        // A section that is not the archive it claims to be is damaged (cut, changed bytes).
        damage_ = fits ? check_zip_section(fd, offset, length, &dir_entries_) : "ZIP section beyond the file";
        ::close(fd);
        if (!damage_.empty()) return CloseSection() && false;
        g_zip.offset = offset;
        g_zip.length = length;
        next_index_ = 0;
        static zzip_strings_t no_ext[] = {"", nullptr};
        zzip_error_t err;
        dir_ = zzip_dir_open_ext_io(path.c_str(), &err, no_ext, &g_io);
        // Our own look found a sound directory; zziplib must read the same one.
        if (!dir_ && !dir_entries_.empty()) set_damage("ZIP central directory unreadable");
        return true;
    }

    bool CloseSection() override {
        stream_.reset();
        if (dir_) zzip_dir_close(dir_);
        dir_ = nullptr;
        if (mine_) g_zip.open = false;
        mine_ = false;
        return true;
    }

    bool NextEntry(ArchiveEntry& e) override {
        e.clear();
        // Entries are checked as they are passed, so a walk that only lists still sees damage.
        if (!dir_ || !damage_.empty() || (stream_ && !stream_->skip())) return end();
        ZZIP_DIRENT d;
        for (;;) {
            if (!zzip_dir_read(dir_, &d)) {
                if (next_index_ != dir_entries_.size())
                    set_damage("ZIP directory read short: " + std::to_string(next_index_) + " of " +
                               std::to_string(dir_entries_.size()) + " entries");
                return end();
            }
            if (next_index_ >= dir_entries_.size() || dir_entries_[next_index_].name != d.d_name) {
                set_damage(std::string("ZIP directory entry \"") + d.d_name + "\" out of place");
                return end();
            }
            ++next_index_;
            if (std::strlen(d.d_name) < sizeof e.name) break;
            refusal_ = "ZIP entry name longer than 1023 characters";
        }
        // The whole name (up to the record's capacity): a name cut short would land
        // the entry's data under another name.
        std::strncpy(e.name, d.d_name, sizeof e.name - 1);
        e.size = d.st_size;
        stream_.reset();
        ZZIP_FILE* f = zzip_file_open(dir_, d.d_name, O_RDONLY);
        if (!f) {
            set_damage(std::string("ZIP entry \"") + d.d_name + "\" cannot be opened");
            return end();
        }
        stream_ = std::make_unique<ZipStream>(f, dir_entries_[next_index_ - 1],
                                              [this](const std::string& what) { set_damage(what); });
        return true;
    }

    bool SkipEntry(ArchiveEntry&) override { return stream_ ? stream_->skip() : damage_.empty(); }
    ArchiveStream* EntryStream() override { return stream_.get(); }

private:
    bool end() {
        stream_.reset();
        return false;
    }

    ZZIP_DIR* dir_ = nullptr;
    std::vector<ZipDirEntry> dir_entries_;
    size_t next_index_ = 0;
    bool mine_ = false;
    std::unique_ptr<ZipStream> stream_;
};

}  // namespace

std::unique_ptr<archive> make_zip_reader() { return std::make_unique<ZipReader>(); }

}  // namespace tv
