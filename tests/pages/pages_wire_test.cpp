// The page decisions fed by real tasks, as the wizard and tarvolo-install feed them: the FTP
// account page against the loopback FTP server (start over, clash question and restart, a
// refused login, a given web address), the install location page on the file system, and the
// HTTP page's web test against the PHP server with a login and the review of what it found.
#include <gtest/gtest.h>

#include <chrono>

#include "checks/check_rig.h"
#include "engine/chain/installation_chain_events.h"
#include "engine/pages/ftp_account.h"
#include "engine/pages/http_settings.h"
#include "engine/pages/install_location.h"
#include "engine/pages/page_helpers.h"
#include "engine/pages/queued_events.h"
#include "engine/pages/review.h"
#include "support/test_support.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using test::CheckRig;
using namespace std::chrono_literals;

bool passing(const AccountCheck::Decision& d) {
  return d.what == AccountCheck::Do::nothing || d.what == AccountCheck::Do::show_status ||
         d.what == AccountCheck::Do::detecting;
}
bool passing(const WebTest::Decision& d) {
  return d.what == WebTest::Do::nothing || d.what == WebTest::Do::show_status;
}

// The front end's side: the queue the tasks report into, handed over report by report.
struct Front {
  explicit Front(CheckRig& rig) : rig(rig) { rig.ctx->tasks().set_listener(&queue); }
  // The queue goes before the context: no task may still report into it.
  ~Front() { rig.ctx->tasks().stop_tasks(); }

  // Feeds the reports to `driver` until it decides something other than showing a status;
  // the statuses it showed on the way are kept.
  template <class Driver>
  typename Driver::Decision until_decided(Driver& driver) {
    const auto end = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < end) {
      ChainEvent e;
      if (!pop(e, 100ms)) {
        if (rig.ctx->tasks().running_tasks() == 0 && !pop(e, 0ms)) return ended(driver);
        continue;
      }
      const auto d = feed(driver, e);
      if (!passing(d)) return d;
      if (!d.text.empty()) shown.push_back(d.text);
    }
    ADD_FAILURE() << "no decision in time";
    return {};
  }
  AccountCheck::Decision ended(AccountCheck& check) { return check.on_task_ended(); }
  WebTest::Decision ended(WebTest&) {
    ADD_FAILURE() << "the web test ended without a result";
    return {};
  }
  bool removal_result() {
    ChainEvent e;
    for (int i = 0; i < 600; ++i)
      if (pop(e, 100ms))
        if (const auto* r = std::get_if<RemovalDoneReport>(&e.what)) return r->removed;
    ADD_FAILURE() << "no removal result";
    return false;
  }
  // The next report, with what its task found applied first, as the windows do.
  bool pop(ChainEvent& e, std::chrono::milliseconds timeout) {
    if (!queue.pop(e, timeout)) return false;
    rig.ctx->apply(e.findings);
    return true;
  }
  bool showed(const std::string& text) const {
    return std::find(shown.begin(), shown.end(), text) != shown.end();
  }

  CheckRig& rig;
  ChainEventQueue queue;
  std::vector<std::string> shown;
};

struct Account {
  explicit Account(const std::string& tag) : rig(tag), front(rig) {}
  FtpAccountFields fields(const std::string& password = "secret") const {
    return {"localhost", std::to_string(ftp.port()), "tester", password, "site"};
  }
  tvtest::FtpServer ftp;
  CheckRig rig;
  Front front;
};

TEST(PagesOnTheWire, FtpAccountStartsOverAsksAboutTheClashAndPreparesTheTarget) {
  Account a("wire_clash");
  fs::create_directories(fs::path(a.ftp.root()) / "site" / "shop");
  FtpAccount page(*a.rig.ctx);
  page.shown();

  FtpAccount::Decision d = page.leave(a.fields(), true);
  ASSERT_EQ(d.what, FtpAccount::Leave::start_over);
  ASSERT_TRUE(a.rig.ctx->tasks().start_remove_installation(a.front.queue));
  EXPECT_TRUE(a.front.removal_result());
  d = page.removal_done();
  ASSERT_EQ(d.what, FtpAccount::Leave::start_checks);

  ASSERT_TRUE(a.rig.ctx->tasks().start_check(EngineTask::check_account, a.front.queue));
  AccountCheck::Decision c = a.front.until_decided(page.check());
  ASSERT_EQ(c.what, AccountCheck::Do::ask_clash) << c.text;
  EXPECT_EQ(c.text,
            "The folder 'shop' already exists on the server.\nOverwrite the previous installation?");
  c = page.check().clash_answered(true);
  ASSERT_EQ(c.what, AccountCheck::Do::restart);
  ASSERT_TRUE(a.rig.ctx->tasks().start_check(EngineTask::check_account, a.front.queue));
  c = a.front.until_decided(page.check());
  EXPECT_EQ(c.what, AccountCheck::Do::passed) << c.text;

  EXPECT_TRUE(a.rig.ctx->check_flags().account_checked);
  EXPECT_TRUE(a.front.showed("Please wait: Checking ability to create folders"));
  EXPECT_TRUE(a.front.showed("Please wait: Uploading utility file 2/2"));
  EXPECT_TRUE(fs::is_directory(fs::path(a.ftp.root()) / "site" / "shop" /
                               a.rig.ctx->work_folder_name() / "tmp"));
  // The simulated Next after the check lets the page go without checking again.
  EXPECT_EQ(page.leave(a.fields(), true).what, FtpAccount::Leave::allow);
  EXPECT_FALSE(a.rig.logged("secret"));
  // The fixture server offers no TLS: the review says the connection is not encrypted.
  const std::string review = review_summary(a.rig.ctx->settings(), a.rig.ctx->caps);
  EXPECT_NE(review.find("\tEncryption:\tnot encrypted (the server does not offer TLS)\n"),
            std::string::npos)
      << review;
}

TEST(PagesOnTheWire, RefusedLoginIsShownAndTheSameDetailsCheckAgain) {
  Account a("wire_login");
  fs::create_directories(fs::path(a.ftp.root()) / "site");
  FtpAccount page(*a.rig.ctx);
  page.shown();
  ASSERT_EQ(page.leave(a.fields("wrong"), true).what, FtpAccount::Leave::start_over);
  ASSERT_EQ(page.removal_done().what, FtpAccount::Leave::start_checks);
  ASSERT_TRUE(a.rig.ctx->tasks().start_check(EngineTask::check_account, a.front.queue));
  const AccountCheck::Decision c = a.front.until_decided(page.check());
  ASSERT_EQ(c.what, AccountCheck::Do::failed);
  EXPECT_NE(with_retry_hint(c.text).find("FTP password incorrect."), std::string::npos) << c.text;
  // The page's normal state again: the same details start the checks, not a removal.
  page.restore();
  EXPECT_EQ(page.leave(a.fields("wrong"), true).what, FtpAccount::Leave::start_checks);
  // The corrected password is another target.
  page.restore();
  EXPECT_EQ(page.leave(a.fields(), true).what, FtpAccount::Leave::start_over);
}

TEST(PagesOnTheWire, GivenWebAddressStopsTheDetection) {
  Account a("wire_given");
  fs::create_directories(fs::path(a.ftp.root()) / "site");
  store_ftp_account(*a.rig.ctx, read_ftp_fields(a.fields()));
  AccountCheck check(*a.rig.ctx, true);
  check.start();
  ASSERT_TRUE(a.rig.ctx->tasks().start_check(EngineTask::check_account, a.front.queue));
  const AccountCheck::Decision c = a.front.until_decided(check);
  ASSERT_EQ(c.what, AccountCheck::Do::stop_detection) << c.text;
  a.rig.ctx->tasks().request_cancel();
  EXPECT_TRUE(test::wait_until([&] { return a.rig.ctx->tasks().running_tasks() == 0; }, 30));
  EXPECT_TRUE(a.rig.ctx->check_flags().account_checked);
  // Whatever the stopped detection still reports is ignored.
  EXPECT_EQ(check.on_web_result(true).what, AccountCheck::Do::nothing);
  EXPECT_FALSE(a.rig.logged("HTTP settings detection callback"));
}

// A local target below a PHP server's root, as a web server on this machine would serve it.
struct LocalWeb {
  explicit LocalWeb(const std::string& tag, const std::string& folder)
      : rig(tag), front(rig), web(root.path(), {0, tvtest::status_router()}), folder(folder) {}
  // The install location page with a folder that is not there yet, up to the passed check.
  void prepare() {
    InstallLocation page(*rig.ctx);
    page.shown();
    InstallLocation::Decision d = page.leave(root.file(folder), true);
    ASSERT_EQ(d.what, InstallLocation::Leave::ask_create) << d.text;
    ASSERT_EQ(page.create_answered(true).what, InstallLocation::Leave::start_check);
    ASSERT_TRUE(rig.ctx->tasks().start_check(EngineTask::check_account, front.queue));
    const AccountCheck::Decision c = front.until_decided(page.check());
    ASSERT_EQ(c.what, AccountCheck::Do::passed) << c.text;
    ASSERT_TRUE(fs::is_directory(fs::path(root.file(folder)) / "shop" / rig.ctx->work_folder_name()));
    EXPECT_EQ(page.leave(root.file(folder), true).what, InstallLocation::Leave::allow);
    front.shown.clear();
  }
  tvtest::TempDir root;
  CheckRig rig;
  Front front;
  tvtest::PhpServer web;
  std::string folder;
};

TEST(PagesOnTheWire, WebTestAsksForTheLoginThenPassesAndTheReviewShowsTheFindings) {
  LocalWeb w("wire_web", "status-401/");
  ASSERT_NO_FATAL_FAILURE(w.prepare());
  w.rig.values.set("encoded.version", "4.1");
  w.rig.values.set("php-version", "8.2.7");
  w.rig.ctx->set_needs_web_address(true);
  HttpSettings page(*w.rig.ctx);
  page.shown();
  ASSERT_EQ(page.leave(w.web.url(w.folder), false, true).what, HttpSettings::Leave::start_test);

  ASSERT_TRUE(w.rig.ctx->tasks().start_check(EngineTask::check_web_server, w.front.queue));
  WebTest::Decision d = w.front.until_decided(page.test());
  ASSERT_EQ(d.what, WebTest::Do::ask_login) << d.text;
  d = page.test().login_given(tvtest::kRouterWebUser, tvtest::kRouterWebPassword);
  ASSERT_EQ(d.what, WebTest::Do::restart);
  ASSERT_TRUE(w.rig.ctx->tasks().start_check(EngineTask::check_web_server, w.front.queue));
  d = w.front.until_decided(page.test());
  ASSERT_EQ(d.what, WebTest::Do::passed) << d.text;
  EXPECT_TRUE(w.rig.ctx->check_flags().web_checked);
  ASSERT_FALSE(w.front.shown.empty());
  EXPECT_EQ(w.front.shown.front(), "Please wait: Testing server capabilities (step 1 of 23)");
  EXPECT_EQ(w.front.shown.back(), "Please wait: Testing server capabilities (step " +
                                      std::to_string(page.test().steps()) + " of 23)");
  // The page's simulated Next moves on without a second test.
  EXPECT_EQ(page.leave(w.web.url(w.folder), false, true).what, HttpSettings::Leave::allow);

  const std::string review = review_summary(w.rig.ctx->settings(), w.rig.ctx->caps);
  EXPECT_NE(review.find("\tPHP Version:\t8.2.7\n"), std::string::npos) << review;
  EXPECT_NE(review.find("\tInstalled:\t\t4.1\n"), std::string::npos) << review;
  EXPECT_NE(review.find("\tDirectory URL:\t" + w.web.url(w.folder) + "\n"), std::string::npos);
  EXPECT_EQ(review.find(tvtest::kRouterWebPassword), std::string::npos);
}

TEST(PagesOnTheWire, WebTestOnAnAddressThatServesNothingFails) {
  LocalWeb w("wire_web_404", "www/");
  ASSERT_NO_FATAL_FAILURE(w.prepare());
  HttpSettings page(*w.rig.ctx);
  page.shown();
  ASSERT_EQ(page.leave(w.web.url("elsewhere/"), false, true).what, HttpSettings::Leave::start_test);
  ASSERT_TRUE(w.rig.ctx->tasks().start_check(EngineTask::check_web_server, w.front.queue));
  const WebTest::Decision d = w.front.until_decided(page.test());
  ASSERT_EQ(d.what, WebTest::Do::failed);
  EXPECT_EQ(d.text.rfind("A folder 'shop' has been created, but cannot be located\non the web "
                         "server.", 0),
            0u)
      << d.text;
  EXPECT_FALSE(w.rig.ctx->check_flags().web_checked);
}

}  // namespace
}  // namespace tv
