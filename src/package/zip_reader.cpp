// ZIP reader: libarchive reads the central directory and inflates entries through callbacks
// that map the section onto a whole file and never reach past it. The section is checked by us
// first, and every entry libarchive walks must be the one our own look expects next.
#include "package/archive.h"
#include "package/zip_check.h"

#include <archive.h>
#include <archive_entry.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/files.h"

namespace tv {

namespace {

// Callers walk one ZIP section at a time; the claim keeps that rule visible.
std::atomic<bool> g_zip_open{false};

bool is_ascii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// The section seen as a file of its own: positions are relative to its start, and reads stop
// at its end.
class SectionFile {
public:
    SectionFile(int fd, int64_t offset, int64_t length) : fd_(fd), offset_(offset), length_(length) {}
    ~SectionFile() { close_file(fd_); }

    static la_ssize_t read_cb(::archive* a, void* self, const void** out) {
        auto* f = static_cast<SectionFile*>(self);
        const int64_t want = std::min<int64_t>(sizeof f->buf_, f->length_ - f->pos_);
        if (want <= 0) return 0;
        const long long got = read_at(f->fd_, f->buf_, size_t(want), uint64_t(f->offset_ + f->pos_));
        if (got < 0) {
            archive_set_error(a, errno, "read error: %s", std::strerror(errno));
            return ARCHIVE_FATAL;
        }
        f->pos_ += got;
        *out = f->buf_;
        return got;
    }
    static la_int64_t seek_cb(::archive*, void* self, la_int64_t off, int whence) {
        auto* f = static_cast<SectionFile*>(self);
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_END ? f->length_ : f->pos_;
        const int64_t to = base + off;
        if (to < 0 || to > f->length_) return ARCHIVE_FATAL;
        f->pos_ = to;
        return to;
    }
    static la_int64_t skip_cb(::archive*, void* self, la_int64_t n) {
        auto* f = static_cast<SectionFile*>(self);
        const int64_t k = std::clamp<int64_t>(n, 0, f->length_ - f->pos_);
        f->pos_ += k;
        return k;
    }

private:
    int fd_;
    int64_t offset_, length_, pos_ = 0;
    char buf_[64 * 1024];
};

// The CRC-32 and the declared size are checked here: libarchive checks the CRC-32 only when
// asked for data past the declared end, which a bomb must never be given.
class ZipStream : public ArchiveStream {
public:
    using Damaged = std::function<void(const std::string&)>;
    ZipStream(::archive* a, const ZipDirEntry& expect, Damaged damaged)
        : a_(a), left_(expect.size), expect_(expect), damaged_(std::move(damaged)) {}
    int Read(char* buffer, int max) override {
        if (bad_) return -1;
        if (left_ <= 0 || max <= 0) return 0;
        la_ssize_t got = archive_read_data(a_, buffer, size_t(std::min<int64_t>(max, left_)));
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

    ::archive* a_;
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
        if (!g_zip_open.compare_exchange_strong(expected, true)) return false;
        mine_ = true;
        int fd = open_for_reading(path);
        if (fd < 0) return CloseSection() && false;
        const long long size = open_file_size(fd);
        bool fits = size >= 0 && offset + length <= size;
        // A section that is not the archive it claims to be is damaged (cut, changed bytes).
        damage_ = fits ? check_zip_section(fd, offset, length, &dir_entries_) : "ZIP section beyond the file";
        if (!damage_.empty()) {
            close_file(fd);
            return CloseSection() && false;
        }
        // libarchive walks the entries in the order of their data.
        std::stable_sort(dir_entries_.begin(), dir_entries_.end(),
                         [](const ZipDirEntry& a, const ZipDirEntry& b) { return a.local_offset < b.local_offset; });
        next_index_ = 0;
        file_ = std::make_unique<SectionFile>(fd, offset, length);
        a_ = archive_read_new();
        // ZIP through its central directory only: no other format may be guessed from the bytes.
        bool ok = a_ && archive_read_support_format_zip_seekable(a_) == ARCHIVE_OK &&
                  archive_read_set_read_callback(a_, &SectionFile::read_cb) == ARCHIVE_OK &&
                  archive_read_set_seek_callback(a_, &SectionFile::seek_cb) == ARCHIVE_OK &&
                  archive_read_set_skip_callback(a_, &SectionFile::skip_cb) == ARCHIVE_OK &&
                  archive_read_set_callback_data(a_, file_.get()) == ARCHIVE_OK &&
                  archive_read_open1(a_) == ARCHIVE_OK;
        // Our own look found a sound directory; libarchive must read the same one.
        if (!ok && !dir_entries_.empty()) set_damage("ZIP central directory unreadable: " + error_text());
        if (!ok) close_archive();
        return true;
    }

    bool CloseSection() override {
        close_archive();
        if (mine_) g_zip_open = false;
        mine_ = false;
        return true;
    }

    bool NextEntry(ArchiveEntry& e) override {
        e.clear();
        // Entries are checked as they are passed, so a walk that only lists still sees damage.
        if (!a_ || !damage_.empty() || (stream_ && !stream_->skip())) return end();
        stream_.reset();
        for (;;) {
            ::archive_entry* ae = nullptr;
            const int rc = archive_read_next_header(a_, &ae);
            if (rc == ARCHIVE_EOF) {
                if (next_index_ != dir_entries_.size())
                    set_damage("ZIP directory read short: " + std::to_string(next_index_) + " of " +
                               std::to_string(dir_entries_.size()) + " entries");
                return end();
            }
            // A warning is how libarchive says a name marked UTF-8 is not text in the current
            // locale, and then it gives no name: the name is the directory's, as its bytes are.
            if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
                set_damage("ZIP entry unreadable: " + error_text());
                return end();
            }
            const char* name = archive_entry_pathname(ae);
            // Where libarchive turns names into the system's code page (Windows), a name beyond
            // ASCII comes back in other bytes: then the place and size vouch for the entry.
            const bool same = next_index_ < dir_entries_.size() &&
                              (name ? dir_entries_[next_index_].name == name ||
                                          !is_ascii(dir_entries_[next_index_].name)
                                    : rc == ARCHIVE_WARN) &&
                              (!archive_entry_size_is_set(ae) || archive_entry_size(ae) == dir_entries_[next_index_].size);
            if (!same) {
                set_damage(std::string("ZIP directory entry \"") + (name ? name : "") + "\" out of place");
                return end();
            }
            if (dir_entries_[next_index_++].name.size() < sizeof e.name) break;
            refusal_ = "ZIP entry name longer than 1023 characters";
        }
        const ZipDirEntry& d = dir_entries_[next_index_ - 1];
        if (d.method != 0 && d.method != 8) {
            set_damage("ZIP entry \"" + d.name + "\" cannot be opened");
            return end();
        }
        // The whole name (up to the record's capacity): a name cut short would land
        // the entry's data under another name.
        std::memcpy(e.name, d.name.c_str(), d.name.size() + 1);
        e.size = int32_t(d.size);
        stream_ = std::make_unique<ZipStream>(a_, d, [this](const std::string& what) { set_damage(what); });
        return true;
    }

    bool SkipEntry(ArchiveEntry&) override { return stream_ ? stream_->skip() : damage_.empty(); }
    ArchiveStream* EntryStream() override { return stream_.get(); }

private:
    std::string error_text() const {
        const char* t = a_ ? archive_error_string(a_) : nullptr;
        return t ? t : "no reason given";
    }
    void close_archive() {
        stream_.reset();
        if (a_) archive_read_free(a_);
        a_ = nullptr;
        file_.reset();
    }
    bool end() {
        stream_.reset();
        return false;
    }

    ::archive* a_ = nullptr;
    std::unique_ptr<SectionFile> file_;
    std::vector<ZipDirEntry> dir_entries_;
    size_t next_index_ = 0;
    bool mine_ = false;
    std::unique_ptr<ZipStream> stream_;
};

}  // namespace

std::unique_ptr<archive> make_zip_reader() { return std::make_unique<ZipReader>(); }

}  // namespace tv
