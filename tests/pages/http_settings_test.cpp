// The HTTP page's decisions: its guidance texts, what leaving it stores and starts, the "not
// running yet" question, and the web test driver's step counting, login request and results.
#include <gtest/gtest.h>

#include "checks/check_rig.h"
#include "engine/pages/http_settings.h"
#include "engine/pages/page_helpers.h"
#include "engine/checks/server_probes.h"

namespace tv {
namespace {

using test::CheckRig;
using Leave = HttpSettings::Leave;

// A package with a post-install script wants the web address.
const char* const kNeedsWeb = R"(, "post_install_script_path": "post-install.php")";

TEST(HttpPage, ShownTextsForRemoteAndLocal) {
  struct Case {
    bool remote;
    const char* ftp_dir;
    const char* title;
    const char* guidance;
    bool sftp = false;
  };
  const Case cases[] = {
      {true, "www/", "Web Server Settings",
       "You entered 'www/' for the install location on your FTP server.\nPlease enter the URL of "
       "the install location on your web server."},
      {true, "", "Web Server Settings",
       "You entered your FTP home folder for the install location on your FTP server.\nPlease "
       "enter the URL of the install location on your web server."},
      {true, "www/", "Web Server Settings",
       "You entered 'www/' for the install location on your SFTP server.\nPlease enter the URL of "
       "the install location on your web server.",
       true},
      {true, "", "Web Server Settings",
       "You entered your SFTP home folder for the install location on your SFTP server.\nPlease "
       "enter the URL of the install location on your web server.",
       true},
      {false, "", "Local Web Server Settings",
       "You entered the following path for the install location on your computer:\n/srv/www/\n\n"
       "Please enter the URL of the install location on your local web server."},
  };
  for (const Case& c : cases) {
    CheckRig rig("http_shown");
    rig.ctx->set_remote(c.remote);
    rig.ctx->settings().ftp_dir = c.ftp_dir;
    rig.ctx->settings().sftp = c.sftp;
    rig.ctx->set_local_dir("/srv/www/");
    rig.ctx->set_http_url("http://example.com/");
    rig.ctx->check_flags().web_result = 1;
    HttpSettings page(*rig.ctx);
    const HttpSettings::View v = page.shown();
    EXPECT_EQ(v.title, c.title);
    EXPECT_EQ(v.subtitle, c.remote ? "Please enter the URL corresponding to the install location"
                                   : "Please enter the URL corresponding to the local install folder");
    EXPECT_EQ(v.guidance, c.guidance);
    EXPECT_EQ(v.address, "http://example.com/");
    EXPECT_FALSE(v.address_read_only);
    EXPECT_EQ(rig.ctx->check_flags().web_result, 0);
  }
}

// The address is locked only when both conditions hold: the action is continue_install and the
// saved settings carry a non-empty URL. A continued installation with no saved URL must stay
// editable, or the user could never supply one.
TEST(HttpPage, ContinuedInstallationKeepsItsKnownAddress) {
  struct Case {
    int action;
    const char* saved_url;
    bool read_only;
  };
  const Case cases[] = {
      {chosen::continue_install, "http://example.com/", true},
      {chosen::continue_install, "", false},
      {chosen::fresh, "http://example.com/", false},
  };
  for (const Case& c : cases) {
    CheckRig rig("http_continued");
    rig.ctx->set_chosen_action(c.action);
    InstallSettings saved;
    saved.http_url = c.saved_url;
    HttpSettings page(*rig.ctx);
    EXPECT_EQ(page.shown(&saved).address_read_only, c.read_only) << c.action << c.saved_url;
  }
}

TEST(HttpPage, LeavingForwardDecides) {
  struct Case {
    const char* name;
    const char* typed;
    bool no_server;
    int action;
    bool uploaded_and_verified;
    bool web_checked;
    Leave what;
    // True in every row, because no row claims that the web server is missing; even a refused
    // address leaves the need in place.
    bool needs_after;
    bool web_checked_after;
  };
  const Case cases[] = {
      {"new address is tested", "example.com/app", false, chosen::fresh, false, false,
       Leave::start_test, true, false},
      {"tested address goes on", "http://old.example.com/", false, chosen::fresh, false, true,
       Leave::allow, true, true},
      {"changed address is tested again", "http://new.example.com/", false, chosen::fresh, false,
       true, Leave::start_test, true, false},
      {"empty is refused", "  ", false, chosen::fresh, false, false, Leave::refuse, true, false},
      {"bare scheme is refused", "http://", false, chosen::fresh, false, false, Leave::refuse,
       true, false},
      {"uploaded and verified continues untested", "http://new.example.com/", false,
       chosen::continue_install, true, false, Leave::allow, true, false},
      {"uploaded only is tested", "http://new.example.com/", false, chosen::continue_install,
       false, false, Leave::start_test, true, false},
  };
  for (const Case& c : cases) {
    CheckRig rig("http_leave");
    rig.ctx->set_http_url("http://old.example.com/");
    rig.ctx->set_chosen_action(c.action);
    // One flag drives both steps, so the page sees them either both done or both open.
    rig.ctx->set_step(Step::package_uploaded, c.uploaded_and_verified);
    rig.ctx->set_step(Step::product_verified, c.uploaded_and_verified);
    // Both later steps start out as done, so that the end of the loop can tell whether leaving the
    // page cleared them.
    rig.ctx->set_step(Step::post_install_script, true);
    rig.ctx->set_step(Step::product_configured, true);
    rig.ctx->check_flags().web_checked = c.web_checked;
    HttpSettings page(*rig.ctx);
    page.shown();
    const HttpSettings::Decision d = page.leave(c.typed, c.no_server, true);
    EXPECT_EQ(d.what, c.what) << c.name;
    // The message is compared only for refusals; the other rows check the decision and the stored
    // state.
    if (c.what == Leave::refuse) {
      EXPECT_EQ(d.text, "Please enter a valid URL for your web server,\nor uncheck the 'Use target "
                        "web server' box,\nthen click Next to try again.");
    }
    // The normalized text is stored whatever the decision, even when the page refuses it.
    EXPECT_EQ(rig.ctx->settings().http_url, normalize_web_address(c.typed)) << c.name;
    EXPECT_EQ(rig.ctx->needs_web_address(), c.needs_after) << c.name;
    EXPECT_EQ(rig.ctx->check_flags().web_checked, c.web_checked_after) << c.name;
    // What ran against the old address is done again for a new one.
    const bool changed = normalize_web_address(c.typed) != "http://old.example.com/";
    // Only the row that retypes the old address keeps both steps. The continued row is let through
    // without a test, yet its address is new, so its steps are cleared as well.
    EXPECT_EQ(rig.ctx->step(Step::post_install_script), !changed) << c.name;
    EXPECT_EQ(rig.ctx->step(Step::product_configured), !changed) << c.name;
  }
}

// The question takes two calls: leave() returns ask_no_server, and no_server_answered() then turns
// the user's answer into the final decision. The need for a web address is dropped only by a yes.
TEST(HttpPage, NotRunningYetAsksFirstAndThenGoesOnWithoutTheWebServer) {
  CheckRig rig("http_no_server", kNeedsWeb);
  // The question depends on this need, so the test stops here if the package's script did not
  // create it.
  ASSERT_TRUE(rig.ctx->needs_web_address());
  HttpSettings page(*rig.ctx);
  page.shown();
  // A bare scheme is refused when a server is expected; with the box set to no server, the
  // question comes instead of the refusal.
  HttpSettings::Decision d = page.leave("http://", true, true);
  EXPECT_EQ(d.what, Leave::ask_no_server);
  EXPECT_EQ(d.text,
            "The Shop installer requires access to a\nweb server for some installation tasks.\n\n"
            "Installation can be completed by running this installer\nagain at a later time\n");
  // Answering no keeps the user on the page and changes nothing, which is why the same leave()
  // call below asks again.
  EXPECT_EQ(page.no_server_answered(false).what, Leave::stay);
  EXPECT_TRUE(rig.ctx->needs_web_address());

  ASSERT_EQ(page.leave("http://", true, true).what, Leave::ask_no_server);
  EXPECT_EQ(page.no_server_answered(true).what, Leave::allow);
  EXPECT_FALSE(rig.ctx->needs_web_address());
  // Asked only while the web address is still wanted.
  EXPECT_EQ(page.leave("http://", true, true).what, Leave::allow);
  // Unchecking it again wants the address and tests it.
  EXPECT_EQ(page.leave("example.com", false, true).what, Leave::start_test);
  // The yes given earlier is not final: leaving with no_server false turns the need on again.
  EXPECT_TRUE(rig.ctx->needs_web_address());
}

// The no-server argument is true here, but going back neither asks the question nor drops the
// need. The address is still normalized before it is stored: the spaces are trimmed, and the
// scheme and closing slash are added.
TEST(HttpPage, GoingBackStoresTheAddressOnly) {
  CheckRig rig("http_back", kNeedsWeb);
  HttpSettings page(*rig.ctx);
  page.shown();
  EXPECT_EQ(page.leave(" example.com/app ", true, false).what, Leave::allow);
  EXPECT_EQ(rig.ctx->settings().http_url, "http://example.com/app/");
  EXPECT_TRUE(rig.ctx->needs_web_address());
}

// A single driver handles all the rows in order, so each expected number depends on the rows
// before it. The counter runs 1, 2, 2, 2, 3 and then returns to 1.
TEST(WebTestDriver, StepsCountFromTheFirstProbe) {
  CheckRig rig("webtest_steps");
  WebTest test(*rig.ctx);
  struct Report {
    tv::Status code;
    const char* shown;  // "" when the text stays as it was
  };
  // The two removal codes neither show a text nor advance the counter, so the code after them is
  // step 3 and not step 5.
  const Report statuses[] = {
      {probe_status::encoded_upload, "Please wait: Testing server capabilities (step 1 of 23)"},
      {status::loader_install, "Please wait: Testing server capabilities (step 2 of 23)"},
      {status::removal, ""},
      {status::removal_2, ""},
      {tv::Status{9}, "Please wait: Testing server capabilities (step 3 of 23)"},
      // A second test begins again at 1.
      {probe_status::encoded_upload, "Please wait: Testing server capabilities (step 1 of 23)"},
  };
  for (const Report& s : statuses) {
    const WebTest::Decision d = test.on_status(s.code);
    // An empty expected text means that the driver must answer nothing; otherwise it must answer
    // show_status.
    EXPECT_EQ(d.what, *s.shown ? WebTest::Do::show_status : WebTest::Do::nothing)
        << code_number(s.code);
    EXPECT_EQ(d.text, s.shown) << code_number(s.code);
  }
  // The repeated encoded_upload set the counter back, so it holds 1 and not the total of 4 counted
  // statuses.
  EXPECT_EQ(test.steps(), 1);
}

// The web result and the end of the test arrive separately. on_web_result() only records the flag,
// and the page may count the address as checked only after on_done() reports web_tested.
TEST(WebTestDriver, ResultsOfTheTest) {
  CheckRig rig("webtest_results");
  WebTest test(*rig.ctx);
  EXPECT_EQ(test.on_web_result(true).what, WebTest::Do::nothing);
  EXPECT_EQ(rig.ctx->check_flags().web_result, 1);
  // Another task's done code must not pass the test, even though a good web result is already
  // recorded.
  EXPECT_EQ(test.on_done(done::tidy_done, "").what, WebTest::Do::nothing);
  EXPECT_FALSE(rig.ctx->check_flags().web_checked);
  EXPECT_EQ(test.on_done(done::web_tested, "").what, WebTest::Do::passed);
  EXPECT_TRUE(rig.ctx->check_flags().web_checked);

  const WebTest::Decision failed = test.on_error(error::web_test, "A server error (code 500)");
  EXPECT_EQ(failed.what, WebTest::Do::failed);
  EXPECT_EQ(failed.text, "A server error (code 500)");
  // The login request is a code of its own; no text of a failure is taken for it.
  EXPECT_EQ(test.on_error(error::web_login, "").what, WebTest::Do::ask_login);
  // The error code alone decides: under web_test, even the text ACCESS is an ordinary failure and
  // does not ask for a login.
  EXPECT_EQ(test.on_error(error::web_test, "ACCESS").what, WebTest::Do::failed);
  // The login goes into the shared settings and the driver asks for a restart, so the test has to
  // run again before it can pass.
  EXPECT_EQ(test.login_given("web", "pw").what, WebTest::Do::restart);
  EXPECT_EQ(rig.ctx->settings().http_user, "web");
  EXPECT_EQ(rig.ctx->settings().http_password, "pw");
}

// The end of the task is judged by whether web_tested was seen before it. Without that, the driver
// supplies its own failure text, so the page is not left waiting for a result that will not come.
TEST(WebTestDriver, TaskGoneWithoutItsResult) {
  CheckRig rig("webtest_gone");
  WebTest test(*rig.ctx);
  const WebTest::Decision d = test.on_task_ended();
  EXPECT_EQ(d.what, WebTest::Do::failed);
  EXPECT_EQ(d.text, "The web server test ended without a result.");
  // Its result came before its end: the test has passed.
  test.on_done(done::web_tested, "");
  // The same driver reported a failure above; a web_tested that arrives afterwards is enough to
  // turn the next end into a pass.
  EXPECT_EQ(test.on_task_ended().what, WebTest::Do::passed);
}

}  // namespace
}  // namespace tv
