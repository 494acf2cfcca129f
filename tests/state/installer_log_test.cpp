#include <gtest/gtest.h>


#include <filesystem>
#include <regex>

#include "state/installer_log.h"
#include "support/file_access.h"
#include "support/temp_dir.h"

namespace tv {
namespace {

bool exists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

TEST(LogLine, TimeStampUnlessOnlyWhiteSpace) {
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 7;
    tm.tm_min = 8;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    std::time_t when = std::mktime(&tm);
    EXPECT_EQ(format_log_line("Wizard exited.\n", when), "[2024/03/05 07:08:09] Wizard exited.\n");
    EXPECT_EQ(format_log_line("  x ", when), "[2024/03/05 07:08:09]   x ");
    for (const char* blank : {"\n\n", "", " \t\r\n"}) EXPECT_EQ(format_log_line(blank, when), blank);
    EXPECT_EQ(log_file_name(1700000000), "VeltraxInstallerLog_1700000000.txt");
    EXPECT_EQ(log_folder("/opt/tv/bin/"), "/opt/tv/");
}

TEST(InstallerLog, RemoveOldLogs) {
    tvtest::TempDir dir;
    const std::time_t now = 1700000000;
    auto name = [](long long t) { return "VeltraxInstallerLog_" + std::to_string(t) + ".txt"; };
    std::string recent = dir.write(name(now - 2 * 3600), "x");
    std::string edge = dir.write(name(now - 86400), "x");
    std::string old = dir.write(name(now - 2 * 86400), "x");
    std::string letters = dir.write("VeltraxInstallerLog_abc.txt", "x");
    std::string other_kind = dir.write("VeltraxInstallerNotes.txt", "x");
    std::string unrelated = dir.write("VeltraxInstallerLog_1.log", "x");
    std::string readme = dir.write("readme.txt", "x");

    EXPECT_TRUE(InstallerLog::remove_old_logs(dir.path(), now));
    EXPECT_TRUE(exists(recent));
    EXPECT_TRUE(exists(edge));
    EXPECT_FALSE(exists(old));
    EXPECT_FALSE(exists(letters));
    EXPECT_FALSE(exists(other_kind));
    EXPECT_TRUE(exists(unrelated));
    EXPECT_TRUE(exists(readme));

    tvtest::TempDir empty;
    empty.write("other.txt", "x");
    EXPECT_FALSE(InstallerLog::remove_old_logs(empty.path(), now));
    EXPECT_FALSE(InstallerLog::remove_old_logs(empty.file("missing"), now));
}

TEST(InstallerLog, OpenWriteReadAll) {
    tvtest::TempDir dir;
    InstallerLog log;
    log.write("before open is dropped\n");
    std::string out = "stale";
    EXPECT_FALSE(log.read_all(out));
    EXPECT_EQ(out, "");

    // A file already there is never taken over; a new one is made.
    std::string taken = dir.write("VeltraxInstallerLog_0.txt", "someone else's\n");
    EXPECT_FALSE(log.open(taken));
    EXPECT_EQ(dir.read("VeltraxInstallerLog_0.txt"), "someone else's\n");
    std::string path = dir.file("VeltraxInstallerLog_1.txt");
    ASSERT_TRUE(log.open(path));
    EXPECT_EQ(log.path(), path);
    log.write("first\n");
    log.write("\n\n");
    // Written straight to the file: another reader sees it without any flush or close.
    EXPECT_TRUE(std::regex_match(dir.read("VeltraxInstallerLog_1.txt"),
                                 std::regex(R"(\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\] first\n\n\n)")));
    ASSERT_TRUE(log.read_all(out));
    EXPECT_EQ(out, dir.read("VeltraxInstallerLog_1.txt"));

    std::string big(20000, 'z');
    log.write(big);
    ASSERT_TRUE(log.read_all(out));
    EXPECT_EQ(out.size(), dir.read("VeltraxInstallerLog_1.txt").size());
    EXPECT_NE(out.find(big), std::string::npos);

    EXPECT_FALSE(log.open(dir.file("no/such/folder/log.txt")));
    log.write("goes nowhere\n");
}

// The log holds account names and server replies: it is the user's alone, and nothing planted
// at its name (a file, a link to another file, a dangling link) is written or followed.
TEST(InstallerLog, NewFilesOnlyReadableByTheUser) {
    tvtest::TempDir dir;
    tvtest::TempDir elsewhere;
    const std::time_t now = 1700000000;
    const std::string victim = elsewhere.write("victim", "keep me\n");
    const std::string planted_file = dir.write(log_file_name(now), "planted\n");
    std::error_code ec;
    std::filesystem::create_symlink(victim, dir.file(log_file_name(now + 1)), ec);
    if (!ec) std::filesystem::create_symlink(elsewhere.file("made-through-link"), dir.file(log_file_name(now + 2)), ec);
    if (ec) GTEST_SKIP() << "this system makes no links here: " << ec.message();
    InstallerLog log;
    for (long long k = 0; k < 3; ++k) EXPECT_FALSE(log.open(dir.file(log_file_name(now + k)))) << k;

    ASSERT_TRUE(log.open_new(dir.path(), now));
    log.write("line\n");
    EXPECT_EQ(log.path(), dir.file(log_file_name(now + 3)));
    EXPECT_EQ(dir.read(log_file_name(now)), "planted\n");
    EXPECT_EQ(elsewhere.read("victim"), "keep me\n");
    EXPECT_FALSE(exists(elsewhere.file("made-through-link")));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(log.path())));
    EXPECT_NE(tvtest::private_to_user(log.path()), false);
    EXPECT_NE(dir.read(log_file_name(now + 3)).find("line\n"), std::string::npos);
    EXPECT_FALSE(log.open_new(dir.file("missing"), now));
}

TEST(InstallerLog, Header) {
    tvtest::TempDir dir;
    InstallerLog log;
    ASSERT_TRUE(log.open(dir.file("h.txt")));
    LogHeaderInfo i;
    i.package_name = "Shop";
    i.packager_version = "3.0.2";
    i.stub_version_major = "2";
    i.stub_version_minor = "7";
    i.product_version = "1.0";
    i.archive_folder_name = "shop";
    i.item_count = 12;
    i.byte_count = 3456;
    i.encoded_files = true;
    i.use_server_perms = true;
    i.package_id = 4242;
    write_log_header(log, i);
    std::string text = std::regex_replace(dir.read("h.txt"), std::regex(R"(\[[^\]]*\] )"), "");
    EXPECT_EQ(text,
              "Package name:\t\tShop\n"
              "Tarvolo version:\t3.0.2\n"
              "Driver version:\t\t3.0.1 (SSL support enabled)\n"
              "Stub version:\t\t2.7\n"
              "Product version:\t1.0\n"
              "Arch pack folder name:\tshop\n"
              "Package info:\t\t12 items, 3456 bytes\n"
              "Encoded files:\t\tyes\n"
              "All binary:\t\tno\n"
              "Upload as archive:\tno\n"
              "Enable perms warning:\tno\n"
              "Use server perms:\tyes\n"
              "ID:\t\t\t4242\n"
              "\n\n");
}

}  // namespace
}  // namespace tv
