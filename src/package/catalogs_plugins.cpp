// Message catalogs and plug-ins carried in the package information, written below the
// program folder only.
#include "package/item_store.h"
#include "package/package_info.h"
#include "package/safe_path.h"
#include "platform/dynamic_library.h"


#include <algorithm>
#include <cerrno>

namespace tv {

// Children of item 1061 are read by id: 1 is the catalog blob, 2 the language code. An entry
// without a blob or with an unfit code is skipped and the rest go on.
void PackageInfo::write_catalogs(const ItemStore& store, const std::string& program_folder) {
    catalog_languages.clear();
    if (!make_folders_below(program_folder, "locale")) return;
    const Item& list = store.get_item(1061);
    for (size_t i = 0; i < list.child_count(); ++i) {
        const Item& entry = (*list.children)[i];
        const ItemValue& blob = entry.get_value(1);
        if (blob.kind != ItemValue::ref || blob.blob.size <= 0) continue;
        std::string data = store.read_blob(blob.blob);
        std::string language = entry.get_value(2).as_text();
        if (!is_plain_component(language)) continue;  // a code that is a path is no language
        // The language is listed before its file is opened, so catalog_languages can name one
        // whose catalog could not be written.
        catalog_languages.push_back(language);
        int fd = open_file_below(program_folder, "locale/" + language + "/LC_MESSAGES/driver.mo");
        if (fd >= 0) write_all_and_close(fd, data.data(), data.size());
    }
}

// False only when the Plugins folder itself cannot be made, which also stops PackageInfo::load. A
// plug-in with an unfit name or folder is skipped.
bool PackageInfo::install_plugins(const ItemStore& store, const std::string& program_folder, bool load_libraries) {
    if (!make_folders_below(program_folder, "Plugins")) return false;
    const Item& list = store.get_item(1067);
    for (size_t p = 0; p < list.child_count(); ++p) {
        const Item& plugin = (*list.children)[p];
        std::string name = plugin.get_value(1).as_text();
        if (!is_plain_component(name) || !make_folders_below(program_folder, "Plugins/" + name)) continue;
        const Item& files = plugin.get_item(2);
        for (size_t i = 0; i < files.child_count(); ++i) {
            // Files are fetched by id, not by position: with three children the ids must be 0, 1
            // and 2.
            const Item& file = files.get_item(int32_t(i));
            std::string file_name = file.get_value(0).as_text();
            std::string rel = "Plugins/" + name + "/" + file_name;
            int fd = is_plain_component(file_name) ? open_file_below(program_folder, rel) : -1;
            // One bad file ends this plug-in, leaving its earlier files on disk; the outer loop
            // goes on with the next plug-in.
            if (fd < 0) break;
            // The data is the file item's own value and the name its child 0; a value that is no
            // blob gives an empty file.
            std::string data = file.value.kind == ItemValue::ref ? store.read_blob(file.value.blob) : std::string();
            if (!write_all_and_close(fd, data.data(), data.size())) break;
            std::string path = join_path(program_folder, rel);
            std::string lower = path;
            // Only the test uses the lower-case copy, so "A.DLL" matches and is still loaded under
            // its written name.
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            if (load_libraries && lower.find(".dll") != std::string::npos) load_dynamic_library(path);
        }
    }
    return true;
}

}  // namespace tv
