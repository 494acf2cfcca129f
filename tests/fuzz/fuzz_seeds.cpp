// Writes the seed corpora of the fuzz targets, built with the package library.
#include <filesystem>

#include "pack.h"

using tvpack::ArchiveFile;
using tvpack::StoreItem;
namespace fs = std::filesystem;

static ArchiveFile entry(std::string name, std::string data, unsigned mode = 0644) {
    ArchiveFile f;
    f.name = std::move(name);
    f.data = std::move(data);
    f.mode = mode;
    return f;
}

int main(int argc, char** argv) {
    if (argc != 2) return 64;
    fs::path root = argv[1];
    for (const char* d : {"section_store", "tar_reader", "zip_reader"}) fs::create_directories(root / d);

    // The last name is 4 + 120 = 124 characters, longer than the 100-byte name field of a tar
    // header, so the seed also covers long names. Names ending in a slash are folders, one of them
    // with the sticky bit in its mode.
    std::vector<ArchiveFile> app = {entry("app/", "", 0755), entry("app/index.php", "<?php echo 1;"),
                                    entry("app/tmp/", "", 01777), entry("app/" + std::string(120, 'l'), "long")};
    std::vector<ArchiveFile> locale = {entry("locale-files/", "", 0755), entry("locale-files/de/", "", 0755),
                                       entry("locale-files/de/README.txt", "Hallo")};
    StoreItem cfg = StoreItem::list(1031, {StoreItem::text(0, "config.php")});
    StoreItem plugin = StoreItem::list(0, {StoreItem::text(1, "p")});
    StoreItem pfile = StoreItem::blob(0, "data");
    // The child is added before pfile goes into the braced list below, since that list holds a
    // copy and would miss later additions.
    pfile.add(StoreItem::text(0, "p.txt"));
    plugin.add(StoreItem::list(2, {pfile}));
    std::vector<StoreItem> items = {
        StoreItem::text(1000, "Seed"), StoreItem::int32(1033, 7), StoreItem::flag(1090, true),
        StoreItem::text(1081, "LICENSE"), StoreItem::blob(1002, "licence text"),
        StoreItem::blob(1015, "stored readme", 0), cfg, StoreItem::list(1067, {plugin})};
    // Used twice: plain as a seed of its own, and zlib-compressed as a section of the installer.
    std::string store = tvpack::encode_item_store(items);

    tvpack::write_file((root / "section_store/store").string(), store);
    tvpack::write_file((root / "section_store/installer").string(),
                       tvpack::assemble_installer({"", tvpack::zlib_compress(store), tvpack::make_tar_gz(app),
                                                   tvpack::make_tar_gz(locale)}));
    // The tar target takes the first byte off as a switch. Even (2) makes it compress the rest
    // itself, so the raw archive follows; odd (1) passes the rest on as it is, so that seed is
    // gzipped already.
    tvpack::write_file((root / "tar_reader/app-raw").string(), "\x02" + tvpack::make_tar(app));
    tvpack::write_file((root / "tar_reader/locale-raw").string(), "\x02" + tvpack::make_tar(locale));
    tvpack::write_file((root / "tar_reader/app-gz").string(), "\x01" + tvpack::make_tar_gz(app));
    tvpack::write_file((root / "zip_reader/deflated").string(), tvpack::make_zip(app, true));
    tvpack::write_file((root / "zip_reader/stored").string(), tvpack::make_zip(app, false));
    return 0;
}
