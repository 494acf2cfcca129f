/*
 * Answers the wizard frame's questions from the install context and the state the pages share.
 * Cancel is a small state machine around rollback_active_: the first yes starts the rollback, and
 * from then on the flag changes the question, disables Back and lets a second yes close the
 * window.
 */
#include "engine/pages/wizard_frame.h"

#include "engine/run/install_context.h"
#include "engine/model/installation_chain_messages.h"
#include "platform/translate.h"
#include "state/product_settings.h"

namespace tv {

std::string WizardFrame::title() const {
  return tr("Installation - ") + ctx_.package().package_name;
}

std::string WizardFrame::setup_caption() const {
  return ctx_.package().package_name + tr(" Setup");
}

std::string WizardFrame::product_corner() const { return tr(product_settings().product_name); }

std::string WizardFrame::help_url(PageId page) const {
  if (page == PageId::none) return {};
  return ctx_.build_help_url(static_cast<int>(page));
}

std::string WizardFrame::log_folder() const {
  // The log lies beside the program folder; when it could not be opened, that is still where
  // it would have gone.
  const std::string& log = ctx_.log().path();
  // Both separators are searched for, and the one found is kept: "logs/a.log" gives "logs/".
  const size_t slash = log.find_last_of("/\\");
  if (slash != std::string::npos) return log.substr(0, slash + 1);
  // The qualifier is needed, since the member of the same name hides the free function.
  return tv::log_folder(ctx_.program_folder());
}

FlowFacts WizardFrame::facts(bool this_machine) const {
  return flow_facts(ctx_, record_selected, this_machine);
}

std::string WizardFrame::cancel_question() const {
  if (rollback_active_)
    return tr("Rollback is not complete.") + "\n" +
           tr("If you quit now, some installation files may persist.") + "\n\n" +
           tr("Exit this program?");
  return tr("Installation is not complete.") + "\n" +
         tr("If you quit now, the application will not be installed.") + "\n\n" +
         tr("Exit this program?");
}

bool WizardFrame::back_enabled(PageId page, bool this_machine) const {
  // Tested before the flow is asked, because the flow rules know nothing of a rollback.
  if (rollback_active_ || page == PageId::actions || page == PageId::done) return false;
  return previous(page, this_machine) != PageId::none;
}

WizardFrame::CancelStep WizardFrame::answer_cancel(bool yes) {
  if (!yes) return CancelStep::stay;
  if (rollback_active_) return CancelStep::close;
  // Set before the caller starts the rollback, so that a second yes closes instead of starting
  // another. Nothing here clears it again.
  rollback_active_ = true;
  return CancelStep::start_rollback;
}

std::string WizardFrame::rollback_warning(bool removed_everything) const {
  return removed_everything ? std::string() : removal_failed_message(ctx_.package_folder_name());
}

}  // namespace tv
