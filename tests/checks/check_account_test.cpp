// check_account against the real FTP server fixture (and a local folder): the capability test,
// the clash test, the passive/active ladder, the chmod quoting discovery and the failures that
// do or do not stop the test.
#include <gtest/gtest.h>

#include "check_rig.h"
#include "engine/model/installation_chain_messages.h"
#include "support/test_support.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using test::CheckRig;

// Keeps the first two words of each recorded call, so the comparison ignores trailing details:
// "failed 226 0 CAPS:CLASH" becomes "failed 226". A call with one blank, like "step 80", or none,
// like "prepared", stays whole, because the search for a second blank then finds nothing and
// substr runs to the end.
std::vector<std::string> steps_of(const std::vector<std::string>& calls) {
  std::vector<std::string> out;
  for (const auto& c : calls) out.push_back(c.substr(0, c.find(' ', c.find(' ') + 1)));
  return out;
}

// Compared as a whole list, so a missing, extra or reordered step fails the test. The order is the
// one reported, not a numeric one: 89 comes before 87, and 81 follows 88. "step 80" is also
// reported by a run that skips the clash listing.
const std::vector<std::string> kRemoteSuccess = {
    "step 80", "step 85", "step 86", "step 89", "step 87", "step 88", "step 81",
    "step 82", "step 83", "prepared", "step 84", "web 0"};

// The FTP host is "localhost": the web address detection then only meets loopback addresses.
struct Account {
  // The switches make the fixture server refuse or delay something; without them it behaves
  // normally. The settings are entered in the body, since the port is known once the server member
  // exists.
  explicit Account(const std::string& tag, std::vector<std::string> switches = {},
                   const std::string& dir = "site/")
      : ftp(std::move(switches)), rig(tag) {
    rig.remote("localhost", ftp.port(), dir);
  }
  // Holds for the default "site/" and a package folder called "shop" only; a test that uses other
  // names has to build its own path.
  fs::path work() const {
    return fs::path(ftp.root()) / "site" / "shop" / rig.ctx->work_folder_name();
  }
  // Declared before the rig, so the server is constructed first and destroyed last, and is still
  // there while the rig is being torn down.
  tvtest::FtpServer ftp;
  CheckRig rig;
};

TEST(CheckAccount, CleanAccountPreparesTheTarget) {
  Account a("clean");
  ASSERT_TRUE(a.rig.run(EngineTask::check_account));
  EXPECT_EQ(steps_of(a.rig.check_calls()), kRemoteSuccess);
  const ServerCaps& caps = a.rig.ctx->caps;
  // Adding the flags checks five capabilities at once: with each counting 1, a single failed one
  // gives 4.
  EXPECT_EQ(caps.mkdir_ok + caps.upload_ok + caps.overwrite_ok + caps.delete_ok + caps.rmdir_ok, 5);
  EXPECT_TRUE(caps.chmod_works && caps.chmod_quoted && caps.chmod_quoting_known);
  EXPECT_FALSE(GetActiveMode());
  EXPECT_TRUE(a.rig.ctx->check_flags().work_folders_created);
  EXPECT_TRUE(a.rig.logged("CHMOD successful - using double quotes for path.\n"));

  // The utility files hold the package's scripts; tmp was removed by the test and made again.
  EXPECT_EQ(test::slurp(a.work() / test::kUtility1), a.rig.ctx->package().utility_file_1.data);
  EXPECT_EQ(test::slurp(a.work() / test::kUtility2), a.rig.ctx->package().utility_file_2.data);
  EXPECT_TRUE(fs::is_directory(a.work() / "tmp"));
  EXPECT_TRUE(fs::is_directory(a.work() / "modetestdir"));

  const std::string wp = "shop/" + a.rig.ctx->work_folder_name();
  // The five entries are the FTP folder, the package folder, the work folder and the two folders
  // inside it. The first two are checked by position, so a parent has to be recorded before its
  // child.
  const auto& folders = a.rig.ctx->created_folders.items();
  ASSERT_EQ(folders.size(), 5u);
  // The typed FTP folder did not exist: made by this run, below the login folder.
  EXPECT_EQ(folders[0].path, "site");
  EXPECT_EQ(folders[0].settings.ftp_dir, "");
  EXPECT_FALSE(folders[0].temporary);
  EXPECT_EQ(folders[1].path, "shop");
  EXPECT_FALSE(folders[1].temporary);
  // The empty suffix stands for the work folder itself. These three are looked up by path, so
  // their order among each other is free, and they are marked temporary, unlike "site" and "shop".
  for (const char* p : {"", "/tmp", "/modetestdir"}) {
    auto it = std::find_if(folders.begin(), folders.end(), [&](auto& i) { return i.path == wp + p; });
    ASSERT_NE(it, folders.end()) << p;
    EXPECT_TRUE(it->temporary);
    EXPECT_EQ(it->settings.ftp_port, a.ftp.port());
  }
  // Recorded paths count from the FTP folder, so they start with "shop/" although the file lies
  // under site/shop on the server.
  EXPECT_TRUE(a.rig.ctx->created_files.contains(wp + "/" + test::kUtility1));
  EXPECT_TRUE(a.rig.ctx->created_files.contains(wp + "/" + test::kUtility2));
  // The password never reaches the log.
  EXPECT_EQ(a.rig.log().find("secret"), std::string::npos);
}

// An empty package_folder means that the package goes straight into the FTP folder. Then a folder
// already there is a clash while plain files are not; with a name, only a folder of that name
// counts, so "shop.txt" beside "shop" does no harm.
struct ClashCase {
  const char* name;
  const char* package_folder;
  std::vector<std::string> present;  // below the FTP folder; "/" at the end for a folder
  bool clash;
};

class Clash : public ::testing::TestWithParam<ClashCase> {};

// Puts the listed content on the server and runs the check. Without a clash the target must be
// prepared at once; with one, the run must stop, and a second run with the clash accepted must go
// through.
TEST_P(Clash, ExistingContentIsAClashOnlyWhenItWouldBeOverwritten) {
  const ClashCase& c = GetParam();
  Account a(std::string("clash_") + c.name);
  a.rig.ctx->set_package_folder_name(c.package_folder);
  for (const auto& p : c.present) {
    const fs::path full = fs::path(a.ftp.root()) / "site" / p;
    if (p.back() == '/')
      fs::create_directories(full);
    else
      test::put_file(full, "x");
  }
  // Needed for the case without any content, where the loop creates nothing; for the others the
  // folder exists already and the call changes nothing.
  fs::create_directories(fs::path(a.ftp.root()) / "site");
  ASSERT_TRUE(a.rig.run(EngineTask::check_account));
  if (!c.clash) {
    EXPECT_TRUE(a.rig.check.has("prepared"));
    EXPECT_FALSE(a.rig.ctx->clash());
    return;
  }
  // run() returns true even though the check failed, so the outcome has to be read from the calls.
  // 226 is FTP's reply for a completed transfer: the listing itself worked, and the CAPS:CLASH
  // text is what marks the clash.
  EXPECT_EQ(a.rig.check_calls(), (std::vector<std::string>{"step 80", "failed 226 0 CAPS:CLASH"}));
  EXPECT_TRUE(a.rig.ctx->clash());
  EXPECT_TRUE(a.rig.logged("Install target clash. Prompting whether to continue.\n"));

  // Yes: the second run skips the clash test and prepares the target.
  a.rig.ctx->check_flags().clash_accepted = true;
  // Both records are emptied so that the step list and the LIST count below cover the second run
  // alone.
  a.rig.check.clear();
  a.ftp.clear_log();
  ASSERT_TRUE(a.rig.run(EngineTask::check_account));
  EXPECT_EQ(steps_of(a.rig.check_calls()), kRemoteSuccess);
  EXPECT_EQ(a.ftp.count("LIST"), 0);
  // Of the two clash cases only "named" has a package folder to find again; "unnamed" has no such
  // folder to log or record.
  if (*c.package_folder) {
    EXPECT_TRUE(a.rig.logged("Directory already exists : shop"));
    // A package folder that was there before is not ours to remove.
    EXPECT_FALSE(a.rig.ctx->created_folders.contains("shop"));
  }
}

// The case name becomes part of the test name, where GoogleTest accepts only letters, digits and
// underscores, and also part of the rig's tag.
INSTANTIATE_TEST_SUITE_P(
    CheckAccount, Clash,
    ::testing::Values(ClashCase{"named", "shop", {"shop/", "other/"}, true},
                      ClashCase{"named_other", "shop", {"other/", "shop.txt"}, false},
                      ClashCase{"unnamed", "", {"other/"}, true},
                      ClashCase{"unnamed_files", "", {"readme.txt", "index.php"}, false},
                      ClashCase{"unnamed_empty", "", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckAccount, RefusedPassiveEndsInActiveModeAndStaysThere) {
  Account a("passive", {"--refuse-passive"});
  ASSERT_TRUE(a.rig.run(EngineTask::check_account));
  EXPECT_EQ(steps_of(a.rig.check_calls()), kRemoteSuccess);
  EXPECT_TRUE(a.rig.logged("Unable to connect. Firewall problem? Switching mode\n"));
  // The mode has to be switched before any longer timeout is tried.
  EXPECT_FALSE(a.rig.logged("Increasing timeout"));
  EXPECT_TRUE(GetActiveMode());
  EXPECT_TRUE(a.rig.ctx->caps.upload_ok);
  // Every transfer after the switch went out in active mode.
  const auto lines = a.ftp.command_lines();
  // Active mode shows as PORT or its extended form EPRT, passive mode as PASV or EPSV, so both
  // spellings are matched at the start of the line.
  const auto first_port = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("PORT", 0) == 0 || l.rfind("EPRT", 0) == 0;
  });
  // Without this check, a log with no active transfer would leave an empty range, and the count of
  // zero below would pass without proving anything.
  ASSERT_NE(first_port, lines.end());
  EXPECT_EQ(std::count_if(first_port, lines.end(),
                          [](const std::string& l) { return l.rfind("PASV", 0) == 0 || l.rfind("EPSV", 0) == 0; }),
            0);
  EXPECT_TRUE(fs::is_regular_file(a.work() / test::kUtility2));
}

TEST(CheckAccount, QuotedChmodRefusedFindsTheUnquotedForm) {
  Account a("chmod", {"--refuse-quoted-chmod"});
  ASSERT_TRUE(a.rig.run(EngineTask::check_account));
  EXPECT_TRUE(a.rig.check.has("prepared"));
  const ServerCaps& caps = a.rig.ctx->caps;
  EXPECT_FALSE(caps.chmod_quoted);
  EXPECT_TRUE(caps.chmod_works);
  EXPECT_FALSE(GetChmodQuoting());
  EXPECT_TRUE(a.rig.logged("CHMOD successful - not using quotes for path.\n"));
  std::vector<std::string> chmods;
  for (const auto& l : a.ftp.command_lines())
    if (l.rfind("SITE", 0) == 0) chmods.push_back(l);
  const std::string tmp = "shop/" + a.rig.ctx->work_folder_name() + "/tmp";
  // Two commands belong to the discovery, quoted and then unquoted; the third makes sure that the
  // loop below has at least one later chmod to look at.
  ASSERT_GE(chmods.size(), 3u);
  EXPECT_EQ(chmods[0], "SITE chmod 777 \"" + tmp + "\"");
  EXPECT_EQ(chmods[1], "SITE chmod 777 " + tmp);
  // Once known, later chmods go unquoted straight away.
  for (size_t i = 2; i < chmods.size(); ++i) EXPECT_EQ(chmods[i].find('"'), std::string::npos);
}

TEST(CheckAccount, FailedOverwriteDoesNotStopTheTest) {
  Account a("overwrite", {"--refuse-overwrite"});
  ASSERT_TRUE(a.rig.run(EngineTask::check_account));
  // The whole success list is expected, so the refused overwrite shows only in its flag and in the
  // log, and the delete after it still has to work.
  EXPECT_EQ(steps_of(a.rig.check_calls()), kRemoteSuccess);
  EXPECT_FALSE(a.rig.ctx->caps.overwrite_ok);
  EXPECT_TRUE(a.rig.ctx->caps.delete_ok);
  EXPECT_TRUE(a.rig.logged("FTP Test : overwrite FAILED\n"));
}

TEST(CheckAccount, FailedDeleteStopsWithTheServerReply) {
  Account a("dele", {"--refuse-dele"});
  ASSERT_TRUE(a.rig.run(EngineTask::check_account));
  const auto calls = a.rig.check_calls();
  ASSERT_FALSE(calls.empty());
  // The call carries the reply code, the transfer result and the text. The CAPS: prefix marks a
  // failed capability; the message function below gets the reply without it, and the 21 as its
  // TransferResult.
  EXPECT_EQ(calls.back(), "failed 550 21 CAPS:550 Permission denied.");
  EXPECT_FALSE(a.rig.check.has("prepared"));
  EXPECT_FALSE(a.rig.ctx->caps.delete_ok);
  EXPECT_TRUE(a.rig.ctx->caps.upload_ok);
  EXPECT_TRUE(a.rig.logged("FTP Test : remove file FAILED\n"));
  EXPECT_EQ(check_failure_message(CheckFailure::capability, "550 Permission denied.", a.rig.ctx->caps,
                                  TransferResult(21))
                .rfind("Unable to delete a temporary file on the FTP server,", 0),
            0u);
  // The file that could not be deleted stays listed for the clean-up.
  EXPECT_TRUE(a.rig.ctx->created_files.contains("shop/" + a.rig.ctx->work_folder_name() + "/" +
                                                test::kUtility1));
}

TEST(CheckAccount, FolderNamesThatMeanSomethingInAnAddressAreUsedAsTheyAre) {
  // A blank would make every address bad; a "#" would cut it and "%20" would turn into a blank.
  Account a("odd_names", {}, "my site #1/");
  // The FTP folder is made beforehand under its literal name. If the check decoded or cut the
  // name, its files would land elsewhere and the reads below would fail.
  fs::create_directories(fs::path(a.ftp.root()) / "my site #1");
  a.rig.ctx->set_package_folder_name("My Shop %20");
  ASSERT_TRUE(a.rig.run(EngineTask::check_account));
  ASSERT_TRUE(a.rig.check.has("prepared")) << ::testing::PrintToString(a.rig.check_calls());
  const fs::path package = fs::path(a.ftp.root()) / "my site #1" / "My Shop %20";
  EXPECT_EQ(test::slurp(package / a.rig.ctx->work_folder_name() / test::kUtility1),
            a.rig.ctx->package().utility_file_1.data);
  // The upload builds its addresses from the same names, so it has to reach the same folder as the
  // check did. Its reports go to the engine's recorder, not to the check's.
  ASSERT_TRUE(a.rig.ctx->tasks().start_upload_package());
  ASSERT_TRUE(test::wait_until([&] { return a.rig.ctx->tasks().running_tasks() == 0; }, 60));
  EXPECT_TRUE(a.rig.engine.has("done 1")) << ::testing::PrintToString(a.rig.engine.calls());
  EXPECT_EQ(test::slurp(package / "index.php"), "<?php echo 'shop';");
}

TEST(CheckAccount, RefusedLoginIsAConnectionProblem) {
  Account a("login");
  // Replaces the settings made by the Account constructor, changing just the login. The failure
  // must then come right after the first call and without the CAPS: prefix, which would present it
  // as a missing capability.
  a.rig.remote("localhost", a.ftp.port(), "site/", "tester", "wrong");
  ASSERT_TRUE(a.rig.run(EngineTask::check_account));
  const auto calls = a.rig.check_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].find("CAPS:"), std::string::npos);
  EXPECT_NE(calls[1].find("FTP password incorrect."), std::string::npos) << calls[1];
}

TEST(CheckAccount, AbortEndsQuietly) {
  // The delay slows the server's answers, so that the cancel sent after step 85 arrives while
  // later steps are still to come; step 81 is the first one after the capability steps.
  Account a("abort", {"--delay-ms", "150"});
  // Started directly instead of through run(), because the test has to act while the task is still
  // going.
  ASSERT_TRUE(a.rig.ctx->tasks().start_check(EngineTask::check_account, a.rig.check));
  ASSERT_TRUE(test::wait_until([&] { return a.rig.check.has("step 85"); }, 30));
  a.rig.ctx->tasks().request_cancel();
  EXPECT_TRUE(test::wait_until([&] { return a.rig.ctx->tasks().running_tasks() == 0; }, 30));
  EXPECT_FALSE(a.rig.check.has("failed"));
  EXPECT_FALSE(a.rig.check.has("prepared"));
  EXPECT_FALSE(a.rig.check.has("step 81"));
}

// A local folder needs no server tests: steps 80, 84 and 85 to 89 are missing from the list, and
// an existing package folder is taken without a clash question. It is not recorded as created,
// while the work folder inside it is.
TEST(CheckAccount, LocalTargetGetsFoldersAndUtilityFiles) {
  CheckRig rig("local");
  const fs::path target = rig.pkg.root / "www";
  fs::create_directories(target / "shop");  // an existing package folder will do
  rig.ctx->set_local_dir(target.string());
  ASSERT_TRUE(rig.run(EngineTask::check_account));
  EXPECT_EQ(rig.check_calls(),
            (std::vector<std::string>{"step 81", "step 82", "step 83", "prepared", "web 0"}));
  const fs::path work = target / "shop" / rig.ctx->work_folder_name();
  EXPECT_EQ(test::slurp(work / test::kUtility1), rig.ctx->package().utility_file_1.data);
  EXPECT_TRUE(fs::is_directory(work / "tmp"));
  EXPECT_FALSE(rig.ctx->created_folders.contains("shop"));
  EXPECT_TRUE(rig.ctx->created_folders.contains("shop/" + rig.ctx->work_folder_name()));

  CheckRig missing("local_missing");
  // The parent folder "no" is missing too, so the package folder cannot be made. Both numbers in
  // the failure are 0, as no server took part, and only the start of the text is compared.
  missing.ctx->set_local_dir((missing.pkg.root / "no" / "such").string());
  ASSERT_TRUE(missing.run(EngineTask::check_account));
  const auto calls = missing.check_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].rfind("failed 0 0 The following error occured while trying to create the "
                           "package folder:\nNo such file or directory", 0), 0u) << calls[1];
}

}  // namespace
}  // namespace tv
