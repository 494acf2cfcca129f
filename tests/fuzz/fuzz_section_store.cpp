// The input is an installation executable: trailer, section 1 inflated and loaded as the
// package information (plug-ins written, never loaded); and, as it is, an item-store file.
#include "fuzz_scratch.h"
#include "package/item_store.h"
#include "package/locale_files.h"
#include "package/package_info.h"
#include "package/section_table.h"

static void load(const std::string& store_path) {
    fuzz_clear("prog");
    tv::PackageInfo info;
    info.info_file_path = store_path;
    tv::LocaleFiles lf;
    info.load(lf, tv::PackageLoadOptions{fuzz_scratch() + "/prog", "", false});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string exe = fuzz_write("input.exe", data, size);
    load(exe);  // the bytes as an item store
    tv::SectionTable table(exe);
    if (table.open()) {
        tv::probe_files_format(table);
        fuzz_clear("unpack");
        tv::PackageInfo info;
        info.unpack_package_info(exe, table.info_offset, table.info_length, fuzz_scratch() + "/unpack");
        load(info.info_file_path);
    }
    return 0;
}
