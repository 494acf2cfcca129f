#include "package/section_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv {

namespace {
struct Fd {
    int fd;
    explicit Fd(const std::string& p) : fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Fd() { if (fd >= 0) ::close(fd); }
};
int32_t le32(const unsigned char* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
}  // namespace

bool SectionTable::open() {
    info_offset = info_length = files_offset = files_length = locale_offset = locale_length = 0;
    Fd f(path);
    struct stat st;
    if (f.fd < 0 || fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 16) return false;
    unsigned char raw[16];
    if (pread(f.fd, raw, 16, st.st_size - 16) != 16) return false;
    int64_t size = st.st_size;
    int64_t t0 = le32(raw), t1 = le32(raw + 4), t2 = le32(raw + 8), t3 = le32(raw + 12);
    // Overlapping sections or a negative length would make the readers wander into
    // the stub or the trailer: such a trailer is corrupt.
    if (t0 < 0 || t0 > t1 || t1 > t2 || t2 > t3 || t3 > size - 16) return false;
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
    if (table.files_length < 2) return files_unknown;
    Fd f(table.path);
    unsigned char b[2];
    if (f.fd < 0 || pread(f.fd, b, 2, table.files_offset) != 2) return files_unknown;
    if (b[0] == 0x1F && b[1] == 0x8B) return files_tar_gz;
    if (b[0] == 'P' && b[1] == 'K') return files_zip;
    return files_unknown;
}

}  // namespace tv
