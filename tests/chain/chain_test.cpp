// The installation chain's table: which task follows each completion and what each error
// leads to, on a fake target that records the tasks started and the questions asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/chain/installation_chain.h"
#include "engine/chain/installation_chain_events.h"
#include "chain_fakes.h"

namespace tv {
namespace {

using test::FakeTarget;
using test::Person;

constexpr const char* upload = "start 0";
constexpr const char* local = "start 1";
constexpr const char* loaders = "start 4";
constexpr const char* tidy = "start 5";
constexpr const char* post_install = "start 10";

class Chain : public ::testing::Test {
 protected:
  FakeTarget target;
  Person person;
  int64_t clock_ms = 0;
  InstallationChain chain{target, person.callbacks(), [this] { return clock_ms; }};

  std::vector<std::string> calls() const { return target.calls; }
};

TEST_F(Chain, RemoteRunFromUploadToTheDonePage) {
  target.client_route = true;
  ASSERT_TRUE(chain.start());
  EXPECT_FALSE(target.client_route);
  chain.on_status(status::package_upload);
  chain.on_done(done::package_uploaded, "");
  EXPECT_TRUE(target.uploaded);
  chain.on_done(done::loader_ready, "");
  EXPECT_TRUE(target.verified);
  chain.on_done(done::post_install_run, "OK");
  EXPECT_EQ(chain.view().task, "Removing temporary files");
  EXPECT_EQ(person.finished, 0);
  chain.on_done(done::tidy_done, "");
  EXPECT_EQ(calls(), (std::vector<std::string>{upload, loaders, post_install, tidy}));
  EXPECT_EQ(person.shown, std::vector<std::string>{"info: OK"});
  EXPECT_EQ(person.finished, 1);
  EXPECT_FALSE(person.problem);
  EXPECT_TRUE(chain.finished());
}

TEST_F(Chain, LocalRunDeferredPostInstallAndEmptyReply) {
  target.is_remote = false;
  chain.start();
  chain.on_done(done::package_unpacked, "");
  EXPECT_TRUE(target.uploaded);
  chain.on_done(done::loader_ready, "");
  chain.on_done(done::post_install_run, "");
  chain.on_done(done::tidy_done, "");
  // An empty script reply shows nothing.
  EXPECT_EQ(calls(), (std::vector<std::string>{local, loaders, post_install, tidy}));

  FakeTarget deferred;
  deferred.is_remote = false;
  deferred.after_config = true;
  Person p;
  InstallationChain c(deferred, p.callbacks());
  c.start();
  c.on_done(done::package_unpacked, "");
  c.on_done(done::loader_ready, "");
  EXPECT_EQ(deferred.calls, (std::vector<std::string>{local, loaders, tidy}));
  EXPECT_TRUE(person.shown.empty());
}

TEST_F(Chain, UploadAndLocalErrorsAskToRetry) {
  chain.start();
  person.answers = {false, true};  // Retry, then Cancel
  chain.on_error(error::upload, "451 busy", false, false, -1);
  chain.on_error(error::upload, "451 busy", false, false, -1);
  EXPECT_EQ(person.shown[0],
            "dialog report question: Error uploading file to FTP server:\n451 busy\nRetry?");
  EXPECT_EQ(calls(), (std::vector<std::string>{upload, upload, tidy}));
  chain.on_done(done::tidy_done, "");
  EXPECT_TRUE(person.problem);

  FakeTarget t2;
  t2.is_remote = false;
  Person p2;
  p2.answers = {true};
  InstallationChain c2(t2, p2.callbacks());
  c2.start();
  c2.on_error(error::local_install, "Unable to read the package archive.", false, false, -1);
  EXPECT_EQ(p2.shown[0], "dialog report question: Unable to read the package archive.\nRetry?");
  EXPECT_EQ(t2.calls, (std::vector<std::string>{local, tidy}));
  EXPECT_TRUE(c2.install_problem());
}

// A damaged package is no reason to ask again or to tidy up: the chain ends at once and the
// front end rolls back, whether the upload or the unpacking found it.
TEST_F(Chain, DamagedPackageEndsWithoutRetryOrTidy) {
  for (bool remote : {true, false}) {
    FakeTarget t;
    t.is_remote = remote;
    Person p;
    p.answers = {true, true};
    InstallationChain c(t, p.callbacks());
    c.start();
    c.on_error(error::package_damaged, "damaged", false, false, -1);
    EXPECT_EQ(p.shown, std::vector<std::string>{"dialog: damaged"});
    EXPECT_EQ(t.calls, std::vector<std::string>{remote ? upload : local});
    EXPECT_FALSE(t.uploaded);
    EXPECT_EQ(p.finished, 1);
    EXPECT_TRUE(p.problem);
    EXPECT_TRUE(c.package_damaged());
    // A new start forgets it.
    c.start();
    EXPECT_FALSE(c.package_damaged());
  }
}

// The chain goes on only once the cancelled task has ended: a new upload never runs beside
// the old one's connections.
TEST_F(Chain, RefusedConnectionsHalveThenAsk) {
  chain.start();
  chain.on_error(error::connections_refused, "421 Too many connections", false, false, -1);
  EXPECT_EQ(target.conns, 5);
  chain.on_task_ended(target.last_id);
  EXPECT_EQ(target.conns, 2);
  chain.on_error(error::connections_refused, "421 Too many connections", false, false, -1);
  chain.on_task_ended(target.last_id);
  EXPECT_EQ(target.conns, 1);
  ASSERT_GE(target.log_lines.size(), 3u);
  EXPECT_EQ(target.log_lines[0], "FTP error:\n");
  EXPECT_EQ(target.log_lines[1], "421 Too many connections\n");
  EXPECT_EQ(target.log_lines[2], "Too many FTP connections (5)... silently dropping to 2 connections\n");
  EXPECT_TRUE(person.shown.empty());
  // With one connection left the user decides; No ends the chain without the tidy.
  person.answers = {true};
  chain.on_error(error::connections_refused, "421 Too many connections", false, false, -1);
  chain.on_task_ended(target.last_id);
  EXPECT_EQ(person.shown,
            std::vector<std::string>{"dialog report question: 421 Too many connections\nRetry?"});
  EXPECT_EQ(calls(), (std::vector<std::string>{upload, "abort", upload, "abort", upload, "abort"}));
  EXPECT_EQ(person.finished, 1);
  EXPECT_TRUE(person.problem);
}

TEST_F(Chain, PermissionErrorRetriesTheUpload) {
  chain.start();
  person.answers = {false};
  chain.on_error(error::permissions, "550 no", false, false, -1);
  EXPECT_TRUE(person.shown.empty());
  chain.on_task_ended(target.last_id);
  ASSERT_FALSE(person.shown.empty());
  EXPECT_EQ(person.shown[0],
            "dialog report question: An error was encountered while setting permissions on the "
            "FTP server.\nThe server returned the following response:\n\n550 no\nRetry?");
  EXPECT_EQ(calls(), (std::vector<std::string>{upload, "abort", upload}));
  EXPECT_EQ(target.conns, 5);
}

TEST_F(Chain, LoaderErrors) {
  chain.start();
  chain.on_done(done::package_uploaded, "");
  // A question answered with retry: the task tries again, the chain stays.
  person.answers = {false};
  chain.on_error(error::loader, "No connection", false, true, -1);
  EXPECT_EQ(calls().back(), "answer 0");
  // Cancel with the client route set: a new check_loaders.
  target.client_route = true;
  person.answers = {true};
  chain.on_error(error::loader, "Clicking Cancel will use an alternative method.\n", true, true, -1);
  EXPECT_EQ(person.shown.back(), "dialog report question: Clicking Cancel will use an alternative method.\n");
  EXPECT_EQ(calls(), (std::vector<std::string>{upload, loaders, "answer 0", "answer 2", loaders}));
  // A route that gives up quietly shows nothing and goes on.
  const size_t shown = person.shown.size();
  chain.on_error(error::loader_other_route, "", true, false, -1);
  EXPECT_EQ(person.shown.size(), shown);
  EXPECT_EQ(calls().back(), loaders);
  // A loader that does not work: the message, clean-up, then the helper page.
  target.client_route = false;
  chain.on_error(error::loader, "Application files have now been uploaded", false, false, 1);
  EXPECT_EQ(calls().back(), tidy);
  EXPECT_EQ(person.opened, std::vector<std::string>{"http://h/app/veltrax/helper.php"});
  EXPECT_TRUE(chain.install_problem());
}

TEST_F(Chain, TaskQuestionsAreAnsweredWithoutMovingOn) {
  target.is_remote = false;
  chain.start();
  person.answers = {true, false};
  chain.on_error(error::local_install, "Settings changed.\nDelete installation files created with previous settings?",
                 false, true, -1);
  chain.on_error(error::upload, "Settings changed.\nDelete?", false, true, -1);
  EXPECT_EQ(calls(), (std::vector<std::string>{local, "answer 0", "answer 2"}));
  EXPECT_EQ(person.shown[0],
            "ask: Settings changed.\nDelete installation files created with previous settings?");
  // Other errors are shown and change nothing.
  chain.on_error(error::temp_files_left, "It was not possible to delete some temporary files", false, false, -1);
  EXPECT_EQ(person.shown.back(), "warn: It was not possible to delete some temporary files");
  EXPECT_EQ(calls().size(), 3u);
}

TEST_F(Chain, ProgressFeedsTheViewAndTheSpeedHint) {
  chain.start();
  chain.on_status(status::archive_upload);
  clock_ms = 8000;
  chain.on_progress(ProgressReport{ProgressCategory::upload, 1024, 81920, 2048, 163840, 81920, "a/b.php", 0, 3});
  EXPECT_EQ(chain.view().overall_line, "80KB of 160KB (50%)");
  EXPECT_EQ(calls().back(), "hint 10");
  chain.on_done(done::package_uploaded, "");
  EXPECT_EQ(chain.view().overall_gauge, 0);
}

// The percentage a line such as "80KB of 160KB (50%)" states; -1 for an empty line.
int stated_percent(const std::string& line) {
  if (line.empty()) return -1;
  const size_t open = line.rfind('(');
  return std::stoi(line.substr(open + 1));
}

// A gauge and the line beside it never disagree: a line saying 100% has a full gauge.
void expect_gauges_match_lines(const ProgressView& v) {
  if (const int p = stated_percent(v.file_line); p >= 0) {
    EXPECT_EQ(v.file_gauge / 10, p) << v.file_line;
  }
  if (const int p = stated_percent(v.overall_line); p >= 0) {
    EXPECT_EQ(v.overall_gauge / 10, p) << v.overall_line;
  }
}

// What the page shows while each step runs, on both roads: the step's own task line (also
// while the post-install script's reply is up), files counted without their folders, and
// gauges that agree with the figures beside them.
TEST(ChainView, EachStepShowsItsOwnTaskAndFigures) {
  for (bool remote : {true, false}) {
    SCOPED_TRACE(remote ? "remote" : "local");
    FakeTarget target;
    target.is_remote = remote;
    Person person;
    int64_t clock_ms = 0;
    ChainCallbacks cb = person.callbacks();
    const InstallationChain* running = nullptr;
    std::vector<ProgressView> at_reply;
    cb.message = [&](const std::string&, bool) { at_reply.push_back(running->view()); };
    InstallationChain chain(target, cb, [&] { return clock_ms; });
    running = &chain;
    std::vector<std::string> tasks;
    auto seen = [&] {
      expect_gauges_match_lines(chain.view());
      if (tasks.empty() || tasks.back() != chain.view().task) tasks.push_back(chain.view().task);
    };

    ASSERT_TRUE(chain.start());
    if (remote) {
      chain.on_status(status::archive_upload);
      clock_ms = 4000;
      chain.on_progress(ProgressReport{ProgressCategory::upload, 2048, 4096, 2048, 4096, 4096,
                                       "shop/lib/b.php", 1, 2});
      seen();
      chain.on_status(status::permissions);
      seen();
      // Two files and the two folders around them, folders last.
      const std::pair<const char*, int> items[] = {
          {"shop/lib/b.php", 1}, {"shop/a.php", 2}, {"shop/lib/", 2}, {"shop/", 2}};
      int done = 0;
      for (const auto& [name, files_done] : items) {
        ++done;
        chain.on_progress(ProgressReport{ProgressCategory::permissions, 0, done, 0, 4, done, name,
                                         files_done, 2});
        seen();
      }
      EXPECT_EQ(chain.view().file_label, "File 2/2:");
      EXPECT_EQ(chain.view().step, "shop/");
      EXPECT_EQ(chain.view().overall_gauge, 1000);
    } else {
      chain.on_status(status::unpacking);
      for (int i = 0; i < 2; ++i) {
        clock_ms += 1000;
        chain.on_progress(ProgressReport{ProgressCategory::local, 3000, 3000 * (i + 1), 3000, 6000,
                                         3000 * (i + 1), i ? "shop/b.php" : "shop/a.php", i, 2});
        seen();
      }
      EXPECT_EQ(chain.view().overall_line, "5KB of 5KB (100%)");
      EXPECT_EQ(chain.view().file_label, "File 2/2:");
    }
    chain.on_done(remote ? done::package_uploaded : done::package_unpacked, "");
    seen();
    chain.on_done(done::loader_ready, "");
    seen();
    chain.on_done(done::post_install_run, "Shop is ready");
    seen();
    ASSERT_EQ(at_reply.size(), 1u);
    EXPECT_EQ(at_reply[0].task, "Running the post-install script");
    EXPECT_EQ(at_reply[0].overall_line, "");
    EXPECT_EQ(at_reply[0].overall_gauge, 0);
    EXPECT_FALSE(at_reply[0].file_row_enabled);
    std::vector<std::string> expected = {"Checking for Veltrax Loaders",
                                         "Running the post-install script", "Removing temporary files"};
    if (remote)
      expected.insert(expected.begin(),
                      {"Uploading package archive", "Setting package file and folder permissions"});
    else
      expected.insert(expected.begin(), "Unpacking files");
    EXPECT_EQ(tasks, expected);
  }
}

// Reports of a task the chain has cancelled or left behind never move it; a task that ends
// without its completion leaves the chain stalled, so that the front end can say so.
TEST_F(Chain, StaleReportsAreIgnoredAndASilentEndIsNoticed) {
  chain.start();
  const TaskId first = target.last_id;
  chain.on_error(error::connections_refused, "421 Too many connections", false, false, -1);
  ErrorReport broken;
  broken.code = error::upload;
  broken.text = "broken pipe";
  ChainEvent late{first, {}, broken};
  deliver(chain, late);  // the cancelled upload's own failure: no retry question
  EXPECT_TRUE(person.shown.empty());
  ChainEvent ended{first, {}, EndedReport{}};
  deliver(chain, ended);
  const TaskId second = target.last_id;
  EXPECT_NE(second, first);
  late.what = DoneReport{done::package_uploaded, ""};
  deliver(chain, late);  // still the old task: the new upload is not done
  EXPECT_FALSE(target.uploaded);
  EXPECT_FALSE(chain.stalled());
  ended.task = second;
  deliver(chain, ended);
  EXPECT_TRUE(chain.stalled());
}

}  // namespace
}  // namespace tv
