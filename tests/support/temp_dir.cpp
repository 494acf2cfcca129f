/*
 * Makes a uniquely named folder and deletes it with its contents when the object goes. The member
 * read and write turn a relative name into a full path and pass it to the static versions, which
 * work on any path. Writing throws on failure, while reading gives an empty string, so a missing
 * file and an empty one look the same to the caller.
 */
#include "support/temp_dir.h"

#include "platform/files.h"
#include "support/file_access.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tvtest {

TempDir::TempDir(const std::string& prefix) : TempDir(prefix, "") {}

TempDir::TempDir(const std::string& prefix, const std::string& in) {
    // $TMPDIR (else /tmp) on POSIX, the user's temporary folder on Windows; private to the user.
    const std::string base = in.empty() ? tv::temp_folder() : in;
    path_ = tv::make_unique_folder(base, prefix + "-");
    if (path_.empty()) throw std::runtime_error("cannot make a folder " + prefix + "-* in " + base);
}

TempDir::~TempDir() {
    // The server side gets the first try at removal; the local one follows only if that reports
    // false. It takes an error code because an exception must not leave a destructor.
    if (server_remove_tree(path_)) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& relative) const { return path_ + "/" + relative; }

std::string TempDir::write(const std::string& relative, const std::string& content) const {
    write_file(file(relative), content);
    return file(relative);
}

std::string TempDir::read(const std::string& relative) const { return read_file(file(relative)); }

void TempDir::write_file(const std::string& path, const std::string& content) {
    const std::filesystem::path p = path;
    // A bare file name has no parent, and there is no folder to create for it.
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string TempDir::read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace tvtest
