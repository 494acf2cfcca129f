#pragma once
// The installation executable's layout: stub, three sections, 16-byte trailer (T0..T3).
#include <cstdint>
#include <string>

namespace tv {

struct SectionTable {
    std::string path;
    int64_t info_offset = 0, info_length = 0;
    int64_t files_offset = 0, files_length = 0;
    int64_t locale_offset = 0, locale_length = 0;

    explicit SectionTable(std::string installation_path = {}) : path(std::move(installation_path)) {}

    // Reads the trailer. Refuses values beyond the file, sections out of order and
    // negative lengths: all six fields stay zero then.
    bool open();
    void clear_files_section() { files_offset = files_length = 0; }
};

enum FilesFormat { files_unknown = 0, files_tar_gz = 1, files_zip = 2 };

// From the first two bytes of section 2.
int probe_files_format(const SectionTable& table);
// Why a files section of unknown format is damage: every package tool writes one of the two.
extern const char* const kUnknownFilesFormat;

}  // namespace tv
