#pragma once
// Which page follows which. The wizard's ten pages in chain order, and the Back and Next rules
// that skip pages by the package's options, the intro page's choice and the local/remote
// choice. A rule that skips a page asks that page's own rule in the same direction.
#include <string>

namespace tv {

class InstallContext;

// In chain order; the value is also the page's number on the help page.
enum class PageId : int {
  none = 0,
  intro = 1,
  license = 2,
  intro_file = 3,
  install_type = 4,
  install_location = 5,
  ftp_account = 6,
  http = 7,
  review = 8,
  actions = 9,
  done = 10,
};

// The help page's name of a page ("intro", "license", ...); empty for none.
const char* page_name(PageId page);

// Everything the rules read, taken fresh whenever the wizard asks.
struct FlowFacts {
  bool has_license = false;      // the package's licence document has a name
  bool has_intro_file = false;   // its intro-file document has a name
  bool offer_local_install = false;
  bool web_server_needed = false;  // post-install script, launch page or encoded files
  bool remote = false;
  bool this_machine = false;     // "Install to this machine" chosen on the installation type page
  int chosen_action = 0;         // chosen::fresh, continue_install or configure
  bool record_selected = false;  // a previous installation is selected on the intro page
  bool uploaded = false, verified = false, post_install = false;  // progress steps 0, 2, 3
};

// The facts of a run: package options, settings and steps of `ctx`; the intro page's and the
// installation type page's state are the caller's.
FlowFacts flow_facts(InstallContext& ctx, bool record_selected, bool this_machine);

// PageId::none for the intro page's Back and the done page's Next (Finish). The intro page's
// Next reads `chosen_action` as the choice its radio buttons show now.
PageId next_page(PageId page, const FlowFacts& facts);
PageId previous_page(PageId page, const FlowFacts& facts);

}  // namespace tv
