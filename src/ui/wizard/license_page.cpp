/*
 * Shows the package's licence text and ties Next to the user's answer. The constructor builds the
 * controls with decline selected; a click on either radio button and each arrival on the page call
 * update_next(), which passes the state of the accept button to tv::LicensePage::next_enabled().
 */
#include "ui/wizard/license_page.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/translate.h"
#include "ui/common/header_strip.h"
#include "ui/common/ui_text.h"

using tv::tr;

namespace {
enum { kPanelId = 10032, kTextId = 10021, kAcceptId = 10000, kDeclineId = 10001 };
}

WizardPage_License::WizardPage_License(MyWizard* wizard)
    : WizardChainPage(wizard, tv::PageId::license), core_(wizard->context()) {
  const PagePanel layout = make_page_panel(this, kPanelId, wizard->package(), tr("License Agreement"),
                                           tr("Please read the following information before continuing"));
  wxPanel* panel = layout.panel;
  wxBoxSizer* column = layout.column;
  header_ = layout.header;
  auto* intro = new wxStaticText(
      panel, wxID_STATIC,
      plain_label(tr("Please read the following License Agreement. You must agree to the terms "
                     "before continuing.")));
  column->Add(intro, 0, wxEXPAND | wxALL, FromDIP(5));
  text_ = new wxTextCtrl(panel, kTextId, ui_text(core_.text()), wxDefaultPosition,
                         FromDIP(wxSize(480, 200)),
                         wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxSUNKEN_BORDER);
  text_->SetName(intro->GetLabelText());
  column->Add(text_, 1, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(5));
  accept_ = new wxRadioButton(panel, kAcceptId, ui_text(tr("I &accept the agreement")),
                              wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  accept_->SetName("accept");
  decline_ = new wxRadioButton(panel, kDeclineId, ui_text(tr("I &do not accept the agreement")));
  decline_->SetName("decline");
  // Accepting therefore takes a deliberate action. Setting a value from code sends no
  // wxEVT_RADIOBUTTON, so Next is not brought in line here but when the page is entered.
  decline_->SetValue(true);
  column->Add(accept_, 0, wxTOP | wxLEFT | wxRIGHT, FromDIP(5));
  column->Add(decline_, 0, wxALL, FromDIP(5));
  finish_page_panel(this, layout);

  accept_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { update_next(); });
  decline_->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { update_next(); });
  // The wizard's pages share one Next button, so the state left by another page has to be replaced
  // on each arrival. The radio buttons keep their values while the user is elsewhere, so an
  // agreement given earlier still counts on coming back.
  Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent&) { update_next(); });
  // After the wizard has given the page its focus.
  Bind(wxEVT_WIZARD_PAGE_SHOWN, [this](wxWizardEvent&) {
    if (core_.first_showing()) decline_->SetFocus();
  });
}

void WizardPage_License::update_next() {
  wizard_->next_button()->Enable(tv::LicensePage::next_enabled(accept_->GetValue()));
}
