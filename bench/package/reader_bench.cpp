// Walks every entry's data of an installation executable's package-files section with the
// driver's reader (the one its format code selects), in the 8192-byte pieces the callers use.
#include <chrono>
#include <cstdio>
#include <vector>

#include "package/archive.h"
#include "package/section_table.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s INSTALLER\n", argv[0]);
        return 64;
    }
    tv::SectionTable table(argv[1]);
    if (!table.open()) return 2;
    auto reader = tv::make_reader(tv::probe_files_format(table));
    auto start = std::chrono::steady_clock::now();
    if (!reader || !reader->OpenSection(table.path, table.files_offset, table.files_length)) return 2;
    tv::ArchiveEntry e;
    std::vector<char> buf(8192);
    long long bytes = 0, entries = 0;
    while (reader->NextEntry(e)) {
        ++entries;
        if (tv::ArchiveStream* s = reader->EntryStream())
            for (int n; (n = s->Read(buf.data(), int(buf.size()))) > 0;) bytes += n;
    }
    reader->CloseSection();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%lld entries, %lld bytes, %.3f s\n", entries, bytes, secs);
    return 0;
}
