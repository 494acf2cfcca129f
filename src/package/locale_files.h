#pragma once
// The locale-files section extracted below the program folder, and the lookup of translated
// documents in it.
#include <cstdint>
#include <string>
#include <vector>

#include "package/package_info.h"

namespace tv {

struct LocaleFiles {
    std::string dir;               // program folder + "/locale-files/"
    std::string default_language;  // from the package information
    std::vector<std::string> languages;  // in the order the archive lists the folders
    std::vector<std::string> refused;    // "name: reason" of entries that were not written

    // True when the whole tar archive was walked. Only entries below "locale-files/" are
    // written, only as plain files and folders.
    bool extract(const std::string& installation_path, int64_t offset, int64_t length,
                 const std::string& program_folder);
    bool find(const std::string& name, const std::string& language, std::string& out_path) const;
    bool lookup_document(const std::string& language, const std::string& name, std::string& out_text) const;
};

// Creates every folder of `path` below `base` (path starts with base). False on any failure
// other than an existing folder, including a link or a ".." on the way.
bool make_parent_folders(const std::string& path, const std::string& base);

// The document in `language` from the locale files when there is one, else the package's text.
std::string localized_text(const LocaleFiles& files, const Document& document, const std::string& language);

}  // namespace tv
