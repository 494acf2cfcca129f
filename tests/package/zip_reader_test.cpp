/*
 * Builds ZIP archives in memory, alters single header fields in some of them, and reads them as a
 * section inside a larger file. The ZIP reader checks the directory at the end of the section when
 * it opens it, so a bad layout or a shortened section is refused by OpenSection. A compression
 * method it does not take is found only when NextEntry reaches the entry. Either way damage() must
 * hold a reason.
 */
#include "fixture.h"

#include <cstring>

using namespace tvtest;
using tvpack::ArchiveFile;

namespace {
ArchiveFile file(std::string name, std::string data) { return entry(std::move(name), std::move(data)); }
// Overwrites four bytes in place, lowest byte first, as ZIP stores its numbers. The string must
// already reach past at + 3.
void put32(std::string& s, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) s[at + k] = char(v >> (8 * k));
}
// The signature's length is given as 4, so the bytes need no text ending of their own to be taken
// correctly.
size_t find_sig(const std::string& s, const char* sig, size_t from = 0) { return s.find(std::string(sig, 4), from); }
}  // namespace

TEST(ZipReader, WalksStoredAndDeflatedEntriesInsideAFile) {
    std::string text(50000, 'q');
    // The length 3 is given for the last entry because its data starts with a zero byte, which
    // would otherwise end the string at once.
    std::vector<ArchiveFile> files = {file("app/", ""), file("app/a.txt", text), file("app/b.bin", std::string("\0\1\2", 3))};
    TempDir d;
    for (bool deflate : {false, true}) {
        auto got = read_section(2, place_section(d, tvpack::make_zip(files, deflate)));
        ASSERT_EQ(got.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            EXPECT_EQ(got[i].name, files[i].name);
            EXPECT_EQ(got[i].data, files[i].data);
            EXPECT_EQ(got[i].size, int32_t(files[i].data.size()));
            EXPECT_EQ(got[i].mode_text, "");  // ZIP entries carry no mode text
        }
    }
}

TEST(ZipReader, KeepsTheWholeLongName) {
    std::string name(150, 'n');
    TempDir d;
    auto got = read_section(2, place_section(d, tvpack::make_zip({file(name, "data")})));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, name);
    EXPECT_EQ(got[0].data, "data");
}

TEST(ZipReader, OneOpenSectionAtATime) {
    TempDir d;
    expect_one_open_section(2, tvpack::make_zip({file("a", "1")}), d);
}

TEST(ZipReader, RefusesHostileDirectories) {
    std::string good = tvpack::make_zip({file("a.txt", std::string(100, 'a')), file("b.txt", std::string(100, 'b'))}, false);
    size_t eocd = find_sig(good, "PK\x05\x06");
    size_t cd = find_sig(good, "PK\x01\x02");
    // The search starts 4 bytes on, past the first record's signature, and so finds the second
    // file's directory record.
    size_t cd2 = find_sig(good, "PK\x01\x02", cd + 4);
    // Each case changes its own copy of the good archive, so one field is wrong at a time. In the
    // end record, +16 is the directory's offset and +8 and +10 are the entry counts. In a
    // directory record, +24 is the unpacked size and +42 the offset of the local header: 0 makes
    // the second entry start on top of the first.
    struct Case { const char* why; std::string zip; } cases[] = {
        {"directory beyond the section", [&] { auto z = good; put32(z, eocd + 16, 100000); return z; }()},
        {"entry count beyond the directory", [&] { auto z = good; z[eocd + 8] = z[eocd + 10] = char(200); return z; }()},
        {"second entry overlaps the first", [&] { auto z = good; put32(z, cd2 + 42, 0); return z; }()},
        {"local header past the directory", [&] { auto z = good; put32(z, cd + 42, uint32_t(eocd)); return z; }()},
        {"stored entry declaring more than it stores", [&] { auto z = good; put32(z, cd + 24, 1u << 30); return z; }()},
        {"no end record", good.substr(0, eocd)},
    };
    TempDir d;
    for (const Case& c : cases) {
        Placed p = place_section(d, c.zip);
        auto r = tv::make_zip_reader();
        EXPECT_FALSE(r->OpenSection(p.path, p.offset, p.length)) << c.why;
        EXPECT_FALSE(r->damage().empty()) << c.why;
    }
    // A refused section leaves no claim behind.
    EXPECT_EQ(read_section(2, place_section(d, good)).size(), 2u);
}

TEST(ZipReader, ABombStopsAtItsDeclaredSize) {
    ArchiveFile bomb = file("bomb", std::string(1 << 20, 'B'));
    bomb.declared_size = 1000;
    TempDir d;
    auto got = read_section(2, place_section(d, tvpack::make_zip({bomb})));
    ASSERT_EQ(got.size(), 1u);
    // The entry holds 1 MiB but declares 1000 bytes. It is still listed, and reading it must end
    // by the declared size however much the compressed data would yield.
    EXPECT_LE(got[0].data.size(), 1000u);
}

TEST(ZipReader, EveryShortenedSectionIsRefused) {
    // The bytes cut off still follow in the file: the reader must not reach for them.
    std::string z = tvpack::make_zip({file("a/", ""), file("a/x", std::string(4000, 'x')), file("a/y", "y")});
    TempDir d;
    // The end record closes the archive, so even the shortest cut damages it. That is why the
    // reader can refuse on opening, where the tar reader finds out only while reading.
    for (size_t cut = 0; cut < z.size(); cut += 5) {
        Placed p = place_section(d, z.substr(0, cut), z.substr(cut));
        auto r = tv::make_zip_reader();
        EXPECT_FALSE(r->OpenSection(p.path, p.offset, p.length)) << cut;
        EXPECT_FALSE(r->damage().empty()) << cut;
    }
}

TEST(ZipReader, NamesArriveAsTheirBytes) {
    // With and without the flag that marks names as UTF-8, whatever the locale.
    const std::string name = "donn\xC3\xA9\x65s/\xC3\xA9t\xC3\xA9.php";
    TempDir d;
    for (bool utf8_flag : {false, true}) {
        std::string z = tvpack::make_zip({file(name, "data")});
        if (utf8_flag) {
            // The flag is bit 11 of a 16-bit field stored low byte first, so it is 0x08 in the
            // second byte. The field starts at +6 in the local header and at +8 in the directory
            // record, and both are set so that they agree.
            z[find_sig(z, "PK\x03\x04") + 7] |= 0x08;
            z[find_sig(z, "PK\x01\x02") + 9] |= 0x08;
        }
        auto got = read_section(2, place_section(d, z));
        ASSERT_EQ(got.size(), 1u) << utf8_flag;
        EXPECT_EQ(got[0].name, name) << utf8_flag;
        EXPECT_EQ(got[0].data, "data") << utf8_flag;
    }
}

TEST(ZipReader, OnlyStoredAndDeflatedEntriesAreOpened) {
    // Packages use these two; an entry claiming another method (bzip2, LZMA, ...) is damage.
    const std::string good = tvpack::make_zip({file("a.txt", std::string(3000, 'a'))}, true);
    TempDir d;
    for (uint16_t method : {12, 14, 93, 99}) {
        std::string z = good;
        // The method is stored twice, at +8 in the local header and +10 in the directory record.
        // Both are changed alike, so that the method is what gets refused and not a mismatch
        // between the two.
        for (size_t at : {find_sig(z, "PK\x03\x04") + 8, find_sig(z, "PK\x01\x02") + 10}) {
            z[at] = char(method & 0xFF);
            z[at + 1] = char(method >> 8);
        }
        Placed p = place_section(d, z);
        auto r = tv::make_zip_reader();
        // The layout is still sound, so opening succeeds. NextEntry also returns false at an
        // ordinary end, so the damage text is what tells a refusal from an empty archive.
        ASSERT_TRUE(r->OpenSection(p.path, p.offset, p.length)) << method;
        tv::ArchiveEntry e;
        EXPECT_FALSE(r->NextEntry(e)) << method;
        EXPECT_NE(r->damage().find("cannot be opened"), std::string::npos) << method << ": " << r->damage();
    }
}
