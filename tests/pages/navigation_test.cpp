// The wizard's page flow as a table: for each page, where Next and Back lead by the package's
// options (licence, intro file, local install offered, web server needed), the intro page's
// choice, local or remote, the installation type page's choice, a selected previous
// installation and the progress steps it loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/pages/navigation.h"
#include "engine/pages/page_helpers.h"

namespace tv {
namespace {

using P = PageId;

// Package options by letter: L licence, I intro file, O local install offered, W web server
// needed. State by letter: R remote, M "this machine" chosen, S a previous installation
// selected, u/v/p the steps uploaded, verified, post-install run.
FlowFacts facts(const std::string& package, int action = chosen::fresh, const std::string& state = "") {
  auto has = [](const std::string& s, char c) { return s.find(c) != std::string::npos; };
  FlowFacts f;
  f.has_license = has(package, 'L');
  f.has_intro_file = has(package, 'I');
  f.offer_local_install = has(package, 'O');
  f.web_server_needed = has(package, 'W');
  f.chosen_action = action;
  f.remote = has(state, 'R');
  f.this_machine = has(state, 'M');
  f.record_selected = has(state, 'S');
  f.uploaded = has(state, 'u');
  f.verified = has(state, 'v');
  f.post_install = has(state, 'p');
  return f;
}

constexpr int fresh = chosen::fresh, cont = chosen::continue_install, conf = chosen::configure;

struct Case {
  const char* what;
  PageId page;
  FlowFacts f;
  PageId next, back;
};

TEST(PageFlow, NextAndBackOfEveryPage) {
  const Case cases[] = {
      // intro: Back never; Next by the choice
      {"fresh, every document", P::intro, facts("LIOW"), P::license, P::none},
      {"fresh, no licence", P::intro, facts("IOW"), P::intro_file, P::none},
      {"fresh, no documents", P::intro, facts("OW"), P::install_type, P::none},
      {"fresh, nothing offered", P::intro, facts("W"), P::ftp_account, P::none},
      {"fresh on a selected remote one", P::intro, facts("LIOW", fresh, "RS"), P::ftp_account, P::none},
      {"fresh on a selected local one", P::intro, facts("LIOW", fresh, "S"), P::install_location, P::none},
      {"configure remote", P::intro, facts("LIOW", conf, "RS"), P::ftp_account, P::none},
      {"configure local", P::intro, facts("LIOW", conf, "S"), P::install_location, P::none},
      {"continue, not uploaded", P::intro, facts("LIOW", cont, "RSv"), P::ftp_account, P::none},
      {"continue, not verified", P::intro, facts("LIOW", cont, "Su"), P::install_location, P::none},
      {"continue, verified, web", P::intro, facts("LIOW", cont, "RSuv"), P::http, P::none},
      {"continue, verified, no web", P::intro, facts("LIO", cont, "RSuv"), P::done, P::none},
      {"continue, post-install run", P::intro, facts("LIOW", cont, "RSuvp"), P::done, P::none},
      // licence
      {"licence, notes follow", P::license, facts("LIOW"), P::intro_file, P::intro},
      {"licence, no notes", P::license, facts("LOW"), P::install_type, P::intro},
      {"licence, no notes, remote only", P::license, facts("LW"), P::ftp_account, P::intro},
      // intro file
      {"notes after the licence", P::intro_file, facts("LIOW"), P::install_type, P::license},
      {"notes without licence", P::intro_file, facts("IW"), P::ftp_account, P::intro},
      // installation type
      {"type, this machine", P::install_type, facts("LIOW", fresh, "M"), P::install_location, P::intro_file},
      {"type, remote", P::install_type, facts("LOW", fresh, "R"), P::ftp_account, P::license},
      {"type, no documents", P::install_type, facts("OW"), P::ftp_account, P::intro},
      // install location
      {"location, web", P::install_location, facts("LIOW"), P::http, P::install_type},
      {"location, no web", P::install_location, facts("LIO"), P::review, P::install_type},
      {"location, continued, no web", P::install_location, facts("LIO", cont, "Suv"), P::done, P::intro},
      {"location, configure", P::install_location, facts("LIOW", conf, "S"), P::http, P::intro},
      {"location, fresh on a selected one", P::install_location, facts("LIOW", fresh, "S"), P::http, P::intro},
      // FTP account: Back as the install location's
      {"ftp, web", P::ftp_account, facts("LIOW", fresh, "R"), P::http, P::install_type},
      {"ftp, no web", P::ftp_account, facts("LIO", fresh, "R"), P::review, P::install_type},
      {"ftp, configure", P::ftp_account, facts("LIOW", conf, "RS"), P::done, P::intro},
      {"ftp, nothing offered", P::ftp_account, facts("W", fresh, "R"), P::http, P::intro},
      {"ftp, notes only", P::ftp_account, facts("IW", fresh, "R"), P::http, P::intro_file},
      {"ftp, no web, nothing offered", P::ftp_account, facts("", fresh, "R"), P::review, P::intro},
      // HTTP
      {"http remote", P::http, facts("LIOW", fresh, "R"), P::review, P::ftp_account},
      {"http local", P::http, facts("LIOW"), P::review, P::install_location},
      {"http, continued and verified", P::http, facts("LIOW", cont, "RSuv"), P::done, P::intro},
      {"http, continued, not verified", P::http, facts("LIOW", cont, "RSu"), P::review, P::intro},
      // review and actions: the HTTP page is skipped backwards without a web server
      {"review, web", P::review, facts("LIOW", fresh, "R"), P::actions, P::http},
      {"review, no web, remote", P::review, facts("LIO", fresh, "R"), P::actions, P::ftp_account},
      {"review, no web, local", P::review, facts("LIO"), P::actions, P::install_location},
      {"actions, web", P::actions, facts("LIOW"), P::done, P::http},
      {"actions, no web", P::actions, facts("LIO", fresh, "R"), P::done, P::ftp_account},
      {"actions, no web, continued", P::actions, facts("LIO", cont, "RS"), P::done, P::intro},
      // done: Finish
      {"done", P::done, facts("LIOW"), P::none, P::actions},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_page(c.page, c.f), c.next) << c.what;
    EXPECT_EQ(previous_page(c.page, c.f), c.back) << c.what;
  }
}

// Whole roads, Next from the intro page to Finish and Back from the done page: no page twice,
// and Back retraces Next.
std::vector<PageId> walk(PageId from, const FlowFacts& f, bool forward) {
  std::vector<PageId> road;
  for (PageId p = from; p != P::none && road.size() < 20;
       p = forward ? next_page(p, f) : previous_page(p, f))
    road.push_back(p);
  return road;
}

TEST(PageFlow, RoadsThroughTheWizard) {
  struct Road {
    const char* what;
    FlowFacts f;
    std::vector<PageId> pages;
  };
  const Road roads[] = {
      {"the sample, installed here", facts("LIOW", fresh, "M"),
       {P::intro, P::license, P::intro_file, P::install_type, P::install_location, P::http,
        P::review, P::actions, P::done}},
      {"the sample, uploaded", facts("LIOW", fresh, "R"),
       {P::intro, P::license, P::intro_file, P::install_type, P::ftp_account, P::http, P::review,
        P::actions, P::done}},
      {"nothing offered, no web server", facts("", fresh, "R"),
       {P::intro, P::ftp_account, P::review, P::actions, P::done}},
  };
  for (const Road& r : roads) {
    EXPECT_EQ(walk(P::intro, r.f, true), r.pages) << r.what;
    std::vector<PageId> back(r.pages.rbegin(), r.pages.rend());
    // Back from the done page skips the review page.
    back.erase(std::find(back.begin(), back.end(), P::review));
    EXPECT_EQ(walk(P::done, r.f, false), back) << r.what;
  }
}

TEST(PageFlow, HelpPageNames) {
  const char* names[] = {"",    "intro", "license", "introfile", "localremote", "loc",
                         "ftp", "http",  "review",  "actions",   "done"};
  for (int i = 0; i <= 10; ++i) EXPECT_STREQ(page_name(static_cast<PageId>(i)), names[i]);
}

}  // namespace
}  // namespace tv
