// The input is a ZIP section, read from behind a few stub bytes and followed by a trailer so
// that reads past the section end would be seen.
#include "fuzz_scratch.h"
#include "package/archive.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(7, 'S');
    file.insert(file.end(), data, data + size);
    file.insert(file.end(), 16, 0xEE);
    std::string path = fuzz_write("section.zip", file.data(), file.size());
    auto reader = tv::make_zip_reader();
    if (!reader->OpenSection(path, 7, int64_t(size))) return 0;
    tv::ArchiveEntry e;
    char buf[8192];
    while (reader->NextEntry(e)) {
        int64_t got = 0;
        if (tv::ArchiveStream* s = reader->EntryStream())
            for (int n; (n = s->Read(buf, sizeof buf)) > 0;) got += n;
        if (got > e.size) abort();  // no entry delivers more than it declares
    }
    reader->CloseSection();
    return 0;
}
