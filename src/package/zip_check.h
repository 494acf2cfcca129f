#pragma once
// Our own look at a ZIP section before libarchive sees it: the end-of-central-directory
// record and every entry must lie inside the section, entries must not overlap.
#include <cstdint>
#include <string>
#include <vector>

namespace tv {

// What the central directory promises of one entry, checked against what is read.
struct ZipDirEntry {
    std::string name;
    uint32_t crc32 = 0;
    int64_t size = 0;
    uint16_t method = 0;       // 0 stored, 8 deflated; packages use no other
    int64_t local_offset = 0;  // of the local header, within the section
};

// Empty when the section is sound, else the reason it is refused. `entries` receives the
// directory in its order.
std::string check_zip_section(int fd, int64_t offset, int64_t length,
                              std::vector<ZipDirEntry>* entries = nullptr);

}  // namespace tv
