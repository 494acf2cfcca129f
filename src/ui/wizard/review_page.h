#pragma once
// The last page before the installation: a read-only summary of the choices and of what the
// checks found (tv::review_summary), its values lined up in one column, with Next labelled
// "Install".
#include <wx/panel.h>

#include "ui/wizard/wizard_frame.h"

class Wizard_Intro_Panel;
class wxTextCtrl;

class WizardPage_Review : public WizardChainPage {
 public:
  explicit WizardPage_Review(MyWizard* wizard);

  Wizard_Intro_Panel* header() const { return header_; }
  wxTextCtrl* summary() const { return summary_; }

 private:
  void shown();
  void line_up_values();

  Wizard_Intro_Panel* header_;
  wxTextCtrl* summary_;
};
