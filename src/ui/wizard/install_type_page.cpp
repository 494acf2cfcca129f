/*
 * Builds the page that asks for a remote server or this machine, and stores the answer when the
 * page is left. The panel creates the two radio buttons and preselects one from
 * tv::install_type_view(); the page wraps the panel and binds the wizard events. The handlers read
 * the choice straight from the buttons, so no copy of it is kept here that could go stale.
 */
#include "ui/wizard/install_type_page.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "engine/pages/install_type.h"
#include "ui/common/header_strip.h"
#include "ui/common/ui_text.h"

namespace {
enum { kPanelId = 10042, kRemoteId = 10004, kThisMachineId = 10005 };
}

// No fixed size: the panel's minimum is what its controls need.
Wizard_Panel_Local_Remote::Wizard_Panel_Local_Remote(wxWindow* page, const tv::PackageInfo& package)
    : wxPanel(page, kPanelId, wxDefaultPosition, wxDefaultSize,
              wxTAB_TRAVERSAL | wxNO_BORDER) {
  SetName("Wizard_Panel_Local_Remote");
  const tv::InstallTypeView v = tv::install_type_view();
  auto* column = new wxBoxSizer(wxVERTICAL);
  header = new Wizard_Intro_Panel(this, package);
  header->set_texts(v.title, v.subtitle);
  column->Add(header, 0, wxEXPAND);
  column->AddSpacer(FromDIP(20));
  // wxRB_GROUP starts a group that the next radio button joins, so this one has to be created
  // first and the other after it; picking one then clears the other.
  remote = new wxRadioButton(this, kRemoteId, ui_text(v.remote_choice), wxDefaultPosition,
                             wxDefaultSize, wxRB_GROUP);
  remote->SetName(remote->GetLabelText());
  this_machine = new wxRadioButton(this, kThisMachineId, ui_text(v.local_choice));
  this_machine->SetName(this_machine->GetLabelText());
  (v.this_machine ? this_machine : remote)->SetValue(true);
  column->Add(remote, 0, wxLEFT | wxRIGHT, FromDIP(30));
  column->AddSpacer(FromDIP(10));
  column->Add(this_machine, 0, wxLEFT | wxRIGHT, FromDIP(30));
  column->AddStretchSpacer(1);
  auto* hint = new wxStaticText(this, wxID_STATIC, plain_label(v.hint));
  column->Add(hint, 0, wxALL, FromDIP(10));
  SetSizer(column);
}

WizardPage_Local_Remote::WizardPage_Local_Remote(MyWizard* wizard)
    : WizardChainPage(wizard, tv::PageId::install_type),
      panel_(new Wizard_Panel_Local_Remote(this, wizard->package())) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(panel_, 1, wxEXPAND);
  SetSizer(sizer);
  enter_goes_next();
  Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent&) { wizard_->next_button()->Enable(); });
  // After the wizard has given the page its focus: the arrow keys then move the choice.
  Bind(wxEVT_WIZARD_PAGE_SHOWN, [this](wxWizardEvent&) {
    (this_machine() ? panel_->this_machine : panel_->remote)->SetFocus();
  });
  // The choice is stored on Back as well as on Next, since the direction is not checked; an event
  // about another page stores nothing.
  Bind(wxEVT_WIZARD_PAGE_CHANGING, [this](wxWizardEvent& e) {
    if (e.GetPage() == this) tv::leave_install_type(wizard_->context(), this_machine());
  });
}

bool WizardPage_Local_Remote::this_machine() const { return panel_->this_machine->GetValue(); }
