#pragma once
// Small helpers for package tests: installation executables written into a temp folder and
// every entry of a section read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack.h"
#include "package/archive.h"
#include "support/temp_dir.h"

namespace tvtest {

inline tvpack::ArchiveFile entry(std::string name, std::string data = "", unsigned mode = 0644, char type = 0) {
    tvpack::ArchiveFile f;
    f.name = std::move(name);
    f.data = std::move(data);
    f.mode = mode;
    f.type = type;
    return f;
}

// Opening a second section of one reader kind while one is open fails; after CloseSection it works.
inline void expect_one_open_section(int format, const std::string& section, const TempDir& dir);

struct ReadEntry {
    std::string name, mode_text, permissions, data;
    int32_t size = 0;
    bool has_stream = false;
};

inline std::vector<ReadEntry> read_all(tv::archive& r) {
    std::vector<ReadEntry> out;
    tv::ArchiveEntry e;
    while (r.NextEntry(e)) {
        ReadEntry x;
        x.name = e.name;
        x.mode_text = std::string(e.mode_text, strnlen(e.mode_text, sizeof e.mode_text));
        x.permissions = e.permissions;
        x.size = e.size;
        if (tv::ArchiveStream* s = r.EntryStream()) {
            x.has_stream = true;
            char buf[777];  // an awkward size on purpose
            for (int n; (n = s->Read(buf, sizeof buf)) > 0;) x.data.append(buf, size_t(n));
        }
        out.push_back(x);
    }
    return out;
}

// Writes stub + section bytes + trailer-less tail; returns {offset, length} of the section.
struct Placed {
    std::string path;
    int64_t offset, length;
};
inline Placed place_section(const TempDir& dir, const std::string& section, const std::string& after = "TRAILING-BYTES") {
    std::string stub = "STUB-0123456789";
    dir.write("section.bin", stub + section + after);
    return {dir.file("section.bin"), int64_t(stub.size()), int64_t(section.size())};
}

inline std::vector<ReadEntry> read_section(int format, const Placed& p) {
    auto r = tv::make_reader(format);
    EXPECT_TRUE(r->OpenSection(p.path, p.offset, p.length)) << r->refusal();
    auto all = read_all(*r);
    r->CloseSection();
    return all;
}

inline void expect_one_open_section(int format, const std::string& section, const TempDir& dir) {
    Placed p = place_section(dir, section);
    auto first = tv::make_reader(format), second = tv::make_reader(format);
    ASSERT_TRUE(first->OpenSection(p.path, p.offset, p.length));
    EXPECT_FALSE(second->OpenSection(p.path, p.offset, p.length));
    first->CloseSection();
    EXPECT_TRUE(second->OpenSection(p.path, p.offset, p.length));
    EXPECT_EQ(read_all(*second).size(), 1u);
}

}  // namespace tvtest
