/*
 * Keeps both record stores in one new temporary folder, as its subfolders "user" and "machine", so
 * removing that folder clears both. Only the parent is made here.
 */
#include <filesystem>
#include <stdexcept>

#include "platform/files.h"
#include "support/temp_dir.h"
#include "support/temp_record_roots.h"

namespace tvtest {

TempRecordRoots::TempRecordRoots() {
    owned_ = tv::make_unique_folder(tv::temp_folder(), "tarvolo-records-");
    if (owned_.empty()) throw std::runtime_error("cannot make a folder for record stores");
    roots_ = tv::RecordRoots{owned_ + "/user", owned_ + "/machine"};
}

TempRecordRoots::~TempRecordRoots() {
    std::error_code ec;
    std::filesystem::remove_all(owned_, ec);
}

std::vector<std::string> TempRecordRoots::texts() const {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty walk and no exception.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(owned_, ec)) {
        if (entry.is_regular_file()) out.push_back(TempDir::read_file(entry.path().string()));
    }
    return out;
}

}  // namespace tvtest
