/*
 * Builds installers with the pack tool, reads them back with its inspect command and compares the
 * printed JSON with the files and descriptions that went in. The tool runs as a separate process,
 * so exit status, standard output and error text are checked as a caller would see them. Expected
 * sizes and digests are computed here from the source files, not taken from the tool. Both archive
 * formats go through the sample package; smaller packages built in temporary folders cover the
 * remaining fields, one option and damaged input.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "json.h"
#include "pack.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using tvpack::Json;

namespace {

const std::string kSample = std::string(TARVOLO_SOURCE_DIR) + "/examples/sample";

struct ToolRun {
    int status;
    std::string out, err;
};

// Runs the tool through the shell, which splits args at spaces, so paths put into it must contain
// no spaces or shell characters. popen delivers only standard output; error output goes to a file
// in d that the next run with the same folder overwrites.
ToolRun run(const std::string& args, const tvtest::TempDir& d) {
    std::string cmd = std::string(TV_PACK_TOOL) + " " + args + " 2>" + d.file("stderr");
    ToolRun r{-1, {}, {}};
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    // Reads up to the end of the output before pclose, so the tool is never left writing into a
    // closed pipe. Appending by length keeps zero bytes.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    int st = pclose(p);
    // Anything but a normal exit becomes -1, which no test here expects, so a crash cannot pass
    // for a refusal with status 2.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = d.read("stderr");
    return r;
}

// Returns lower-case hexadecimal, two digits per byte: 32 characters for MD5, 64 for SHA-256. This
// is the spelling the inspect output is compared with.
std::string digest(const EVP_MD* md, const std::string& data) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), d, &n, md, nullptr);
    std::string o;
    for (unsigned i = 0; i < n; ++i) {
        // Two digits and the terminating zero that snprintf writes.
        char h[3];
        std::snprintf(h, sizeof h, "%02x", d[i]);
        o += h;
    }
    return o;
}

std::string file_text(const std::string& path) {
    std::string s;
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void. inspect() below is bound by the same rule.
    EXPECT_TRUE(tvpack::read_file(path, s)) << path;
    return s;
}

Json inspect(const std::string& exe, const tvtest::TempDir& d) {
    ToolRun r = run("inspect " + exe, d);
    EXPECT_EQ(r.status, 0) << r.err;
    Json j;
    std::string error;
    EXPECT_TRUE(Json::parse(r.out, j, error)) << error << "\n" << r.out;
    return j;
}

}  // namespace

// The parameter picks the archive format: true packs with --zip, false leaves the default tar.gz.
class SampleRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(SampleRoundTrip, EveryFieldAndEntryComesBack) {
    bool zip = GetParam();
    tvtest::TempDir d;
    std::string exe = d.file("sample.exe");
    ToolRun b = run("build --from " + kSample + "/app --info " + kSample + "/PACKAGE.json --locale-files " + kSample +
                "/locale-files --out " + exe + (zip ? " --zip" : ""), d);
    ASSERT_EQ(b.status, 0) << b.err;
    Json j = inspect(exe, d);

    const Json& s = *j.get("sections");
    // A section is a pair of start and length. locale is the last one, and exactly 16 bytes follow
    // it; the equation also fails if anything else were appended to the installer.
    int64_t end = int64_t(s.get("locale")->items[0].num + s.get("locale")->items[1].num);
    EXPECT_EQ(end + 16, int64_t(fs::file_size(exe)));
    EXPECT_EQ(s.get("info")->items[0].num + s.get("info")->items[1].num, s.get("files")->items[0].num);
    EXPECT_EQ(j.get("files_format")->num, zip ? 2 : 1);

    Json described;
    std::string error;
    ASSERT_TRUE(Json::parse(file_text(kSample + "/PACKAGE.json"), described, error));
    const Json& pkg = *j.get("package");
    // The loop runs over what PACKAGE.json contains, so a plain field added to the sample is
    // compared without a change here. keys and values are parallel lists, matched by index.
    for (size_t k = 0; k < described.keys.size(); ++k) {
        const std::string& key = described.keys[k];
        const Json& want = described.values[k];
        const Json* got = pkg.get(key);
        if (want.is(Json::String)) { ASSERT_TRUE(got); EXPECT_EQ(got->str, want.str) << key; }
        if (want.is(Json::Bool)) { ASSERT_TRUE(got); EXPECT_EQ(got->b, want.b) << key; }
        if (want.is(Json::Number)) { ASSERT_TRUE(got); EXPECT_EQ(got->num, want.num) << key; }
        // Such a field takes its content from a file of the sample. inspect prints either the text
        // itself or just its size, so the stronger comparison is used when the text is there.
        if (want.is(Json::Object) && want.get("file") && want.get("name")) {
            ASSERT_TRUE(got) << key;
            EXPECT_EQ(got->get("name")->str, want.get("name")->str) << key;
            std::string body = file_text(kSample + "/" + want.get("file")->str);
            if (got->get("text")) {
              EXPECT_EQ(got->get("text")->str, body) << key;
            } else {
              EXPECT_EQ(got->get("size")->num, double(body.size())) << key;
            }
        }
    }
    ASSERT_EQ(pkg.get("config_files")->items.size(), 1u);
    EXPECT_EQ(pkg.get("config_files")->items[0].get("path")->str, "config.php");
    // The digest is taken over the file as it lies in the app folder, so it would differ if
    // packing altered a single byte.
    EXPECT_EQ(pkg.get("config_file_digests")->items[0].str,
              digest(EVP_md5(), file_text(kSample + "/app/guestbook/config.php")));
    EXPECT_EQ(pkg.get("config_file_modes")->items[0].str, "666");
    EXPECT_EQ(pkg.get("manual_permissions")->items[0].get("mode")->str, "777");

    std::vector<fs::path> paths;
    for (auto& e : fs::recursive_directory_iterator(kSample + "/app")) paths.push_back(e.path());
    // Directory iteration has no fixed order, while entries are compared by index. Paths compare
    // part by part, so a folder comes before its contents, and a/b before a-b, although as plain
    // strings a-b would be first.
    std::sort(paths.begin(), paths.end());
    const auto& entries = j.get("entries")->items;
    ASSERT_EQ(entries.size(), paths.size());
    // Folders count as items too, since paths holds both kinds.
    EXPECT_EQ(pkg.get("item_count")->num, double(paths.size()));
    for (size_t i = 0; i < paths.size(); ++i) {
        bool folder = fs::is_directory(paths[i]);
        // Entry names are relative to the app folder, use forward slashes and end in a slash for
        // folders. A folder is expected with size 0 and the digest of empty data.
        std::string name = fs::relative(paths[i], kSample + "/app").generic_string() + (folder ? "/" : "");
        std::string data = folder ? "" : file_text(paths[i].string());
        EXPECT_EQ(entries[i].get("name")->str, name);
        EXPECT_EQ(entries[i].get("size")->num, double(data.size())) << name;
        EXPECT_EQ(entries[i].get("sha256")->str, digest(EVP_sha256(), data)) << name;
        std::string perms = entries[i].get("permissions")->str;
        // With ZIP the permissions come back empty. With tar.gz config.php keeps 666 and
        // guestbook/data/ is writable for everyone with the sticky bit, shown by the final t; the
        // space after it belongs to the text.
        if (zip) {
          EXPECT_EQ(perms, "");
        } else if (name == "guestbook/config.php") {
          EXPECT_EQ(perms, "666");
        } else if (name == "guestbook/data/") {
          EXPECT_EQ(entries[i].get("mode_text")->str, "drwxrwxrwt ");
        } else {
          EXPECT_EQ(perms, folder ? "755" : "644") << name;
        }
    }
    const auto& langs = j.get("languages")->items;
    ASSERT_EQ(langs.size(), 2u);
    EXPECT_EQ(langs[0].str, "de");
    EXPECT_EQ(langs[1].str, "fr");
}

INSTANTIATE_TEST_SUITE_P(TarAndZip, SampleRoundTrip, ::testing::Values(false, true));

TEST(PackTool, RestOfTheFieldsRoundTrip) {
    tvtest::TempDir d;
    d.write("app/top/x.txt", "x");
    // The length is given explicitly: one byte 0x89, three letters and four dots make 8, the size
    // expected for image 1 below.
    d.write("side.png", std::string("\x89PNG....", 8));
    d.write("de.mo", "catalog");
    // Nine characters, so the info section has to start at offset 9.
    d.write("stub.bin", "REAL-STUB");
    // item_count is 99 although the app folder yields just top/ and top/x.txt. Getting 99 back
    // shows that a number given in the description wins over counting. byte_count 7 is equally
    // unrelated to the one-byte file.
    d.write("PACKAGE.json", R"({
      "blob_coding": "stored", "text_1027": "t27", "text_1050": "t50", "help_url": "http://h/",
      "file_1017": {"name": "f17", "text": "seventeen"}, "value_1028": "0123456789abcdef0123456789abcdef",
      "value_1029": "0123456789abcdef", "text_1030": "opaque", "item_count": 99, "byte_count": 7,
      "post_install_after_config": true, "encoded_files": true, "all_binary": true, "upload_as_archive": true,
      "interactive_post_install": true, "use_server_perms": true, "intro_picture_has_text": true,
      "remove_old_htaccess": true, "single_pass_permissions": true, "offer_local_install": false,
      "images": {"1": {"use": true, "file": "side.png"}, "2": {"use": false, "text": "motif"}},
      "catalogs": [{"language": "de", "file": "de.mo"}]
    })");
    ToolRun b = run("build --from " + d.file("app") + " --info " + d.file("PACKAGE.json") + " --stub " +
                d.file("stub.bin") + " --out " + d.file("p.exe"), d);
    ASSERT_EQ(b.status, 0) << b.err;
    Json j = inspect(d.file("p.exe"), d);
    const Json& p = *j.get("package");
    EXPECT_EQ(j.get("sections")->get("info")->items[0].num, 9);  // right after the stub
    EXPECT_EQ(p.get("text_1027")->str, "t27");
    EXPECT_EQ(p.get("text_1050")->str, "t50");
    // The text "seventeen" is 9 bytes long. It is given inline here, whereas the sample's fields
    // name a file.
    EXPECT_EQ(p.get("file_1017")->get("size")->num, 9);
    EXPECT_EQ(p.get("value_1028")->str.size(), 32u);
    EXPECT_EQ(p.get("value_1029")->str.size(), 16u);
    EXPECT_EQ(p.get("text_1030")->str, "opaque");
    EXPECT_EQ(p.get("item_count")->num, 99);
    EXPECT_EQ(p.get("byte_count")->num, 7);
    for (const char* flag : {"post_install_after_config", "encoded_files", "all_binary", "upload_as_archive",
                             "interactive_post_install", "use_server_perms", "intro_picture_has_text",
                             "remove_old_htaccess", "single_pass_permissions"})
        EXPECT_TRUE(p.get(flag)->b) << flag;
    // Given as false and expected as false, so the value itself is carried and not just the
    // presence of the key.
    EXPECT_FALSE(p.get("offer_local_install")->b);
    EXPECT_TRUE(p.get("images")->get("1")->get("use")->b);
    EXPECT_EQ(p.get("images")->get("1")->get("size")->num, 8);
    EXPECT_EQ(p.get("images")->get("2")->get("size")->num, 5);
    EXPECT_EQ(p.get("catalog_languages")->items.at(0).str, "de");
    // The catalog is listed inside the package under catalog_languages. The separate languages
    // list stays empty because the build was given no --locale-files.
    EXPECT_TRUE(j.get("languages")->items.empty());
}

// --upload-as-archive sets the flag over what PACKAGE.json says, present or not.
TEST(PackTool, UploadAsArchiveOptionSetsTheFlag) {
    tvtest::TempDir d;
    d.write("app/top/x.txt", "x");
    for (const char* json : {R"({"upload_as_archive": false})", "{}"}) {
        d.write("PACKAGE.json", json);
        // Each description is packed without and with the option, four builds in all, each over
        // the same p.exe.
        for (bool option : {false, true}) {
            ToolRun b = run("build --from " + d.file("app") + " --info " + d.file("PACKAGE.json") + " --out " +
                                d.file("p.exe") + (option ? " --upload-as-archive" : ""),
                            d);
            ASSERT_EQ(b.status, 0) << b.err;
            const Json* flag = inspect(d.file("p.exe"), d).get("package")->get("upload_as_archive");
            EXPECT_EQ(flag && flag->b, option) << json << " " << option;
        }
    }
}

TEST(PackTool, NotAnInstallerExitsWithTwo) {
    tvtest::TempDir d;
    // Forty bytes are more than the 16 at the end of a real installer, so the tool finds something
    // to read there, but no sensible offsets: four letters j read as a little-endian number give
    // 1785358954.
    ToolRun bad = run("inspect " + d.write("junk.exe", std::string(40, 'j')), d);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "This installer appears to be corrupt.\n\nPlease contact the provider of this product\nto obtain a new copy.\n");
    EXPECT_TRUE(bad.out.empty());
    ToolRun missing = run("inspect " + d.file("none.exe"), d);
    EXPECT_EQ(missing.status, 2);
    // A missing file shares exit status 2 with a damaged one; just the message tells them apart.
    EXPECT_EQ(missing.err, "Installation file not found at:\n" + d.file("none.exe") + "\n");
}

// A files section that starts neither as gzip nor as ZIP is damage, not an empty package.
TEST(PackTool, UnknownFilesFormatExitsWithTwo) {
    for (bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "ZIP" : "tar.gz");
        tvtest::TempDir d;
        const std::string exe = d.file("p.exe");
        d.write("app/a.txt", "a");
        d.write("P.json", R"({"package_name": "P", "packager_version": "3.0", "archive_folder_name": "app"})");
        ASSERT_EQ(run("build --from " + d.file("app") + " --info " + d.file("P.json") + " --out " + exe +
                          (zip ? " --zip" : ""), d).status, 0);
        std::string bytes = file_text(exe);
        const size_t n = bytes.size();
        uint32_t files = 0;
        // The start of the files section is stored in little-endian order, 8 bytes before the end.
        // Bytes 00 02 00 00 give 512. Without the cast to unsigned char, a byte of 0x80 or more
        // could be sign-extended and spoil the higher bits.
        for (int k = 0; k < 4; ++k) files |= uint32_t(static_cast<unsigned char>(bytes[n - 8 + k])) << (8 * k);
        // Overwrites the two bytes by which gzip (1f 8b) and ZIP (PK) are recognized. Length and
        // offsets stay as they were, so the unknown format is the only damage.
        bytes[files] = bytes[files + 1] = 0;
        d.write("p.exe", bytes);
        ToolRun r = run("inspect " + exe, d);
        EXPECT_EQ(r.status, 2);
        // rfind with position 0 asks whether the text starts with this line; what follows it is
        // left open.
        EXPECT_EQ(r.err.rfind("Unable to read the package archive.\n", 0), 0u) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}
