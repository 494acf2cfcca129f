// Reading the helper scripts' replies, the web address candidates and the web test messages.
#include <gtest/gtest.h>

#include "engine/checks/helper_requests.h"
#include "engine/checks/web_detect.h"

namespace tv {
namespace {

TEST(HelperReplies, PongIsExact) {
  EXPECT_TRUE(is_pong("pong"));
  EXPECT_FALSE(is_pong("pong\n"));
  EXPECT_FALSE(is_pong("Pong"));
  EXPECT_FALSE(is_pong(""));
}

TEST(HelperReplies, TruthTable) {
  for (const char* yes : {"1", "yes", "Yes", "ON", "on", "TRUE", "true"}) EXPECT_TRUE(reply_truth(yes)) << yes;
  for (const char* no : {"0", "enabled", "", "no", "off", "11", "yes\n", "<b>Warning</b>"})
    EXPECT_FALSE(reply_truth(no)) << no;
}

TEST(HelperReplies, NumbersInReplies) {
  int32_t major = -1, minor = -1, release = -1;
  EXPECT_TRUE(parse_loader_version("4.1", major, minor));
  EXPECT_EQ(major, 4);
  EXPECT_EQ(minor, 1);
  EXPECT_FALSE(parse_loader_version("This file was encoded", major, minor));
  EXPECT_FALSE(parse_loader_version("4", major, minor));
  EXPECT_EQ(major, 4);  // untouched by a reply that does not parse

  struct Mode { const char* reply; bool ok; const char* file; const char* folder; };
  for (const Mode& m : {Mode{"420:493", true, "644", "755"}, Mode{"438:511", true, "666", "777"},
                        Mode{"33188:16877", true, "644", "755"}, Mode{"0:493", false, "", ""},
                        Mode{"420:0", false, "", ""}, Mode{"", false, "", ""},
                        Mode{"-1:493", false, "", ""}, Mode{"420", false, "", ""},
                        Mode{"99999999999:1", false, "", ""}}) {
    std::string file, folder;
    EXPECT_EQ(parse_testmode(m.reply, file, folder), m.ok) << m.reply;
    EXPECT_EQ(file, m.file) << m.reply;
    EXPECT_EQ(folder, m.folder) << m.reply;
  }

  EXPECT_EQ(parse_php_version("8.2.7", major, minor, release), 3);
  EXPECT_EQ(major * 10000 + minor * 100 + release, 80207);
  EXPECT_EQ(parse_php_version("7.4-dev", major, minor, release), 2);
  EXPECT_EQ(parse_php_version("unknown", major, minor, release), 0);

  EXPECT_TRUE(reply_says_missing("<title>404 Not Found</title>"));
  EXPECT_TRUE(reply_says_unzip("UNZIP SUPPORTED"));
  EXPECT_FALSE(reply_says_unzip("unzip supported"));
}

TEST(HelperReplies, UrlTestFailsOnlyWithoutAnAnswer) {
  for (int r : {6, 7, 28}) EXPECT_FALSE(url_test_passes(TransferResult(r))) << r;
  for (int r : {0, 22, 52, 56}) EXPECT_TRUE(url_test_passes(TransferResult(r))) << r;
}

TEST(HelperAddresses, RequestsCarryTheWorkPathAndLeaveLoginsOutOfShownCopies) {
  SettingsSnapshot s;
  s.http_url = "http://example.com/my site/";
  s.http_user = "web user";
  s.http_password = "p@ss";
  s.package_folder_name = "shop";
  s.work_folder_name = "tarvolo-work-dir-1";
  s.work_path = work_path(s, false);
  s.setup_script = "setup.php";
  EXPECT_EQ(setup_request_url(s, "uname"),
            "http://web%20user:p%40ss@example.com/my%20site/shop/tarvolo-work-dir-1/setup.php?cmd=uname");
  EXPECT_EQ(setup_request_url(without_web_login(s), "uname"),
            "http://example.com/my%20site/shop/tarvolo-work-dir-1/setup.php?cmd=uname");
  // A name cannot add query fields of its own.
  EXPECT_EQ(delete_files_url(without_web_login(s), {"a.tmp", "b&cmd=x"}),
            "http://example.com/my%20site/shop/tarvolo-work-dir-1/setup.php"
            "?cmd=delete-files&paths=a%2Etmp:b%26cmd%3Dx");
}

TEST(WebDetection, HostCandidates) {
  using V = std::vector<std::string>;
  EXPECT_EQ(web_address_candidates("ftp.example.com"),
            (V{"http://example.com", "http://www.example.com", "http://ns.example.com"}));
  EXPECT_EQ(web_address_candidates("example.com"),
            (V{"http://example.com", "http://www.example.com", "http://ns.example.com"}));
  EXPECT_EQ(web_address_candidates("myftp-host.net")[0], "http://host.net");
  EXPECT_EQ(web_address_candidates("ftp")[0], "http://");
}

TEST(WebDetection, FolderCandidates) {
  using V = std::vector<std::string>;
  EXPECT_EQ(web_folder_candidates("/home/u/public_html/"),
            (V{"/home/u/public_html/", "/u/public_html/", "/public_html/", "/"}));
  // The account page keeps the folder relative; as a web path it needs its leading "/".
  EXPECT_EQ(web_folder_candidates("public_html/"), (V{"/public_html/", "/"}));
  EXPECT_EQ(web_folder_candidates(""), (V{"/"}));
  EXPECT_EQ(web_folder_candidates("/"), (V{"/"}));

  SettingsSnapshot s;
  s.package_folder_name = "my shop";
  s.work_folder_name = "tarvolo-work-dir-9";
  s.utility_file_1 = "u.php";
  const auto folders = web_folder_candidates("/home/u/");
  EXPECT_EQ(detection_ping_url("http://h", folders, 0, s),
            "http://h/home/u/my%20shop/tarvolo-work-dir-9/u.php?cmd=ping");
  EXPECT_EQ(detection_ping_url("http://h", folders, 1, s),
            "http://h//u/my%20shop/tarvolo-work-dir-9/u.php?cmd=ping");
}

TEST(WebTest, MessageByResponseCode) {
  InstallSettings s;
  s.http_url = "http://www.example.com:8080/shop/";
  s.package_folder_name = "shop";
  s.work_folder_name = "tarvolo-work-dir-1";
  EXPECT_EQ(web_test_message(403, s).rfind("The folder 'shop' has been created, but access was denied", 0), 0u);
  EXPECT_EQ(web_test_message(404, s).rfind("A folder 'shop' has been created, but cannot be located\n", 0), 0u);
  EXPECT_EQ(web_test_message(401, s), "The web server asks for a login for this folder.");
  EXPECT_EQ(web_test_message(503, s),
            "A server error (code 503) was encountered\nwhile testing HTTP settings.\n\n"
            "Please check settings, then click Next to try again.");
  for (long code : {0L, 200L, 302L, 600L})
    EXPECT_EQ(web_test_message(code, s),
              "Unable to connect to the host 'www.example.com:8080'\n"
              "Please check settings, check whether the server is available,\nand click Next to "
              "try again.") << code;
  s.package_folder_name.clear();
  EXPECT_NE(web_test_message(404, s).find("'tarvolo-work-dir-1'"), std::string::npos);
}

}  // namespace
}  // namespace tv
