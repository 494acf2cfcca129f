// The web address detection at the end of check_account, against real servers. The detection
// asks "http://" + host on port 80, so each case binds its own loopback address (127.0.83.N)
// for both the FTP server and php -S on port 80; nothing else is contacted.
#include <gtest/gtest.h>

#include "check_rig.h"
#include "support/test_support.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// php -S HOST:80 serving `root`; started() is false when the address cannot be bound here.
class WebOnPort80 {
 public:
  WebOnPort80(const std::string& host, const std::string& root) : host_(host) {
    tvtest::ChildProcess::Options o;
    o.stderr_file = log_.file("php.txt");
    process_ = std::make_unique<tvtest::ChildProcess>(
        std::vector<std::string>{"/usr/bin/php", "-S", host + ":80", "-t", root}, o);
    started_ = tvtest::wait_until([&] { return !process_->running() || tvtest::port_open(80, host.c_str()); },
                                  std::chrono::seconds(10)) &&
               process_->running();
  }
  bool started() const { return started_; }
  std::string log() const { return log_.read("php.txt"); }

 private:
  std::string host_;
  tvtest::TempDir log_;
  std::unique_ptr<tvtest::ChildProcess> process_;
  bool started_ = false;
};

struct FolderCase {
  const char* name;
  const char* host;
  const char* web_root;  // below the FTP root
  const char* found;     // the http_url detection sets, "" when it gives up
};

class Detection : public ::testing::TestWithParam<FolderCase> {};

TEST_P(Detection, FolderCandidatesFromTheFtpFolderDown) {
  const FolderCase& c = GetParam();
  tvtest::FtpServer ftp(std::vector<std::string>{"--host", c.host});
  const fs::path web_root = fs::path(ftp.root()) / c.web_root;
  fs::create_directories(web_root);
  WebOnPort80 web(c.host, web_root.string());
  if (!web.started()) GTEST_SKIP() << "cannot bind " << c.host << ":80 here";
  test::CheckRig rig(std::string("detect_") + c.name);
  rig.remote(c.host, ftp.port(), "home/u/public_html/");
  ASSERT_TRUE(rig.run(EngineTask::check_account));
  const auto calls = rig.check_calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "step 84");
  if (*c.found) {
    EXPECT_EQ(calls.back(), "web 1") << web.log();
    EXPECT_EQ(rig.ctx->settings().http_url, std::string("http://") + c.host + c.found);
  } else {
    EXPECT_EQ(calls.back(), "web 0");
    EXPECT_EQ(rig.ctx->settings().http_url, "http://");
  }
  // Candidates are tried deepest first, the later ones with one "/" more in front.
  const std::string log = web.log();
  const std::string tail = "shop/" + rig.ctx->work_folder_name() + "/" + test::kUtility1;
  std::vector<std::string> tried;
  for (const char* g : {"/home/u/public_html/", "//u/public_html/", "//public_html/", "//"})
    if (log.find("GET " + std::string(g) + tail) != std::string::npos) tried.push_back(g);
  const size_t expected_tries = std::string(c.found) == "/home/u/public_html/" ? 1
                                : std::string(c.found) == "/u/public_html/"    ? 2
                                : std::string(c.found) == "/public_html/"      ? 3
                                                                               : 4;
  EXPECT_EQ(tried.size(), expected_tries) << log;
}

INSTANTIATE_TEST_SUITE_P(
    CheckAccount, Detection,
    ::testing::Values(FolderCase{"ftp_root", "127.0.83.1", "", "/home/u/public_html/"},
                      FolderCase{"home", "127.0.83.2", "home", "/u/public_html/"},
                      FolderCase{"user", "127.0.83.3", "home/u", "/public_html/"},
                      FolderCase{"docroot", "127.0.83.4", "home/u/public_html", "/"},
                      FolderCase{"elsewhere", "127.0.83.5", "elsewhere", ""}),
    [](const auto& info) { return std::string(info.param.name); });


// "ftp.<rest>" becomes "http://<rest>": ftp.localhost is served by localhost (curl resolves
// every *.localhost name to the loopback address itself).
TEST(Detection, FtpPrefixIsDroppedFromTheHost) {
  tvtest::FtpServer ftp;
  // Not "site/": the account tests' detection also knocks at localhost:80.
  fs::create_directories(fs::path(ftp.root()) / "prefix");
  WebOnPort80 web("127.0.0.1", ftp.root());
  if (!web.started()) GTEST_SKIP() << "cannot bind 127.0.0.1:80 here";
  test::CheckRig rig("detect_prefix");
  rig.remote("ftp.localhost", ftp.port(), "prefix/");
  ASSERT_TRUE(rig.run(EngineTask::check_account));
  EXPECT_EQ(rig.check_calls().back(), "web 1") << web.log();
  EXPECT_EQ(rig.ctx->settings().http_url, "http://localhost/prefix/");
  EXPECT_NE(web.log().find("GET /VELTRAX_INSTALLER_URLTEST"), std::string::npos);
}

}  // namespace
}  // namespace tv
