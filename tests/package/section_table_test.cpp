/*
 * Builds small installer files and checks how a section table reads the four 32-bit offsets in
 * their last 16 bytes. From these, open works out where the info, files and locale sections lie,
 * or refuses offsets that contradict each other or the file's size. The format probe runs on a
 * table that is already open.
 */
#include "fixture.h"
#include "package/section_table.h"

using namespace tvtest;

TEST(SectionTable, SixteenZeroBytesOpenWithEmptySections) {
    TempDir d;
    tv::SectionTable t(d.write("x.exe", std::string(16, '\0')));
    ASSERT_TRUE(t.open());
    EXPECT_EQ(t.info_length + t.files_length + t.locale_length, 0);
}

// Each section starts where the one before it ends: 4, then 4 + 5 = 9, then 9 + 13 = 22. The
// locale section is the last, so its length runs up to the trailer at 25: 25 - 22 = 3.
TEST(SectionTable, ReadsOffsetsAndLengths) {
    TempDir d;
    tvpack::Sections s{"STUB", "info!", "files-section", "loc"};
    tv::SectionTable t(d.write("x.exe", tvpack::assemble_installer(s)));
    ASSERT_TRUE(t.open());
    EXPECT_EQ(t.info_offset, 4);
    EXPECT_EQ(t.info_length, 5);
    EXPECT_EQ(t.files_offset, 9);
    EXPECT_EQ(t.files_length, 13);
    EXPECT_EQ(t.locale_offset, 22);
    EXPECT_EQ(t.locale_length, 3);
}

TEST(SectionTable, RefusesInconsistentTrailers) {
    // body is 40 bytes, so the file is 56 bytes long.
    struct Case { int32_t t0, t1, t2, t3; const char* why; } cases[] = {
        {0, 0, 0, 57, "beyond the file"},
        {0, 0, 0, 50, "locale section would have a negative length"},
        {0, 20, 10, 30, "files section starts before the info section"},
        {0, 10, 30, 20, "locale section starts before the files section"},
        {-1, 0, 0, 0, "negative offset"},
        {30, 10, 20, 30, "stub ends after the info section begins"},
    };
    TempDir d;
    for (const Case& c : cases) {
        // The trailer starts at 40, so a locale offset of 50 is inside the 56-byte file yet gives
        // a length of 40 - 50 = -10.
        tv::SectionTable t(d.write("x.exe", std::string(40, 'x') + tvpack::trailer(c.t0, c.t1, c.t2, c.t3)));
        EXPECT_FALSE(t.open()) << c.why;
        EXPECT_EQ(t.files_length, 0) << c.why;
    }
    tv::SectionTable missing(d.file("nope.exe"));
    EXPECT_FALSE(missing.open());
}

TEST(SectionTable, ProbesTheFilesFormat) {
    // One byte or none is too short to recognise, but that does not make open fail.
    struct Case { std::string files; int code; } cases[] = {
        {"\x1f\x8b rest", tv::files_tar_gz}, {"PK\x03\x04", tv::files_zip},
        {"MZ", tv::files_unknown}, {"P", tv::files_unknown}, {"", tv::files_unknown}};
    TempDir d;
    for (const Case& c : cases) {
        tv::SectionTable t(d.write("x.exe", tvpack::assemble_installer({"S", "i", c.files, "l"})));
        ASSERT_TRUE(t.open());
        EXPECT_EQ(tv::probe_files_format(t), c.code) << c.files;
    }
}
