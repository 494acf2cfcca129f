#pragma once
// The wizard frame's own decisions: its captions, the help address of a page, the folder the
// hidden shortcut opens, the page flow with the state the pages share, and what Cancel does
// before and during the rollback of a partial installation.
#include <optional>
#include <string>

#include "engine/pages/navigation.h"
#include "state/install_settings.h"

namespace tv {

class InstallContext;

class WizardFrame {
 public:
  explicit WizardFrame(InstallContext& ctx) : ctx_(ctx) {}

  InstallContext& context() const { return ctx_; }

  // "Installation - <package name>"
  std::string title() const;
  // "<package name> Setup": the caption of every message box of the wizard and its pages.
  std::string setup_caption() const;
  // The packaging product's name, greyed in the wizard's corner.
  std::string product_corner() const;
  // The help page of `page`; empty for a page outside the chain (Help then does nothing).
  std::string help_url(PageId page) const;
  // Where the log file is written, ending in "/".
  std::string log_folder() const;

  // --- the flow, with what the pages share ---
  // A previous installation is selected on the intro page (its Next rule sets it).
  bool record_selected = false;
  // The installation ended with a problem (the actions page sets it, the done page reads it).
  bool install_problem = false;
  // The settings the intro page loaded from a previous installation (the HTTP page reads its
  // web address); empty until one is loaded.
  std::optional<SettingsSnapshot> loaded_settings;

  FlowFacts facts(bool this_machine) const;
  PageId next(PageId page, bool this_machine) const { return next_page(page, facts(this_machine)); }
  PageId previous(PageId page, bool this_machine) const {
    return previous_page(page, facts(this_machine));
  }

  // Whether Back is offered on `page`: there is a page to go back to, no rollback runs, and the
  // page is not the installation or after it (files written cannot be gone back over; the
  // tasks would run on behind the earlier pages).
  bool back_enabled(PageId page, bool this_machine) const;

  // The window's close box on `page`: Cancel, but on the done page Finish. The installation is
  // complete there, and Cancel would remove it.
  bool close_finishes(PageId page) const { return page == PageId::done && !rollback_active_; }

  // --- Cancel ---
  enum class CancelStep {
    stay,            // No: the task goes on, the wizard stays as it was
    close,           // Yes during the rollback: the wizard closes at once
    start_rollback,  // Yes: remove what this run made, then close
  };
  bool rollback_active() const { return rollback_active_; }
  std::string cancel_question() const;
  CancelStep answer_cancel(bool yes);
  // Shown when the rollback ends; empty when it removed everything.
  std::string rollback_warning(bool removed_everything) const;

 private:
  InstallContext& ctx_;
  bool rollback_active_ = false;
};

}  // namespace tv
