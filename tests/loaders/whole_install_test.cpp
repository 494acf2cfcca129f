// A whole remote installation with the engine alone, against the real servers: account check,
// web test and probes, upload, loader by either route, post-install script, tidy. Afterwards
// only the package and the loader folder are on the server; a cancel after the upload instead
// takes away everything the installation made.
#include <gtest/gtest.h>

#include <set>

#include "checks/check_rig.h"
#include "engine_target.h"

namespace tv::test {
namespace {

std::set<std::string> tree(const std::string& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).generic_string();
    out.insert(e.is_directory() ? rel + "/" : rel);
  }
  return out;
}

class WholeInstall : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    download_hosts();  // before anything reads the product settings
    rig = std::make_unique<CheckRig>(
        std::string("whole_") + (GetParam() ? "client" : "server"),
        R"(, "encoded_files": true, "post_install_script_path": "post.php")");
    if (GetParam()) rig->values.set("setup.test-url-open", "0");
    rig->remote("127.0.0.1", ftp.port(), "");
    rig->ctx->set_needs_web_address(true);
  }

  // Runs a task to its end and applies what it found, as a front end does.
  bool task(const std::function<bool()>& start) {
    const bool ended = start() && wait_until([&] { return rig->ctx->tasks().running_tasks() == 0; }, 60);
    rig->engine.apply_to(*rig->ctx);
    return ended;
  }
  bool done(int code) const { return rig->engine.has("done " + std::to_string(code)); }

  // Up to the loader: account, web server, upload, loaders.
  void install_package_and_loader() {
    InstallContext& ctx = *rig->ctx;
    ASSERT_TRUE(rig->run(EngineTask::check_account));
    ASSERT_TRUE(rig->check.has("prepared")) << ::testing::PrintToString(rig->check.calls());
    ctx.set_http_url(web.url());
    ASSERT_TRUE(rig->run(EngineTask::check_web_server));
    ASSERT_TRUE(done(7)) << ::testing::PrintToString(rig->engine.calls());
    ASSERT_TRUE(task([&] { return ctx.tasks().start_upload_package(); }));
    ASSERT_TRUE(done(1)) << ::testing::PrintToString(rig->engine.calls());
    ASSERT_TRUE(task([&] { return ctx.tasks().start_check_loaders(); }));
    ASSERT_TRUE(done(5)) << ::testing::PrintToString(rig->engine.calls());
    const std::string route = GetParam() ? "[server --> client --> server]" : "[server --> server]";
    EXPECT_TRUE(rig->logged(route));
  }

  tvtest::FtpServer ftp;
  tvtest::PhpServer web{ftp.root()};
  std::unique_ptr<CheckRig> rig;
};

TEST_P(WholeInstall, LeavesExactlyThePackageAndTheLoaderFolder) {
  install_package_and_loader();
  if (HasFatalFailure()) return;
  InstallContext& ctx = *rig->ctx;
  // The rig's package carries no post-install script of its own: one is put in its place.
  tvtest::TempDir::write_file(ftp.root() + "/shop/post.php", "<?php echo 'post-install ran';");
  ASSERT_TRUE(task([&] { return ctx.tasks().start_task(EngineTask::run_post_install); }));
  EXPECT_TRUE(rig->engine.has("done 11 post-install ran"));
  ASSERT_TRUE(task([&] { return ctx.tasks().start_task(EngineTask::tidy); }));
  EXPECT_TRUE(done(6));
  EXPECT_FALSE(rig->engine.has("error")) << ::testing::PrintToString(rig->engine.calls());
  EXPECT_EQ(tree(ftp.root()),
            (std::set<std::string>{"shop/", "shop/index.php", "shop/post.php", "shop/veltrax/",
                                   "shop/veltrax/veltrax-encoded-file.php",
                                   "shop/veltrax/veltrax-loader-helper.php",
                                   "shop/veltrax/veltrax_loader_lin_8.2.so"}));
}

TEST_P(WholeInstall, CancelAfterTheUploadRemovesEverything) {
  install_package_and_loader();
  if (HasFatalFailure()) return;
  struct Result : RemovalListener {
    void OnRemovalResult(bool r) override { result = r; }
    std::atomic<bool> result{false};
  } removal;
  ASSERT_TRUE(task([&] { return rig->ctx->tasks().start_remove_installation(removal); }));
  EXPECT_TRUE(removal.result);
  EXPECT_TRUE(tree(ftp.root()).empty()) << ::testing::PrintToString(tree(ftp.root()));
}

INSTANTIATE_TEST_SUITE_P(Routes, WholeInstall, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ClientRoute" : "ServerRoute"; });

}  // namespace
}  // namespace tv::test
