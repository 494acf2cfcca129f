#pragma once
// The last page: how the installation ended, the readme and configuration tool offers, the
// permissions to set by hand (in a box once the page is up), and on Finish the readme copy,
// the post-install page and the installation record. The decisions are tv::DonePage's.
#include <memory>

#include "engine/pages/done.h"
#include "wizard/wizard_frame.h"

class wxCheckBox;
class wxStaticText;

class WizardPage_Done : public WizardChainPage {
 public:
  explicit WizardPage_Done(MyWizard* wizard);
  ~WizardPage_Done() override;

  wxStaticText* title() const { return title_; }
  wxStaticText* message() const { return message_; }
  wxCheckBox* view_readme() const { return readme_; }
  wxCheckBox* run_configuration_tool() const { return configure_; }
  // What the last Finish did (tests).
  const tv::DonePage::Finish& finished() const { return finished_; }

 private:
  void shown();
  void leaving(wxWizardEvent& event);

  std::unique_ptr<tv::DonePage> core_;
  wxWindow* panel_;
  wxStaticText* title_;
  wxStaticText* message_;
  wxCheckBox* readme_;
  wxCheckBox* configure_;
  tv::DonePage::Finish finished_;
};
