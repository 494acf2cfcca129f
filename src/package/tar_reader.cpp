// Tar reader: libarchive parses the tar stream that our GzipSection inflates out of the
// section (so gzip damage is told apart from tar damage, and nothing past the section is
// read). libarchive never extracts anything here; the kinds and modes are taken from the raw
// header, because libarchive turns unknown types into regular files.
#include "package/archive.h"
#include "package/gzip_section.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/files.h"

namespace tv {

namespace {

constexpr size_t kBlock = 512;
constexpr size_t kMaxName = sizeof(ArchiveEntry::name) - 1;

// Callers walk one tar section at a time; the claim keeps that rule visible.
std::atomic<bool> g_tar_open{false};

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

// The inflated stream as libarchive pulls it. While a header is parsed, its bytes are kept
// from the marked position on, so that it can be looked at as it was written.
class TarFeed {
public:
    explicit TarFeed(GzipSection& gz) : gz_(gz) {}

    void attach(::archive* a) { a_ = a; }
    void mark(int64_t at) { mark_ = at; }
    void unmark() { mark_ = INT64_MAX; }

    static la_ssize_t read_cb(::archive*, void* self, const void** out) {
        return static_cast<TarFeed*>(self)->pull(out);
    }

    // The bytes at [at, at + n) of the inflated stream, pulling more from the gzip stream when
    // libarchive has not asked for them yet; false when they are gone or not there.
    bool bytes_at(int64_t at, char* out, size_t n) {
        while (base_ + int64_t(buf_.size()) < at + int64_t(n)) {
            size_t old = buf_.size();
            buf_.resize(old + kChunk);
            long got = gz_.read(buf_.data() + old, kChunk);
            buf_.resize(old + size_t(std::max(got, 0L)));
            if (got <= 0) return false;
        }
        if (at < base_) return false;
        std::memcpy(out, buf_.data() + (at - base_), n);
        return true;
    }

    // Where libarchive stands in the inflated stream: every byte before this is parsed.
    int64_t consumed() const { return archive_filter_bytes(a_, 0); }

private:
    static constexpr size_t kChunk = 64 * 1024;
    // A header with its long names and extensions is far smaller (libarchive stops special
    // headers at 1 MiB); what is skipped over, such as a global extension, is not kept whole.
    static constexpr size_t kMaxKept = 4 << 20;

    la_ssize_t pull(const void** out) {
        // Whatever lies before libarchive's position (and the mark) is not looked at again.
        if (buf_.size() > kMaxKept) unmark();
        const int64_t keep_from =
            std::clamp<int64_t>(std::min(consumed(), mark_), base_, base_ + int64_t(buf_.size()));
        buf_.erase(buf_.begin(), buf_.begin() + (keep_from - base_));
        base_ = keep_from;
        const size_t old = buf_.size();
        buf_.resize(old + kChunk);
        long got = gz_.read(buf_.data() + old, kChunk);
        buf_.resize(old + size_t(std::max(got, 0L)));
        if (got < 0) {
            archive_set_error(a_, EIO, "%s", gz_.damage().c_str());
            return ARCHIVE_FATAL;
        }
        *out = buf_.data() + old;
        return got;
    }

    GzipSection& gz_;
    ::archive* a_ = nullptr;
    std::vector<char> buf_;
    int64_t base_ = 0;  // stream position of buf_[0]
    int64_t mark_ = INT64_MAX;
};

class TarStream : public ArchiveStream {
public:
    using Damaged = std::function<void(const std::string&)>;
    TarStream(::archive* a, int64_t size, Damaged damaged)
        : a_(a), left_(size), damaged_(std::move(damaged)) {}

    int Read(char* buffer, int max) override {
        if (short_) return -1;
        if (left_ <= 0 || max <= 0 || skipped_) return 0;
        la_ssize_t got = archive_read_data(a_, buffer, size_t(std::min<int64_t>(max, left_)));
        if (got <= 0) {
            cut_short();
            return -1;
        }
        left_ -= got;
        return int(got);
    }

    // Consumes the rest of the entry; false when the data ran short. Once only: libarchive
    // takes a second skip for a misuse, not for a no-op.
    bool skip() {
        if (!short_ && !skipped_ && archive_read_data_skip(a_) != ARCHIVE_OK) cut_short();
        skipped_ = true;
        left_ = 0;
        return !short_;
    }

private:
    void cut_short() {
        short_ = true;
        left_ = 0;
        damaged_("entry data cut short");
    }

    ::archive* a_;
    int64_t left_;
    Damaged damaged_;
    bool short_ = false, skipped_ = false;
};

class TarReader : public archive {
public:
    ~TarReader() override { CloseSection(); }

    bool OpenSection(const std::string& path, int64_t offset, int64_t length) override {
        refusal_.clear();
        damage_.clear();
        last_.clear();
        if (offset < 0 || length < 0) return false;
        bool expected = false;
        if (!g_tar_open.compare_exchange_strong(expected, true)) return false;
        mine_ = true;
        int fd = open_for_reading(path);
        if (fd < 0 || !gz_.open(fd, offset, length)) {  // gz_ closes fd when it fails
            CloseSection();
            return false;
        }
        a_ = archive_read_new();
        feed_ = std::make_unique<TarFeed>(gz_);
        feed_->attach(a_);
        // Tar only: the gzip layer is ours, and no other format may be guessed from the bytes.
        if (!a_ || archive_read_support_format_tar(a_) != ARCHIVE_OK ||
            archive_read_open(a_, feed_.get(), nullptr, &TarFeed::read_cb, nullptr) != ARCHIVE_OK) {
            set_damage(std::string("tar stream unreadable: ") + error_text() + where());
        }
        return true;
    }

    bool CloseSection() override {
        stream_.reset();
        if (a_) archive_read_free(a_);
        a_ = nullptr;
        feed_.reset();
        gz_.close();
        if (mine_) g_tar_open = false;
        mine_ = false;
        return true;
    }

    bool NextEntry(ArchiveEntry& e) override {
        e.clear();
        if (!a_ || !damage_.empty() || !refusal_.empty() || (stream_ && !stream_->skip())) return end();
        stream_.reset();
        const int64_t header_at = feed_->consumed();
        feed_->mark(header_at);
        ::archive_entry* ae = nullptr;
        const int rc = archive_read_next_header(a_, &ae);
        if (rc == ARCHIVE_EOF) return at_end(header_at);
        if (rc != ARCHIVE_OK) return header_damaged(error_text());

        // The last header libarchive parsed ends where the entry's data begins.
        char h[kBlock];
        const int64_t data_at = feed_->consumed();
        if (data_at < header_at + int64_t(kBlock) || !feed_->bytes_at(data_at - int64_t(kBlock), h, kBlock))
            return header_damaged("header not where it was parsed");
        feed_->unmark();
        const char* name = archive_entry_pathname(ae);
        const char* link = archive_entry_hardlink(ae) ? archive_entry_hardlink(ae) : archive_entry_symlink(ae);
        if (!name) return header_damaged("entry without a name");
        if (std::strlen(name) > kMaxName || (link && std::strlen(link) > kMaxName)) {
            // A changed byte can look like a huge long name: the gzip checksum tells.
            if (!gz_.read_to_end()) return header_damaged("");
            refusal_ = "tar long name beyond 1024 characters";
            return end();
        }
        std::memcpy(e.name, name, std::strlen(name) + 1);
        const int64_t raw_size = octal_field(h + 124, 12);
        const int64_t mode = octal_field(h + 100, 8);
        const int64_t size = archive_entry_size(ae);
        if (raw_size < 0 || mode < 0 || size < 0 || size > INT32_MAX) {
            refusal_ = std::string("tar header with an unreadable size or mode: ") + e.name;
            return end();
        }
        e.size = int32_t(size);
        const char type = h[156];
        set_entry_mode(e, kind_of(type, e.name, unsigned(mode)), unsigned(mode) & 07777);
        // Links, devices, folders and fifos are never given data, whatever follows them.
        const bool no_data = type >= '1' && type <= '6';
        last_ = e.name;
        stream_ = std::make_unique<TarStream>(a_, no_data ? 0 : size,
                                              [this](const std::string& what) { data_damaged(what); });
        return true;
    }

    bool SkipEntry(ArchiveEntry&) override { return stream_ ? stream_->skip() : false; }
    ArchiveStream* EntryStream() override { return stream_.get(); }

private:
    static char kind_of(char type, const char* name, unsigned mode) {
        switch (type) {
        case '0': case '\0': case '7': {
            size_t n = strnlen(name, kMaxName + 1);
            if (n && name[n - 1] == '/') return 'd';
            unsigned fmt = mode & 0170000;
            if (fmt == 0040000) return 'd';
            if (fmt == 0 || fmt == 0100000) return '-';
            return '?';
        }
        case '5': return 'd';
        case '1': case '2': return 'l';
        case '3': return 'c';
        case '4': return 'b';
        case '6': return 'p';
        default: return '?';
        }
    }

    const char* error_text() const {
        const char* t = a_ ? archive_error_string(a_) : nullptr;
        return t ? t : "no reason given";
    }
    // Where the archive broke, for the log: the entry and the inflated position.
    std::string where() const {
        return " (entry \"" + last_ + "\", archive byte " + std::to_string(gz_.position()) + ")";
    }
    // A damaged gzip stream explains a header that does not parse; only a sound one leaves
    // the tar header to blame.
    bool header_damaged(const std::string& why) {
        const std::string& gz = gz_.damage();
        set_damage((gz.empty() ? "tar header damaged" + (why.empty() ? "" : ": " + why) : gz) + where());
        return end();
    }
    void data_damaged(const std::string& what) {
        const std::string& gz = gz_.damage();
        set_damage((gz.empty() ? what : gz) + where());
    }
    bool end() {
        stream_.reset();
        return false;
    }
    // The walk ends: only an archive that closed with its two zero blocks and whose gzip
    // stream ran to a matching trailer, with nothing after it in the section, has ended.
    bool at_end(int64_t end_at) {
        char blocks[2 * kBlock];
        const bool end_blocks = feed_->bytes_at(end_at, blocks, sizeof blocks) &&
                                std::all_of(blocks, blocks + sizeof blocks, [](char c) { return c == 0; });
        if (!gz_.read_to_end()) {
            set_damage(gz_.damage() + where());
        } else if (!end_blocks) {
            set_damage("tar archive ends without its end blocks" + where());
        }
        return end();
    }

    GzipSection gz_;
    ::archive* a_ = nullptr;
    std::unique_ptr<TarFeed> feed_;
    std::string last_;
    bool mine_ = false;
    std::unique_ptr<TarStream> stream_;
};

}  // namespace

std::unique_ptr<archive> make_tar_reader() { return std::make_unique<TarReader>(); }

}  // namespace tv
