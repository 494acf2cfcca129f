/*
 * Gives the fuzz targets one temporary folder per process, created on first use and removed at
 * exit, with helpers that write an input there and empty a subfolder between inputs.
 */
#pragma once
// One scratch folder per fuzzing process; each input is written there as a file, because the
// readers read files.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

inline const std::string& fuzz_scratch() {
    static std::string dir = [] {
        std::string t = (std::filesystem::temp_directory_path() / "tarvolo-fuzz-XXXXXX").string();
        if (!mkdtemp(t.data())) abort();
        // The handler captures nothing, so it needs a static. Being constructed before atexit() is
        // called, keep is destroyed only after the handler has run.
        static std::string keep = t;
        atexit([] { std::error_code ec; std::filesystem::remove_all(keep, ec); });
        return t;
    }();
    return dir;
}

inline std::string fuzz_write(const std::string& name, const uint8_t* data, size_t size) {
    std::string path = fuzz_scratch() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    return path;
}

inline void fuzz_clear(const std::string& sub) {
    std::error_code ec;
    std::filesystem::remove_all(fuzz_scratch() + "/" + sub, ec);
    std::filesystem::create_directory(fuzz_scratch() + "/" + sub, ec);
}
