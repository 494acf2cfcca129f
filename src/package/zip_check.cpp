/*
 * Checks the structure of a ZIP section without inflating any data. The path runs backwards: the
 * end record gives the central directory, each directory entry gives a local header, and the two
 * are compared. The byte range of each entry is collected on the way and tested for overlaps at
 * the end. An empty result means that every check passed; otherwise the text is the first reason
 * found.
 */
#include "package/zip_check.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"

namespace tv {

namespace {
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

bool read_at(int fd, int64_t at, void* buf, size_t n) {
    return tv::read_at(fd, buf, n, uint64_t(at)) == static_cast<long long>(n);
}
}  // namespace

std::string check_zip_section(int fd, int64_t offset, int64_t length,
                              std::vector<ZipDirEntry>* entries) {
    // After a failure the list may still hold the entries accepted before it, so the returned text
    // decides whether it is complete.
    if (entries) entries->clear();
    if (length < 22) return "ZIP section shorter than its end record";
    // The end record sits in the last 22 + 65535 bytes; the last signature is the one.
    int64_t tail_len = std::min<int64_t>(length, 22 + 65535);
    std::vector<unsigned char> tail(static_cast<size_t>(tail_len));
    if (!read_at(fd, offset + length - tail_len, tail.data(), tail.size())) return "ZIP section unreadable";
    int64_t eocd = -1;
    for (int64_t i = tail_len - 22; i >= 0; --i)
        if (tail[i] == 'P' && tail[i + 1] == 'K' && tail[i + 2] == 5 && tail[i + 3] == 6) { eocd = i; break; }
    if (eocd < 0) return "ZIP end record not found";
    for (int64_t i = 0; i + 4 <= tail_len; ++i)
        if (tail[i] == 'P' && tail[i + 1] == 'K' && tail[i + 2] == 6 && (tail[i + 3] == 6 || tail[i + 3] == 7))
            return "ZIP64 records are not used by packages";
    const unsigned char* e = tail.data() + eocd;
    // For a section of 100000 bytes the tail is 65557 long, so a record at tail index 65535 lies
    // at 34443 + 65535 = 99978.
    int64_t eocd_at = length - tail_len + eocd;  // within the section
    uint16_t disk = le16(e + 4), cd_disk = le16(e + 6), here = le16(e + 8), total = le16(e + 10);
    // Held in 64 bits, the sum of the two 32-bit values cannot wrap and slip past the bounds test.
    int64_t cd_size = le32(e + 12), cd_at = le32(e + 16);
    if (disk || cd_disk || here != total) return "ZIP spans several disks";
    if (cd_at + cd_size > eocd_at) return "ZIP central directory outside the section";
    if (int64_t(total) * 46 > cd_size) return "ZIP entry count beyond the central directory";

    std::vector<unsigned char> cd(static_cast<size_t>(cd_size));
    if (cd_size && !read_at(fd, offset + cd_at, cd.data(), cd.size())) return "ZIP central directory unreadable";
    std::vector<std::pair<int64_t, int64_t>> spans;
    size_t p = 0;
    for (unsigned k = 0; k < total; ++k) {
        if (p + 46 > cd.size() || le32(&cd[p]) != 0x02014b50) return "ZIP central directory entry damaged";
        uint16_t method = le16(&cd[p + 10]);
        int64_t csize = le32(&cd[p + 20]), usize = le32(&cd[p + 24]);
        size_t name_len = le16(&cd[p + 28]), extra = le16(&cd[p + 30]), comment = le16(&cd[p + 32]);
        int64_t local = le32(&cd[p + 42]);
        if (p + 46 + name_len + extra + comment > cd.size()) return "ZIP entry name beyond the central directory";
        if (csize > INT32_MAX || usize > INT32_MAX) return "ZIP entry too large";
        if (method == 0 && csize != usize) return "stored ZIP entry with two sizes";
        unsigned char lh[30];
        if (local + 30 > cd_at || !read_at(fd, offset + local, lh, 30) || le32(lh) != 0x04034b50)
            return "ZIP local header outside the section";
        // The local header's own name and extra lengths locate the data, since its extra field may
        // differ from the directory's. With local 0, a 5-byte name, no extra field and 10 packed
        // bytes, the data ends at 45.
        int64_t data_end = local + 30 + le16(lh + 26) + le16(lh + 28) + csize;
        if (data_end > cd_at) return "ZIP entry data outside the section";
        // The data is found through the local header and named by the directory: the two
        // must agree, or a changed byte would put good data under another name.
        std::string name(reinterpret_cast<const char*>(&cd[p + 46]), name_len);
        // The buffer is sized by the local length but the read uses name_len; comparing the two
        // first keeps the read from running past the buffer.
        std::string local_name(le16(lh + 26), '\0');
        // With this flag bit set the checksum follows the data, so the field in the local header
        // is not compared.
        const bool described_later = le16(lh + 6) & 0x08;
        if (le16(lh + 26) != name_len || !read_at(fd, offset + local + 30, local_name.data(), name_len) ||
            local_name != name || le16(lh + 8) != method ||
            (!described_later && le32(lh + 14) != le32(&cd[p + 16])))
            return "ZIP local header of \"" + name + "\" does not match its directory entry";
        if (entries) entries->push_back({name, le32(&cd[p + 16]), usize, method, local});
        spans.emplace_back(local, data_end);
        p += 46 + name_len + extra + comment;
    }
    std::sort(spans.begin(), spans.end());
    // Once sorted by start, an overlap anywhere shows up between some pair of neighbours. Ranges 0
    // to 45 and 45 to 90 pass because the end is exclusive, and gaps pass too.
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second) return "overlapping ZIP entries";
    return {};
}

}  // namespace tv
