// parse_listing over real listing lines of UNIX, MS-DOS, EPLF and VMS servers.
#include <gtest/gtest.h>

#include "transfer/listing_parser.h"

using tv::ListingEntry;
using tv::parse_listing;

namespace {

struct LineCase {
    const char* line;
    const char* name;  // nullptr: the line yields nothing
    int kind;
};

std::vector<ListingEntry> parse(std::string_view text) {
    std::vector<ListingEntry> out;
    EXPECT_TRUE(parse_listing(text, out));
    return out;
}

}  // namespace

TEST(ListingParser, OneLineTable) {
    const LineCase cases[] = {
        // UNIX long listings (with and without a group column, times and years)
        {"drwxr-xr-x   2 owner    group        4096 Jan 10 12:00 public_html", "public_html", 1},
        {"-rw-r--r--   1 owner    group         123 Jan 10  2020 index.php", nullptr, 0},
        {"lrwxrwxrwx   1 owner    group          11 Jan 10 12:00 www -> public_html", "www", 3},
        {"drwxr-xr-x    3 1000     1000         4096 Mar 30 09:15 my folder", "my folder", 1},
        {"drwxr-xr-x 2 owner 512 Jan 1 2000 nogroup", "nogroup", 1},
        {"d---------   2 owner group 512 Oct  4  1999 .", ".", 1},
        {"drwxr-xr-x   2 owner group 512 Oct  4  1999 ..", "..", 1},
        {"drwxrwxr-x               folder        2 May 10  1996 network", "network", 1},
        {"crw-rw-rw-   1 root     sys       13,  2 Jan  1  2000 null", "null", 3},
        {"brw-rw----   1 root     disk       8,  0 Jan  1 12:00 sda", "sda", 3},
        {"prw-r--r--   1 u        g             0 Jan  1 12:00 fifo", "fifo", 3},
        {"srwxrwxrwx   1 u        g             0 Jan  1 12:00 sock", "sock", 3},
        {"drwxr-xr-x   2 owner group 4096 Jan 10 1:05 early", "early", 1},
        {"drwxr-xr-x   2 owner group 4096 Jan 10 1 short", nullptr, 0},
        {"drwxr-xr-x   2 owner group 4096", nullptr, 0},
        {"drwxr-xr-x", nullptr, 0},
        {"total 48", nullptr, 0},
        // EPLF
        {"+i8388621.29609,m824255902,/,\tdev", "dev", 1},
        {"+i8388621.44468,m839956783,r,s10376,\tRFCEPLF", nullptr, 0},
        {"+/,r,\tboth", nullptr, 0},
        {"+/,no tab", nullptr, 0},
        // MultiNet / VMS
        {"CORE.DIR;1          1  8-SEP-1996 16:09 [SYSTEM] (RWE,RWE,RE,RE)", "CORE", 1},
        {"00README.TXT;1      2 30-DEC-1996 17:44 [SYSTEM] (RWED,RWED,RE,RE)", nullptr, 0},
        {"CII-MANUAL.TEX;1  213/216  29-JAN-1996 03:33:12  [ANONYMOU,ANONYMOUS]   (RWED,RWED,,)",
         nullptr, 0},
        // MS-DOS / Windows
        {"04-27-00  09:09PM       <DIR>          licensed", "licensed", 1},
        {"07-18-00  10:16AM       <DIR>          Program Files", "Program Files", 1},
        {"04-14-00  03:47PM                  589 readme.htm", nullptr, 0},
        {"04-27-00  09:09PM                      licensed", nullptr, 0},  // no DIR marker
        {"04-27-00  09:09PM       <DIR>", nullptr, 0},
        // junk
        {"x", nullptr, 0},
        {"\x01\x02\xff\xfe garbage", nullptr, 0},
        {"+", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto out = parse(c.line);
        if (!c.name) {
            EXPECT_TRUE(out.empty()) << out.front().name;
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].name, c.name);
        EXPECT_EQ(out[0].kind, c.kind);
    }
}

TEST(ListingParser, WholeListingsKeepOrderAndSkipFilesAndJunk) {
    const std::string unix_listing =
        "total 12\r\n"
        "drwxr-xr-x   2 u g 4096 Jan 10 12:00 .\r\n"
        "  -rw-r--r--   1 u g  123 Jan 10 12:00 index.php  \r\n"
        "\r\n"
        "\x01\x02 binary junk\r\n"
        "   drwxr-xr-x   2 u g 4096 Jan 10 12:00 cgi-bin   \r\n"
        "lrwxrwxrwx   1 u g   11 Jan 10 12:00 www -> public_html\r\n"
        "drwxr-xr-x   2 u g 4096 Jan 10 12:00 public_html";  // no final line end
    auto out = parse(unix_listing);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].name, ".");
    EXPECT_EQ(out[1].name, "cgi-bin");
    EXPECT_EQ(out[2].name, "www");
    EXPECT_EQ(out[2].kind, 3);
    EXPECT_EQ(out[3].name, "public_html");

    EXPECT_TRUE(parse("-rw-r--r-- 1 u g 1 Jan 1 2000 a\n-rw-r--r-- 1 u g 1 Jan 1 2000 b\n").empty());
    EXPECT_TRUE(parse("").empty());

    // Results are appended.
    std::vector<ListingEntry> out2 = {{"kept", 1}};
    parse_listing("04-27-00  09:09PM       <DIR>          pub\n", out2);
    ASSERT_EQ(out2.size(), 2u);
    EXPECT_EQ(out2[1].name, "pub");
}

TEST(ListingParser, LongAndBinaryInputStaysBounded) {
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "drwxr-xr-x 2 u g 1 Jan 1 2000 d" + std::to_string(i) + "\n";
    big += std::string(1 << 20, '\xff');  // a megabyte without a line end
    auto out = parse(big);
    EXPECT_EQ(out.size(), 20000u);
    EXPECT_EQ(out.back().name, "d19999");
}
