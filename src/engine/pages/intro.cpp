/*
 * Lists the recorded installations and prepares the context for the action chosen. list_previous()
 * fills rows_, whose indexes next_enabled(), next() and remove() take. next() loads the selected
 * record or resets progress while selection_changed_ is set, and leaving() stores the action and,
 * going forward, clears that flag. Until then each call of next() repeats its effects.
 */
#include "engine/pages/intro.h"

#include "engine/run/install_context.h"
#include "engine/pages/page_helpers.h"
#include "engine/pages/wizard_frame.h"
#include "platform/paths.h"
#include "platform/translate.h"
#include "transfer/transfer_switches.h"

namespace tv {

int chosen_action_of(IntroChoice choice) {
  switch (choice) {
    case IntroChoice::continue_install:
      return chosen::continue_install;
    case IntroChoice::configure:
      return chosen::configure;
    default:
      return chosen::fresh;
  }
}

namespace {

// The folder and the package folder inside it as one path, whatever the folder ends with.
std::string folder_and_package(const std::string& folder, const std::string& package_folder) {
  // "/www" and "app" give "/www/app", as does "/www/" with "app". An empty folder gives just
  // "app", so no leading slash turns it into an absolute path.
  if (folder.empty() || folder.back() == '/' || package_folder.empty()) return folder + package_folder;
  return folder + "/" + package_folder;
}

bool steps_done_to_post_install(const ProgressSteps& s) { return s[0] && s[2] && s[3]; }

}  // namespace

IntroPage::IntroPage(InstallContext& ctx, WizardFrame& frame, RecordRoots roots)
    : ctx_(ctx), frame_(frame), roots_(std::move(roots)) {}

// Built anew for each use around the context's own settings and steps, so a load() acts on the
// current installation.
InstallRecord IntroPage::record() {
  const PackageInfo& p = ctx_.package();
  return InstallRecord(ctx_.settings(), ctx_.steps(),
                       {p.package_id, p.package_name, p.packager_version, p.product_version}, roots_);
}

std::string IntroPage::title() const {
  return tr_fill("Welcome to the %s\nInstallation Wizard.", ctx_.package().package_name);
}

std::string IntroPage::welcome() const {
  return tr_fill(
      "This wizard will install %s\nonto your local machine or onto a remote server.\n\nClick "
      "Next to continue, or Cancel to exit.",
      ctx_.package().package_name);
}

bool IntroPage::configure_possible() const { return !ctx_.package().config_files.empty(); }

IntroPage::Offer IntroPage::list_previous() {
  Offer offer;
  rows_.clear();
  InstallRecord rec = record();
  std::vector<std::string> keys;
  if (!rec.list_installations(keys)) return offer;
  bool any_unfinished = false;
  for (const std::string& key : keys) {
    PreviousInstallation row;
    row.key = key;
    // Declared inside the loop so that values one record lacks cannot carry over from the row
    // before.
    SettingsSnapshot s;
    rec.read_settings(key, s);
    const std::string version = rec.read_product_version(key);
    rec.read_steps(key, row.steps);
    if (s.remote) {
      row.domain = s.ftp_host;
      row.directory = folder_and_package(s.ftp_dir, s.package_folder_name);
      row.user = s.ftp_user;
    } else {
      row.domain = tr("Local Install");
      row.directory = display_path(folder_and_package(s.local_dir, s.package_folder_name));
    }
    row.version_stage = version + " (" + stage_word(row.steps) + ")";
    row.unfinished = !(row.steps[2] && row.steps[3]);
    any_unfinished = any_unfinished || row.unfinished;
    rows_.push_back(std::move(row));
  }
  offer.configure = configure_possible();
  offer.continue_install = any_unfinished;
  // When every installation is finished and the package has no configuration files, there is
  // nothing to choose, although rows_ is still filled.
  offer.choices = offer.configure || offer.continue_install;
  if (offer.choices)
    offer.message = tr("A previous installation of this package has been detected.\n") +
                    tr("Choose an option below to modify an existing installation or\ninstall a "
                       "fresh copy.\n");
  return offer;
}

bool IntroPage::next_enabled(IntroChoice choice, std::optional<size_t> row) const {
  // The index is checked against the current rows, since it may be absent or out of range;
  // rows_[*row] is only reached when this holds.
  const bool selected = row && *row < rows_.size();
  switch (choice) {
    case IntroChoice::configure:
      return selected;
    case IntroChoice::continue_install:
      // One that ran to its post-install script has nothing left to continue.
      return selected && !steps_done_to_post_install(rows_[*row].steps);
    default:
      return true;
  }
}

PageId IntroPage::next(IntroChoice choice, std::optional<size_t> row) {
  const bool selected = row && *row < rows_.size();
  frame_.record_selected = selected;
  if (selected && selection_changed_) {
    // Cleared before the load, so a password or passphrase from another selection cannot survive
    // where the record supplies none.
    ctx_.settings().ftp_password.clear();
    ctx_.settings().ssh_key_passphrase.clear();
    InstallRecord rec = record();
    if (rec.load(rows_[*row].key)) {
      SetActiveMode(!rec.passive_mode());
      // Taken after load(), so the frame's copy holds the loaded values.
      frame_.loaded_settings = ctx_.snapshot();
    }
  }
  // Runs after the load above on purpose: with a row selected and a fresh install chosen, the
  // loaded steps are wiped again and a new work folder is made.
  if (chosen_action_of(choice) == chosen::fresh && selection_changed_) {
    ctx_.steps() = ProgressSteps{};
    ctx_.check_flags().clear();
    ctx_.new_work_folder();
  }
  FlowFacts facts = frame_.facts(false);
  // leaving() has not yet stored the new action when the next page is asked for, so the facts must
  // take it from the choice.
  facts.chosen_action = chosen_action_of(choice);
  return next_page(PageId::intro, facts);
}

void IntroPage::leaving(IntroChoice choice, bool forward) {
  const int action = chosen_action_of(choice);
  const int before = ctx_.chosen_action();
  ctx_.set_chosen_action(action);
  // Only a change to fresh clears the fields; coming back to a page that was already fresh keeps
  // what the user entered.
  if (action == chosen::fresh && before != chosen::fresh) {
    // What the continued or configured installation had loaded is not this new one's.
    InstallSettings& s = ctx_.settings();
    s.ftp_host.clear();
    s.ftp_dir.clear();
    s.ftp_user.clear();
    s.ftp_password.clear();
    s.ssh_key_file.clear();
    s.ssh_key_passphrase.clear();
    // The HTTP page treats this bare prefix as no address.
    s.http_url = "http://";
    s.http_user.clear();
    s.http_password.clear();
    s.local_dir.clear();
    s.ftp_port = 21;
  }
  // Going back leaves the flag as it is, so a pending load or reset still happens at the next
  // next().
  if (forward) selection_changed_ = false;
}

std::optional<size_t> IntroPage::remove(size_t row) {
  if (row >= rows_.size()) return std::nullopt;
  InstallRecord rec = record();
  rec.remove(rows_[row].key);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  // The same index may now mean another installation, so next() has to load again.
  selection_changed_ = true;
  if (rows_.empty()) return std::nullopt;
  // With three rows, removing row 0 selects the new row 0, and removing row 2 selects row 1.
  return row < rows_.size() ? row : rows_.size() - 1;
}

// If the name is 10 pixels wide per point, 20, 18 and 16 give 200, 180 and 160, and 14 is the
// first to fit with 140. The fallback 6 is returned without being measured.
int fit_name_point_size(const std::function<int(int)>& width_at) {
  for (int size = 20; size >= 8; size -= 2)
    if (width_at(size) <= 151) return size;
  return 6;
}

}  // namespace tv
