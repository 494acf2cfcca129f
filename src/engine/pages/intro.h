#pragma once
// The intro page: the package's earlier installations on this machine with their stages, the
// choice between a fresh install, continuing one and configuring one, and the settings that
// choice loads into the install context when the user goes on.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/pages/navigation.h"
#include "platform/record_store.h"
#include "state/install_record.h"

namespace tv {

class InstallContext;
class WizardFrame;

// One row of the previous-installations list.
struct PreviousInstallation {
  std::string key;  // the installation's key in the record
  std::string domain, directory, user, version_stage;
  ProgressSteps steps{};
  bool unfinished = false;  // not yet "installed" or "configured": it can be continued
};

enum class IntroChoice { none, fresh, continue_install, configure };
// chosen::fresh for fresh and none, chosen::continue_install, chosen::configure.
int chosen_action_of(IntroChoice choice);

class IntroPage {
 public:
  IntroPage(InstallContext& ctx, WizardFrame& frame,
            RecordRoots roots = RecordRoots::from_environment());

  // "Welcome to the <name>\nInstallation Wizard." and the welcome text, with the package name.
  std::string title() const;
  std::string welcome() const;
  // The package has configuration files, so an installation of it can be configured.
  bool configure_possible() const;

  // What the page offers the first time it is shown.
  struct Offer {
    bool choices = false;  // false: only the welcome, no choices and no list
    std::string message;   // replaces the welcome when there are choices
    bool configure = false, continue_install = false;
  };
  // Reads the record (once: the page does not change its mind when the user comes back).
  Offer list_previous();
  const std::vector<PreviousInstallation>& rows() const { return rows_; }

  // A radio button or the list selection changed.
  void choice_changed() { selection_changed_ = true; }
  bool next_enabled(IntroChoice choice, std::optional<size_t> row) const;

  // The Next rule. Asked whenever the wizard wants to know the next page, and it has effects:
  // it loads the selected installation's settings, steps and FTP mode when the selection
  // changed since the last load, and starts afresh for a fresh install.
  PageId next(IntroChoice choice, std::optional<size_t> row);
  // The page-changing notification (either direction).
  void leaving(IntroChoice choice, bool forward);

  // Deletes the installation's record and its row; the row to select afterwards (the one now
  // at the same place, else the last), none when the list is empty or nothing was removed.
  std::optional<size_t> remove(size_t row);

 private:
  InstallRecord record();

  InstallContext& ctx_;
  WizardFrame& frame_;
  RecordRoots roots_;
  std::vector<PreviousInstallation> rows_;
  bool selection_changed_ = true;
};

// The intro picture's package name: the first of 20, 18, ... 6 points at which it is at most
// 151 pixels wide (`width_at` measures it at a point size); 6 when none fits.
int fit_name_point_size(const std::function<int(int point_size)>& width_at);

}  // namespace tv
