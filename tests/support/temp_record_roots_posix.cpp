#include <filesystem>
#include <stdexcept>

#include "platform/files.h"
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

}  // namespace tvtest
