// ZIP reader: zziplib reads the directory and inflates entries through an I/O table that
// maps the section onto a whole file. The section is checked by us first.
#include "package/archive.h"
#include "package/zip_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zzip/plugin.h>
#include <zzip/zzip.h>

#include <atomic>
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

class ZipStream : public ArchiveStream {
public:
    ZipStream(ZZIP_FILE* f, int64_t size) : f_(f), left_(size) {}
    ~ZipStream() override { zzip_file_close(f_); }
    int Read(char* buffer, int max) override {
        // zziplib stops at the declared size too; this keeps a bomb from going further.
        if (left_ <= 0 || max <= 0) return 0;
        zzip_ssize_t got = zzip_file_read(f_, buffer, zzip_size_t(std::min<int64_t>(max, left_)));
        if (got <= 0) return 0;
        left_ -= got;
        return int(got);
    }

private:
    ZZIP_FILE* f_;
    int64_t left_;
};

class ZipReader : public archive {
public:
    ~ZipReader() override { CloseSection(); }

    bool OpenSection(const std::string& path, int64_t offset, int64_t length) override {
        refusal_.clear();
        if (offset < 0 || length < 0) return false;
        bool expected = false;
        if (!g_zip.open.compare_exchange_strong(expected, true)) return false;
        mine_ = true;
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return CloseSection() && false;
        struct stat st;
        bool fits = fstat(fd, &st) == 0 && offset + length <= st.st_size;
        refusal_ = fits ? check_zip_section(fd, offset, length) : "ZIP section beyond the file";
        ::close(fd);
        if (!refusal_.empty()) return CloseSection() && false;
        g_zip.offset = offset;
        g_zip.length = length;
        static zzip_strings_t no_ext[] = {"", nullptr};
        zzip_error_t err;
        dir_ = zzip_dir_open_ext_io(path.c_str(), &err, no_ext, &g_io);
        return true;  // an unreadable directory simply has no entries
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
        if (!dir_) return false;
        ZZIP_DIRENT d;
        for (;;) {
            if (!zzip_dir_read(dir_, &d)) return false;
            if (std::strlen(d.d_name) < sizeof e.name) break;
            refusal_ = "ZIP entry name longer than 1023 characters";
        }
        e.clear();
        // The whole name (up to the record's capacity): a name cut short would land
        // the entry's data under another name.
        std::strncpy(e.name, d.d_name, sizeof e.name - 1);
        e.size = d.st_size;
        stream_.reset();
        if (ZZIP_FILE* f = zzip_file_open(dir_, d.d_name, O_RDONLY))
            stream_ = std::make_unique<ZipStream>(f, d.st_size);
        return true;
    }

    bool SkipEntry(ArchiveEntry&) override { return true; }
    ArchiveStream* EntryStream() override { return stream_.get(); }

private:
    ZZIP_DIR* dir_ = nullptr;
    bool mine_ = false;
    std::unique_ptr<ZipStream> stream_;
};

}  // namespace

std::unique_ptr<archive> make_zip_reader() { return std::make_unique<ZipReader>(); }

}  // namespace tv
