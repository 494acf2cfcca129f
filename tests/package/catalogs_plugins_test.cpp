/*
 * Builds item stores that carry message catalogs and plug-in files, loads them through
 * PackageInfo::load and checks what lands on disk. The two builders nest items the way the loader
 * reads them, and the tests wrap the results in lists 1061 and 1067. The store file and the output
 * share one temp folder, so results appear beside it under locale and Plugins.
 */
#include "fixture.h"
#include "package/item_store.h"
#include "package/locale_files.h"
#include "package/package_info.h"
#include "platform/dynamic_library.h"

#include <filesystem>

using namespace tvtest;
using tvpack::StoreItem;
namespace fs = std::filesystem;

namespace {
StoreItem catalog(int i, std::string data, std::string lang) {
    StoreItem c = StoreItem::list(i, {});
    c.add(StoreItem::blob(1, std::move(data)));
    c.add(StoreItem::text(2, std::move(lang)));
    return c;
}
StoreItem plugin(int i, std::string name, std::vector<std::pair<std::string, std::string>> files) {
    StoreItem p = StoreItem::list(i, {});
    p.add(StoreItem::text(1, std::move(name)));
    StoreItem list = StoreItem::list(2, {});
    int k = 0;
    for (auto& [n, data] : files) {
        // The blob itself is the file's content and its name hangs below it as child 0. Numbers
        // run from 0 without gaps, since lists are read by child number.
        StoreItem f = StoreItem::blob(k++, data);
        f.add(StoreItem::text(0, n));
        list.add(std::move(f));
    }
    p.add(std::move(list));
    return p;
}
}  // namespace

TEST(Catalogs, WrittenPerLanguageSkippingEmptyAndPathCodes) {
    TempDir d;
    StoreItem cats = StoreItem::list(1061, {catalog(0, "MO-de", "de"), catalog(1, "", "fr"),
                                            catalog(2, "MO-evil", "../../evil"), catalog(3, "MO-pt", "pt_BR")});
    tv::PackageInfo p;
    p.info_file_path = d.write("store", tvpack::encode_item_store({cats}));
    tv::LocaleFiles lf;
    ASSERT_TRUE(p.load(lf, tv::PackageLoadOptions{d.path(), "", false}));
    EXPECT_EQ(p.catalog_languages, (std::vector<std::string>{"de", "pt_BR"}));
    EXPECT_EQ(d.read("locale/de/LC_MESSAGES/driver.mo"), "MO-de");
    EXPECT_EQ(d.read("locale/pt_BR/LC_MESSAGES/driver.mo"), "MO-pt");
    EXPECT_FALSE(fs::exists(d.file("locale/fr")));
    EXPECT_FALSE(fs::exists(d.file("evil")));
}

TEST(Plugins, WrittenBelowPluginsAndDllsLoaded) {
    std::string lib;
    ASSERT_TRUE(tvpack::read_file(TV_TEST_PLUGIN, lib));
    TempDir d;
    StoreItem plugs = StoreItem::list(1067, {
        plugin(0, "tools", {{"Helper.DLL", lib}, {"notes.txt", "just text"}, {"my.dll.so", lib}}),
        plugin(1, "..", {{"x.txt", "BAD"}}),
        plugin(2, "ok", {{"../escape.txt", "BAD"}, {"after.txt", "skipped"}}),
    });
    tv::PackageInfo p;
    p.info_file_path = d.write("store", tvpack::encode_item_store({plugs}));
    tv::LocaleFiles lf;
    ASSERT_TRUE(p.load(lf, tv::PackageLoadOptions{d.path(), "", true}));
    EXPECT_EQ(d.read("Plugins/tools/notes.txt"), "just text");
    // Helper.DLL and my.dll.so both contain .dll once case is ignored, though only the first ends
    // in it.
    EXPECT_TRUE(tv::dynamic_library_loaded(d.file("Plugins/tools/Helper.DLL")));
    EXPECT_TRUE(tv::dynamic_library_loaded(d.file("Plugins/tools/my.dll.so")));
    EXPECT_FALSE(tv::dynamic_library_loaded(d.file("Plugins/tools/notes.txt")));
    // Plugins/../x.txt would be x.txt in the temp folder, so a plug-in called ".." must write
    // nothing.
    EXPECT_FALSE(fs::exists(d.file("x.txt")));
    EXPECT_FALSE(fs::exists(d.file("Plugins/escape.txt")));
    // after.txt has a harmless name, but the refused name before it ends this plug-in's list. The
    // load as a whole still succeeds.
    EXPECT_FALSE(fs::exists(d.file("Plugins/ok/after.txt")));
}

TEST(Plugins, LoadFailsWhenThePluginFolderCannotBeMade) {
    TempDir d;
    d.write("Plugins", "a file where the folder should be");
    tv::PackageInfo p;
    // There is no plug-in list in this store, so the blocked folder alone makes the load fail.
    p.info_file_path = d.write("store", tvpack::encode_item_store({StoreItem::text(1000, "Name"),
                                                                   StoreItem::text(1070, "de")}));
    tv::LocaleFiles lf;
    EXPECT_FALSE(p.load(lf, tv::PackageLoadOptions{d.path(), "", false}));
    EXPECT_EQ(p.package_name, "Name");
    EXPECT_EQ(p.default_language, "");  // loaded after the plug-ins
}
