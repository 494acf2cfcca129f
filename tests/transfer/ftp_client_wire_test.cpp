// CFTPClient against the real loopback FTP server: what goes over the wire,
// read back from the server's command log.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"
#include "transfer/ftp_client.h"
#include "transfer/ftp_error_text.h"
#include "transfer/ftp_security.h"
#include "transfer/listing_parser.h"
#include "transfer/transfer_switches.h"
#include "transfer_test_util.h"

using namespace tvtest;
using tv::CFTPClient;

namespace {

using Lines = std::vector<std::string>;

bool has_verb(const FtpServer& ftp, const std::string& verb) { return ftp.count(verb) > 0; }

// The transcripts here are the protocol without encryption (the fixture server offers none);
// ftp_tls_test.cpp has the encrypted one.
class PlainFtp : public ::testing::Environment {
public:
    // Runs before the first test, and the setting is process-wide, so it holds for each test in
    // this program.
    void SetUp() override { tv::SetFtpSecurity(tv::FtpSecurity::plain); }
};
// The variable exists just so that the call happens during static initialization, before the tests
// start. GoogleTest takes ownership of the object and deletes it.
const auto* const plain_ftp = ::testing::AddGlobalTestEnvironment(new PlainFtp);

// Restores the process-wide switches whatever a test did to them.
struct SwitchGuard {
    // The current values are read when the guard is constructed, so it has to be declared before
    // the test changes a switch.
    bool active = tv::GetActiveMode();
    bool quoting = tv::GetChmodQuoting();
    ~SwitchGuard() {
        tv::SetActiveMode(active);
        tv::SetChmodQuoting(quoting);
    }
};

}  // namespace

TEST(FtpClientWire, KeptClientLogsInOnceAndSavesCwdAndType) {
    FtpServer ftp;
    std::filesystem::create_directories(ftp.root() + "/a");
    std::filesystem::create_directories(ftp.root() + "/b");
    CFTPClient c;
    ASSERT_TRUE(c.Open());
    // The first upload enters its folder with a relative CWD a. The second goes to the same folder
    // and needs only EPSV and STOR. The third changes to /b by absolute path, which the client can
    // do because PWD told it the login folder.
    ASSERT_EQ(c.PutData(ftp.url("a/1.txt"), "one", 3, true).number(), 0);
    ASSERT_EQ(c.PutData(ftp.url("a/2.txt"), "two", 3, true).number(), 0);
    ASSERT_EQ(c.PutData(ftp.url("b/3.txt"), "three", 5, true).number(), 0);
    // The connection is already in b, so MKD goes out without a CWD. Creating the folder does not
    // enter it; the next upload does.
    ASSERT_EQ(c.FTPMkDir(ftp.url("b/"), "sub", true).number(), 0);
    ASSERT_EQ(c.PutData(ftp.url("b/sub/4.txt"), "four", 4, true).number(), 0);
    ASSERT_EQ(c.PutData(ftp.url("b/sub/5.txt"), "five", 4, true).number(), 0);
    c.Close();
    const Lines expected = {"USER tester", "PASS ****", "PWD",       "CWD a",       "EPSV",
                            "TYPE I",      "STOR 1.txt", "EPSV",     "STOR 2.txt",  "CWD /b",
                            "EPSV",        "STOR 3.txt", "MKD sub/", "CWD /b/sub",  "EPSV",
                            "STOR 4.txt",  "EPSV",       "STOR 5.txt", "QUIT"};
    // The whole log is compared in order, so one superfluous CWD, TYPE or login fails the test.
    EXPECT_EQ(ftp.command_lines(), expected) << ftp.log_text();
    EXPECT_EQ(TempDir::read_file(ftp.root() + "/b/sub/4.txt"), "four");
    EXPECT_EQ(ftp.connections(), 1);
}

TEST(FtpClientWire, WholePathStorLeavesTheConnectionWhereItWas) {
    FtpServer ftp;
    std::filesystem::create_directories(ftp.root() + "/a");
    std::filesystem::create_directories(ftp.root() + "/b");
    CFTPClient c;
    // With this switch STOR carries the whole path, and an upload no longer moves the connection
    // to the file's folder.
    c.file_path_in_command = true;
    ASSERT_TRUE(c.Open());
    MemorySource top("top"), one("one"), two("two");
    // The login folder is learnt with the first request; until then the folder is entered.
    ASSERT_EQ(c.PutFile(ftp.url("top.txt"), &top, nullptr, 3, true).number(), 0);
    ASSERT_EQ(c.FTPMkDir(ftp.url(), "a/x", true).number(), 0);
    ASSERT_EQ(c.PutFile(ftp.url("a/x/1.txt"), &one, nullptr, 3, true).number(), 0);
    // Moves the connection to b on purpose. The upload to a that follows must neither leave b nor
    // be misled by it, hence the absolute /a/2 b.txt, with %20 decoded to a space.
    ASSERT_EQ(c.FTPChangeDir(ftp.url(), "b/", true).number(), 0);
    ASSERT_EQ(c.PutFile(ftp.url("a/2%20b.txt"), &two, nullptr, 3, true).number(), 0);
    // Still in b/: a command there needs no CWD, one at the top goes back.
    ASSERT_EQ(c.FTPMkDir(ftp.url("b/"), "c", true).number(), 0);
    ASSERT_EQ(c.FTPMkDir(ftp.url(), "d", true).number(), 0);
    c.Close();
    const Lines expected = {"USER tester",  "PASS ****",  "PWD",  "EPSV",  "TYPE I",
                            "STOR top.txt", "MKD a/x/",   "EPSV", "STOR /a/x/1.txt",
                            "CWD /b",       "EPSV",       "STOR /a/2 b.txt",
                            "MKD c/",       "CWD /",      "MKD d/", "QUIT"};
    EXPECT_EQ(ftp.command_lines(), expected) << ftp.log_text();
    EXPECT_EQ(TempDir::read_file(ftp.root() + "/a/x/1.txt"), "one");
    EXPECT_EQ(TempDir::read_file(ftp.root() + "/a/2 b.txt"), "two");
    EXPECT_TRUE(std::filesystem::is_directory(ftp.root() + "/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(ftp.root() + "/d"));
}

// The expected log has no EPSV, PORT or TYPE: these requests do their work on the control
// connection alone.
TEST(FtpClientWire, CommandOperationsSendExactCommandsAndNoDataConnection) {
    SwitchGuard guard;
    FtpServer ftp;
    TempDir::write_file(ftp.root() + "/x.php", "<?php");
    TempDir::write_file(ftp.root() + "/dir/my file", "data");
    CFTPClient c;
    ASSERT_TRUE(c.Open());
    EXPECT_EQ(c.FTPMkDir(ftp.url(), "a", true).number(), 0);
    // Folder names may come with or without a slash: "a" and "b/" both go out with exactly one.
    // The same holds for RMD, while DELE names its file without one.
    EXPECT_EQ(c.FTPMkDir(ftp.url(), "b/", true).number(), 0);
    EXPECT_EQ(c.FTPDelete(ftp.url(), "x.php", true).number(), 0);
    EXPECT_EQ(c.FTPRmDir(ftp.url(), "b", true).number(), 0);
    // Quoting puts the path in double quotes; without it the name is sent bare, space included.
    // This server takes both forms, and the file's mode proves that the command had its effect.
    tv::SetChmodQuoting(true);
    EXPECT_EQ(c.FTPSetPermission(ftp.url(), "dir/my file", "777", true).number(), 0);
    EXPECT_EQ(file_mode(ftp.root() + "/dir/my file"), 0777);
    tv::SetChmodQuoting(false);
    EXPECT_EQ(c.FTPSetPermission(ftp.url(), "dir/my file", "640", true).number(), 0);
    EXPECT_EQ(file_mode(ftp.root() + "/dir/my file"), 0640);
    // The strings are sent as they are, after changing to the folder of the address.
    EXPECT_EQ(c.FTPQuote(ftp.url("a/"), {"MKD q1", "RMD q1"}, true).number(), 0);
    c.Close();

    const Lines expected = {"USER tester", "PASS ****", "PWD", "MKD a/", "MKD b/", "DELE x.php",
                            "RMD b/", "SITE chmod 777 \"dir/my file\"", "SITE chmod 640 dir/my file",
                            "CWD /a", "MKD q1", "RMD q1", "QUIT"};
    EXPECT_EQ(ftp.command_lines(), expected) << ftp.log_text();
    EXPECT_TRUE(std::filesystem::is_directory(ftp.root() + "/a"));
    EXPECT_FALSE(std::filesystem::exists(ftp.root() + "/b"));
    EXPECT_FALSE(std::filesystem::exists(ftp.root() + "/x.php"));
}

TEST(FtpClientWire, RefusedCommandIs21AndNotRetried) {
    FtpServer ftp;
    std::filesystem::create_directories(ftp.root() + "/a");
    CFTPClient c;
    // 21 is libcurl's code for a refused command. The count of one MKD shows that a clear refusal
    // is not tried again.
    EXPECT_EQ(c.FTPMkDir(ftp.url(), "a", false).number(), 21);  // exists already
    EXPECT_EQ(ftp.count("MKD"), 1);
    EXPECT_EQ(c.FTPDelete(ftp.url(), "missing.txt", false).number(), 21);
    EXPECT_EQ(ftp.count("DELE"), 1);
}

TEST(FtpClientWire, CommandWithLineEndIsRefusedUnsent) {
    FtpServer ftp;
    CFTPClient c;
    // Line ends separate FTP commands, so this name would reach the server as a DELE followed by
    // RMD important.
    EXPECT_EQ(c.FTPDelete(ftp.url(), "x\r\nRMD important", false).number(), 2);
    // The explicit length 3 keeps the zero byte in the string; a bare literal would end at "a".
    EXPECT_EQ(c.FTPMkDir(ftp.url(), std::string("a\0b", 3), false).number(), 2);
    // Not even a login is logged, so the names are checked before the client talks to the server.
    EXPECT_TRUE(ftp.commands().empty()) << ftp.log_text();
}

TEST(FtpClientWire, ChmodQuotingFallbackAgainstServerRefusingQuotes) {
    SwitchGuard guard;
    FtpServer ftp(Lines{"--refuse-quoted-chmod"});
    TempDir::write_file(ftp.root() + "/tmp/f", "x");
    CFTPClient c;
    tv::SetChmodQuoting(true);
    // The client does not drop the quotes by itself. It reports 21, and the caller has to switch
    // quoting off and ask again, as the next two lines do.
    EXPECT_EQ(c.FTPSetPermission(ftp.url(), "tmp/f", "777", false).number(), 21);
    tv::SetChmodQuoting(false);
    EXPECT_EQ(c.FTPSetPermission(ftp.url(), "tmp/f", "777", false).number(), 0);
    EXPECT_EQ(file_mode(ftp.root() + "/tmp/f"), 0777);
}

TEST(FtpClientWire, ChangeDirSendsOneCwdAndNoListing) {
    FtpServer ftp;
    std::filesystem::create_directories(ftp.root() + "/public_html");
    CFTPClient c;
    // The last argument is false, so the connection is not kept and QUIT follows at once.
    EXPECT_EQ(c.FTPChangeDir(ftp.url(), "public_html", false).number(), 0);
    EXPECT_EQ(ftp.command_lines(),
              (Lines{"USER tester", "PASS ****", "PWD", "CWD public_html", "QUIT"}));
    EXPECT_EQ(c.GetLastResponse(), "");  // single-shot: the handle is gone
}

TEST(FtpClientWire, RefusedCwdIs9AndKeepsTheServersReplyLine) {
    FtpServer ftp;
    CFTPClient c;
    ASSERT_TRUE(c.Open());
    EXPECT_EQ(c.FTPChangeDir(ftp.url(), "missing", true).number(), 9);
    // Read while the client is still open, because Close empties the stored reply, as the end of
    // this test checks.
    const std::string reply = c.GetLastResponse();
    EXPECT_EQ(reply.substr(0, 4), "550 ") << reply;
    // The reply keeps its line end, so code that displays it has to trim it.
    EXPECT_EQ(reply.substr(reply.size() - 2), "\r\n");
    EXPECT_EQ(c.GetLastResponseCode(), 550);
    EXPECT_EQ(tv::FTPErrorText(c.GetLastResult()),
              "FTP access denied to this folder.\n"
              "Please check the folder exists and that you can access it.");
    c.Close();
    EXPECT_EQ(c.GetLastResponse(), "");
}

TEST(FtpClientWire, ListReturnsTheRawListingOfFolders) {
    FtpServer ftp;
    std::filesystem::create_directories(ftp.root() + "/site/www");
    std::filesystem::create_directories(ftp.root() + "/site/logs");
    TempDir::write_file(ftp.root() + "/site/index.php", "x");
    server_symlink("www", ftp.root() + "/site/public_html");
    CFTPClient c;
    std::string listing;
    ASSERT_EQ(c.FTPList(ftp.url("site/"), listing, 30, false).number(), 0);
    std::vector<tv::ListingEntry> entries;
    tv::parse_listing(listing, entries);
    std::vector<std::string> folders;
    // Each entry becomes name:kind in one string, so both are compared at once: 1 for the folders,
    // 3 for the link. index.php does not appear, since the parser returned no entry for it.
    for (auto& e : entries) folders.push_back(e.name + ":" + std::to_string(e.kind));
    // The order of a listing is up to the server, so it is sorted before comparing.
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (Lines{"logs:1", "public_html:3", "www:1"})) << listing;
    EXPECT_TRUE(has_verb(ftp, "LIST"));
}

TEST(FtpClientWire, ActiveModeUsesPortAndWorksWherePassiveIsRefused) {
    SwitchGuard guard;
    FtpServer ftp(Lines{"--refuse-passive"});
    CFTPClient c;
    tv::SetActiveMode(false);
    // Bounds the wait, as this upload is expected to fail.
    c.connect_timeout = 5;
    EXPECT_NE(c.PutData(ftp.url("p.txt"), "x", 1, false, false).number(), 0);
    EXPECT_FALSE(std::filesystem::exists(ftp.root() + "/p.txt"));
    EXPECT_FALSE(tv::SetActiveMode(true));  // returns the previous setting
    // Drops the commands of the failed passive attempt; otherwise its EPSV or PASV would break the
    // check that active mode sends neither.
    ftp.clear_log();
    EXPECT_EQ(c.PutData(ftp.url("a.txt"), "active", 6, false, false).number(), 0);
    EXPECT_EQ(TempDir::read_file(ftp.root() + "/a.txt"), "active");
    // EPRT is the newer form of PORT. Either one shows that the client offered its own address for
    // the data connection.
    EXPECT_TRUE(has_verb(ftp, "EPRT") || has_verb(ftp, "PORT")) << ftp.log_text();
    EXPECT_FALSE(has_verb(ftp, "EPSV") || has_verb(ftp, "PASV"));
    // Commands carry no data: no PORT for them.
    ftp.clear_log();
    EXPECT_EQ(c.FTPMkDir(ftp.url(), "d", false).number(), 0);
    EXPECT_FALSE(has_verb(ftp, "EPRT") || has_verb(ftp, "PORT"));
    EXPECT_TRUE(tv::SetActiveMode(false));
}

TEST(FtpClientWire, RefusedLoginIsFinalAndTheMessageSaysSo) {
    FtpServer ftp(Lines{"--refuse-login"});
    CFTPClient c;
    const int result = c.PutData(ftp.url("f.txt"), "x", 1, true, false).number();
    EXPECT_EQ(result, 67);
    // A single USER means that the refused login was not repeated, which on a real server could
    // lock the account.
    EXPECT_EQ(ftp.count("USER"), 1);
    EXPECT_EQ(tv::FTPErrorText(tv::TransferResult(result)), "FTP password incorrect.");
}

struct RetryCase {
    std::vector<std::string> switches;
    int result;
    int stors;
};

TEST(FtpClientWire, RetryRulesForRefusedStor) {
    // Replies 451 and 452 are temporary and tried again, up to three attempts; 553 is permanent
    // and ends after one. One 451 needs a second STOR, two 452 need a third, and an endless 451
    // gives up after the third with result 25.
    const RetryCase cases[] = {
        {{"--stor-fail", "451", "--stor-fail-count", "1"}, 0, 2},
        {{"--stor-fail", "452", "--stor-fail-count", "2"}, 0, 3},
        {{"--stor-fail", "451"}, 25, 3},
        {{"--stor-fail", "553"}, 25, 1},
    };
    for (const auto& rc : cases) {
        // switches[1] is the reply code and switches[3] the number of refusals, giving "451 x1" or
        // "451 xall". The size check keeps the short lists from being read past their end.
        SCOPED_TRACE(rc.switches[1] + " x" + (rc.switches.size() > 2 ? rc.switches[3] : "all"));
        FtpServer ftp(rc.switches);
        CFTPClient c;
        ASSERT_TRUE(c.Open());
        // The server refuses STOR before any data flows, so the source is still at its start and
        // can serve the next attempt. The following test covers the other case.
        MemorySource source("payload");
        EXPECT_EQ(c.PutFile(ftp.url("f.txt"), &source, nullptr, 7, true).number(), rc.result);
        c.Close();
        EXPECT_EQ(ftp.count("STOR"), rc.stors) << ftp.log_text();
        // Every retry opens a fresh connection.
        EXPECT_EQ(ftp.connections(), rc.stors);
        if (rc.result == 0) {
            EXPECT_EQ(TempDir::read_file(ftp.root() + "/f.txt"), "payload");
        }
    }
}

TEST(FtpClientWire, StartedStreamIsNotReplayed) {
    FtpServer ftp(Lines{"--drop-data-after", "1000"});
    CFTPClient c;
    // 1 MiB against a connection dropped after 1000 bytes, so the upload breaks off in the middle.
    MemorySource source(std::string(1 << 20, 'z'));
    const int result = c.PutFile(ftp.url("big.bin"), &source, nullptr, 1 << 20, false).number();
    EXPECT_NE(result, 0);
    // Shows that the source had been read from. A retry would continue in the middle of the data
    // and store a file without its beginning, so there must be just one STOR.
    EXPECT_GT(source.BytesConsumed(), 0);
    EXPECT_EQ(ftp.count("STOR"), 1) << ftp.log_text();
}

TEST(FtpClientWire, PutDataRetrySendsTheWholeBufferAgain) {
    // The count limits the fault to the first connection. Unlike a stream, the buffer is still
    // complete in memory, so the client may start over.
    FtpServer ftp(Lines{"--drop-data-after", "1000", "--drop-data-count", "1"});
    std::string data(256 * 1024, '\0');
    // A repeating alphabet makes a wrong starting point visible: an upload resumed at byte 1000
    // would begin with m instead of a, since 1000 % 26 is 12.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
    CFTPClient c;
    EXPECT_EQ(c.PutData(ftp.url("d.bin"), data.data(), data.size(), true, false).number(), 0);
    EXPECT_EQ(ftp.count("STOR"), 2) << ftp.log_text();
    EXPECT_EQ(TempDir::read_file(ftp.root() + "/d.bin"), data);
}

TEST(FtpClientWire, PutFileProgressStartsAtZeroEndsCompleteAndCanAbort) {
    FtpServer ftp;
    CFTPClient c;
    // The client hands these three values to the listener unchanged with each report; it does not
    // count files itself.
    c.progress_index = 4;
    c.progress_count = 9;
    c.progress_label = "dir/f.bin";
    const std::string data(300000, 'q');
    {
        MemorySource source(data);
        RecordingListener listener;
        ASSERT_EQ(c.PutFile(ftp.url("f.bin"), &source, &listener, 300000, false).number(), 0);
        // At least two reports, so that the first and the last below are different ones.
        ASSERT_GE(listener.reports.size(), 2u);
        // The first pair belongs to the download and stays 0. The second is the upload: total,
        // then amount sent, which goes from 0 to 300000.
        EXPECT_EQ(listener.reports.front().amounts, (std::array<double, 4>{0, 0, 300000, 0}));
        EXPECT_EQ(listener.reports.back().amounts, (std::array<double, 4>{0, 0, 300000, 300000}));
        for (auto& r : listener.reports) {
            EXPECT_EQ(r.label, "dir/f.bin");
            EXPECT_EQ(r.index, 4);
            EXPECT_EQ(r.count, 9);
        }
    }
    ftp.clear_log();
    MemorySource source(data);
    RecordingListener listener;
    listener.abort_after_bytes = 0;  // cancel once data flows
    // 42 is libcurl's code for a transfer stopped by its callback. One STOR shows that a cancelled
    // upload is not retried; the server keeps the part that had arrived.
    EXPECT_EQ(c.PutFile(ftp.url("g.bin"), &source, &listener, 300000, false).number(), 42);
    EXPECT_EQ(ftp.count("STOR"), 1);
    EXPECT_LT(TempDir::read_file(ftp.root() + "/g.bin").size(), data.size());
}

TEST(FtpClientWire, GetFetchesFtpAndHttpAndListCapsTheBody) {
    FtpServer ftp;
    TempDir::write_file(ftp.root() + "/hello.txt", "hello ftp");
    TempDir::write_file(ftp.root() + "/big.php",
                        "<?php $s = str_repeat('L', 1 << 20); for ($i = 0; $i < 20; $i++) echo $s;");
    PhpServer web(ftp.root());
    CFTPClient c;
    std::string out;
    EXPECT_EQ(c.Get(ftp.url("hello.txt"), out, false).number(), 0);
    EXPECT_EQ(out, "hello ftp");
    EXPECT_EQ(c.Get(web.url("hello.txt"), out, false).number(), 0);
    EXPECT_EQ(out, "hello ftp");
    RecordingListener listener;
    EXPECT_EQ(c.GetWithProgress(web.url("big.php"), &listener, out, false).number(), 0);
    // 20 blocks of 1 MiB, 20971520 bytes: an ordinary download has to deliver the body in full,
    // beyond the limit that applies to listings.
    EXPECT_EQ(out.size(), 20u << 20);
    EXPECT_FALSE(listener.reports.empty());
    // A listing is capped far above any real one: 20 MB is refused, not kept.
    std::string listing = "untouched";
    // The web address merely serves as a convenient source of a huge body. 23 is libcurl's write
    // error, raised when the receiving side refuses more data.
    EXPECT_EQ(c.FTPList(web.url("big.php"), listing, 30, false).number(), 23);
    // The caller's string is set only on success, so a failed listing cannot pass for an empty or
    // shortened one.
    EXPECT_EQ(listing, "untouched");
    EXPECT_LE(c.GetBody().size(), CFTPClient::kMaxListingBytes);
}

TEST(FtpClientWire, PostFormSendsExactBinaryFields) {
    TempDir root;
    // Prints each field as name=hex:length, so zero bytes and lost characters become visible.
    root.write("echo.php",
               "<?php foreach ($_POST as $k => $v) echo $k, '=', bin2hex($v), ':', strlen($v), ';';");
    PhpServer web(root.path());
    // The literal is split because \x00c would be read as a single escape with the value 0x0c. The
    // six bytes are 61 00 62 ff 00 63.
    const std::string blob("a\0b\xff\x00" "c", 6);
    const std::string text = "x y&z";
    tv::CFormData form;
    form.AddField("blob", blob.data(), blob.size());
    // The & has to arrive as data (26 in the output) and not start a new field.
    form.AddField("text", text);
    // An empty field is still sent, with length 0, and not left out.
    form.AddField("empty", "", 0);
    CFTPClient c;
    std::string out;
    ASSERT_EQ(c.PostForm(web.url("echo.php"), form, out).number(), 0);
    EXPECT_EQ(out, "blob=610062ff0063:6;text=782079267a:5;empty=:0;");
    EXPECT_EQ(c.GetLastResponseCode(), 200);
}

TEST(FtpClientWire, ServerConnectionLimitsAnswer421) {
    {
        FtpServer ftp(Lines{"--refuse-after", "1"});
        CFTPClient c;
        // The request is not kept and uses up the one connection this server accepts. The next
        // call needs a new connection and gets 421.
        EXPECT_EQ(c.FTPChangeDir(ftp.url(), "", false).number(), 0);
        EXPECT_NE(c.FTPChangeDir(ftp.url(), "", false).number(), 0);
        EXPECT_EQ(c.GetLastResponseCode(), 421);
    }
    {
        FtpServer ftp(Lines{"--max-cons", "1"});
        CFTPClient first, second;
        ASSERT_TRUE(first.Open());
        ASSERT_TRUE(second.Open());
        // Holding this connection open is what makes the second client exceed the limit.
        EXPECT_EQ(first.FTPChangeDir(ftp.url(), "", true).number(), 0);  // stays connected
        EXPECT_NE(second.FTPChangeDir(ftp.url(), "", true).number(), 0);
        EXPECT_EQ(second.GetLastResponse().substr(0, 4), "421 ");
        first.Close();
        // The server may take a moment to notice that the first client has gone, so the second
        // keeps trying for up to 10 seconds. It also shows that a client refused with 421 stays
        // usable.
        EXPECT_TRUE(wait_until([&] { return second.FTPChangeDir(ftp.url(), "", true).number() == 0; },
                               std::chrono::seconds(10)));
        second.Close();
    }
}

TEST(FtpClientWire, EscapedLoginWithSpecialCharactersWorks) {
    FtpServerOptions o;
    o.user = "web user@example.com";
    // Contains the characters that divide a URL, and %41, which would turn into A if it were
    // decoded once too often.
    o.password = "p@ss:w/rd %41\"x";
    FtpServer ftp(o);
    CFTPClient c;
    ASSERT_TRUE(c.Open());
    EXPECT_EQ(c.PutData(ftp.url("f.txt"), "x", 1, true).number(), 0);
    // The server sees the name unescaped, with its space and @, so escaping stays confined to the
    // URL.
    EXPECT_EQ(ftp.commands().at(0).line, "USER web user@example.com");
    // The same client already has a connection under this user name. A different password must not
    // reuse it, so a new login takes place and fails with 67.
    EXPECT_EQ(c.FTPChangeDir(ftp.url_as(o.user, "wrong"), "", true).number(), 67);
    // Both texts may end up on screen or in a log, so no part of the password used before may
    // appear in them.
    for (const std::string& text : {c.GetLastResponse(), c.GetLastCurlError()})
        EXPECT_EQ(text.find("w/rd"), std::string::npos) << text;
    c.Close();
}
