/*
 * Decides the page order in both directions from a FlowFacts value alone. flow_facts() collects
 * those facts from the context and its package; next_page() and previous_page() then change
 * nothing. A page that does not apply is skipped by asking for the neighbour of that page with the
 * same facts. The two directions have to be changed together, or Back would lead to pages the user
 * never saw.
 */
#include "engine/pages/navigation.h"

#include "engine/run/install_context.h"
#include "engine/pages/page_helpers.h"

namespace tv {

// The number of the PageId is the index, so the names must stay in the enum's order and the bound
// must grow with them. A value outside the table gives an empty name.
const char* page_name(PageId page) {
  static const char* const names[] = {"",     "intro", "license", "introfile", "localremote", "loc",
                                      "ftp",  "http",  "review",  "actions",   "done"};
  const int i = static_cast<int>(page);
  return i >= 0 && i <= 10 ? names[i] : "";
}

FlowFacts flow_facts(InstallContext& ctx, bool record_selected, bool this_machine) {
  const PackageInfo& p = ctx.package();
  FlowFacts f;
  f.has_license = !p.license.name.empty();
  f.has_intro_file = !p.intro_file.name.empty();
  f.offer_local_install = p.offer_local_install;
  // From the package each time: the settings' copy is only computed once the package loaded.
  f.web_server_needed = p.needs_web_address();
  f.remote = ctx.settings().remote;
  f.this_machine = this_machine;
  f.chosen_action = ctx.chosen_action();
  f.record_selected = record_selected;
  f.uploaded = ctx.step(Step::package_uploaded);
  f.verified = ctx.step(Step::product_verified);
  f.post_install = ctx.step(Step::post_install_script);
  return f;
}

namespace {

// Follows the stored target, unlike the installation type page, which goes by the choice passed in
// as this_machine.
PageId target_page(const FlowFacts& f) { return f.remote ? PageId::ftp_account : PageId::install_location; }

PageId after_intro_documents(const FlowFacts& f) {
  return f.offer_local_install ? PageId::install_type : PageId::ftp_account;
}

PageId intro_next(const FlowFacts& f) {
  switch (f.chosen_action) {
    case chosen::configure:
      return target_page(f);
    case chosen::continue_install:
      // Unless both steps are done the target page is needed again. With both done, a completed
      // post-install script leads straight to the last page.
      if (!(f.uploaded && f.verified)) return target_page(f);
      if (f.post_install) return PageId::done;
      // Without a web server this also ends at done, because next_page() sees a continued
      // installation that is uploaded and verified.
      return f.web_server_needed ? PageId::http : next_page(PageId::http, f);
    default:
      // A selected record skips the licence, the notes and the installation type even for a fresh
      // install.
      if (f.record_selected) return target_page(f);
      if (f.has_license) return PageId::license;
      if (f.has_intro_file) return PageId::intro_file;
      return after_intro_documents(f);
  }
}

}  // namespace

PageId next_page(PageId page, const FlowFacts& f) {
  switch (page) {
    case PageId::intro:
      return intro_next(f);
    case PageId::license:
      return f.has_intro_file ? PageId::intro_file : after_intro_documents(f);
    case PageId::intro_file:
      return after_intro_documents(f);
    case PageId::install_type:
      return f.this_machine ? PageId::install_location : PageId::ftp_account;
    case PageId::install_location:
      return f.web_server_needed ? PageId::http : next_page(PageId::http, f);
    case PageId::ftp_account:
      // Configuring goes from the account page directly to the end, without the web address,
      // review or actions.
      if (f.chosen_action == chosen::configure) return PageId::done;
      return f.web_server_needed ? PageId::http : next_page(PageId::http, f);
    case PageId::http:
      if (f.chosen_action == chosen::continue_install && f.uploaded && f.verified) return PageId::done;
      return PageId::review;
    case PageId::review:
      return PageId::actions;
    case PageId::actions:
      return PageId::done;
    case PageId::done:
    case PageId::none:
      break;
  }
  return PageId::none;
}

PageId previous_page(PageId page, const FlowFacts& f) {
  switch (page) {
    case PageId::intro:
    case PageId::none:
      return PageId::none;
    case PageId::license:
      return PageId::intro;
    case PageId::intro_file:
      return f.has_license ? PageId::license : PageId::intro;
    case PageId::install_type:
      if (f.has_intro_file) return PageId::intro_file;
      return f.has_license ? PageId::license : PageId::intro;
    case PageId::install_location:
    case PageId::ftp_account:
      // Mirrors intro_next(): a continued, configured or selected installation came here straight
      // from the intro, so Back returns there.
      if (f.chosen_action != chosen::fresh || f.record_selected) return PageId::intro;
      // When the type page is not offered, its predecessor is used: the notes, else the licence,
      // else the intro.
      return f.offer_local_install ? PageId::install_type : previous_page(PageId::install_type, f);
    case PageId::http:
      // A continued installation goes back to the intro even if it came through its target page.
      if (f.chosen_action == chosen::continue_install) return PageId::intro;
      return target_page(f);
    case PageId::review:
    case PageId::actions:
      // The review page is skipped backwards: once the actions ran there is nothing to review.
      return f.web_server_needed ? PageId::http : previous_page(PageId::http, f);
    case PageId::done:
      return PageId::actions;
  }
  return PageId::none;
}

}  // namespace tv
