/*
 * Unpacks the info and locale sections of made-up installer files into temporary folders and looks
 * at what ends up on disk. The info section is a zlib stream inflated into one work file; the
 * locale section is a gzipped tar whose entries may be written only below the target folder. The
 * extraction tests put a sentinel file outside that folder and check that it keeps its content,
 * whatever the archive's names or links, or links already on disk, point at.
 */
#include "fixture.h"
#include "package/locale_files.h"
#include "package/package_info.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using namespace tvtest;
using tvpack::ArchiveFile;
namespace fs = std::filesystem;


TEST(UnpackPackageInfo, InflatesExactlyTheSection) {
    std::string store = tvpack::encode_item_store({tvpack::StoreItem::text(1000, std::string(5000, 'n'))});
    std::string z = tvpack::zlib_compress(store);
    TempDir d;
    // The work file goes into this folder, which is made before the first call.
    fs::create_directory(d.file("prog"));
    tv::PackageInfo p;
    Placed whole = place_section(d, z);
    ASSERT_TRUE(p.unpack_package_info(whole.path, whole.offset, whole.length, d.file("prog")));
    EXPECT_EQ(p.info_file_path, d.file("prog/veltrax_installer_packager_unpack_tmp"));
    EXPECT_EQ(d.read("prog/veltrax_installer_packager_unpack_tmp"), store);

    // The stream goes on past the section end: those bytes belong to section 2.
    Placed half = place_section(d, z.substr(0, z.size() / 2), z.substr(z.size() / 2));
    // A stream that ends early is not an error here: the call succeeds and the file holds what
    // could be inflated, which must be a true beginning of the store. If the reader went past the
    // section's length, it would find the other half and produce the whole store.
    ASSERT_TRUE(p.unpack_package_info(half.path, half.offset, half.length, d.file("prog")));
    std::string got = d.read("prog/veltrax_installer_packager_unpack_tmp");
    EXPECT_LT(got.size(), store.size());
    EXPECT_EQ(got, store.substr(0, got.size()));

    // The work file still holds the output of the call before, so an empty section must replace it
    // with an empty file and not leave the old content in place.
    ASSERT_TRUE(p.unpack_package_info(whole.path, whole.offset, 0, d.file("prog")));
    EXPECT_EQ(d.read("prog/veltrax_installer_packager_unpack_tmp"), "");
    EXPECT_FALSE(p.unpack_package_info(d.file("missing.exe"), 0, 10, d.file("prog")));
}

TEST(LocaleFilesExtract, ListsOnlyLanguageFolders) {
    std::vector<ArchiveFile> files = {entry("locale-files/"), entry("locale-files/de/"),
                                      entry("locale-files/de/LC_MESSAGES/"), entry("locale-files/de/README.txt", "Hallo"),
                                      entry("locale-files/pt_BR/"), entry("locale-files/pt_BR/README.txt", "Olá")};
    TempDir d;
    Placed p = place_section(d, tvpack::make_tar_gz(files));
    tv::LocaleFiles lf;
    ASSERT_TRUE(lf.extract(p.path, p.offset, p.length, d.path()));
    // Only folders directly below locale-files count as languages: neither locale-files itself,
    // nor the deeper LC_MESSAGES, nor the README files add to the list.
    EXPECT_EQ(lf.languages, (std::vector<std::string>{"de", "pt_BR"}));
    EXPECT_EQ(lf.dir, d.path() + "/locale-files/");
    EXPECT_EQ(d.read("locale-files/de/README.txt"), "Hallo");
    EXPECT_TRUE(lf.refused.empty());
}

TEST(LocaleFilesExtract, WithoutFolderEntriesFilesStillLand) {
    TempDir d;
    Placed p = place_section(d, tvpack::make_tar_gz({entry("locale-files/fr/deep/x.txt", "x")}));
    tv::LocaleFiles lf;
    ASSERT_TRUE(lf.extract(p.path, p.offset, p.length, d.path()));
    // Languages are taken from folder entries, not worked out from file paths. The folders for
    // "fr/deep" are made because the file needs them, yet "fr" is not listed.
    EXPECT_TRUE(lf.languages.empty());
    EXPECT_EQ(d.read("locale-files/fr/deep/x.txt"), "x");
}

TEST(LocaleFilesExtract, HostileEntriesNeverLeaveTheFolder) {
    struct Case { const char* why; std::vector<ArchiveFile> files; } cases[] = {
        {"parent climb", {entry("locale-files/../sentinel", "BAD")}},
        {"deep climb", {entry("locale-files/a/../../sentinel", "BAD")}},
        {"absolute", {entry("/tmp/tarvolo-absolute-test", "BAD")}},
        {"double slash absolute", {entry("//tmp/tarvolo-absolute-test", "BAD")}},
        {"backslash climb", {entry("locale-files/..\\..\\sentinel", "BAD")}},
        {"drive letter", {entry("C:\\sentinel", "BAD")}},
        {"drive relative", {entry("C:../sentinel", "BAD")}},
        {"outside locale-files", {entry("sentinel", "BAD")}},
        {"final dot-dot folder", {entry("locale-files/de/..", "", 0644, '5'), entry("locale-files/de/../../sentinel", "BAD")}},
        {"symlink then file through it",
         {entry("locale-files/ln", "", 0644, '2'), entry("locale-files/ln/sentinel", "BAD")}},
        {"hard link out", {entry("locale-files/hl", "", 0644, '1'), entry("locale-files/hl", "BAD")}},
        {"device and fifo", {entry("locale-files/dev", "", 0644, '3'), entry("locale-files/fifo", "", 0644, '6')}},
    };
    for (Case& c : cases) {
        // Set on the first entry of every case, and of use where that entry is a link. Seen from
        // prog/locale-files, two steps up lead to the test folder, where the sentinel lies.
        c.files[0].link = "../../sentinel";
        TempDir d;
        d.write("sentinel", "SAFE");
        fs::create_directory(d.file("prog"));
        Placed p = place_section(d, tvpack::make_tar_gz(c.files));
        tv::LocaleFiles lf;
        // The result is left unchecked on purpose of the table: the cases share one demand, that
        // nothing outside the target changes, whether or not extract reports failure.
        lf.extract(p.path, p.offset, p.length, d.file("prog"));
        EXPECT_EQ(d.read("sentinel"), "SAFE") << c.why;
        EXPECT_FALSE(fs::exists("/tmp/tarvolo-absolute-test")) << c.why;
        // Whatever was extracted must be a folder or a regular file, so a device or fifo made from
        // an entry would be caught here.
        for (auto& f : fs::recursive_directory_iterator(d.file("prog")))
            EXPECT_TRUE(f.is_directory() || f.is_regular_file()) << c.why << ": " << f.path();
    }
}

TEST(LocaleFilesExtract, NeverWritesThroughAPlantedLink) {
    TempDir d;
    d.write("outside/sentinel", "SAFE");
    fs::create_directories(d.file("prog/locale-files"));
    std::error_code ec;
    fs::create_directory_symlink(d.file("outside"), d.file("prog/locale-files/de"), ec);
    // The second link is tried only if the first worked, so that ec still holds the first error
    // for the skip message.
    if (!ec) fs::create_symlink(d.file("outside/sentinel"), d.file("prog/locale-files/README.txt"), ec);
    if (ec) GTEST_SKIP() << "this system makes no links here: " << ec.message();
    Placed p = place_section(d, tvpack::make_tar_gz({entry("locale-files/README.txt", "BAD"),
                                                      entry("locale-files/de/sentinel", "BAD")}));
    tv::LocaleFiles lf;
    // Both ways out are covered: a file name that is itself a link, and a folder on the path that
    // is a link. These links exist before extraction, so checking the archive's entries alone
    // would not find them.
    EXPECT_FALSE(lf.extract(p.path, p.offset, p.length, d.file("prog")));
    EXPECT_EQ(d.read("outside/sentinel"), "SAFE");
}

TEST(MakeParentFolders, CreatesBelowBaseOnly) {
    TempDir d;
    // A backslash separates folders just as a slash does, so "a\b/c" becomes a/b/c. The last part
    // of the path is the file's name and is not part of what has to be made.
    EXPECT_TRUE(tv::make_parent_folders(d.path() + "/a\\b/c/file.txt", d.path()));
    EXPECT_TRUE(fs::is_directory(d.file("a/b/c")));
    EXPECT_TRUE(tv::make_parent_folders(d.path() + "/a/b/c/file.txt", d.path()));  // existing is fine
    // "a/../.." climbs one level above the base, which is refused even though the path begins with
    // the base.
    EXPECT_FALSE(tv::make_parent_folders(d.path() + "/a/../../x/y", d.path()));
    d.write("plain", "f");
    // An ordinary file stands where a folder is needed, so the call has to fail.
    EXPECT_FALSE(tv::make_parent_folders(d.path() + "/plain/sub/x", d.path()));
}
