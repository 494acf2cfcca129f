/*
 * Packs tar archives in memory, places them as a section inside a larger file and reads them back
 * through the tar reader. Opening a section only claims it; damage in the data shows up later,
 * while entries are read, so the tests look at damage() or at the result of each step. Entries
 * must come back in archive order with their exact name bytes, data and mode text.
 */
#include "fixture.h"

using namespace tvtest;
using tvpack::ArchiveFile;

static ArchiveFile file(std::string name, std::string data, unsigned mode = 0644) {
    return entry(std::move(name), std::move(data), mode);
}

TEST(TarReader, WalksNamesModesAndDataOfASectionInsideAFile) {
    std::string big(70000, '\0');
    // 7 shares no factor with 256, so the pattern runs through all byte values, zero included,
    // before it repeats.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    // At 308 characters this name cannot fit the 100-byte name field of a tar header and needs a
    // long-name record. The 120-character folder below takes the other way, through the ustar
    // prefix field.
    std::string long_name = "app/" + std::string(300, 'n') + ".php";
    ArchiveFile prefixed = file(std::string(120, 'p') + "/in-prefix.txt", "P");
    prefixed.ustar_prefix = true;
    std::vector<ArchiveFile> files = {
        file("app/", "", 0755), file("app/big.bin", big), file("app/tmp/", "", 01777),
        file("app/run.cgi", "#!", 04755), file("app/group", "g", 02640), file(long_name, "L"), prefixed};
    TempDir d;
    auto got = read_section(1, place_section(d, tvpack::make_tar_gz(files)));
    ASSERT_EQ(got.size(), files.size());
    // The special bits show only in the mode text: 04755 gives 's' in the owner's place but plain
    // permissions 755. In 02640 the group has no execute bit, so the setgid mark is a capital 'S'.
    // The mode text ends in a space.
    struct Want { const char* mode_text; const char* perms; } want[] = {
        {"drwxr-xr-x ", "755"}, {"-rw-r--r-- ", "644"}, {"drwxrwxrwt ", "777"},
        {"-rwsr-xr-x ", "755"}, {"-rw-r-S--- ", "640"}, {"-rw-r--r-- ", "644"}, {"-rw-r--r-- ", "644"}};
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(got[i].name, files[i].name);
        EXPECT_EQ(got[i].data, files[i].data) << files[i].name;
        EXPECT_EQ(got[i].size, int32_t(files[i].data.size()));
        EXPECT_EQ(got[i].mode_text, want[i].mode_text) << files[i].name;
        EXPECT_EQ(got[i].permissions, want[i].perms);
    }
}

TEST(TarReader, OneOpenSectionAtATime) {
    TempDir d;
    EXPECT_FALSE(tv::make_tar_reader()->OpenSection(d.file("missing"), 0, 10));  // leaves no claim
    expect_one_open_section(1, tvpack::make_tar_gz({file("a", "1")}), d);
}

TEST(TarReader, SkipEntryReportsShortData) {
    TempDir d;
    std::string tar = tvpack::make_tar({file("a.txt", std::string(2000, 'a'))});
    tar.resize(512 + 1024);  // header and two of the four data blocks
    // The tar is cut before it is compressed, so the gzip stream itself is complete and only the
    // entry's data runs short. NextEntry must then fail too, instead of taking some later bytes
    // for a header.
    Placed p = place_section(d, tvpack::gzip_compress(tar));
    auto r = tv::make_tar_reader();
    ASSERT_TRUE(r->OpenSection(p.path, p.offset, p.length));
    tv::ArchiveEntry e;
    ASSERT_TRUE(r->NextEntry(e));
    EXPECT_FALSE(r->SkipEntry(e));
    EXPECT_FALSE(r->NextEntry(e));
}

TEST(TarReader, EverySectionCutIsReported) {
    std::vector<ArchiveFile> files = {file("a/", ""), file("a/one", std::string(3000, '1')),
                                      file("a/" + std::string(200, 'x'), "two")};
    std::string gz = tvpack::make_tar_gz(files);
    TempDir d;
    // Every cut drops at least the last byte. Near the end that touches only the gzip trailer: all
    // entries may already have been read in full, and damage must still be reported. A cut of 0
    // gives an empty section, which opens but is damaged.
    for (size_t cut = 0; cut < gz.size(); cut += 3) {
        Placed p = place_section(d, gz.substr(0, cut), gz.substr(cut));  // the rest lies beyond the section
        auto r = tv::make_tar_reader();
        ASSERT_TRUE(r->OpenSection(p.path, p.offset, p.length));
        auto got = read_all(*r);
        // What came before the cut is read as it was; the cut itself is damage, not an end.
        ASSERT_FALSE(r->damage().empty()) << "cut at " << cut << " of " << gz.size();
        ASSERT_LE(got.size(), files.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, files[i].name);
            EXPECT_LE(got[i].data.size(), files[i].data.size());
        }
    }
}

TEST(TarReader, RefusesLongNamesBeyondTheRecord) {
    std::string tar = tvpack::make_tar({file(std::string(1500, 'z'), "x"), file("after", "y")});
    TempDir d;
    // The entry after the refused one is not delivered either: the reader stops there and does not
    // skip ahead.
    auto got = read_section(1, place_section(d, tvpack::gzip_compress(tar)));
    EXPECT_TRUE(got.empty());
}

TEST(TarReader, LinksAndDevicesCarryNoData) {
    ArchiveFile link = file("evil", "");
    link.type = '2';
    link.link = "/etc/passwd";
    ArchiveFile dev = file("dev", "");
    dev.type = '3';
    ArchiveFile fifo = file("fifo", "");
    fifo.type = '6';
    TempDir d;
    // The ordinary file comes last to show that the three entries without data do not throw the
    // reader off its place in the stream.
    auto got = read_section(1, place_section(d, tvpack::make_tar_gz({link, dev, fifo, file("ok", "data")})));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].mode_text[0], 'l');
    EXPECT_EQ(got[1].mode_text[0], 'c');
    EXPECT_EQ(got[2].mode_text[0], 'p');
    EXPECT_EQ(got[3].data, "data");
}

TEST(TarReader, UnknownKindsAreNeverTakenForFiles) {
    // The tar reader under us calls any type it does not know a regular file; ours does not.
    struct Case { char type; char kind; } cases[] = {{'0', '-'}, {'7', '-'}, {'5', 'd'}, {'Z', '?'}, {'9', '?'}};
    std::vector<ArchiveFile> files;
    for (const Case& c : cases) {
        ArchiveFile f = file(std::string("kind-") + c.type, c.type == '5' ? "" : "x");
        f.type = c.type;
        files.push_back(f);
    }
    TempDir d;
    auto got = read_section(1, place_section(d, tvpack::make_tar_gz(files)));
    ASSERT_EQ(got.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(got[i].mode_text[0], cases[i].kind) << cases[i].type;
        // Only the first character of the mode text is set on this fresh entry, so is_special must
        // be able to decide from that alone: true for '?', false for '-' and 'd'.
        tv::ArchiveEntry e;
        e.mode_text[0] = got[i].mode_text[0];
        EXPECT_EQ(e.is_special(), cases[i].kind == '?') << cases[i].type;
    }
}

// In the literals the letter e after \xA9 is written \x65, because a plain e would be read as one
// more hex digit of the escape.
TEST(TarReader, NamesArriveAsTheirBytes) {
    // Whatever the locale: non-ASCII names in plain headers, in long names and in pax records.
    const std::string accented = "donn\xC3\xA9\x65s/\xC3\xA9t\xC3\xA9.php";
    const std::string long_accented = "app/" + std::string(200, 'n') + "\xC3\xBC.php";
    ArchiveFile pax = file("PaxHeaders/0", "");
    pax.type = 'x';
    const std::string pax_name = "app/" + std::string(120, 'p') + "/from-pax.php";
    const std::string record = " path=" + pax_name + "\n";
    // A pax record starts with its own total length, digits included. Here the rest is 144 bytes,
    // so the number is 144 + 3 = 147. The 3 holds only while the total has three digits; a much
    // shorter or longer name needs another value.
    pax.data = std::to_string(record.size() + 3) + record;
    TempDir d;
    auto got = read_section(1, place_section(d, tvpack::make_tar_gz({file(accented, "A"), file(long_accented, "L"),
                                                                     pax, file("cut-name.php", "P")})));
    // Four members go in and three come out: the pax header is not an entry of its own but gives
    // its path to the member after it, replacing "cut-name.php".
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].name, accented);
    EXPECT_EQ(got[1].name, long_accented);
    EXPECT_EQ(got[2].name, pax_name);
    EXPECT_EQ(got[2].data, "P");
}
