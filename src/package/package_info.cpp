/*
 * Turns the compressed package information inside an installation executable into the fields of
 * PackageInfo. PackageInfo::unpack_package_info inflates the section into a file and notes its
 * path in info_file_path; load opens that path as an ItemStore, so unpacking has to come first.
 * Items are copied by number, and one that is absent or of another type reads as empty text, zero
 * or false, which is why load tests so little. Besides filling fields, load writes plug-ins and
 * catalogs to disk and fills the process-wide opaque slots.
 */
#include "package/package_info.h"

#include "package/item_store.h"
#include "package/locale_files.h"
#include "package/safe_path.h"
#include "platform/files.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace tv {

OpaqueSlots& opaque_slots() {
    // One instance serves the whole process, so a later load writes over what an earlier one put
    // there.
    static OpaqueSlots slots;
    return slots;
}

std::string program_folder_of(const std::string& program_path) {
    std::string p = program_path;
    std::replace(p.begin(), p.end(), '\\', '/');
    // A bare name gets "./" so that a slash is there to cut at: "setup" gives ".",
    // "C:\tools\setup.exe" gives "C:/tools", and "/setup" gives an empty string.
    if (!(p.size() >= 1 && p[0] == '/') && !(p.size() >= 2 && p[1] == ':')) p = "./" + p;
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

static const char* kInfoFileName = "veltrax_installer_packager_unpack_tmp";

// False means only that the executable could not be opened. Damaged data, a short section or a
// failed write still return true and show up later, when load finds a store it cannot read and
// keeps the defaults.
bool PackageInfo::unpack_package_info(const std::string& installation_path, int64_t offset,
                                      int64_t length, const std::string& program_folder) {
    int in = open_for_reading(installation_path);
    if (in < 0) return false;
    info_file_path = join_path(program_folder, kInfoFileName);
    int out = open_file_below(program_folder, kInfoFileName);  // -1: output is discarded
    z_stream z{};
    // The store's offsets are 32-bit: a section inflating beyond that is no package.
    const int64_t kMaxOutput = INT32_MAX;
    int64_t written = 0, pos = offset, left = std::max<int64_t>(length, 0);
    if (inflateInit(&z) == Z_OK) {
        unsigned char piece[256], buf[4096];
        bool more = true;
        while (more && left > 0) {
            long long n = read_at(in, piece, size_t(std::min<int64_t>(left, sizeof piece)), uint64_t(pos));
            // A read error and an early end of file both just stop the loop; what was inflated so
            // far stays in the output file.
            if (n <= 0) break;
            pos += n;
            left -= n;
            z.next_in = piece;
            z.avail_in = uInt(n);
            int rc;
            // The loop calls inflate again after each Z_OK, even once the piece is used up. The
            // call that can make no progress returns Z_BUF_ERROR, which ends this piece but not
            // the stream.
            do {
                z.next_out = buf;
                z.avail_out = sizeof buf;
                rc = inflate(&z, Z_SYNC_FLUSH);
                size_t made = sizeof buf - z.avail_out;
                // Tested before writing, so the output file never grows past the limit.
                if (written + int64_t(made) > kMaxOutput) { more = false; break; }
                // After a failed write the output is closed and dropped, while inflating goes on
                // without it.
                if (out >= 0 && made && !write_all(out, reinterpret_cast<const char*>(buf), made)) { close_file(out); out = -1; }
                written += int64_t(made);
            } while (rc == Z_OK);
            // The end of the stream stops the reading even if section bytes are left, and so does
            // real damage.
            if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR)) more = false;
        }
        inflateEnd(&z);
    }
    if (out >= 0) close_file(out);
    close_file(in);
    return true;
}

namespace {

Document document(const ItemStore& s, int32_t name_id, int32_t text_id) {
    Document d;
    d.name = s.get_value(name_id).as_text();
    const ItemValue& v = s.get_value(text_id);
    if (v.kind == ItemValue::ref && v.blob.size > 0) {
        d.text = s.read_blob(v.blob);
        d.text.resize(strnlen(d.text.c_str(), d.text.size()));  // a text ends at its first zero
    }
    return d;
}

// The item's child 1 holds the data and child 2 the name; either may be missing and is then empty.
NamedFile named_file(const ItemStore& s, int32_t id) {
    const Item& item = s.get_item(id);
    NamedFile f;
    f.name = item.get_value(2).as_text();
    const ItemValue& data = item.get_value(1);
    if (data.kind == ItemValue::ref) f.data = s.read_blob(data.blob);
    return f;
}

std::string blob_of(const ItemStore& s, int32_t id) {
    const ItemValue& v = s.get_value(id);
    return v.kind == ItemValue::ref && v.blob.size > 0 ? s.read_blob(v.blob) : std::string();
}

std::vector<std::string> text_list(const ItemStore& s, int32_t id) {
    const Item& item = s.get_item(id);
    std::vector<std::string> out(item.child_count());
    // Entries are fetched by ids 0 to n-1, not by position. A gap in the ids gives an empty string
    // and keeps the later entries at their own index.
    for (size_t i = 0; i < out.size(); ++i) out[i] = item.get_value(int32_t(i)).as_text();
    return out;
}

}  // namespace

bool PackageInfo::load(LocaleFiles& locale_files, const PackageLoadOptions& options) {
    ItemStore s;
    s.open(info_file_path);  // an unreadable store leaves every field at its default

    const Item& images_item = s.get_item(1280);
    for (int key = 1; key <= 2; ++key) {
        const Item& img = images_item.get_item(key);
        // An image without child items keeps whatever images already holds for it.
        if (!img.children) continue;
        const ItemValue& png = img.get_value(1);
        if (png.kind == ItemValue::ref && png.blob.size >= 0) images[key - 1].png = s.read_blob(png.blob);
        images[key - 1].use = img.get_value(2).flag();
    }

    package_name = s.get_value(1000).as_text();
    product_version = s.get_value(1018).as_text();
    packager_version = s.get_value(1019).as_text();
    launch_page_path = s.get_value(1024).as_text();
    text_1027 = s.get_value(1027).as_text();
    help_url = s.get_value(1092).as_text();
    archive_folder_name = s.get_value(1093).as_text();
    text_1050 = s.get_value(1050).as_text();

    license = document(s, 1081, 1002);
    readme = document(s, 1080, 1015);
    intro_file = document(s, 1063, 1062);
    intro_file_offered = intro_file.name.find("http://") != std::string::npos || s.get_value(1064).flag();

    utility_file_1 = named_file(s, 1004);
    encoded_test_file = named_file(s, 1005);
    setup_script = named_file(s, 1009);
    utility_file_2 = named_file(s, 1013);
    file_1017 = named_file(s, 1017);

    OpaqueSlots& slots = opaque_slots();
    value_1028 = blob_of(s, 1028);
    // The copy stops at the smaller of blob and slot, while value_1028 keeps the full blob.
    std::memcpy(slots.slot_1028, value_1028.data(), std::min(value_1028.size(), sizeof slots.slot_1028));
    value_1029 = blob_of(s, 1029);
    std::memcpy(slots.slot_1029, value_1029.data(), std::min(value_1029.size(), sizeof slots.slot_1029));
    text_1030 = blob_of(s, 1030);
    slots.text_1030 = text_1030;

    package_id = s.get_value(1033).integer();
    item_count = s.get_value(1055).integer();
    byte_count = s.get_value(1054).integer();
    encoded_files = s.get_value(1011).flag();
    all_binary = s.get_value(1012).flag();
    upload_as_archive = s.get_value(1056).flag();
    interactive_post_install = s.get_value(1023).flag();
    enable_perms_warning = s.get_value(1051).flag();
    use_server_perms = s.get_value(1057).flag();
    post_install_after_config = s.get_value(1091).flag();
    remove_old_htaccess = s.get_value(1094).flag();
    allow_folder_rename = s.get_value(1065).flag();
    offer_local_install = s.get_value(1090).flag();
    intro_picture_has_text = s.get_value(1066).flag();

    mailer_url = options.mailer_url;
    manufacturer_email = s.get_value(1026).as_text();
    post_install_script_path = s.get_value(1016).as_text();

    // A failure here leaves load half done: the fields above are set, but the default language,
    // permissions and config files below are not.
    if (!install_plugins(s, options.program_folder, options.load_plugin_libraries)) return false;
    write_catalogs(s, options.program_folder);

    default_language = s.get_value(1070).as_text();
    // LocaleFiles::lookup_document falls back to this language, so it must be set before documents
    // are looked up.
    locale_files.default_language = default_language;

    std::vector<std::string> perm_paths = text_list(s, 1052);
    const Item& modes = s.get_item(1053);
    // Cleared first so that a second load does not append to the first one's list. Path i then
    // pairs with the mode whose id is i, and a path without a mode gets an empty text.
    manual_permissions.clear();
    for (size_t i = 0; i < perm_paths.size(); ++i)
        manual_permissions.push_back({perm_paths[i], modes.get_value(int32_t(i)).as_text()});

    single_pass_permissions = s.get_value(1060).flag();

    config_files.clear();
    for (std::string& p : text_list(s, 1031)) config_files.push_back({p, {}});
    // Digests and modes keep their own lengths. Nothing here matches them to config_files, so
    // check an index against each list before using it.
    config_file_digests = text_list(s, 1032);
    config_file_modes = text_list(s, 1034);
    return true;
}

}  // namespace tv
