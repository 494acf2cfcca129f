#pragma once
// A gzip stream read out of a file section: compressed bytes are pulled with pread and never
// past offset + length; inflated bytes come out through a 64 KiB buffer.
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace tv {

class GzipSection {
public:
    GzipSection() = default;
    ~GzipSection() { close(); }
    GzipSection(const GzipSection&) = delete;
    GzipSection& operator=(const GzipSection&) = delete;

    // Takes ownership of fd.
    bool open(int fd, int64_t offset, int64_t length);
    // Up to n inflated bytes; 0 at the end of the stream, -1 on damaged data.
    long read(void* buf, size_t n);
    void close();

private:
    bool fill_output();

    int fd_ = -1;
    int64_t pos_ = 0, end_ = 0;
    z_stream z_{};
    bool z_ready_ = false, finished_ = false, damaged_ = false;
    std::vector<unsigned char> in_, out_;
    size_t out_pos_ = 0, out_len_ = 0;
};

}  // namespace tv
