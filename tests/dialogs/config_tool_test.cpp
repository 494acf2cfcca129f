// The configuration tool's decisions: row states by digest and edit copy, the buttons, Launch,
// Close with each answer, what a result or a failure leads to, and the record at the end. The
// tasks are the real ones on a local installation; failures are the events the tasks send.
#include <gtest/gtest.h>

#include "checks/check_rig.h"
#include "engine/dialogs/config_tool.h"
#include "platform/record_store.h"
#include "support/test_support.h"

namespace tv {
namespace {

using test::CheckRig;
using Ask = ConfigTool::Ask;
using Answer = ConfigTool::Answer;
using Focus = ConfigTool::Focus;

const char* const kShipped = "<?php $db = '';\r\n";
const char* const kMail = "host=\r\nport=25\n";

class Tool : public ::testing::Test {
 protected:
  void SetUp() override {
    PackageInfo& p = rig.ctx->package();
    p.config_files = {{"config.php", ""}, {"conf\\mail.ini", ""}};
    p.config_file_digests = {md5_hex_lower(kShipped), md5_hex_lower(kMail)};
    p.launch_page_path = "admin.php";
    rig.ctx->set_remote(false);
    rig.ctx->set_local_dir(local.path());
    rig.ctx->set_package_folder_name("shop");
    rig.ctx->set_http_url("http://example.com/www/");
    rig.ctx->set_needs_web_address(true);
    rig.ctx->tasks().set_listener(&queue);
    local.write("shop/config.php", kShipped);
    local.write("shop/conf/mail.ini", kMail);
  }
  // A task some test left running reports into the queue and the tool, which go before the
  // context does.
  void TearDown() override { rig.ctx->tasks().stop_tasks(); }

  // Hands the task's reports to the tool until one of them asks for something.
  ConfigTool::Step pump() { return pump(tool); }
  ConfigTool::Step pump(ConfigTool& t) {
    ChainEvent e;
    const TaskId task = t.task();
    while (queue.pop(e, std::chrono::seconds(30))) {
      // A success is acted on at once, a failure when its task has ended.
      const bool result = e.task == task && (e.is<DoneReport>() || e.is<EndedReport>());
      rig.ctx->apply(e.findings);  // as the windows do before acting on a report
      ConfigTool::Step s = t.on_event(e);
      if (result) return s;
    }
    ADD_FAILURE() << "no result from the task";
    return {};
  }
  void drop_reports() {
    ChainEvent e;
    while (queue.pop(e, std::chrono::milliseconds(200))) {
    }
  }
  // Starts the tool and lets it read the files.
  void read() {
    ConfigTool::Step s = tool.start();
    EXPECT_EQ(s.ask, Ask::none);
    EXPECT_TRUE(tool.busy());
    EXPECT_EQ(states(), (std::vector<std::string>{"downloading...", "downloading..."}));
    s = pump();
    EXPECT_EQ(s.ask, Ask::none);
    EXPECT_FALSE(tool.busy());
  }
  std::vector<std::string> states() const {
    std::vector<std::string> out;
    for (const auto& r : tool.rows()) out.push_back(config_row_state_word(r.state));
    return out;
  }
  // Synthetic reports of the running task.
  ChainEvent report(ChainReport what) const { return {tool.task(), {}, std::move(what)}; }
  ChainEvent error_report(int code, const std::string& text) const {
    ErrorReport r;
    r.code = static_cast<ErrorCode>(code);
    r.text = text;
    return report(r);
  }
  ChainEvent done_report(int code, const std::string& text = "") const {
    return report(DoneReport{static_cast<Completion>(code), text});
  }
  bool saved_configured_step() const {
    RecordStore store("Veltrax", {"Tarvolo", "5", "Shop"}, roots);
    const auto keys = store.sub_keys();
    if (keys.size() != 1) return false;
    store.set_path({keys[0]});
    return store.read_bool("step: product_configured", false);
  }

  CheckRig rig{"config_tool"};
  tvtest::TempDir local{"tarvolo-config-local"};
  tvtest::TempDir records{"tarvolo-config-records"};
  RecordRoots roots{records.path(), records.file("machine")};
  ChainEventQueue queue;
  ConfigTool tool{*rig.ctx, roots};
};

TEST_F(Tool, FrameForLocalAndRemote) {
  ConfigTool::Frame f = tool.frame();
  EXPECT_EQ(f.title, "Shop Configuration");
  EXPECT_EQ(f.welcome, "Welcome to the Shop configuration tool");
  EXPECT_EQ(f.group, "Install Folder");
  EXPECT_FALSE(f.user_shown);
  EXPECT_EQ(f.target, local.path());
  rig.remote("ftp.example.com", 2121, "www", "alice", "pw");
  f = tool.frame();
  EXPECT_EQ(f.group, "FTP Settings");
  EXPECT_TRUE(f.user_shown);
  EXPECT_EQ(f.user, "alice");
  EXPECT_EQ(f.target.find("pw"), std::string::npos);
  EXPECT_NE(f.target.find("ftp.example.com"), std::string::npos);
  EXPECT_EQ(tool.rows()[1].name, "mail.ini");
  rig.ctx->settings().sftp = true;
  f = tool.frame();
  EXPECT_EQ(f.group, "SFTP Settings");
  EXPECT_EQ(f.target.rfind("sftp://ftp.example.com:2121/", 0), 0u) << f.target;
}

// Each literal piece goes through the translation; the package name does not.
TEST_F(Tool, FrameAndQuestionsTranslatePiecesAlone) {
  set_translator([](const std::string& t) { return "<" + t + ">"; });
  const ConfigTool::Frame f = tool.frame();
  read();
  tool.edited(0, "x");
  const ConfigTool::Step launch = tool.launch();
  const ConfigTool::Step close = tool.close();
  set_translator(nullptr);
  EXPECT_EQ(f.title, "Shop <Configuration>");
  EXPECT_EQ(f.welcome, "<Welcome to the Shop configuration tool>");
  EXPECT_EQ(f.group, "<Install Folder>");
  EXPECT_EQ(launch.question, "<A configuration file has not been saved to the server.\n><Save file "
                             "before launch?>");
  EXPECT_EQ(close.question, "<A configuration file has been edited locally\nbut not saved to the "
                            "server.\n\n><Apply changes before exiting?>");
}

TEST_F(Tool, RowStatesByDigestAndEditCopy) {
  read();
  EXPECT_EQ(rig.ctx->package().config_files[0].content, kShipped);
  EXPECT_EQ(tool.edit_copy(1), kMail);  // the bytes as they are, CRLF and LF alike
  EXPECT_EQ(states(), (std::vector<std::string>{"unconfigured", "unconfigured"}));
  struct Case {
    const char* name;
    size_t row;
    std::string text;
    std::vector<std::string> states;
  };
  const Case cases[] = {
      {"same text", 0, kShipped, {"unconfigured", "unconfigured"}},
      {"edited", 0, "<?php $db = 'x';\r\n", {"unsaved", "unconfigured"}},
      {"line ending changed", 1, "host=\nport=25\n", {"unsaved", "unsaved"}},
      {"edited back", 0, kShipped, {"unconfigured", "unsaved"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tool.edited(c.row, c.text).focus, Focus::apply) << c.name;
    EXPECT_EQ(states(), c.states) << c.name;
    EXPECT_EQ(tool.any_unsaved(), c.states != std::vector<std::string>(2, "unconfigured")) << c.name;
  }
  // Saved: the file on disk is the edit, byte for byte, and its row "configured".
  ConfigTool::Step s = tool.apply();
  EXPECT_EQ(states(), (std::vector<std::string>{"saving...", "saving..."}));
  EXPECT_TRUE(tool.busy());
  s = pump();
  EXPECT_EQ(s.focus, Focus::launch);
  EXPECT_EQ(local.read("shop/conf/mail.ini"), "host=\nport=25\n");
  EXPECT_EQ(local.read("shop/config.php"), kShipped);
  EXPECT_EQ(states(), (std::vector<std::string>{"unconfigured", "configured"}));
}

TEST_F(Tool, ControlsAndLaunchAddress) {
  struct Case {
    const char* name;
    const char* page;
    bool needs_web;
    const char* http_url;
    const char* folder;
    std::string address;
  };
  const Case cases[] = {
      {"launch page", "admin.php", true, "http://example.com/www/", "shop",
       "http://example.com/www/shop/admin.php"},
      {"no package folder", "admin.php", true, "http://example.com/www/", "",
       "http://example.com/www/admin.php"},
      {"no launch page", "", true, "http://example.com/www/", "shop", ""},
      {"no web server", "admin.php", false, "http://example.com/www/", "shop", ""},
      {"empty web address", "admin.php", true, "", "shop", ""},
  };
  read();
  for (const Case& c : cases) {
    rig.ctx->package().launch_page_path = c.page;
    rig.ctx->set_needs_web_address(c.needs_web);
    rig.ctx->set_http_url(c.http_url);
    rig.ctx->settings().package_folder_name = c.folder;
    EXPECT_EQ(tool.launch_address(), c.address) << c.name;
    const ConfigTool::Controls k = tool.controls();
    EXPECT_TRUE(k.list && k.close && k.apply) << c.name;
    EXPECT_EQ(k.launch, !c.address.empty()) << c.name;
    const ConfigTool::Step s = tool.launch();
    EXPECT_EQ(s.ask, Ask::none) << c.name;
    EXPECT_EQ(s.open, c.address.empty() ? std::vector<std::string>{}
                                        : std::vector<std::string>{c.address})
        << c.name;
  }
  // While a task runs nothing works.
  rig.ctx->settings().package_folder_name = "shop";
  tool.apply();
  const ConfigTool::Controls busy = tool.controls();
  EXPECT_FALSE(busy.list || busy.close || busy.apply || busy.launch);
  EXPECT_EQ(tool.close().end, false);
  pump();
}

TEST_F(Tool, LaunchWithUnsavedEdits) {
  read();
  tool.edited(0, "<?php $db = 'shop';\n");
  ConfigTool::Step s = tool.launch();
  ASSERT_EQ(s.ask, Ask::save_before_launch);
  EXPECT_EQ(s.question,
            "A configuration file has not been saved to the server.\nSave file before launch?");
  // No: the page opens with the edit still unsaved.
  s = tool.launch_answered(false);
  EXPECT_EQ(s.open, std::vector<std::string>{"http://example.com/www/shop/admin.php"});
  EXPECT_EQ(local.read("shop/config.php"), kShipped);
  // Yes: saved first; the page opens once the save has finished.
  s = tool.launch();
  s = tool.launch_answered(true);
  EXPECT_TRUE(s.open.empty());
  EXPECT_TRUE(tool.busy());
  s = pump();
  EXPECT_EQ(s.open, std::vector<std::string>{"http://example.com/www/shop/admin.php"});
  EXPECT_EQ(local.read("shop/config.php"), "<?php $db = 'shop';\n");
  EXPECT_EQ(states()[0], "configured");
}

TEST_F(Tool, CloseWithEachAnswer) {
  struct Case {
    const char* name;
    bool edit;
    Answer answer;
    bool asked, ended, saved, step_set;
  };
  const Case cases[] = {
      {"nothing edited", false, Answer::no, false, true, false, false},
      {"edited, cancel", true, Answer::cancel, true, false, false, false},
      {"edited, no", true, Answer::no, true, true, false, false},
      {"edited, yes", true, Answer::yes, true, true, true, true},
  };
  for (const Case& c : cases) {
    local.write("shop/config.php", kShipped);
    ConfigTool t(*rig.ctx, roots);
    t.start();
    ConfigTool::Step s = pump(t);
    if (c.edit) t.edited(0, "<?php $db = 'x';");
    s = t.close();
    EXPECT_EQ(s.ask == Ask::apply_before_close, c.asked) << c.name;
    if (c.asked) {
      EXPECT_EQ(s.question,
                "A configuration file has been edited locally\nbut not saved to the server.\n\n"
                "Apply changes before exiting?");
      s = t.close_answered(c.answer);
    }
    if (c.saved) {
      EXPECT_FALSE(s.end) << c.name;
      s = pump(t);
    }
    EXPECT_EQ(s.end, c.ended) << c.name;
    if (s.end) {
      EXPECT_TRUE(s.end_ok) << c.name;
    }
    EXPECT_EQ(local.read("shop/config.php"), c.saved ? "<?php $db = 'x';" : kShipped) << c.name;
    // Not every file is configured (mail.ini is as shipped): the step stays off.
    if (s.end) {
      EXPECT_TRUE(t.finish(s.end_ok));
    }
    EXPECT_FALSE(rig.ctx->step(Step::product_configured)) << c.name;
    drop_reports();
  }
}

TEST_F(Tool, StepAndRecordOnlyOnANonCancelEndWithEveryFileConfigured) {
  struct Case {
    const char* name;
    bool configure_all, ok, step;
  };
  const Case cases[] = {
      {"all configured, ok", true, true, true},
      {"all configured, cancel", true, false, false},
      {"one unconfigured, ok", false, true, false},
  };
  for (const Case& c : cases) {
    rig.ctx->set_step(Step::product_configured, false);
    tvtest::TempDir own("tarvolo-config-records");
    roots = RecordRoots{own.path(), own.file("machine")};
    local.write("shop/config.php", c.configure_all ? "<?php $db = 'set';" : kShipped);
    local.write("shop/conf/mail.ini", "host=mail\n");
    ConfigTool t(*rig.ctx, roots);
    t.start();
    pump(t);
    EXPECT_EQ(t.all_configured(), c.configure_all) << c.name;
    EXPECT_TRUE(t.finish(c.ok)) << c.name;
    EXPECT_EQ(rig.ctx->step(Step::product_configured), c.step) << c.name;
    EXPECT_EQ(saved_configured_step(), c.step) << c.name;
  }
}

TEST_F(Tool, PackageWithoutConfigurationFiles) {
  rig.ctx->package().config_files.clear();
  ConfigTool t(*rig.ctx, roots);
  EXPECT_TRUE(t.rows().empty());
  t.start();
  pump(t);
  const ConfigTool::Step s = t.close();
  EXPECT_TRUE(s.end);
  EXPECT_TRUE(s.end_ok);
  EXPECT_TRUE(t.finish(true));
  EXPECT_TRUE(rig.ctx->step(Step::product_configured));
}

// Which question a failure asks, and which task the answer restarts.
TEST_F(Tool, FailuresAskAndRestartTheRightTask) {
  struct Case {
    const char* name;
    bool saving;
    int code;
    Ask ask;
    Completion restarted;
  };
  const Case cases[] = {
      {"read failed", false, 9, Ask::retry, Completion::config_read},
      {"login refused reading", false, 243, Ask::ftp_password, Completion::config_read},
      {"save failed", true, 10, Ask::retry, Completion::config_saved},
      {"login refused saving", true, 242, Ask::ftp_password, Completion::config_saved},
  };
  read();
  for (const Case& c : cases) {
    if (c.saving) tool.apply(); else tool.start();
    const TaskId failed = tool.task();
    // The real task runs to its end unheard, and the tool is told below that it failed; its
    // reports are kept to be handed over late. (Answering while it still ran would start the
    // next task beside it, on the same files.)
    std::vector<ChainEvent> late;
    ChainEvent e;
    do {
      ASSERT_TRUE(queue.pop(e, std::chrono::seconds(30))) << c.name;
      if (e.task == failed) late.push_back(e);
    } while (!(e.task == failed && e.is<EndedReport>()));
    ConfigTool::Step s = tool.on_event(error_report(c.code, "It broke."));
    // Asked once the task has ended, not before.
    EXPECT_EQ(s.ask, Ask::none) << c.name;
    EXPECT_TRUE(tool.busy()) << c.name;
    s = tool.on_event(report(EndedReport{}));
    EXPECT_EQ(s.ask, c.ask) << c.name;
    if (c.ask == Ask::retry) {
      EXPECT_EQ(s.question, "It broke.\n\nRetry?") << c.name;
    }
    EXPECT_FALSE(tool.busy()) << c.name;
    s = c.ask == Ask::retry ? tool.retry_answered(true) : tool.login_answered(true, "new pw");
    const TaskId restarted = tool.task();
    EXPECT_NE(restarted, failed) << c.name;
    EXPECT_TRUE(tool.busy()) << c.name;
    // Reports of the earlier task no longer count.
    for (const ChainEvent& old : late) {
      EXPECT_EQ(tool.on_event(old).ask, Ask::none) << c.name;
      EXPECT_TRUE(tool.busy()) << c.name;
    }
    while (queue.pop(e, std::chrono::seconds(30))) {
      tool.on_event(e);
      if (e.is<DoneReport>() && e.task == restarted) break;
    }
    const auto* done = std::get_if<DoneReport>(&e.what);
    ASSERT_NE(done, nullptr) << c.name;
    EXPECT_EQ(done->code, c.restarted) << c.name;
    if (c.ask == Ask::ftp_password) {
      EXPECT_EQ(rig.ctx->settings().ftp_password, "new pw");
    }
  }
  // No to the retry question, or Cancel in the login dialog, ends the tool as cancelled.
  for (int code : {9, 243}) {
    tool.start();
    ChainEvent e;
    ASSERT_TRUE(queue.pop(e, std::chrono::seconds(30)));
    tool.on_event(error_report(code, "x"));
    tool.on_event(report(EndedReport{}));
    const ConfigTool::Step s = code == 9 ? tool.retry_answered(false) : tool.login_answered(false, "");
    EXPECT_TRUE(s.end);
    EXPECT_FALSE(s.end_ok);
    drop_reports();
  }
}

// A save goes on after a file that failed: one question, with every file's failure, once the
// task has ended.
TEST_F(Tool, SeveralFailuresOfOneSaveGiveOneQuestion) {
  read();
  tool.apply();
  const TaskId task = tool.task();
  EXPECT_EQ(tool.on_event(error_report(10, "First.")).ask, Ask::none);
  EXPECT_EQ(tool.on_event(error_report(10, "Second.")).ask, Ask::none);
  // The task's own success report, had it sent one, changes nothing now.
  EXPECT_EQ(tool.on_event(done_report(10)).ask, Ask::none);
  const ConfigTool::Step s = tool.on_event(report(EndedReport{}));
  EXPECT_EQ(s.ask, Ask::retry);
  EXPECT_EQ(s.question, "First.\nSecond.\n\nRetry?");
  EXPECT_EQ(tool.task(), task);
  EXPECT_FALSE(tool.busy());
  drop_reports();
}

// A read or save whose task ends without its result asks as a failure does.
TEST_F(Tool, TaskEndingWithoutResultAsksToRetry) {
  read();
  tool.apply();
  const ConfigTool::Step s = tool.on_event(report(EndedReport{}));
  EXPECT_EQ(s.ask, Ask::retry);
  EXPECT_EQ(s.question, "The task ended without reporting its result.\n\nRetry?");
  drop_reports();
}

TEST_F(Tool, SaveReplyShownAndPostInstallPageOpened) {
  PackageInfo& p = rig.ctx->package();
  p.post_install_script_path = "install.php";
  p.interactive_post_install = true;
  p.post_install_after_config = true;
  rig.ctx->set_interface_language("de");
  read();
  tool.apply();
  const ConfigTool::Step s = tool.on_event(done_report(10, "Thank you."));
  EXPECT_EQ(s.message, "Thank you.");
  EXPECT_EQ(s.open, std::vector<std::string>{"http://example.com/www/shop/install.php?locale=de"});
  EXPECT_EQ(s.focus, Focus::launch);
  drop_reports();
}

TEST_F(Tool, HelpOpensTheConfigurationHelpPage) {
  const ConfigTool::Step s = tool.help();
  ASSERT_EQ(s.open.size(), 1u);
  EXPECT_NE(s.open[0].find("?page=configure"), std::string::npos) << s.open[0];
}

}  // namespace
}  // namespace tv
