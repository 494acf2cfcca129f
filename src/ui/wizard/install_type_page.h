#pragma once
// The installation type page: this machine or a remote server. Its choice decides the next
// page; leaving it stores the target (tv::leave_install_type).
#include <wx/panel.h>

#include "ui/wizard/wizard_frame.h"

class Wizard_Intro_Panel;
class wxRadioButton;

class Wizard_Panel_Local_Remote : public wxPanel {
 public:
  Wizard_Panel_Local_Remote(wxWindow* page, const tv::PackageInfo& package);

  Wizard_Intro_Panel* header;
  wxRadioButton* remote;
  wxRadioButton* this_machine;
};

class WizardPage_Local_Remote : public WizardChainPage {
 public:
  explicit WizardPage_Local_Remote(MyWizard* wizard);

  Wizard_Panel_Local_Remote* panel() const { return panel_; }
  bool this_machine() const;

 private:
  Wizard_Panel_Local_Remote* panel_;
};
