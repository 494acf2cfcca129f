/*
 * Describes an installer file as one JSON document: where its sections lie, its package
 * information, and the archive's entries with a SHA-256 of their contents. inspect reads the
 * section table first, because its offsets and lengths lead to the other parts, then unpacks the
 * package information and locale files into a temporary folder and walks the archive. Entries are
 * gathered in a string and the document is written last, so a run that fails leaves `out`
 * untouched and explains itself on `err`.
 */
#include "inspect.h"

#include "json.h"
#include "package/archive.h"
#include "package/locale_files.h"
#include "package/package_info.h"
#include "package/section_table.h"
#include "platform/files.h"

#include <openssl/evp.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <vector>

namespace fs = std::filesystem;

namespace tvpack {

namespace {

// Two digits a byte, high half first: 0x3f becomes "3f". The bytes must be unsigned, as a negative
// char would index outside the digits.
std::string hex(const unsigned char* d, unsigned n) {
    static const char* h = "0123456789abcdef";
    std::string o;
    for (unsigned i = 0; i < n; ++i) { o.push_back(h[d[i] >> 4]); o.push_back(h[d[i] & 15]); }
    return o;
}

// sha256 of what the entry stream delivers, "" without a stream.
std::string stream_digest(tv::ArchiveStream* s) {
    // No stream gives "", while a stream without data still gives 64 digits, so the report tells
    // the two apart.
    if (!s) return "";
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    std::vector<char> buf(8192);
    // A result of 0 or less ends the loop, so the digest covers what was delivered until then;
    // inspect asks the reader about failures after the last entry.
    for (int n; (n = s->Read(buf.data(), int(buf.size()))) > 0;) EVP_DigestUpdate(ctx, buf.data(), size_t(n));
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx, d, &len);
    EVP_MD_CTX_free(ctx);
    return hex(d, len);
}

// Writes the members of one JSON object. key() puts the comma before each member but the first, so
// nothing has to know which member is the last. Each key() must be followed by exactly one value;
// print_package calls it directly for nested arrays and objects and writes those itself. The
// braces around the object are the caller's.
struct Out {
    std::ostream& o;
    bool first = true;
    void key(const char* k) {
        o << (first ? "\n    " : ",\n    ") << json_quote(k) << ": ";
        first = false;
    }
    void text(const char* k, const std::string& v) { key(k); o << json_quote(v); }
    void flag(const char* k, bool v) { key(k); o << (v ? "true" : "false"); }
    void num(const char* k, long long v) { key(k); o << v; }
    void doc(const char* k, const tv::Document& d) {
        key(k);
        o << "{\"name\": " << json_quote(d.name) << ", \"text\": " << json_quote(d.text) << "}";
    }
    // Gives the size in place of the data, which keeps file contents out of the report; doc()
    // writes its text in full.
    void file(const char* k, const tv::NamedFile& f) {
        key(k);
        o << "{\"name\": " << json_quote(f.name) << ", \"size\": " << f.data.size() << "}";
    }
    void list(const char* k, const std::vector<std::string>& v) {
        key(k);
        o << "[";
        for (size_t i = 0; i < v.size(); ++i) o << (i ? ", " : "") << json_quote(v[i]);
        o << "]";
    }
};

void print_package(std::ostream& o, const tv::PackageInfo& p) {
    Out w{o};
    o << "{";
    // Only the last part of the path is shown: the working folder is a new one in each run, and
    // its name would make reports of the same installer differ.
    w.text("info_file_path", fs::path(p.info_file_path).filename().string());
    w.text("package_name", p.package_name);
    w.text("product_version", p.product_version);
    w.text("packager_version", p.packager_version);
    w.text("launch_page_path", p.launch_page_path);
    w.text("text_1027", p.text_1027);
    w.text("help_url", p.help_url);
    w.text("archive_folder_name", p.archive_folder_name);
    w.text("text_1050", p.text_1050);
    w.doc("license", p.license);
    w.doc("readme", p.readme);
    w.doc("intro_file", p.intro_file);
    w.flag("intro_file_offered", p.intro_file_offered);
    w.flag("post_install_after_config", p.post_install_after_config);
    w.file("utility_file_1", p.utility_file_1);
    w.file("encoded_test_file", p.encoded_test_file);
    w.file("setup_script", p.setup_script);
    w.file("utility_file_2", p.utility_file_2);
    w.file("file_1017", p.file_1017);
    w.num("package_id", p.package_id);
    w.num("item_count", p.item_count);
    w.num("byte_count", p.byte_count);
    w.flag("encoded_files", p.encoded_files);
    w.flag("all_binary", p.all_binary);
    w.flag("upload_as_archive", p.upload_as_archive);
    w.flag("interactive_post_install", p.interactive_post_install);
    w.flag("enable_perms_warning", p.enable_perms_warning);
    w.flag("use_server_perms", p.use_server_perms);
    w.flag("allow_folder_rename", p.allow_folder_rename);
    w.flag("offer_local_install", p.offer_local_install);
    w.flag("intro_picture_has_text", p.intro_picture_has_text);
    w.flag("remove_old_htaccess", p.remove_old_htaccess);
    w.text("mailer_url", p.mailer_url);
    w.text("manufacturer_email", p.manufacturer_email);
    w.text("post_install_script_path", p.post_install_script_path);
    w.key("config_files");
    o << "[";
    for (size_t i = 0; i < p.config_files.size(); ++i)
        o << (i ? ", " : "") << "{\"path\": " << json_quote(p.config_files[i].path)
          << ", \"content\": " << json_quote(p.config_files[i].content) << "}";
    o << "]";
    w.list("config_file_digests", p.config_file_digests);
    w.list("config_file_modes", p.config_file_modes);
    w.text("default_language", p.default_language);
    w.list("catalog_languages", p.catalog_languages);
    w.flag("single_pass_permissions", p.single_pass_permissions);
    w.key("manual_permissions");
    o << "[";
    for (size_t i = 0; i < p.manual_permissions.size(); ++i)
        o << (i ? ", " : "") << "{\"path\": " << json_quote(p.manual_permissions[i].path)
          << ", \"mode\": " << json_quote(p.manual_permissions[i].mode) << "}";
    o << "]";
    w.key("images");
    o << "{";
    // image() is asked for 1 and 2, and the numbers are quoted because JSON member names must be
    // strings.
    for (int k = 1; k <= 2; ++k)
        o << (k > 1 ? ", " : "") << "\"" << k << "\": {\"use\": " << (p.image(k).use ? "true" : "false")
          << ", \"size\": " << p.image(k).png.size() << "}";
    o << "}";
    w.text("value_1028", p.value_1028);
    w.text("value_1029", p.value_1029);
    w.text("text_1030", p.text_1030);
    o << "\n  }";
}

// Owns the temporary folder for the length of inspect, so every return removes it. An empty path
// means it could not be made. Do not copy this object: the first copy to go would delete the
// folder under the other.
struct TempFolder {
    std::string path;
    TempFolder() {
        path = tv::make_unique_folder(tv::temp_folder(), "tarvolo-inspect-");
    }
    ~TempFolder() {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

}  // namespace

// Returns 0 with the report written, 2 when the installer is missing or cannot be read, and 1 when
// the temporary folder cannot be made.
int inspect(const std::string& path, std::ostream& out, std::ostream& err) {
    if (tv::followed_path_kind(path) == tv::PathKind::missing) {
        err << "Installation file not found at:\n" << path << "\n";
        return 2;
    }
    tv::SectionTable table(path);
    if (!table.open()) {
        err << "This installer appears to be corrupt.\n\nPlease contact the provider of this product\nto obtain a new copy.\n";
        return 2;
    }
    TempFolder tmp;
    if (tmp.path.empty()) {
        err << "cannot create a temporary folder\n";
        return 1;
    }
    // Declared after `tmp`, so both are destroyed before the folder is removed.
    tv::PackageInfo info;
    tv::LocaleFiles locale;
    info.unpack_package_info(path, table.info_offset, table.info_length, tmp.path);
    // load needs the extracted locale files and is left out without them; the report then shows
    // `info` as it stands after unpacking.
    if (locale.extract(path, table.locale_offset, table.locale_length, tmp.path))
        info.load(locale, tv::PackageLoadOptions{tmp.path, "", false});
    int format = tv::probe_files_format(table);

    std::string entries;
    if (format == tv::files_unknown) {
        err << "Unable to read the package archive.\n" << tv::kUnknownFilesFormat << "\n";
        return 2;
    }
    // When make_reader returns nothing for the format, the walk is skipped and the report has an
    // empty entry list beside the format number.
    if (auto reader = tv::make_reader(format)) {
        if (!reader->OpenSection(path, table.files_offset, table.files_length)) {
            err << "Unable to read the package archive.\n";
            if (reader->failed()) err << reader->refusal() << reader->damage() << "\n";
            return 2;
        }
        tv::ArchiveEntry e;
        bool first = true;
        while (reader->NextEntry(e)) {
            // The mode and permission texts sit in fixed-size arrays, so strnlen stops at the
            // array's end even if no terminator fits.
            std::string mode(e.mode_text, strnlen(e.mode_text, sizeof e.mode_text));
            entries += first ? "\n    " : ",\n    ";
            first = false;
            entries += "{\"name\": " + json_quote(e.name) + ", \"size\": " + std::to_string(e.size) +
                       ", \"mode_text\": " + json_quote(mode) + ", \"permissions\": " +
                       json_quote(std::string(e.permissions, strnlen(e.permissions, sizeof e.permissions))) +
                       ", \"sha256\": " + json_quote(stream_digest(reader->EntryStream())) + "}";
        }
        // NextEntry ends the loop with false, which alone does not tell the end of the archive
        // from a failure. The reader's state and messages are read before CloseSection, and the
        // return waits until the section is closed.
        const bool failed = reader->failed();
        if (failed) err << "Unable to read the package archive.\n" << reader->refusal() << reader->damage() << "\n";
        reader->CloseSection();
        if (failed) return 2;
        // `first` is still true when there were no entries, and the list then prints as [] without
        // a line break.
        if (!first) entries += "\n  ";
    }

    // Each section is a pair of offset and length: an offset of 4096 and a length of 200 print as
    // [4096, 200].
    out << "{\n  \"sections\": {\"info\": [" << table.info_offset << ", " << table.info_length
        << "], \"files\": [" << table.files_offset << ", " << table.files_length << "], \"locale\": ["
        << table.locale_offset << ", " << table.locale_length << "]},\n";
    out << "  \"files_format\": " << format << ",\n";
    out << "  \"package\": ";
    print_package(out, info);
    out << ",\n  \"entries\": [" << entries << "],\n  \"languages\": [";
    for (size_t i = 0; i < locale.languages.size(); ++i) out << (i ? ", " : "") << json_quote(locale.languages[i]);
    out << "]\n}\n";
    return 0;
}

}  // namespace tvpack
