// Walks every entry's data of an installation executable's package-files section with the
// driver's reader (the one its format code selects), in the 8192-byte pieces the callers use.
// With --verify it makes the listing walk instead (NextEntry and SkipEntry only), the pass
// that checks the whole section before an installation writes anything.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "package/archive.h"
#include "package/section_table.h"

int main(int argc, char** argv) {
    const bool verify = argc == 3 && std::string(argv[1]) == "--verify";
    if (argc != 2 && !verify) {
        std::fprintf(stderr, "usage: %s [--verify] INSTALLER\n", argv[0]);
        return 64;
    }
    tv::SectionTable table(argv[argc - 1]);
    if (!table.open()) return 2;
    auto reader = tv::make_reader(tv::probe_files_format(table));
    auto start = std::chrono::steady_clock::now();
    if (!reader || !reader->OpenSection(table.path, table.files_offset, table.files_length)) return 2;
    tv::ArchiveEntry e;
    std::vector<char> buf(8192);
    long long bytes = 0, entries = 0;
    while (reader->NextEntry(e)) {
        ++entries;
        if (verify) {
            if (!reader->SkipEntry(e)) break;
            bytes += e.size;
        } else if (tv::ArchiveStream* s = reader->EntryStream()) {
            for (int n; (n = s->Read(buf.data(), int(buf.size()))) > 0;) bytes += n;
        }
    }
    const bool damaged = reader->failed();
    if (damaged) std::fprintf(stderr, "damaged: %s%s\n", reader->refusal().c_str(), reader->damage().c_str());
    reader->CloseSection();
    if (damaged) return 3;
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%lld entries, %lld bytes, %.3f s\n", entries, bytes, secs);
    return 0;
}
