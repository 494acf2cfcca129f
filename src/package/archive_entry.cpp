/*
 * Fills and tests the entry record that archive readers hand to their callers, and picks the
 * reader for a format code.
 */
#include "package/archive.h"

#include <cstdio>
#include <cstring>

namespace tv {

void ArchiveEntry::clear() {
    std::memset(name, 0, sizeof name);
    std::memset(mode_text, 0, sizeof mode_text);
    std::memset(permissions, 0, sizeof permissions);
    size = 0;
}

bool ArchiveEntry::is_folder() const {
    size_t n = strnlen(name, sizeof name);
    // The kind letter decides for tar entries; a ZIP entry has none, so its trailing slash must
    // tell.
    return mode_text[0] == 'd' || (n > 0 && name[n - 1] == '/');
}

void set_entry_mode(ArchiveEntry& e, char kind, unsigned mode) {
    char* t = e.mode_text;
    t[0] = kind;
    const char* rwx = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i) t[1 + i] = (mode & (0400u >> i)) ? rwx[i] : '-';
    // These bits overwrite an x column, in capitals where x is off: kind '-' with mode 04755 gives
    // "-rwsr-xr-x " and permissions "755".
    if (mode & 04000) t[3] = (mode & 0100) ? 's' : 'S';
    if (mode & 02000) t[6] = (mode & 0010) ? 's' : 'S';
    if (mode & 01000) t[9] = (mode & 0001) ? 't' : 'T';
    t[10] = ' ';
    t[11] = 0;
    std::snprintf(e.permissions, sizeof e.permissions, "%o", mode & 0777);
}

std::unique_ptr<archive> make_reader(int format_code) {
    if (format_code == 1) return make_tar_reader();
    if (format_code == 2) return make_zip_reader();
    return nullptr;
}

}  // namespace tv
