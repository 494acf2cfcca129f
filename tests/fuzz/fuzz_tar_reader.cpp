// The input is a tar archive (gzip-compressed here when the first byte is even, so that
// mutations reach the headers) or a gzip section as it is; walked with the reader and
// extracted as the locale-files section.
#include "fuzz_scratch.h"
#include "package/archive.h"
#include "package/locale_files.h"

#include <zlib.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string path;
    if (data[0] % 2 == 0) {
        std::vector<uint8_t> gz(compressBound(size) + 64);
        z_stream z{};
        deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        z.next_in = const_cast<uint8_t*>(data + 1);
        z.avail_in = uInt(size - 1);
        z.next_out = gz.data();
        z.avail_out = uInt(gz.size());
        deflate(&z, Z_FINISH);
        size_t n = z.total_out;
        deflateEnd(&z);
        path = fuzz_write("section.tgz", gz.data(), n);
        size = n;
    } else {
        path = fuzz_write("section.tgz", data + 1, size - 1);
        size -= 1;
    }
    auto reader = tv::make_tar_reader();
    if (reader->OpenSection(path, 0, int64_t(size))) {
        tv::ArchiveEntry e;
        char buf[8192];
        int k = 0;
        while (reader->NextEntry(e)) {
            if (++k % 2 == 0) { reader->SkipEntry(e); continue; }
            if (tv::ArchiveStream* s = reader->EntryStream())
                while (s->Read(buf, sizeof buf) > 0) {}
        }
        reader->CloseSection();
    }
    fuzz_clear("prog");
    tv::LocaleFiles lf;
    lf.extract(path, 0, int64_t(size), fuzz_scratch() + "/prog");
    return 0;
}
