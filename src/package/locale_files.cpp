/*
 * Unpacks a package's translated documents from a tar section into the program folder and later
 * finds the one that suits a language. LocaleFiles::extract sets dir and languages, which find
 * relies on, so it has to run before lookups; PackageInfo::load supplies default_language. A
 * lookup goes from the wanted language to the default one, and localized_text ends at the text in
 * the package information.
 */
#include "package/locale_files.h"

#include "package/archive.h"
#include "package/safe_path.h"
#include "platform/files.h"

#include <algorithm>
#include <cstring>

namespace tv {

bool make_parent_folders(const std::string& path, const std::string& base) {
    std::string p = path, b = base;
    std::replace(p.begin(), p.end(), '\\', '/');
    std::replace(b.begin(), b.end(), '\\', '/');  // a Windows base is written either way
    if (p.compare(0, b.size(), b) != 0) return false;
    // With base "/srv/app" and path "/srv/app/locale-files/de/a.txt" this leaves
    // "/locale-files/de/a.txt", and the folder made is "locale-files/de". A path ending in a slash
    // has its last folder made too.
    std::string rel = p.substr(base.size());
    while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
    size_t last = rel.rfind('/');
    if (last == std::string::npos) return true;
    return make_folders_below(base, rel.substr(0, last));
}

bool LocaleFiles::extract(const std::string& installation_path, int64_t offset, int64_t length,
                          const std::string& program_folder) {
    auto reader = make_tar_reader();
    if (!reader->OpenSection(installation_path, offset, length)) return false;
    dir = join_path(program_folder, "locale-files/");
    make_folders_below(program_folder, "locale-files");
    ArchiveEntry e;
    std::vector<char> buf(8192);
    std::vector<std::string> written;
    while (reader->NextEntry(e)) {
        std::string name = e.name;
        std::string check = name;
        // Folder names end in a slash, which is taken off for the name check only.
        if (!check.empty() && check.back() == '/') check.pop_back();
        std::string reason = unsafe_name_reason(check);
        if (reason.empty() && name.rfind("locale-files/", 0) != 0) reason = "outside \"locale-files/\"";
        if (reason.empty() && e.is_special()) reason = "not a plain file or folder";
        if (!reason.empty()) {
            // A refused entry is noted and passed over; it does not end the walk.
            refused.push_back(name + ": " + reason);
            continue;
        }
        make_parent_folders(join_path(program_folder, name), program_folder);
        if (e.is_folder()) {
            // Two slashes mark a language folder: "locale-files/de/" yields "de", while
            // "locale-files/de/img/" has three and is not listed.
            if (std::count(name.begin(), name.end(), '/') == 2) {
                size_t first = name.find('/');
                languages.push_back(name.substr(first + 1, name.size() - first - 2));
            }
            continue;
        }
        int fd = open_file_below(program_folder, name);
        if (fd < 0) {
            reader->CloseSection();
            return false;
        }
        // Listed before any data is copied, so a file broken off by damage is among those removed
        // below.
        written.push_back(name);
        ArchiveStream* s = reader->EntryStream();
        bool ok = true;
        // Both the end of the entry and damage leave this loop with ok still true; damage is
        // judged after the walk.
        for (int n; s && (n = s->Read(buf.data(), int(buf.size()))) > 0;)
            if (!(ok = write_all(fd, buf.data(), size_t(n)))) break;
        close_file(fd);
        if (!ok) {
            reader->CloseSection();
            return false;
        }
    }
    // The gzip checksum speaks for the whole section: once it fails, no file written from it
    // can be trusted, and the package's own texts stand in for the translated ones.
    if (!reader->damage().empty()) {
        refused.push_back("damaged section: " + reader->damage());
        for (const std::string& name : written) remove_file_below(program_folder, name);
    }
    reader->CloseSection();
    // A damaged section also returns true. The caller learns of it from refused, and lookups miss
    // because the files are gone.
    return true;
}

// out_path is overwritten by failed tries as well, so it means something only when the result is
// true.
bool LocaleFiles::find(const std::string& name, const std::string& language, std::string& out_path) const {
    // Document names come from the package: only plain relative names are looked up.
    if (!unsafe_name_reason(name).empty()) return false;
    auto try_path = [&](const std::string& lang) {
        if (!is_plain_component(lang)) return false;
        out_path = dir + lang + "/" + name;
        return path_kind(out_path) == PathKind::file;
    };
    if (try_path(language)) return true;
    // For "de_AT" the tries are "de_AT", then "de", then the listed folders that start with "de",
    // such as "de_DE", in archive order.
    std::string two = language.substr(0, 2);
    if (try_path(two)) return true;
    for (const std::string& l : languages)
        if (l.size() >= 2 && two.size() == 2 && l.compare(0, 2, two) == 0 && try_path(l)) return true;
    return false;
}

namespace {
bool read_text(const std::string& path, std::string& out) {
    std::string whole;
    if (!read_whole_file(path, whole)) return false;
    out.clear();
    for (size_t at = 0; at < whole.size(); at += 8192) {
        const size_t n = std::min<size_t>(8192, whole.size() - at);
        // A 10000-byte file with a single zero at offset 100 gives 100 bytes from the first piece
        // and 1808 from the second, 1908 in all.
        out.append(whole.data() + at, strnlen(whole.data() + at, n));  // each piece up to its first zero byte
    }
    return true;
}
}  // namespace

bool LocaleFiles::lookup_document(const std::string& language, const std::string& name, std::string& out_text) const {
    std::string path;
    // The default language is tried only when no file was found; a file that is found but cannot
    // be read gives false at once.
    if (!language.empty() && find(name, language, path)) return read_text(path, out_text);
    if (default_language.empty()) return false;
    return find(name, default_language, path) && read_text(path, out_text);
}

std::string localized_text(const LocaleFiles& files, const Document& document, const std::string& language) {
    // A document without a name gives empty text, even if the package holds a text for it.
    if (document.name.empty()) return {};
    std::string text;
    if (files.lookup_document(language, document.name, text)) return text;
    return document.text;
}

}  // namespace tv
