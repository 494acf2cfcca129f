#pragma once
// A gzip stream read out of a file section: compressed bytes are pulled with pread and never
// past offset + length; inflated bytes come out through a 64 KiB buffer.
#include <zlib.h>

#include <cstdint>
#include <string>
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
    // Up to n inflated bytes; 0 at the end of the stream, -1 once the stream is damaged.
    long read(void* buf, size_t n);
    void close();

    // Reads whatever is left, so that the checksum and length of the last member are
    // checked and nothing but gzip members fills the section. False when damaged.
    bool read_to_end();
    // What is wrong with the stream and where, or empty. A stream that stops before its
    // trailer, fails its CRC-32 or length, or is followed by other bytes is damaged.
    const std::string& damage() const { return damage_; }
    // Inflated bytes delivered so far: where a fault in the archive shows up.
    int64_t position() const { return delivered_; }

private:
    bool fill_output();
    bool fill_input(size_t keep);
    void set_damage(const std::string& what);

    int fd_ = -1;
    int64_t start_ = 0, pos_ = 0, end_ = 0, delivered_ = 0;
    z_stream z_{};
    bool z_ready_ = false, finished_ = false;
    std::string damage_;
    std::vector<unsigned char> in_, out_;
    size_t out_pos_ = 0, out_len_ = 0;
};

}  // namespace tv
