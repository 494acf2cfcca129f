// The browser's decisions as tables: the web-root guess, paths, new folder names and texts.
#include <gtest/gtest.h>

#include "engine/browser/browser_rules.h"

namespace tv {
namespace {

using Names = std::vector<std::string>;

TEST(BrowserRules, WebRootGuessFollowsTheNameOrderAndIgnoresCase) {
  // The expected value is an index into children, or -1 for no match. The position in the listing
  // does not matter, only the rank of the name: for mail, WebRoot, web_root the result is 2,
  // although WebRoot stands before it.
  struct Case {
    Names children;
    int expected;
  } cases[] = {
      {{"www", "public_html"}, 1},                 // public_html comes earlier in the list
      {{"logs", "HTDOCS", "www"}, 1},              // compared in lower case
      {{"Public_Html", "htdocs"}, 1},              // htdocs first of all
      {{"mail", "WebRoot", "web_root"}, 2},        // web_root before webroot
      {{"html_root", "htmlroot"}, 1},
      {{"WWWROOT", "www", "html", "web"}, 0},
      {{"web"}, 0},
      {{"tmp", "logs", "public"}, -1},             // nothing alike: the root stays selected
      {{"public_html2", " www", "www "}, -1},      // only whole names count
      {{}, -1},
  };
  for (const Case& c : cases) {
    // The joined names identify the failing row, since all rows share one EXPECT line.
    std::string what;
    for (const auto& n : c.children) what += n + ",";
    EXPECT_EQ(guess_web_root(c.children), c.expected) << what;
  }
}

TEST(BrowserRules, PathsFromTheRoot) {
  EXPECT_EQ(browser_path({}), "/");
  EXPECT_EQ(browser_path({"a"}), "/a");
  EXPECT_EQ(browser_path({"a", "b c", "d"}), "/a/b c/d");
}

TEST(BrowserRules, FolderUrlsEscapeThePathAndEndInASlash) {
  // The base ends without a slash, so the one after the port comes from the path.
  const std::string base = "ftp://u:p@host:21";
  EXPECT_EQ(browser_folder_url(base, "/"), base + "/");
  EXPECT_EQ(browser_folder_url(base, "/a"), base + "/a/");
  // An unescaped # would start a URL fragment and cut the path short. The slashes between folders
  // stay as they are, because they separate the parts of the path.
  EXPECT_EQ(browser_folder_url(base, "/my site/#1"), base + "/my%20site/%231/");
  // A path that already ends in a slash gets no second one.
  EXPECT_EQ(browser_folder_url(base, "/a/"), base + "/a/");
}

TEST(BrowserRules, NewFolderNamesAreTrimmedAndMayNotHoldASlash) {
  struct Case {
    const char* typed;
    // No value means the name is refused, while an empty string is an accepted result. The two
    // compare as different, so a caller has to test for a value before using the name. Trimming
    // takes off blanks and tabs but not slashes: " /x" is still refused.
    std::optional<std::string> expected;
  } cases[] = {
      {"site", "site"},
      {"  my site \t", "my site"},
      {"a/b", std::nullopt},
      {" /x", std::nullopt},
      {"b/", std::nullopt},
      {"", ""},  // left to the server
      {"   ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(new_folder_name(c.typed), c.expected) << c.typed;
}

TEST(BrowserRules, DotEntriesAreDropped) {
  std::vector<ListingEntry> parsed = {
      {".", ListingEntry::kFolder}, {"..", ListingEntry::kFolder}, {"www", ListingEntry::kSpecial},
      {"...", ListingEntry::kFolder}, {"logs", ListingEntry::kFolder}};
  auto shown = visible_entries(parsed);
  // This has to stop the test on a mismatch, because the lines below index up to shown[2].
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].name, "www");
  EXPECT_EQ(shown[0].kind, ListingEntry::kSpecial);
  // Only the exact names "." and ".." are dropped; three dots are an ordinary folder name. The
  // rest keep their order and kind.
  EXPECT_EQ(shown[1].name, "...");
  EXPECT_EQ(shown[2].name, "logs");
}

TEST(BrowserRules, FailureTexts) {
  // For code 9 the text names the folder and leaves out the server's reply.
  EXPECT_EQ(listing_failure_text(TransferResult(9), "/private", "550 Permission denied.\r\n"),
            "You do not have permission to access to the folder /private\n");
  // For code 56 the reply is quoted as it came, with its own line ending and nothing added after
  // it.
  EXPECT_EQ(listing_failure_text(TransferResult(56), "/a", "425 Can't open data connection.\r\n"),
            "An error occured while listing a folder.\n"
            "The FTP server returned the following response:\n"
            "425 Can't open data connection.\r\n");
  // No result code is passed here, so even a 550 reply gets the general text with the reply
  // quoted.
  EXPECT_EQ(folder_creation_failure_text("550 File exists.\r\n"),
            "An error occured while creating a folder.\n"
            "The FTP server returned the following response:\n"
            "550 File exists.\r\n");
  // The library's text is replaced for this code, as it is for 67 below.
  EXPECT_EQ(connection_failure_text(TransferResult(7), "Couldn't connect to server"),
            "Unable to connect to the FTP server.");
  EXPECT_EQ(connection_failure_text(TransferResult(67), "Login denied"), "FTP password incorrect.");
  // Over SFTP the texts name that server.
  EXPECT_EQ(connection_failure_text(TransferResult(67), "Login denied", true), "SFTP password incorrect.");
  EXPECT_EQ(connection_failure_text(TransferResult(7), "Couldn't connect to server", true),
            "Unable to connect to the SFTP server.");
  EXPECT_EQ(connection_retry_question("SFTP password incorrect.", true),
            "Error connecting to SFTP server:\nSFTP password incorrect.\nRetry?");
  // No message of our own for the code: the library's text, never an empty reason.
  EXPECT_EQ(connection_failure_text(TransferResult(18), "Transferred a partial file"), "Transferred a partial file");
  // Without the last argument the question names FTP. The reason is passed without a line break;
  // the question puts one on each side of it.
  EXPECT_EQ(connection_retry_question("FTP password incorrect."),
            "Error connecting to FTP server:\nFTP password incorrect.\nRetry?");
}

}  // namespace
}  // namespace tv
