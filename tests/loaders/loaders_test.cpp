// check_loaders against real servers: the user's FTP and web server with the setup script, and
// two loopback download hosts running the loader controller.
#include <gtest/gtest.h>

#include "engine/loaders/loader_install.h"
#include "engine_target.h"
#include "pack.h"

namespace tv::test {
namespace {

// Compared as a whole with the reported error, so wording, spelling and line breaks must stay
// equal to the engine's text.
constexpr const char* kTarError =
    "An unexpected error occured during extraction of the Loaders\non the remote server.\n"
    "After closing this dialog an alternative method will be tried.\n";

// Runs the loader task through EngineTarget::run and judges it from outside: by the recorded
// listener calls, the files below the FTP root, the engine's log and the request logs of the
// download hosts. The starting state leads to the server-to-server route; tests set url_open to 0
// or the client route flag to get the other one.
class Loaders : public EngineTarget {
 protected:
  void SetUp() override {
    EngineTarget::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function. Without this check the
    // lines below could use a context that was never opened.
    if (HasFatalFailure()) return;
    // Without encoded files the task ends at once as done and contacts no host.
    ctx->package().encoded_files = true;
    ServerCaps& caps = ctx->caps;
    // Both are needed for the server route; either one at 0 sends the loader through the client.
    caps.can_write = caps.url_open = 1;
    set_caps_text(caps.operating_system, "Linux");
    set_caps_text(caps.uname, "Linux host 6.1.0 x86_64");
    set_caps_text(caps.php_version, "8.2.36");
  }
  // True means only that the task ended in time, not that it succeeded, so tests check succeeded()
  // as well. With no answers given, each question is answered with retry.
  bool check(std::vector<int> answers = {}) {
    return run([&] { return ctx->tasks().start_check_loaders(); }, std::move(answers));
  }
  bool succeeded() const { return listener.has("done 5"); }
  bool loader_on_server() const {
    return exists("shop/veltrax/veltrax-encoded-file.php") &&
           exists("shop/veltrax/veltrax_loader_lin_8.2.so");
  }
  // Collects questions as well as plain errors, since both are recorded as "error ..." and differ
  // only in the third figure. rfind with position 0 is a starts-with test.
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const auto& c : listener.calls())
      if (c.rfind("error ", 0) == 0) out.push_back(c);
    return out;
  }
  // SetUp writes its files straight into the server's root folder, so they are not counted here.
  int stores() const { return ftp.count("STOR"); }
};

TEST_F(Loaders, ServerToServerInstallsTestsAndRecordsItsItems) {
  ASSERT_TRUE(check());
  EXPECT_TRUE(succeeded()) << ::testing::PrintToString(listener.calls());
  EXPECT_TRUE(loader_on_server());
  EXPECT_EQ(stores(), 0);  // the web server fetched it, nothing came by FTP
  const std::string log = log_text();
  EXPECT_NE(log.find("Attempting to transfer Loaders from domain " + hosts->primary.host() +
                     " [server --> server]"), std::string::npos);
  EXPECT_NE(log.find("Loaders functioning correctly"), std::string::npos);
  EXPECT_NE(log.find("Creating loader folder at shop/veltrax"), std::string::npos);
  for (int code : {5, 128, 15, 129}) EXPECT_TRUE(listener.has("status " + std::to_string(code)));
  // Four entries, streamed as (1/4) .. (4/4).
  EXPECT_TRUE(listener.has("progress 5 0 4 0 4 4  1 1"));
  EXPECT_TRUE(ctx->created_folders.contains("shop/veltrax"));
  const std::string temp = work + "/tmp/" + hosts->primary.host() + ".tmp";
  // Has to be an ASSERT: it also proves that the list is not empty before back() is called on it.
  ASSERT_TRUE(ctx->created_files.contains(temp));
  EXPECT_TRUE(ctx->created_files.items().back().temporary);
  // A server route that worked leaves the flag off, so the next run does not switch to the client
  // route.
  EXPECT_FALSE(ctx->check_flags().loader_client_route);
}

TEST_F(Loaders, StreamedFiguresMoveTheProgress) {
  // Two pairs of figures in one reply: the last one wins, so the final report must say 120 of 2000
  // and not 10.
  values.set("transfer-loader-tail", "(10/2000) (120/2000)");
  ASSERT_TRUE(check());
  EXPECT_TRUE(succeeded());
  std::string last;
  for (const auto& c : listener.calls())
    if (c.rfind("progress 5 ", 0) == 0) last = c;
  EXPECT_EQ(last, "progress 5 0 120 0 2000 120  1 1");
}

TEST_F(Loaders, DownloadThenUploadWhenServerCannotOpenUrls) {
  ctx->caps.url_open = 0;
  ASSERT_TRUE(check());
  EXPECT_TRUE(succeeded()) << ::testing::PrintToString(listener.calls());
  EXPECT_TRUE(loader_on_server());
  // One store for each loader file: the archive is unpacked on this side and is not itself
  // uploaded.
  EXPECT_EQ(stores(), 3);
  EXPECT_NE(log_text().find("[server --> client --> server]"), std::string::npos);
  for (int code : {130, 131}) EXPECT_TRUE(listener.has("status " + std::to_string(code)));
  ASSERT_TRUE(ctx->created_files.contains("shop/veltrax/veltrax-encoded-file.php"));
  // The server route records a temporary archive copy on the server; this route leaves none, so no
  // item may be marked temporary.
  for (const auto& item : ctx->created_files.items()) EXPECT_FALSE(item.temporary) << item.path;
  // The controller was asked with the server's figures.
  EXPECT_NE(hosts->primary.requests().find("cmd=info&uname=Linux+host+6.1.0+x86_64&php=8.2.36&ts=0"
                                           "&gzip=1&attempt=0"),
            std::string::npos);
  // The last upload figure is the whole archive.
  std::string last;
  for (const auto& c : listener.calls())
    if (c.rfind("progress 5 ", 0) == 0) last = c;
  EXPECT_NE(last.find(" Loader Package "), std::string::npos) << last;
}

TEST_F(Loaders, LocalRouteUnpacksIntoThePackageFolder) {
  tvtest::TempDir local;
  // From here the target is the local folder, and recorded paths such as shop/veltrax are relative
  // to it. The FTP server of the fixture keeps running but plays no part in the checks.
  ctx->set_remote(false);
  ctx->set_local_dir(local.path());
  ASSERT_TRUE(check());
  EXPECT_TRUE(succeeded()) << ::testing::PrintToString(listener.calls());
  EXPECT_NE(local.read("shop/veltrax/veltrax-encoded-file.php").find("success"), std::string::npos);
  EXPECT_TRUE(ctx->created_folders.contains("shop/veltrax"));
  // Recorded, so that a rollback takes the loader away with the package.
  EXPECT_EQ(ctx->created_files.size(), 3u);
  EXPECT_TRUE(ctx->created_files.contains("shop/veltrax/veltrax_loader_lin_8.2.so"));
}

TEST_F(Loaders, SuitableLoaderOrNothingToDoMeansNoTransfer) {
  struct Case { int major, minor; bool all_binary, encoded, web; bool contacts; };
  // The first four rows each have one reason to skip the transfer: version 2.4, an all-binary
  // package, no encoded files, no web address needed. The last row has none of them and must
  // contact the host. All five end as done.
  const Case cases[] = {
      {2, 4, false, true, true, false}, {2, 3, true, true, true, false},
      {2, 3, false, false, true, false}, {2, 3, false, true, false, false},
      {2, 3, false, true, true, true},
  };
  for (const Case& c : cases) {
    // Also deletes the request log, so a request seen below was made in this round.
    hosts->primary.reset();
    listener.clear();
    ctx->caps.loader_present = 1;
    ctx->caps.loader_major = c.major;
    ctx->caps.loader_minor = c.minor;
    ctx->package().all_binary = c.all_binary;
    ctx->package().encoded_files = c.encoded;
    ctx->set_needs_web_address(c.web);
    ASSERT_TRUE(check());
    EXPECT_TRUE(succeeded());
    EXPECT_EQ(!hosts->primary.requests().empty(), c.contacts) << c.major << "." << c.minor;
  }
}

TEST_F(Loaders, NoHostAnsweringAsksAndRetries) {
  hosts->primary.set("test", "DOWN");
  // Any reply other than the expected one counts as down, not just "DOWN".
  hosts->secondary.set("test", "maintenance");
  // The first answer (retry) comes after the primary is back.
  std::thread fixer([&] {
    tvtest::wait_until([&] { return questions() > 0; }, std::chrono::seconds(30));
    hosts->primary.set("test", "OK");
  });
  const bool ended = run([&] { return ctx->tasks().start_check_loaders(); }, {});
  // Must come before the ASSERT, which returns from the test on failure: destroying a thread that
  // is still joinable ends the whole process.
  fixer.join();
  ASSERT_TRUE(ended);
  // At least one and not exactly one, because the retry can reach the primary before the other
  // thread has set it back to OK, and then the question is asked again.
  ASSERT_GE(questions(), 1u);
  EXPECT_EQ(errors().front(),
            "error 5 0 1 -1 An Veltrax Loader is required to complete installation.\n"
            "A temporary problem has prevented a connection to the Veltrax download site.\n\n"
            "Please check your internet connection and try again later.\n");
  EXPECT_NE(hosts->secondary.requests().find("cmd=test"), std::string::npos);
  EXPECT_TRUE(succeeded());
}

TEST_F(Loaders, NoHostAnsweringThenCancelFails) {
  hosts->primary.set("test", "DOWN");
  hosts->secondary.set("test", "DOWN");
  ASSERT_TRUE(check({answer_cancel}));
  // One question only: cancel ends the task without another round over the hosts.
  EXPECT_EQ(questions(), 1u);
  EXPECT_FALSE(succeeded());
  EXPECT_FALSE(exists("shop/veltrax/veltrax-encoded-file.php"));
}

TEST_F(Loaders, SecondaryHostServesWhenPrimaryIsDown) {
  hosts->primary.set("test", "DOWN");
  ASSERT_TRUE(check());
  EXPECT_TRUE(succeeded());
  EXPECT_NE(log_text().find("from domain " + hosts->secondary.host() + " [server --> server]"),
            std::string::npos);
}

// Replies of the setup script that end the server-to-server route.
TEST_F(Loaders, ServerRouteFailureReplies) {
  // client_route is the flag expected after the failure, which decides the route of the next run.
  // Only the reply that no loader is available leaves it off.
  struct Case { const char* reply; std::string error; bool client_route; };
  const Case cases[] = {
      {"(1/4) TAR ERROR", std::string("error 5 1 0 -1 ") + kTarError, true},
      {"INSTALLER-FAIL: OPEN-URL-READ", "error 252 1 0 -1 ", true},  // quietly: the next route
      {"INSTALLER-FAIL: LOADERS NOT AVAILABLE",
       "error 5 1 0 -1 Unable to locate Loaders compatible with the \nLinux server configuration.\n",
       false},
      {"INSTALLER-FAIL: disk full",
       "error 5 1 0 -1 A problem occured during Loader installation.\n"
       "An alternative Loader transfer method will be tried.\n",
       true},
  };
  for (const Case& c : cases) {
    listener.clear();
    // The row before may have set the flag. Left on, it would send this run through the client,
    // and the script's prepared reply would never be asked for.
    ctx->check_flags().loader_client_route = false;
    values.set("setup.transfer-loader", c.reply);
    ASSERT_TRUE(check());
    EXPECT_FALSE(succeeded()) << c.reply;
    // Comparing the whole list also proves that each reply leads to a single report.
    EXPECT_EQ(errors(), std::vector<std::string>{c.error}) << c.reply;
    EXPECT_EQ(ctx->check_flags().loader_client_route, c.client_route) << c.reply;
  }
}

TEST_F(Loaders, AfterOpenUrlReadNextRunEmptiesFolderAndUploads) {
  values.set("setup.transfer-loader", "INSTALLER-FAIL: OPEN-URL-READ");
  // A leftover that is not part of the new loader, so its absence later proves that the folder was
  // emptied and not just written over.
  tvtest::TempDir::write_file(ftp.root() + "/shop/veltrax/old-loader.so", "old");
  ASSERT_TRUE(check());
  ASSERT_TRUE(ctx->check_flags().loader_client_route);
  listener.clear();
  // The prepared failure is still set, so success here shows that this run did not ask the script
  // to fetch the archive again.
  ASSERT_TRUE(check());
  EXPECT_TRUE(succeeded()) << ::testing::PrintToString(listener.calls());
  // The flag is used up by the run that obeyed it.
  EXPECT_FALSE(ctx->check_flags().loader_client_route);
  EXPECT_FALSE(exists("shop/veltrax/old-loader.so"));
  EXPECT_TRUE(loader_on_server());
  EXPECT_NE(log_text().find("Deleting old loaders... response:Emptied loader folder: 1 files"),
            std::string::npos);
  EXPECT_NE(log_text().find("[server --> client --> server]"), std::string::npos);
}

TEST_F(Loaders, MissingSetupScriptAsksThenGivesUpQuietly) {
  values.set("setup.transfer-loader", "<h1>404 Not Found</h1>");
  values.set_status("setup.transfer-loader", 404);
  // Retry brings the same question again and cancel ends the task, which makes two questions.
  ASSERT_TRUE(check({answer_retry, answer_cancel}));
  EXPECT_EQ(questions(), 2u);
  // errors() counts questions too, so a total of two means that giving up added no report of its
  // own.
  EXPECT_EQ(errors().size(), 2u);
  EXPECT_NE(errors()[0].find("PHP setup script not found on the remote server.\n"),
            std::string::npos);
  EXPECT_FALSE(succeeded());
  // Giving up still turns the flag on, so the next run takes the client route.
  EXPECT_TRUE(ctx->check_flags().loader_client_route);
}

// The controller's info reply and the archive it announces.
TEST_F(Loaders, BadInfoRepliesAndSizesUploadNothing) {
  struct Case { const char* key; const char* value; const char* error_start; };
  const Case cases[] = {
      {"info-length", "299", "error 5 1 0 -1 Error downloading Loaders from:\nhttp://"},
      {"info-length", "301", "error 5 1 0 -1 Error downloading Loaders from:\nhttp://"},
      {"available", "0", "error 5 1 0 -1 Unable to locate Loaders compatible with the \nLinux"},
      {"info-size-delta", "7", "error 5 1 0 -1 Error downloading Loaders from:\nhttp://"},
      {"info-size-delta", "-7", "error 5 1 0 -1 Error downloading Loaders from:\nhttp://"},
  };
  // On the client route the engine itself reads the info reply and downloads the archive, so the
  // faults below reach its own checks.
  ctx->caps.url_open = 0;
  for (const Case& c : cases) {
    // Clears the key of the row before. A leftover info-length of 299 would make the later rows
    // fail for the wrong reason.
    hosts->primary.reset();
    listener.clear();
    hosts->primary.set(c.key, c.value);
    ASSERT_TRUE(check());
    EXPECT_FALSE(succeeded()) << c.key << " " << c.value;
    ASSERT_EQ(errors().size(), 1u) << c.key << " " << c.value;
    EXPECT_EQ(errors()[0].rfind(c.error_start, 0), 0u) << errors()[0];
    EXPECT_EQ(stores(), 0);
  }
  // The listener was cleared at the start of the last row, so this is the message for an archive
  // announced 7 bytes too small. A wrong size is refused in both directions.
  EXPECT_NE(errors()[0].find("announced size"), std::string::npos);
}

TEST_F(Loaders, HostileArchiveIsRefusedBeforeAnythingIsWritten) {
  using tvpack::ArchiveFile;
  // Every archive starts with a harmless entry. Code that wrote entries while still checking them
  // would leave ok.php behind, which the checks at the end look for. The last archive stays inside
  // the package but outside the loader folder.
  const std::vector<std::vector<ArchiveFile>> archives = {
      {{"veltrax/ok.php", "x"}, {"veltrax/../../../escaped.php", "x"}},
      {{"veltrax/ok.php", "x"}, {"/tmp/absolute.php", "x"}},
      {{"veltrax/ok.php", "x"}, {"veltrax/link", "", 0777, '2', "../../.."}},
      {{"veltrax/ok.php", "x"}, {"index.php", "replaced"}},
  };
  tvtest::TempDir local;
  for (bool remote : {true, false}) {
    ctx->set_remote(remote);
    ctx->set_local_dir(local.path() + "/www");
    ctx->caps.url_open = 0;
    for (const auto& files : archives) {
      listener.clear();
      hosts->primary.serve_archive(tvpack::make_tar_gz(files));
      ASSERT_TRUE(check());
      ASSERT_EQ(errors().size(), 1u);
      // The refusal is the same for both targets, but each route reports it in its own words; the
      // reason itself goes to the log.
      EXPECT_EQ(errors()[0], remote ? "error 5 1 0 -1 Unable to open Loaders temporary file for "
                                      "reading.\n"
                                    : "error 5 1 0 -1 Unable to open the Loader archive.");
    }
  }
  EXPECT_EQ(stores(), 0);
  EXPECT_FALSE(fs::exists(local.path() + "/www/shop/veltrax/ok.php"));
  EXPECT_FALSE(exists("shop/veltrax/ok.php"));
  EXPECT_NE(log_text().find("Refusing the Loader archive:"), std::string::npos);
}

TEST_F(Loaders, LoaderThatDoesNotRunSendsToHelperPage) {
  // The transfer still succeeds; only the loader test that follows it fails.
  tvtest::TempDir::write_file(ftp.root() + "/.loader-fixture/loader-works", "0");
  ASSERT_TRUE(check());
  EXPECT_FALSE(succeeded());
  ASSERT_EQ(errors().size(), 1u);
  // The figures after the code are offer 0, question 0 and link 1: nothing to answer, but a link
  // to go with the text.
  EXPECT_EQ(errors()[0].rfind("error 5 0 0 1 Application files have now been uploaded and "
                              "installed.\nHowever, an Veltrax Loader is needed by Shop in order "
                              "to run.\n",
                              0),
            0u)
      << errors()[0];
  const std::string log = log_text();
  EXPECT_NE(log.find("Loaders transferred, but they did not work."), std::string::npos);
  EXPECT_NE(log.find("Output from RTL tester follows:\nRTL tester:"), std::string::npos);
}

TEST_F(Loaders, CancelDuringServerTransferLeavesCopyToTheScript) {
  // Slows the script's transfer down so that the cancel arrives while it is still under way.
  values.set("transfer-loader-delay-ms", "400");
  ASSERT_TRUE(ctx->tasks().start_check_loaders());
  // Cancelling before the first figures could stop the task before the script has begun its copy,
  // and there would be nothing left to tidy.
  ASSERT_TRUE(tvtest::wait_until([&] { return listener.has("progress 5 "); },
                                 std::chrono::seconds(30)));
  ctx->tasks().request_cancel();
  ASSERT_TRUE(tvtest::wait_until([&] { return ctx->tasks().running_tasks() == 0; }));
  EXPECT_FALSE(succeeded());
  // A cancel the user asked for is not reported as an error.
  EXPECT_TRUE(errors().empty()) << ::testing::PrintToString(errors());
  const std::string temp = hosts->primary.host() + ".tmp";
  // The copy is remembered by its bare name in server_paths, for the script to delete, and not as
  // a file in created_files.
  EXPECT_EQ(ctx->server_paths.items(), std::vector<std::string>{temp});
  EXPECT_FALSE(ctx->created_files.contains(work + "/tmp/" + temp));
  // The tidy has the script delete it, and the work folder goes without a warning.
  const SettingsSnapshot s = ctx->snapshot();
  // The fixture made these on disk by itself, so the context has no record of them. They are added
  // by hand so that the tidy knows what to remove.
  ctx->created_folders.add({s, work, true, true});
  ctx->created_folders.add({s, work + "/tmp", true, true});
  ctx->created_files.add({s, work + "/setup.php", true, true});
  listener.clear();
  ASSERT_TRUE(run([&] { return ctx->tasks().start_task(EngineTask::tidy); }));
  // The exact list, so a warning or question about the leftover copy would fail the test.
  EXPECT_EQ(listener.calls(), std::vector<std::string>{"done 6 "});
  EXPECT_FALSE(exists(work));
  EXPECT_TRUE(ctx->server_paths.empty());
}

TEST_F(Loaders, WebLoginNeverLogged) {
  ctx->set_http_login("webuser", "pa55word");
  ctx->caps.url_open = 0;
  // The result does not matter here: the login must stay out of the log and the reports however
  // the task ends.
  check();
  EXPECT_EQ(log_text().find("pa55word"), std::string::npos);
  for (const auto& c : listener.calls()) EXPECT_EQ(c.find("pa55word"), std::string::npos) << c;
}

}  // namespace
}  // namespace tv::test
