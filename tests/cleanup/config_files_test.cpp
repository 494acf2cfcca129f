// retrieve_config, save_config and run_post_install against the real servers.
#include <gtest/gtest.h>

#include "loaders/engine_target.h"
#include "platform/paths.h"

namespace tv::test {
namespace {

// Gives a package three configuration files on the server's disk and runs the read and save tasks
// on them. Tests look at three places: the listener's reports, the texts held in the package, and
// the files themselves through base.
class ConfigFiles : public EngineTarget {
 protected:
  void SetUp() override {
    EngineTarget::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so without this check the lines
    // below would use a context that may not be there.
    if (HasFatalFailure()) return;
    auto& files = ctx->package().config_files;
    // The package names its files with backslashes; on disk and in FTP commands the same files
    // appear with forward slashes.
    files = {{"config.php", ""}, {"conf\\settings.ini", ""}, {"conf\\mail.ini", ""}};
    // Two modes for three files do not match up, so a test that wants permissions set must give
    // its own list.
    ctx->package().config_file_modes = {"600", "640"};
    base = ftp.root() + "/shop/";
    tvtest::TempDir::write_file(base + "config.php", "<?php $db = 'a';");
    tvtest::TempDir::write_file(base + "conf/settings.ini", "color=red\n");
    tvtest::TempDir::write_file(base + "conf/mail.ini", "host=localhost\n");
  }
  bool retrieve() { return run([&] { return ctx->tasks().start_task(EngineTask::retrieve_config); }); }
  bool save(std::vector<std::string> texts) {
    // The texts are moved out when the lambda is called, so run may call it only once; a second
    // call would pass on a moved-from vector.
    return run([&] { return ctx->tasks().start_save_config(std::move(texts)); });
  }
  void go_local() {
    // The local folder is the FTP server's own root, so base names the same files in both modes
    // and a test can switch over halfway.
    ctx->set_remote(false);
    ctx->set_local_dir(ftp.root());
  }
  std::string base;
};

TEST_F(ConfigFiles, RetrieveAndSaveRemoteAndLocal) {
  // The order matters: the local round starts from the files the remote round saved, which is why
  // settings.ini is expected to read color=remote the second time.
  for (bool remote : {true, false}) {
    if (!remote) go_local();
    listener.clear();
    ASSERT_TRUE(retrieve());
    EXPECT_EQ(listener.calls(), std::vector<std::string>{"done 9 "}) << remote;
    // A reference to the package's own list, so the check after the save sees the texts that save
    // stored there.
    const auto& files = ctx->package().config_files;
    EXPECT_EQ(files[0].content, tvtest::TempDir::read_file(base + "config.php"));
    EXPECT_EQ(files[1].content, tvtest::TempDir::read_file(base + "conf/settings.ini"));
    EXPECT_EQ(files[1].content, remote ? "color=red\n" : "color=remote\n");
    listener.clear();
    const std::string tag = remote ? "remote" : "local";
    // Texts are matched to files by position: config.php, settings.ini, mail.ini.
    ASSERT_TRUE(save({"<?php $db = '" + tag + "';", "color=" + tag + "\n", "host=" + tag + "\n"}));
    EXPECT_EQ(listener.calls(), std::vector<std::string>{"done 10 "}) << remote;
    EXPECT_EQ(tvtest::TempDir::read_file(base + "conf/mail.ini"), "host=" + tag + "\n");
    EXPECT_EQ(files[2].content, "host=" + tag + "\n");
  }
  // Three texts, two permission entries: no permission is set.
  EXPECT_EQ(ftp.count("SITE"), 0);
}

TEST_F(ConfigFiles, PermissionsSetWhenThereIsOneModePerText) {
  // The counts match now, so modes are applied. The empty entry leaves settings.ini alone, which
  // makes two SITE commands for three files.
  ctx->package().config_file_modes = {"600", "", "640"};
  ASSERT_TRUE(save({"a", "b", "c"}));
  EXPECT_TRUE(listener.has("done 10"));
  const auto lines = ftp.command_lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("SITE chmod", 0) == 0; }),
            2);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "SITE chmod 640 \"shop/conf/mail.ini\""), lines.end());
}

TEST_F(ConfigFiles, RefusedLoginGives243And242) {
  ctx->set_ftp_account("127.0.0.1", ftp.port(), ftp.user(), "wrong", "");
  ASSERT_TRUE(retrieve());
  // The refused login has its own code in each task, 243 for reading and 242 for saving. Comparing
  // the whole list also rules out a second report with the general codes 9 or 10.
  EXPECT_EQ(listener.calls(), std::vector<std::string>{"error 243 0 0 -1 "});
  listener.clear();
  ASSERT_TRUE(save({"a", "b", "c"}));
  EXPECT_EQ(listener.calls(), std::vector<std::string>{"error 242 0 0 -1 "});
  EXPECT_EQ(tvtest::TempDir::read_file(base + "config.php"), "<?php $db = 'a';");
}

TEST_F(ConfigFiles, RetrievalFailureExplainsWhatIsMissing) {
  // With the whole folder gone, the remote task names the package folder as missing, while the
  // local one names the first file it cannot find. All three files are missing, yet one report is
  // expected in both modes.
  fs::remove_all(ftp.root() + "/shop");
  ASSERT_TRUE(retrieve());
  EXPECT_EQ(listener.calls(),
            std::vector<std::string>{"error 9 0 0 -1 The package folder 'shop'\ncould not be found "
                                     "on the FTP server.\n\nIt may be necessary to reinstall the "
                                     "application."});
  go_local();
  listener.clear();
  ASSERT_TRUE(retrieve());
  EXPECT_EQ(listener.calls(), std::vector<std::string>{"error 9 0 0 -1 Configuration file not found "
                                                       "at:\n" + tv::display_path(base + "config.php")});
}

TEST_F(ConfigFiles, PathsOutsideThePackageFolderAreRefused) {
  tvtest::TempDir::write_file(ftp.root() + "/secret.txt", "keep");
  // Relative to shop, this path leads to secret.txt in the server's root, one level above the
  // package.
  ctx->package().config_files = {{"..\\secret.txt", ""}};
  ctx->package().config_file_modes.clear();
  for (bool remote : {true, false}) {
    if (!remote) go_local();
    listener.clear();
    ASSERT_TRUE(save({"overwritten"}));
    EXPECT_FALSE(listener.has("done 10"));
    EXPECT_TRUE(listener.has("error 10"));
  }
  // The refusal must come before any writing; an error report alone would not show that the file
  // was left alone.
  EXPECT_EQ(tvtest::TempDir::read_file(ftp.root() + "/secret.txt"), "keep");
}

TEST_F(ConfigFiles, SaveRunsDeferredPostInstallScript) {
  ctx->package().post_install_script_path = "install\\post.php";
  // With this flag the save task runs the script itself, after the files are written, and no
  // separate post-install task is started.
  ctx->package().post_install_after_config = true;
  tvtest::TempDir::write_file(base + "install/post.php", "<?php echo 'configured ' . $_GET['locale'];");
  ctx->set_interface_language("de");
  ASSERT_TRUE(save({"a", "b", "c"}));
  // The script's reply becomes the text of the save's own completion: the language de goes out as
  // the locale parameter and comes back as "configured de".
  EXPECT_EQ(listener.calls(), std::vector<std::string>{"done 10 configured de"});
  EXPECT_TRUE(ctx->step(Step::post_install_script));
}

// A save goes up under a temporary name and is renamed over the file: whatever breaks on the
// way, the file holds its old text or its new one, never a part, and no temporary file stays.
TEST_F(ConfigFiles, RemoteSaveIsWholeOrNotAtAll) {
  const std::string old_text = "<?php $db = 'a';";
  // More than 40000 bytes, so a connection dropped after 1000 bytes really cuts the upload in the
  // middle.
  const std::string new_text = "<?php $db = 'b';\r\n// " + std::string(40000, 'x') + "\r\n";
  struct Case {
    const char* name;
    // Extra command line switches for the test server, which make it fail in a chosen way; none
    // means a server that does everything.
    std::vector<std::string> switches;
    bool saved;
    const char* message;  // part of the error text; empty when none
  };
  const Case cases[] = {
      {"plain server", {}, true, ""},
      {"upload cut off", {"--drop-data-after", "1000"}, false, "There was an error saving"},
      {"upload refused", {"--stor-fail", "452"}, false, "There was an error saving"},
      {"renaming refused", {"--refuse-rename"}, true, ""},
      {"renaming refused, then the file itself refused",
       {"--refuse-rename", "--stor-fail", "452", "--stor-fail-match", "config.php"},
       false, "'shop/config.php' was written in place and may now be incomplete"},
  };
  ctx->package().config_files = {{"config.php", old_text}};
  ctx->package().config_file_modes.clear();
  for (const Case& c : cases) {
    // A case that saved leaves the new text on disk and in the package, so both are put back
    // before the next one.
    tvtest::TempDir::write_file(base + "config.php", old_text);
    ctx->package().config_files[0].content = old_text;
    // Each case gets its own server with its own faults over the same root folder and login, so
    // base stays valid. It lives for one round only, and the account must be pointed at its port
    // before saving.
    tvtest::FtpServer server(tvtest::FtpServerOptions{ftp.user(), ftp.password(), ftp.root(), c.switches});
    ctx->set_ftp_account("127.0.0.1", server.port(), ftp.user(), ftp.password(), "");
    listener.clear();
    ASSERT_TRUE(save({new_text})) << c.name;
    const std::string now = tvtest::TempDir::read_file(base + "config.php");
    // save returns true for a failed save too, since it only tells that the task ran; success is
    // read from the reports.
    EXPECT_EQ(listener.has("done 10"), c.saved) << c.name;
    if (c.saved) {
      // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of this size.
      EXPECT_TRUE(now == new_text) << c.name;
      EXPECT_EQ(ctx->package().config_files[0].content, new_text) << c.name;
    } else {
      EXPECT_TRUE(listener.has(std::string("error 10 0 0 -1 ") + "There was an error saving"))
          << c.name;
      EXPECT_NE(listener.calls().back().find(c.message), std::string::npos)
          << c.name << ": " << listener.calls().back();
      // The package must go on holding the old text after a failed save, or it would disagree with
      // what the user still has to save.
      EXPECT_EQ(ctx->package().config_files[0].content, old_text) << c.name;
      // Only a server that cannot rename may be left with a part of the file.
      if (std::string(c.message).find("incomplete") == std::string::npos) {
        // This covers the cut and the refused upload, which hit the temporary name and never touch
        // config.php. In the last case the file was being written in place, so its content is left
        // open.
        EXPECT_EQ(now, old_text) << c.name;
      }
    }
    EXPECT_FALSE(fs::exists(base + ".config.php.tarvolo-new")) << c.name;
    const auto lines = server.command_lines();
    const bool renamed =
        std::find(lines.begin(), lines.end(), "RNTO shop/config.php") != lines.end();
    // Only the plain server gets as far as RNTO. A failed upload leaves nothing to rename, and
    // where renaming is refused the save falls back to writing config.php directly, which can
    // still succeed.
    EXPECT_EQ(renamed, c.switches.empty()) << c.name;
  }
}

// Bytes the user did not change come back as they were: CR LF, a lone CR, no final line end.
TEST_F(ConfigFiles, LineEndsAndBytesSurviveReadAndSave) {
  // Mixes three kinds of line end with a byte order mark in mid-text, control characters and a
  // byte that is not valid UTF-8, so any text conversion would show. The space after \xff ends the
  // hex escape.
  const std::string odd = "a=1\r\nb=2\rc=3\n\xef\xbb\xbf\x01\x7f\xff last";
  tvtest::TempDir::write_file(base + "config.php", odd);
  for (bool remote : {true, false}) {
    if (!remote) go_local();
    listener.clear();
    ASSERT_TRUE(retrieve());
    const auto& files = ctx->package().config_files;
    EXPECT_TRUE(files[0].content == odd) << remote;
    // Hands back exactly what was read, so a difference on disk can only come from the reading or
    // the saving. The local round reads the file the remote round wrote.
    ASSERT_TRUE(save({files[0].content, files[1].content, files[2].content}));
    EXPECT_TRUE(tvtest::TempDir::read_file(base + "config.php") == odd) << remote;
  }
}

TEST_F(ConfigFiles, LocalSaveKeepsTheOldFileWhenItCannotBeReplaced) {
  go_local();
  // A folder where the file should be, and a link planted in place of a file: neither is
  // written through, and the other files are still saved.
  fs::remove(base + "config.php");
  // A folder cannot be opened as a file for writing, so the first of the three saves fails.
  fs::create_directories(base + "config.php");
  tvtest::TempDir::write_file(ftp.root() + "/outside.ini", "keep");
  fs::remove(base + "conf/settings.ini");
  tvtest::server_symlink(ftp.root() + "/outside.ini", base + "conf/settings.ini");
  ASSERT_TRUE(save({"x", "y", "host=new\n"}));
  // One failed file is enough to withhold the completion, even though mail.ini is saved.
  EXPECT_FALSE(listener.has("done 10"));
  EXPECT_TRUE(listener.has("error 10 0 0 -1 Unable to open configuration file for writing at:\n" +
                           tv::display_path(base + "config.php")));
  EXPECT_TRUE(fs::is_directory(base + "config.php"));
  // Writing through the link would have changed this file, which lies outside the package folder.
  EXPECT_EQ(tvtest::TempDir::read_file(ftp.root() + "/outside.ini"), "keep");
  EXPECT_EQ(tvtest::TempDir::read_file(base + "conf/mail.ini"), "host=new\n");
  // The replaced file and the refused link are both in conf, so temporary files left by either
  // outcome would show up here.
  for (const auto& e : fs::directory_iterator(base + "conf"))
    EXPECT_EQ(e.path().filename().string().find(".tarvolo-"), std::string::npos) << e.path();
  // The mode of the file stays as it was (a POSIX file's; a Windows file has none to keep).
#ifndef _WIN32
  fs::permissions(base + "conf/mail.ini", static_cast<fs::perms>(0640));
  ASSERT_TRUE(save({"x", "y", "host=again\n"}));
  // A new file put in place of the old one brings its own mode along, so the save has to carry
  // 0640 over. The first two files still fail in this second save, which does not matter here.
  EXPECT_EQ(fs::status(base + "conf/mail.ini").permissions() & fs::perms::all, static_cast<fs::perms>(0640));
#endif
}

// Runs the post-install script as a task of its own, which completes with 11, unlike the deferred
// script that runs within a save.
class PostInstall : public EngineTarget {
 protected:
  bool post() { return run([&] { return ctx->tasks().start_task(EngineTask::run_post_install); }); }
};

TEST_F(PostInstall, ScriptCalledWithLocaleAndItsReplyReturned) {
  // The space is deliberate: the web address must hold it as %20, as the log line below shows.
  ctx->package().post_install_script_path = "post install.php";
  tvtest::TempDir::write_file(ftp.root() + "/shop/post install.php",
                              "<?php echo 'Installed for ' . $_GET['locale'];");
  ctx->set_interface_language("fr");
  ctx->set_http_login("webuser", "pa55word");
  ASSERT_TRUE(post());
  EXPECT_EQ(listener.calls(), std::vector<std::string>{"done 11 Installed for fr"});
  EXPECT_TRUE(ctx->step(Step::post_install_script));
  const std::string log = log_text();
  EXPECT_NE(log.find("Executing non-interactive post-install script at " + web.url() +
                     "shop/post%20install.php?locale=fr"),
            std::string::npos);
  // The web login is set for the call, but its password must not reach the log.
  EXPECT_EQ(log.find("pa55word"), std::string::npos);
}

TEST_F(PostInstall, WithoutScriptDoneAtOnceAndMarked) {
  ASSERT_TRUE(post());
  EXPECT_EQ(listener.calls(), std::vector<std::string>{"done 11 "});
  // Having no script counts as the step being done.
  EXPECT_TRUE(ctx->step(Step::post_install_script));
}

TEST_F(PostInstall, InteractiveScriptIsNotCalled) {
  ctx->package().post_install_script_path = "post.php";
  ctx->package().interactive_post_install = true;
  ASSERT_TRUE(post());
  EXPECT_EQ(listener.calls(), std::vector<std::string>{"done 11 "});
  // The task completes, but the step stays unmarked because the script has not run. No post.php is
  // written here either, so an attempt to call it would not end in a plain completion.
  EXPECT_FALSE(ctx->step(Step::post_install_script));
}

TEST_F(PostInstall, UnreachableWebServerReported) {
  ctx->package().post_install_script_path = "post.php";
  // A port nobody listens on, so the connection itself fails and no HTTP status is involved.
  ctx->set_http_url("http://127.0.0.1:" + std::to_string(tvtest::free_port()) + "/");
  ASSERT_TRUE(post());
  const auto calls = listener.calls();
  ASSERT_EQ(calls.size(), 1u);
  // Only the start is compared, because the reason that follows depends on the system. The failure
  // is reported with code 5, not with the task's completion number 11.
  EXPECT_EQ(calls[0].rfind("error 5 0 0 -1 Unable to execute post-install script:\n", 0), 0u);
  EXPECT_FALSE(ctx->step(Step::post_install_script));
}

}  // namespace
}  // namespace tv::test
