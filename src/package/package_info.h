#pragma once
// Everything the package says about itself, read once from the item store of section 1.
#include <cstdint>
#include <string>
#include <vector>

namespace tv {

class ItemStore;
struct LocaleFiles;

struct Document { std::string name, text; };
struct NamedFile { std::string name, data; };
struct ConfigFile { std::string path, content; };
struct ManualPermission { std::string path, mode; };
struct PackageImage { bool use = false; std::string png; };

struct PackageLoadOptions {
    std::string program_folder = ".";  // catalogs below "locale/", plug-ins below "Plugins/"
    std::string mailer_url;            // the configured error-report mailer
    bool load_plugin_libraries = true; // the package tool's inspect writes but never loads them
};

// The folder of the driver from its program path: "\" become "/", a relative path is taken
// from "./", the folder is the text before the last "/".
std::string program_folder_of(const std::string& program_path);

class PackageInfo {
public:
    std::string info_file_path;
    std::string package_name, product_version, packager_version, launch_page_path, text_1027,
        help_url, archive_folder_name, text_1050;
    Document license, readme, intro_file;
    bool intro_file_offered = false, post_install_after_config = false;
    NamedFile utility_file_1, encoded_test_file, setup_script, utility_file_2, file_1017;
    int32_t package_id = 0, item_count = 0, byte_count = 0;
    bool encoded_files = false, all_binary = false, upload_as_archive = false,
         interactive_post_install = false, enable_perms_warning = false, use_server_perms = false,
         allow_folder_rename = false, offer_local_install = true, intro_picture_has_text = false,
         remove_old_htaccess = false, single_pass_permissions = false;
    std::string mailer_url, manufacturer_email, post_install_script_path;
    std::vector<ConfigFile> config_files;
    std::vector<std::string> config_file_digests, config_file_modes;
    std::string default_language;
    std::vector<std::string> catalog_languages;
    std::vector<ManualPermission> manual_permissions;
    PackageImage images[2];  // keys 1 and 2
    std::string value_1028, value_1029, text_1030;

    // Inflates section 1 into program_folder/"veltrax_installer_packager_unpack_tmp" and sets
    // info_file_path; false only when the installation executable cannot be opened.
    bool unpack_package_info(const std::string& installation_path, int64_t offset, int64_t length,
                             const std::string& program_folder);
    // Fills every field from the store at info_file_path; false only when the plug-in folder
    // cannot be created.
    bool load(LocaleFiles& locale_files, const PackageLoadOptions& options = {});
    void write_catalogs(const ItemStore& store, const std::string& program_folder);
    bool install_plugins(const ItemStore& store, const std::string& program_folder, bool load_libraries = true);

    PackageImage image(int key) const { return key == 1 || key == 2 ? images[key - 1] : PackageImage{}; }
    bool needs_web_address() const {
        return !post_install_script_path.empty() || !launch_page_path.empty() || encoded_files;
    }
};

// The process-wide copies of items 1028-1030 (kept; nothing reads them).
struct OpaqueSlots {
    char slot_1028[32] = {};
    char slot_1029[16] = {};
    std::string text_1030;  // a copy: the package information may go before the process does
};
OpaqueSlots& opaque_slots();

}  // namespace tv
