// Damaged package-files sections: a cut, a changed byte or a checksum that does not match is
// reported as damage, never taken for the end of the archive or for good data.
#include "fixture.h"

#include <zlib.h>

using namespace tvtest;
using tvpack::ArchiveFile;

namespace {

// Six entries chosen for their shapes: two folders, a text that compresses well, 40000 bytes that
// hardly compress, an empty file, and a name of 158 characters (4 + 150 + 4), too long for the
// 100-byte name field of a tar header.
std::vector<ArchiveFile> sample_files() {
    std::string random(40000, 0);
    uint32_t x = 7;
    // The fixed seed gives the same bytes on each run. The shift takes bits 16 to 23, because the
    // low bits of such a generator repeat after short periods.
    for (auto& c : random) c = char((x = x * 1103515245u + 12345u) >> 16);
    return {entry("app/", ""), entry("app/index.php", std::string(3000, 'i')),
            entry("app/lib/", ""), entry("app/lib/blob.bin", random),
            entry("app/" + std::string(150, 'n') + ".php", "<?php echo 1;"),
            entry("app/empty.txt", "")};
}

std::string section_of(int format, const std::vector<ArchiveFile>& files) {
    return format == 1 ? tvpack::make_tar_gz(files) : tvpack::make_zip(files);
}

// What one pass over a section gave. When damage is set, the last entry may hold only part of its
// data, so look at damage before trusting entries.
struct Walk {
    std::vector<ReadEntry> entries;
    std::string damage;
    bool opened = false;
};

Walk walk(int format, const Placed& p) {
    Walk w;
    auto r = tv::make_reader(format);
    w.opened = r->OpenSection(p.path, p.offset, p.length);
    if (w.opened) {
        // Every entry is read, each Read until it gives 0 or fails.
        tv::ArchiveEntry e;
        while (r->NextEntry(e)) {
            ReadEntry x;
            x.name = e.name;
            if (tv::ArchiveStream* s = r->EntryStream()) {
                char buf[4096];
                // A failed Read ends this loop just as the end of the data does, and the entry is
                // kept either way. Only damage(), asked after the walk, tells the two apart.
                for (int n; (n = s->Read(buf, sizeof buf)) > 0;) x.data.append(buf, size_t(n));
            }
            w.entries.push_back(x);
        }
    }
    w.damage = r->damage();
    // One reader kind can have only one section open at a time, as expect_one_open_section in the
    // fixture checks, and the tests walk many sections in a row.
    r->CloseSection();
    return w;
}

// A walk either reports damage or returns exactly the files: nothing in between.
void expect_damage_or_identical(const Walk& w, const std::vector<ArchiveFile>& files, const std::string& what) {
    if (!w.damage.empty()) return;
    ASSERT_TRUE(w.opened) << what;
    ASSERT_EQ(w.entries.size(), files.size()) << what;
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(w.entries[i].name, files[i].name) << what;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing up to 40000 binary bytes.
        EXPECT_TRUE(w.entries[i].data == files[i].data) << what << " entry " << files[i].name;
    }
}

}  // namespace

TEST(DamagedSection, ASoundSectionReportsNoDamage) {
    const auto files = sample_files();
    TempDir d;
    for (int format : {1, 2}) {
        Walk w = walk(format, place_section(d, section_of(format, files)));
        // This check is needed beside the next one: expect_damage_or_identical returns without
        // comparing anything once damage is reported.
        EXPECT_EQ(w.damage, "") << format;
        expect_damage_or_identical(w, files, "sound");
        EXPECT_EQ(w.entries.size(), files.size());
    }
}

TEST(DamagedSection, AListingWalkSeesEveryEntryOfASoundSection) {
    // The verify and counting passes skip each entry, some after reading a little of it.
    const auto files = sample_files();
    TempDir d;
    for (int format : {1, 2}) {
        Placed p = place_section(d, section_of(format, files));
        auto r = tv::make_reader(format);
        ASSERT_TRUE(r->OpenSection(p.path, p.offset, p.length));
        std::vector<std::string> names;
        tv::ArchiveEntry e;
        while (r->NextEntry(e)) {
            names.push_back(e.name);
            char some[100];
            // Entries 2, 4 and 6 are index.php, blob.bin and empty.txt. For the first two, 100
            // bytes are read of 3000 and 40000, so SkipEntry has to carry on from the middle of an
            // entry.
            if (names.size() % 2 == 0 && r->EntryStream()) r->EntryStream()->Read(some, sizeof some);
            EXPECT_TRUE(r->SkipEntry(e)) << format << " " << e.name;
        }
        EXPECT_EQ(r->damage(), "") << format;
        ASSERT_EQ(names.size(), files.size()) << format;
        for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(names[i], files[i].name) << format;
    }
}

TEST(DamagedSection, ChangedBytesAnywhereAreReportedOrHarmless) {
    const auto files = sample_files();
    TempDir d;
    for (int format : {1, 2}) {
        const std::string s = section_of(format, files);
        int reported = 0, runs = 0;
        // Near both ends the step of 3 is smaller than the 8-byte window, so the bytes there are
        // hit without gaps; those ends hold the headers, trailer or zip directory. The middle is
        // mostly the incompressible blob, where a step of 211 needs about 190 walks for 40000
        // bytes instead of over 13000. The bound at + 8 keeps the window inside the section.
        for (size_t at = 0; at + 8 <= s.size(); at += (at < 200 || s.size() - at < 1200) ? 3 : 211) {
            std::string bad = s;
            for (size_t k = 0; k < 8; ++k) bad[at + k] = char(bad[at + k] ^ 0x5A);
            Walk w = walk(format, place_section(d, bad));
            expect_damage_or_identical(w, files, "format " + std::to_string(format) + " flip at " + std::to_string(at));
            reported += !w.damage.empty();
            ++runs;
        }
        // Only the few bytes no reader looks at (times, attributes) may change unnoticed.
        EXPECT_GT(reported, runs * 8 / 10) << format;
    }
}

TEST(DamagedSection, GzipTrailerAndTarStructure) {
    const auto files = sample_files();
    const std::string tar = tvpack::make_tar(files);
    const std::string gz = tvpack::make_tar_gz(files);
    // A gzip stream ends in 8 bytes, the CRC-32 and then the length, 4 bytes each with the lowest
    // first. Flipping a bit at size - 8 therefore touches only the checksum, and at size - 4 only
    // the length.
    auto with_crc_changed = [&] { std::string z = gz; z[z.size() - 8] ^= 1; return z; }();
    auto with_length_changed = [&] { std::string z = gz; z[z.size() - 4] ^= 1; return z; }();
    std::string bad_header = tar;
    // Two headers take 1024 bytes and the 3000 data bytes are padded to 3072, so the third header
    // starts at 4096. Its name app/lib/ has 8 characters, so byte 10 lies behind the terminator:
    // the name reads the same and only the header checksum shows the change.
    bad_header[1024 + 3072 + 10] ^= 1;  // the name of the third header, behind index.php's data
    // The last three sections are compressed again after the tar was altered, so the gzip layer is
    // intact and only the tar checks can object. The cut at 512 + 1024 keeps two headers and 512
    // of index.php's 3000 bytes.
    struct Case { const char* what; std::string section; const char* damage; } cases[] = {
        {"CRC-32 of the gzip trailer", with_crc_changed, "incorrect data check"},
        {"length of the gzip trailer", with_length_changed, "incorrect length check"},
        {"bytes after the gzip stream", gz + "GARBAGE!", "after the end of the gzip stream"},
        {"tar header checksum", tvpack::gzip_compress(bad_header), "tar header damaged"},
        {"tar without its end blocks", tvpack::gzip_compress(tar.substr(0, tar.size() - 1024)), "end blocks"},
        {"tar cut inside an entry", tvpack::gzip_compress(tar.substr(0, 512 + 1024)), "cut short"},
    };
    TempDir d;
    for (const Case& c : cases) {
        Walk w = walk(1, place_section(d, c.section));
        EXPECT_NE(w.damage.find(c.damage), std::string::npos) << c.what << ": " << w.damage;
    }
    // Two gzip members in a row are one stream, not damage.
    const std::string half = tar.substr(0, 512 * 7);
    Walk two = walk(1, place_section(d, tvpack::gzip_compress(half) + tvpack::gzip_compress(tar.substr(half.size()))));
    EXPECT_EQ(two.damage, "");
    EXPECT_EQ(two.entries.size(), files.size());
}

TEST(DamagedSection, ZipDataThatDoesNotMatchItsDirectory) {
    const std::string text(5000, 't');
    // The data must be stored uncompressed, or the search for the 5000 characters below would not
    // find them.
    const std::string stored = tvpack::make_zip({entry("a.txt", text), entry("b.txt", "bee")}, false);
    std::string changed = stored;
    changed[changed.find(text) + 100] = 'X';  // same size, other bytes: only the CRC-32 tells
    TempDir d;
    Walk w = walk(2, place_section(d, changed));
    EXPECT_NE(w.damage.find("CRC-32"), std::string::npos) << w.damage;
    EXPECT_NE(w.damage.find("a.txt"), std::string::npos) << w.damage;

    // A listing walk that never reads the data sees it too.
    auto r = tv::make_zip_reader();
    Placed p = place_section(d, changed);
    ASSERT_TRUE(r->OpenSection(p.path, p.offset, p.length));
    tv::ArchiveEntry e;
    ASSERT_TRUE(r->NextEntry(e));
    EXPECT_FALSE(r->SkipEntry(e));
    // b.txt is intact, yet the reader gives no entry after damage. NextEntry returns false at the
    // normal end too, so a caller has to ask failed() to know which it was.
    EXPECT_FALSE(r->NextEntry(e));
    EXPECT_TRUE(r->failed());
}
