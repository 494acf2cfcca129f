#include "package/gzip_section.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace tv {

bool GzipSection::open(int fd, int64_t offset, int64_t length) {
    close();
    fd_ = fd;
    pos_ = offset;
    end_ = offset + std::max<int64_t>(length, 0);
    in_.resize(64 * 1024);
    out_.resize(64 * 1024);
    z_ = z_stream{};
    if (inflateInit2(&z_, 15 + 16) != Z_OK) {
        close();
        return false;
    }
    z_ready_ = true;
    finished_ = damaged_ = false;
    out_pos_ = out_len_ = 0;
    return true;
}

void GzipSection::close() {
    if (z_ready_) inflateEnd(&z_);
    z_ready_ = false;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool GzipSection::fill_output() {
    out_pos_ = out_len_ = 0;
    while (out_len_ == 0 && !finished_ && !damaged_) {
        if (z_.avail_in == 0) {
            size_t want = size_t(std::min<int64_t>(int64_t(in_.size()), end_ - pos_));
            ssize_t got = want ? pread(fd_, in_.data(), want, pos_) : 0;
            if (got <= 0) {
                finished_ = true;  // section (or file) ends: a truncated stream ends early
                break;
            }
            pos_ += got;
            z_.next_in = in_.data();
            z_.avail_in = uInt(got);
        }
        z_.next_out = out_.data();
        z_.avail_out = uInt(out_.size());
        int rc = inflate(&z_, Z_NO_FLUSH);
        out_len_ = out_.size() - z_.avail_out;
        if (rc == Z_STREAM_END) {
            // Concatenated gzip members continue; anything else after the stream is ignored.
            if (z_.avail_in >= 2 && z_.next_in[0] == 0x1F && z_.next_in[1] == 0x8B) {
                inflateReset(&z_);
            } else {
                finished_ = true;
            }
        } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && z_.avail_in == 0)) {
            damaged_ = true;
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
    if (done == 0 && damaged_) return -1;
    return long(done);
}

}  // namespace tv
