#include <windows.h>

#include <random>

#include "platform/windows_support.h"
#include "support/temp_record_roots.h"

namespace tvtest {

namespace {
constexpr const char* kTestsKey = "Software\\TarvoloTests";
}  // namespace

TempRecordRoots::TempRecordRoots() {
    std::random_device random;
    owned_ = std::string(kTestsKey) + "\\" + std::to_string(random()) + "-" + std::to_string(random());
    roots_ = tv::RecordRoots{owned_, owned_};
}

TempRecordRoots::~TempRecordRoots() {
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        ::RegDeleteTreeW(hive, tv::to_wide(owned_).c_str());
        ::RegDeleteKeyW(hive, tv::to_wide(kTestsKey).c_str());  // only once it is empty
    }
}

}  // namespace tvtest
