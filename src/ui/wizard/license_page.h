#pragma once
// The licence page: the package's licence in the user's language; Next only once it is
// accepted. The decisions are tv::LicensePage's.
#include "engine/pages/license.h"
#include "ui/wizard/wizard_frame.h"

class Wizard_Intro_Panel;
class wxRadioButton;
class wxTextCtrl;

class WizardPage_License : public WizardChainPage {
 public:
  explicit WizardPage_License(MyWizard* wizard);

  Wizard_Intro_Panel* header() const { return header_; }
  wxTextCtrl* text() const { return text_; }
  wxRadioButton* accept() const { return accept_; }
  wxRadioButton* decline() const { return decline_; }

 private:
  void update_next();

  tv::LicensePage core_;
  Wizard_Intro_Panel* header_;
  wxTextCtrl* text_;
  wxRadioButton* accept_;
  wxRadioButton* decline_;
};
