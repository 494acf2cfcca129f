/*
 * Gives a test a registry path of its own, used below both the user and the machine hive, and
 * deletes that path from both at the end. texts() walks the two trees with collect_values, user
 * hive first, and turns each value it reads into a string.
 */
#include <windows.h>

#include <random>

#include "platform/windows_support.h"
#include "support/temp_record_roots.h"

namespace tvtest {

namespace {
constexpr const char* kTestsKey = "Software\\TarvoloTests";

void collect_values(HKEY hive, const std::wstring& path, std::vector<std::string>& out) {
    HKEY key;
    // A key that does not exist adds nothing, which is the normal case for a hive the test never
    // wrote to.
    if (::RegOpenKeyExW(hive, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    std::vector<std::wstring> subs;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD name_size = 256, type = 0, size = 0;
        if (::RegEnumValueW(key, i, name, &name_size, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        // Registry strings may be stored without a closing zero. The extra zeroed wchar_t supplies
        // one, so that the text below ends inside the buffer.
        std::vector<BYTE> data(size + sizeof(wchar_t));
        // The first call replaced the buffer size with the length of the name, so it is set back
        // before the second.
        name_size = 256;
        if (::RegEnumValueW(key, i, name, &name_size, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            out.push_back(tv::from_wide(reinterpret_cast<const wchar_t*>(data.data())));
        } else if (type == REG_DWORD) {
            out.push_back(std::to_string(*reinterpret_cast<const DWORD*>(data.data())));
        } else if (type == REG_QWORD) {
            out.push_back(std::to_string(*reinterpret_cast<const unsigned long long*>(data.data())));
        } else {
            out.emplace_back(reinterpret_cast<const char*>(data.data()), size);
        }
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD name_size = 256;
        if (::RegEnumKeyExW(key, i, name, &name_size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subs.push_back(path + L"\\" + name);
    }
    ::RegCloseKey(key);
    for (const std::wstring& sub : subs) collect_values(hive, sub, out);
}
}  // namespace

TempRecordRoots::TempRecordRoots() {
    std::random_device random;
    // Only a name is chosen, such as "Software\TarvoloTests\123-456"; no key is created yet.
    owned_ = std::string(kTestsKey) + "\\" + std::to_string(random()) + "-" + std::to_string(random());
    roots_ = tv::RecordRoots{owned_, owned_};
}

TempRecordRoots::~TempRecordRoots() {
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        // The shared "TarvoloTests" key stays, as a temp folder does: deleted the moment it is
        // empty, it would vanish under a test in another process that is making its key there.
        ::RegDeleteTreeW(hive, tv::to_wide(owned_).c_str());
    }
}

std::vector<std::string> TempRecordRoots::texts() const {
    std::vector<std::string> out;
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) collect_values(hive, tv::to_wide(owned_), out);
    return out;
}

}  // namespace tvtest
