// PACKAGE.json -> item store, source folders -> sections, sections -> installation executable.
#include "json.h"
#include "pack.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace tvpack {

// Binary mode keeps the bytes unchanged. If the file cannot be opened, `out` keeps its old
// contents; an empty file is a success with an empty string.
bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

bool write_file(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
    // Stream errors stick, so this one test also covers a failed open and a failed write.
    return bool(out.flush());
}

static std::string md5_hex(const std::string& data) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), d, &n, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string o;
    // High half first, so the byte 0x0A becomes "0a"; an MD5 digest gives 32 characters.
    for (unsigned k = 0; k < n; ++k) { o.push_back(hex[d[k] >> 4]); o.push_back(hex[d[k] & 15]); }
    return o;
}

// Names are relative to `dir` and start with `prefix`; `dir` itself gets no entry. A missing
// folder makes the iterator throw, which build_package turns into its error text.
std::vector<ArchiveFile> collect_folder(const std::string& dir, const std::string& prefix) {
    std::vector<ArchiveFile> out;
    std::vector<fs::path> paths;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_directory() || it->is_regular_file()) paths.push_back(it->path());
    // Directory iteration has no fixed order. Sorting makes the result repeatable and puts a
    // folder before its contents, since a path sorts before those it begins.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
        ArchiveFile f;
        f.name = prefix + fs::relative(p, dir).generic_string();
        if (fs::is_directory(p)) {
            f.name += "/";
            f.mode = 0755;
        } else {
            read_file(p.string(), f.data);
        }
        out.push_back(std::move(f));
    }
    return out;
}

namespace {

// A gettext catalog compiled from its .po with msgfmt (its format checks on), read back into
// memory; false with the complaint on stderr (msgfmt's, or why it could not start).
bool compile_po(const std::string& po, std::string& mo) {
    std::string out;
    const int fd = tv::make_unique_file(tv::temp_folder(), "tarvolo-pack-", ".mo", out);
    if (fd < 0) return false;
    // The call only reserves a unique name; msgfmt opens the file itself by that name.
    tv::close_file(fd);
    std::string error;
    const int status = tv::run_program({"msgfmt", "--check-format", "-o", out, po}, error);
    if (status < 0) std::fprintf(stderr, "%s\n", error.c_str());
    // Reads only after a clean exit, so `mo` stays untouched when msgfmt fails, and before the
    // removal that follows in either case.
    const bool ok = status == 0 && read_file(out, mo);
    tv::remove_file(out);
    return ok;
}

// One JSON document -> items; every failure names the key.
struct Mapper {
    // Methods that take a key look it up in `root`, which must outlive the mapper. An absent key
    // adds nothing and counts as success. Failures collect in `error`, so a caller may ignore the
    // single results and test `error` once at the end.
    const Json& root;
    std::string json_dir, from_dir;
    int coding = 1;
    std::string error;

    // The first reason stays. When content() reports an unreadable file, the more general message
    // its caller adds afterwards has no effect.
    bool fail(const std::string& why) { if (error.empty()) error = why; return false; }

    // Gets the bytes for one entry; "text" wins over "po", and "po" over "file". Relative paths
    // start at the folder of PACKAGE.json, not at the working directory.
    bool content(const Json& v, const std::string& key, std::string& out) {
        if (const Json* t = v.get("text")) { out = t->str; return true; }
        if (const Json* po = v.get("po")) {
            fs::path p = fs::path(po->str).is_absolute() ? fs::path(po->str) : fs::path(json_dir) / po->str;
            if (!compile_po(p.string(), out)) return fail(key + ": msgfmt cannot compile " + p.string());
            return true;
        }
        if (const Json* f = v.get("file")) {
            fs::path p = fs::path(f->str).is_absolute() ? fs::path(f->str) : fs::path(json_dir) / f->str;
            if (!read_file(p.string(), out)) return fail(key + ": cannot read " + p.string());
            return true;
        }
        return fail(key + ": needs \"text\" or \"file\"");
    }

    // An explicit null is not the same as an absent key: the node exists with kind Null and fails
    // the type test.
    bool text(const char* key, int id, std::vector<StoreItem>& items) {
        if (const Json* v = root.get(key)) {
            if (!v->is(Json::String)) return fail(std::string(key) + ": expected a string");
            items.push_back(StoreItem::text(id, v->str));
        }
        return true;
    }
    bool flag(const char* key, int id, std::vector<StoreItem>& items) {
        if (const Json* v = root.get(key)) {
            if (!v->is(Json::Bool)) return fail(std::string(key) + ": expected true or false");
            items.push_back(StoreItem::flag(id, v->b));
        }
        return true;
    }
    // The fallback applies only when the key is absent; a value of the wrong type is still an
    // error. The cast drops the fraction, so 12.9 becomes 12.
    bool integer(const char* key, int id, std::vector<StoreItem>& items, int32_t fallback, bool use_fallback) {
        if (const Json* v = root.get(key)) {
            if (!v->is(Json::Number)) return fail(std::string(key) + ": expected a number");
            items.push_back(StoreItem::int32(id, int32_t(v->num)));
        } else if (use_fallback) {
            items.push_back(StoreItem::int32(id, fallback));
        }
        return true;
    }
    // Adds two separate items, the name under `name_id` and the contents under `text_id`.
    // named_file() instead puts both below a single item.
    bool document(const char* key, int name_id, int text_id, std::vector<StoreItem>& items) {
        const Json* v = root.get(key);
        if (!v) return true;
        std::string body;
        if (!v->get("name") || !content(*v, key, body)) return fail(std::string(key) + ": needs \"name\" and \"text\" or \"file\"");
        items.push_back(StoreItem::text(name_id, v->get("name")->str));
        items.push_back(StoreItem::blob(text_id, body, coding));
        return true;
    }
    bool named_file(const char* key, int id, std::vector<StoreItem>& items) {
        const Json* v = root.get(key);
        if (!v) return true;
        std::string body;
        if (!v->get("name") || !content(*v, key, body)) return fail(std::string(key) + ": needs \"name\" and \"text\" or \"file\"");
        StoreItem it;
        it.id = id;
        // The child ids are fixed: 1 for the contents, 2 for the name.
        it.add(StoreItem::blob(1, body, coding));
        it.add(StoreItem::text(2, v->get("name")->str));
        items.push_back(std::move(it));
        return true;
    }
    bool opaque(const char* key, int id, std::vector<StoreItem>& items) {
        if (const Json* v = root.get(key)) items.push_back(StoreItem::blob(id, v->str, coding));
        return true;
    }
};

}  // namespace

// Appends to `items` without clearing it. After a failure the list may be partly filled, so the
// caller must discard it. Some errors return at once, while those kept in the mapper are reported
// at the end.
bool items_from_json(const std::string& json_text, const std::string& json_dir,
                     const std::string& from_dir, std::vector<StoreItem>& items, std::string& error) {
    Json root;
    if (!Json::parse(json_text, root, error)) { error = "PACKAGE.json: " + error; return false; }
    if (!root.is(Json::Object)) { error = "PACKAGE.json: expected an object"; return false; }
    Mapper m{root, json_dir, from_dir, 1, {}};
    // Must come before the first blob is made, because each blob takes the coding in force at that
    // moment. Only "stored" selects 0; other values mean zlib.
    if (const Json* c = root.get("blob_coding")) m.coding = c->str == "stored" ? 0 : 1;

    static const std::pair<const char*, int> texts[] = {
        {"package_name", 1000}, {"product_version", 1018}, {"packager_version", 1019},
        {"launch_page_path", 1024}, {"text_1027", 1027}, {"help_url", 1092},
        {"archive_folder_name", 1093}, {"text_1050", 1050}, {"manufacturer_email", 1026},
        {"post_install_script_path", 1016}, {"default_language", 1070}};
    static const std::pair<const char*, int> flags[] = {
        {"intro_file_offered", 1064}, {"post_install_after_config", 1091}, {"encoded_files", 1011},
        {"all_binary", 1012}, {"upload_as_archive", 1056}, {"interactive_post_install", 1023},
        {"enable_perms_warning", 1051}, {"use_server_perms", 1057}, {"allow_folder_rename", 1065},
        {"offer_local_install", 1090}, {"intro_picture_has_text", 1066}, {"remove_old_htaccess", 1094},
        {"single_pass_permissions", 1060}};
    static const std::pair<const char*, int> named[] = {
        {"utility_file_1", 1004}, {"encoded_test_file", 1005}, {"setup_script", 1009},
        {"utility_file_2", 1013}, {"file_1017", 1017}};
    // The results are ignored here on purpose of the shared error: the test of m.error before the
    // final return catches them.
    for (auto& [k, id] : texts) m.text(k, id, items);
    for (auto& [k, id] : flags) m.flag(k, id, items);
    for (auto& [k, id] : named) m.named_file(k, id, items);
    m.document("license", 1081, 1002, items);
    m.document("readme", 1080, 1015, items);
    m.document("intro_file", 1063, 1062, items);
    m.opaque("value_1028", 1028, items);
    m.opaque("value_1029", 1029, items);
    m.opaque("text_1030", 1030, items);

    int32_t count = 0, bytes = 0;
    if (!from_dir.empty() && fs::is_directory(from_dir))
        for (const ArchiveFile& f : collect_folder(from_dir, "")) { ++count; bytes += int32_t(f.data.size()); }
    m.integer("package_id", 1033, items, 0, false);
    m.integer("item_count", 1055, items, count, true);
    m.integer("byte_count", 1054, items, bytes, true);

    if (const Json* cf = root.get("config_files")) {
        // Three parallel lists: path, digest and mode of one entry share the id `i`, so each pass
        // must add to all three.
        StoreItem paths = StoreItem::list(1031, {}), digests = StoreItem::list(1032, {}),
                  modes = StoreItem::list(1034, {});
        int i = 0;
        for (const Json& c : cf->items) {
            const Json* p = c.get("path");
            // The comma operator sets the message first and then yields false as the result.
            if (!p) return error = "config_files: each entry needs \"path\"", false;
            std::string digest;
            // A given digest is used as written and the file is not read. Otherwise it is the MD5
            // of the file below --from, found at "source" if present and at "path" if not.
            if (const Json* d = c.get("digest")) digest = d->str;
            else {
                std::string body;
                const Json* src = c.get("source");  // the file below --from, when not at `path`
                std::string rel = src ? src->str : p->str;
                if (!read_file((fs::path(from_dir) / rel).string(), body))
                    return error = "config_files: cannot read " + rel + " below --from", false;
                digest = md5_hex(body);
            }
            paths.add(StoreItem::text(i, p->str));
            digests.add(StoreItem::text(i, digest));
            modes.add(StoreItem::text(i, c.get("mode") ? c.get("mode")->str : "644"));
            ++i;
        }
        items.push_back(paths);
        items.push_back(digests);
        items.push_back(modes);
    }
    if (const Json* mp = root.get("manual_permissions")) {
        StoreItem paths = StoreItem::list(1052, {}), modes = StoreItem::list(1053, {});
        int i = 0;
        for (const Json& e : mp->items) {
            // A missing path or mode becomes an empty text instead of being left out, so both
            // lists keep the same ids.
            paths.add(StoreItem::text(i, e.get("path") ? e.get("path")->str : ""));
            modes.add(StoreItem::text(i, e.get("mode") ? e.get("mode")->str : ""));
            ++i;
        }
        items.push_back(paths);
        items.push_back(modes);
    }
    if (const Json* cats = root.get("catalogs")) {
        StoreItem list = StoreItem::list(1061, {});
        int i = 0;
        for (const Json& c : cats->items) {
            std::string body;
            if (!c.get("language") || !m.content(c, "catalogs", body)) break;
            // The child's id is its position; below it, 1 is the compiled or given catalog and 2
            // its language.
            StoreItem child = StoreItem::list(i++, {});
            child.add(StoreItem::blob(1, body, m.coding));
            child.add(StoreItem::text(2, c.get("language")->str));
            list.add(std::move(child));
        }
        items.push_back(list);
    }
    if (const Json* plugs = root.get("plugins")) {
        StoreItem list = StoreItem::list(1067, {});
        int i = 0;
        for (const Json& p : plugs->items) {
            // A plugin holds its name as child 1 and its file list as child 2. Each file is a blob
            // that carries its own name as child 0, and file ids start again at 0 for each plugin.
            StoreItem plugin = StoreItem::list(i++, {});
            plugin.add(StoreItem::text(1, p.get("name") ? p.get("name")->str : ""));
            StoreItem files = StoreItem::list(2, {});
            int k = 0;
            if (const Json* fl = p.get("files"))
                for (const Json& f : fl->items) {
                    std::string body;
                    // content() has set m.error, so leaving the loop is enough: the half-built
                    // list is still added, but the function returns false in the end.
                    if (!m.content(f, "plugins", body)) break;
                    StoreItem file = StoreItem::blob(k++, body, m.coding);
                    file.add(StoreItem::text(0, f.get("name") ? f.get("name")->str : ""));
                    files.add(std::move(file));
                }
            plugin.add(std::move(files));
            list.add(std::move(plugin));
        }
        items.push_back(list);
    }
    if (const Json* imgs = root.get("images")) {
        StoreItem list = StoreItem::list(1280, {});
        // Only these two keys are looked up, and the digit becomes the id: '2' - '0' is 2. A
        // missing image is skipped without moving the other one's id.
        for (const char* key : {"1", "2"}) {
            const Json* img = imgs->get(key);
            if (!img) continue;
            std::string body;
            if (!m.content(*img, "images", body)) break;
            StoreItem child = StoreItem::list(key[0] - '0', {});
            child.add(StoreItem::blob(1, body, m.coding));
            // An absent "use" counts as false.
            child.add(StoreItem::flag(2, img->get("use") && img->get("use")->b));
            list.add(std::move(child));
        }
        items.push_back(list);
    }
    if (!m.error.empty()) { error = m.error; return false; }
    return true;
}

// Runs from JSON to items, then to sections, then to the file, and touches the output only after
// the whole package exists in memory. Exceptions from the file system, compression or number
// parsing end in the catch below and become the error text.
bool build_package(const BuildOptions& o, std::string& error) {
    try {
        std::string json;
        if (!read_file(o.info_json, json)) return error = "cannot read " + o.info_json, false;
        if (!fs::is_directory(o.from_dir)) return error = "not a folder: " + o.from_dir, false;
        std::vector<StoreItem> items;
        std::string json_dir = fs::path(o.info_json).parent_path().string();
        // A bare "PACKAGE.json" has an empty parent path, which stands for the working directory.
        if (json_dir.empty()) json_dir = ".";
        if (!items_from_json(json, json_dir, o.from_dir, items, error)) return false;
        if (o.upload_as_archive) {
            constexpr int32_t kUploadAsArchive = 1056;
            // Overwrites the flag the JSON may have set and appends one only if there is none, so
            // the id does not occur twice.
            auto flag = std::find_if(items.begin(), items.end(),
                                     [](const StoreItem& i) { return i.id == kUploadAsArchive; });
            if (flag != items.end()) *flag = StoreItem::flag(kUploadAsArchive, true);
            else items.push_back(StoreItem::flag(kUploadAsArchive, true));
        }

        // items_from_json has already walked the same folder for its counts and digests, so the
        // folder must not change in between or they will not match the archive.
        std::vector<ArchiveFile> files = collect_folder(o.from_dir, "");
        Json root;
        // The result needs no test, as this same text was parsed successfully in items_from_json.
        Json::parse(json, root, error);
        if (const Json* modes = root.get("modes"))
            for (ArchiveFile& f : files)
                if (const Json* mode = modes->get(f.name)) f.mode = unsigned(std::stoul(mode->str, nullptr, 8));

        std::vector<ArchiveFile> locale;
        if (!o.locale_files_dir.empty()) {
            if (!fs::is_directory(o.locale_files_dir)) return error = "not a folder: " + o.locale_files_dir, false;
            ArchiveFile top;
            top.name = "locale-files/";
            top.mode = 0755;
            // The top folder goes in by hand because collect_folder makes no entry for the folder
            // it is given.
            locale.push_back(top);
            for (ArchiveFile& f : collect_folder(o.locale_files_dir, "locale-files/")) locale.push_back(std::move(f));
        }
        Sections s;
        if (!o.stub_file.empty() && !read_file(o.stub_file, s.stub)) return error = "cannot read " + o.stub_file, false;
        s.info = zlib_compress(encode_item_store(items));
        s.files = o.zip ? make_zip(files) : make_tar_gz(files);
        // Stays tar.gz even with --zip. Without locale files the list is empty and the section is
        // still a valid archive, holding just the two closing zero blocks.
        s.locale = make_tar_gz(locale);
        std::string exe = assemble_installer(s);
        // The trailer takes int32_t values, so positions and sizes within the file must fit that
        // type.
        if (exe.size() > 0x7FFFFFFFu) return error = "package larger than 2 GiB", false;
        if (!write_file(o.out, exe)) return error = "cannot write " + o.out, false;
        // With a real stub in front the file is a program: it is run to install.
        if (!o.stub_file.empty()) {
            std::error_code ec;
            // Adds the execute bits to the permissions the file already has. The error_code form
            // lets the message name the file instead of throwing.
            fs::permissions(o.out, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                            fs::perm_options::add, ec);
            if (ec) return error = "cannot make " + o.out + " executable: " + ec.message(), false;
        }
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

}  // namespace tvpack
