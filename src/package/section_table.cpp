/*
 * Finds the three sections of an installation file from the four little-endian offsets in its last
 * 16 bytes, and tells from two leading bytes how the files section is packed. The probe relies on
 * the offsets that a successful open() stored, and opens the file again by its path.
 */
#include "package/section_table.h"

#include "platform/files.h"

namespace tv {

namespace {
struct Fd {
    int fd;
    explicit Fd(const std::string& p) : fd(open_for_reading(p)) {}
    ~Fd() { if (fd >= 0) close_file(fd); }
};
// A value with the top bit set comes out negative, which open() refuses.
int32_t le32(const unsigned char* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
}  // namespace

bool SectionTable::open() {
    info_offset = info_length = files_offset = files_length = locale_offset = locale_length = 0;
    Fd f(path);
    if (f.fd < 0 || followed_path_kind(path) != PathKind::file) return false;
    const int64_t size = open_file_size(f.fd);
    if (size < 16) return false;
    unsigned char raw[16];
    if (read_at(f.fd, raw, 16, uint64_t(size - 16)) != 16) return false;
    int64_t t0 = le32(raw), t1 = le32(raw + 4), t2 = le32(raw + 8), t3 = le32(raw + 12);
    // Overlapping sections or a negative length would make the readers wander into
    // the stub or the trailer: such a trailer is corrupt.
    if (t0 < 0 || t0 > t1 || t1 > t2 || t2 > t3 || t3 > size - 16) return false;
    // T0 is checked for order but not stored. With size 1016 and offsets 100, 200, 500 and 900,
    // the lengths become 300, 400 and 1016 - 900 - 16 = 100.
    info_offset = t1;
    info_length = t2 - t1;
    files_offset = t2;
    files_length = t3 - t2;
    locale_offset = t3;
    locale_length = size - t3 - 16;
    return true;
}

const char* const kUnknownFilesFormat = "the files section starts neither as gzip nor as ZIP";

int probe_files_format(const SectionTable& table) {
    // A cleared files section has length 0 and ends here, before the file is opened.
    if (table.files_length < 2) return files_unknown;
    Fd f(table.path);
    unsigned char b[2];
    if (f.fd < 0 || read_at(f.fd, b, 2, uint64_t(table.files_offset)) != 2) return files_unknown;
    if (b[0] == 0x1F && b[1] == 0x8B) return files_tar_gz;
    if (b[0] == 'P' && b[1] == 'K') return files_zip;
    return files_unknown;
}

}  // namespace tv
