#pragma once
// The intro-file page: the package's installation notes inline, or a View button that opens
// them outside the wizard. The decisions are tv::IntroFilePage's.
#include "engine/pages/intro_file.h"
#include "ui/wizard/wizard_frame.h"

class Wizard_Intro_Panel;
class wxStaticText;
class wxTextCtrl;

class WizardPage_IntroFile : public WizardChainPage {
 public:
  explicit WizardPage_IntroFile(MyWizard* wizard);

  Wizard_Intro_Panel* header() const { return header_; }
  wxStaticText* information() const { return information_; }
  wxTextCtrl* notes() const { return notes_; }  // null when the View button shows them
  wxButton* view_button() const { return view_; }

 private:
  tv::IntroFilePage core_;
  Wizard_Intro_Panel* header_;
  wxStaticText* information_;
  wxTextCtrl* notes_;
  wxButton* view_;
};
