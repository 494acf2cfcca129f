#pragma once
// The install location page: a folder of this machine. Leaving it forward runs the account
// check on the folder in the background; the page goes on when the check has passed. The
// decisions are tv::InstallLocation's.
#include <wx/panel.h>

#include "engine/pages/install_location.h"
#include "ui/wizard/page_controls.h"
#include "ui/common/page_events.h"
#include "ui/wizard/wizard_frame.h"

class Wizard_Intro_Panel;
class wxTextCtrl;

class Wizard_Panel_Install_Loc : public wxPanel {
 public:
  Wizard_Panel_Install_Loc(wxWindow* page, const tv::PackageInfo& package);

  Wizard_Intro_Panel* header;
  LocationControls location;
  wxTextCtrl* folder;
  wxButton* browse;
};

class WizardPage_Install_Loc : public WizardChainPage {
 public:
  explicit WizardPage_Install_Loc(MyWizard* wizard);

  Wizard_Panel_Install_Loc* panel() const { return panel_; }

 private:
  void shown();
  // The folder field with its text selected (typing replaces the suggestion); Next when the
  // folder is fixed on this visit.
  void focus_folder();
  void update_location_texts();
  void leaving(wxWizardEvent& event);
  void start_check();
  void on_report(const tv::ChainEvent& e);
  void stop_listening() override { events_.close(); }
  void handle(const tv::AccountCheck::Decision& d);
  void check_failed(const std::string& message);
  void change_package_folder();
  void browse();

  tv::InstallLocation core_;
  Wizard_Panel_Install_Loc* panel_;
  PageEvents events_;
  tv::TaskId task_ = 0;  // the check whose reports count; 0 when none
};
