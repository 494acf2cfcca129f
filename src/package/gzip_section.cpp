/*
 * Inflates a run of gzip members lying in a byte range of a file. Data moves in two buffered
 * stages: fill_input pulls compressed bytes up to end_, fill_output inflates them into out_, and
 * read copies from there to the caller. The first damage found stays in damage_ and stops further
 * inflating, but bytes already inflated are still handed out before read answers -1.
 */
#include "package/gzip_section.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace tv {

bool GzipSection::open(int fd, int64_t offset, int64_t length) {
    close();
    fd_ = fd;
    start_ = pos_ = offset;
    end_ = offset + std::max<int64_t>(length, 0);
    delivered_ = 0;
    in_.resize(64 * 1024);
    out_.resize(64 * 1024);
    z_ = z_stream{};
    // 15 is zlib's largest window and the added 16 makes it expect a gzip header and trailer. On
    // failure close() also closes the caller's fd, so ownership passes either way.
    if (inflateInit2(&z_, 15 + 16) != Z_OK) {
        close();
        return false;
    }
    z_ready_ = true;
    finished_ = false;
    damage_.clear();
    out_pos_ = out_len_ = 0;
    return true;
}

void GzipSection::close() {
    if (z_ready_) inflateEnd(&z_);
    z_ready_ = false;
    if (fd_ >= 0) close_file(fd_);
    fd_ = -1;
}

void GzipSection::set_damage(const std::string& what) {
    // Only the first cause is kept. The position counts consumed bytes: with 65536 read and 536
    // still unread it says 65000.
    if (damage_.empty())
        damage_ = what + " (compressed byte " + std::to_string(pos_ - start_ - z_.avail_in) +
                  " of " + std::to_string(end_ - start_) + ")";
}

// Keeps the last `keep` unread input bytes and appends what the section still holds.
// False when nothing more could be read.
bool GzipSection::fill_input(size_t keep) {
    keep = std::min<size_t>(keep, z_.avail_in);
    // next_in points into in_ itself, so source and target may overlap and memcpy would not do.
    if (keep) std::memmove(in_.data(), z_.next_in, keep);
    const size_t want = size_t(std::min<int64_t>(int64_t(in_.size() - keep), end_ - pos_));
    long long got = 0;
    if (want) got = read_at(fd_, in_.data() + keep, want, uint64_t(pos_));
    if (got < 0) {
        set_damage(std::string("read error: ") + std::strerror(errno));
        got = 0;
    } else if (want && got == 0) {
        set_damage("the file ends inside the section");
    }
    pos_ += got;
    z_.next_in = in_.data();
    z_.avail_in = uInt(keep + size_t(got));
    return got > 0;
}

bool GzipSection::fill_output() {
    out_pos_ = out_len_ = 0;
    while (out_len_ == 0 && !finished_ && damage_.empty()) {
        // If fill_input has already recorded a read error or a short file, that message stands and
        // this one is dropped.
        if (z_.avail_in == 0 && !fill_input(0)) {
            set_damage("gzip stream cut short");
            break;
        }
        z_.next_out = out_.data();
        z_.avail_out = uInt(out_.size());
        int rc = inflate(&z_, Z_NO_FLUSH);
        // Taken before rc is judged, so output made by a failing call still reaches the caller.
        out_len_ = out_.size() - z_.avail_out;
        if (rc == Z_STREAM_END) {
            // Concatenated gzip members continue; the section must hold nothing else.
            if (z_.avail_in < 2) fill_input(z_.avail_in);
            // Two bytes are needed to recognise another member, hence the refill above. None left
            // means the section ended right at a trailer; a single stray byte counts as damage.
            if (z_.avail_in == 0) {
                finished_ = true;
            } else if (z_.avail_in >= 2 && z_.next_in[0] == 0x1F && z_.next_in[1] == 0x8B) {
                // The reset leaves next_in and avail_in alone, so the next round starts on the new
                // member's header.
                inflateReset(&z_);
            } else {
                set_damage("bytes after the end of the gzip stream");
            }
        } else if (rc == Z_BUF_ERROR && z_.avail_in == 0) {
            // Needs more input: the next round reads it.
        } else if (rc != Z_OK) {
            // zlib says which: a bad code, a CRC-32 or a length that does not match.
            set_damage(std::string("gzip data damaged: ") + (z_.msg ? z_.msg : "inflate error"));
        }
    }
    return out_len_ > 0;
}

long GzipSection::read(void* buf, size_t n) {
    size_t done = 0;
    auto* dst = static_cast<unsigned char*>(buf);
    while (done < n) {
        if (out_pos_ == out_len_ && !fill_output()) break;
        size_t k = std::min(n - done, out_len_ - out_pos_);
        std::memcpy(dst + done, out_.data() + out_pos_, k);
        out_pos_ += k;
        done += k;
    }
    delivered_ += int64_t(done);
    // A read that got some bytes before the damage returns them; the -1 comes with the next call.
    if (done == 0 && !damage_.empty()) return -1;
    return long(done);
}

bool GzipSection::read_to_end() {
    char scratch[16384];
    long got;
    while ((got = read(scratch, sizeof scratch)) > 0) {
    }
    return got == 0 && damage_.empty();
}

}  // namespace tv
