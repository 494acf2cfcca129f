#pragma once
// A remote installation target for engine task tests: a loopback FTP server whose root a PHP
// server serves, a package folder "shop" with the work folder and the setup script in it, and
// an InstallContext on a small tool-built package. The vendor's two download hosts are two more
// PHP servers running the loader controller; they start once per process, before anything reads
// the product settings, and each test resets what they were told.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "engine/run/install_context.h"
#include "platform/environment.h"
#include "support/context_fixture.h"
#include "support/recording_listener.h"
#include "support/helper_scripts.h"
#include "support/test_support.h"

namespace tv::test {

namespace fs = std::filesystem;

class DownloadHost {
 public:
  DownloadHost() : root_("tarvolo-download-host") {
    root_.write("loader-controller-3.php",
                "<?php require '" + tvtest::fixture_path("php/loader/loader-controller-3.php") + "';\n");
    server_ = std::make_unique<tvtest::PhpServer>(root_.path());
  }
  // "127.0.0.1:PORT", the form the product settings hold.
  std::string host() const { return "127.0.0.1:" + std::to_string(server_->port()); }
  void set(const std::string& key, const std::string& value) const {
    root_.write(".loader-fixture/" + key, value);
  }
  // An archive of the test's own in place of the default one.
  void serve_archive(const std::string& bytes) const { root_.write("loaders.tar.gz", bytes); }
  std::string requests() const { return root_.read(".loader-fixture/requests.log"); }
  void reset() const {
    fs::remove_all(root_.file(".loader-fixture"));
    fs::remove(root_.file("loaders.tar.gz"));
  }

 private:
  tvtest::TempDir root_;
  std::unique_ptr<tvtest::PhpServer> server_;
};

struct DownloadHosts {
  DownloadHost primary, secondary;
};

// Started on first use and pointed to by the product settings' environment variables; stopped
// when the process ends.
inline DownloadHosts& download_hosts() {
  static DownloadHosts hosts;
  static const bool pointed = [] {
    tv::set_environment_variable("TARVOLO_DOWNLOAD_HOST_PRIMARY", hosts.primary.host());
    tv::set_environment_variable("TARVOLO_DOWNLOAD_HOST_SECONDARY", hosts.secondary.host());
    return true;
  }();
  (void)pointed;
  return hosts;
}

class EngineTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    hosts = &download_hosts();
    hosts->primary.reset();
    hosts->secondary.reset();
    pkg = std::make_unique<PackageDir>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    pkg->add("shop/index.php", "<?php echo 'shop';\n");
    std::string error;
    ASSERT_TRUE(pkg->build(R"({"package_name": "Shop", "packager_version": "3.0",
      "archive_folder_name": "shop", "package_id": 5})", false, error)) << error;
    ASSERT_TRUE(open_context(*pkg, info, table, ctx));
    ctx->tasks().set_listener(&listener);
    ctx->package().setup_script.name = "setup.php";
    ctx->set_remote(true);
    ctx->set_ftp_account("127.0.0.1", ftp.port(), ftp.user(), ftp.password(), "");
    ctx->set_http_url(web.url());
    ctx->set_needs_web_address(true);
    work = "shop/" + ctx->work_folder_name();
    fs::create_directories(ftp.root() + "/" + work + "/tmp");
    tvtest::TempDir::write_file(ftp.root() + "/" + work + "/setup.php",
                                tvtest::helper_stub("setup", &values));
  }

  // Starts a task with `start` and answers each question with the next of `answers`
  // (retry once they run out); true when the task ended in time.
  bool run(const std::function<bool()>& start, std::vector<int> answers = {}) {
    const size_t asked_before = questions();
    if (!start()) return false;
    size_t answered = asked_before;
    for (;;) {
      const bool ended = tvtest::wait_until(
          [&] { return ctx->tasks().running_tasks() == 0 || questions() > answered; },
          std::chrono::seconds(60));
      if (!ended) return false;
      if (questions() > answered) {
        const int a = answers.empty() ? answer_retry : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        ++answered;
        ctx->tasks().answer(listener.last_question(), a);
        continue;
      }
      // What the task found, as a front end applies it on the task's "ended" report.
      listener.apply_to(*ctx);
      return true;
    }
  }
  // Calls of the form "error CODE OFFER 1 LINK text".
  size_t questions() const {
    size_t n = 0;
    for (const auto& c : listener.calls()) {
      std::istringstream in(c);
      std::string word;
      int code = 0, offer = 0, question = 0;
      in >> word >> code >> offer >> question;
      n += word == "error" && question == 1;
    }
    return n;
  }
  std::string log_text() const {
    std::string text;
    ctx->log().read_all(text);
    return text;
  }
  bool exists(const std::string& rel) const { return fs::exists(ftp.root() + "/" + rel); }

  tvtest::FtpServer ftp;
  tvtest::PhpServer web{ftp.root()};
  tvtest::HelperValues values;
  DownloadHosts* hosts = nullptr;
  RecordingEngineListener listener;  // outlives the context's tasks
  std::unique_ptr<PackageDir> pkg;
  PackageInfo info;
  std::unique_ptr<SectionTable> table;
  std::unique_ptr<InstallContext> ctx;
  std::string work;
};

}  // namespace tv::test
