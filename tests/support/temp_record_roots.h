#pragma once
// Record store roots of a test's own, removed with everything in them at the end: two folders
// of a TempDir on POSIX; on Windows the key "Software\TarvoloTests\<random>", the same path
// below HKEY_CURRENT_USER (user store) and HKEY_LOCAL_MACHINE (machine store).
#include <string>
#include <vector>

#include "platform/record_store.h"

namespace tvtest {

class TempRecordRoots {
public:
    TempRecordRoots();
    ~TempRecordRoots();
    TempRecordRoots(const TempRecordRoots&) = delete;
    TempRecordRoots& operator=(const TempRecordRoots&) = delete;

    const tv::RecordRoots& roots() const { return roots_; }
    // Every text the stores under these roots hold: each file whole on POSIX, each value of
    // each key (numbers written out) on Windows.
    std::vector<std::string> texts() const;

private:
    tv::RecordRoots roots_;
    std::string owned_;  // the folder (POSIX) or key (Windows) removed at the end
};

}  // namespace tvtest
