/*
 * Shows the package's installation notes in a read-only field, or a button that opens them outside
 * the wizard. The constructor builds both controls and then drops the one that core_.view() does
 * not ask for. Next is enabled on each arrival, whatever the page before left it at.
 */
#include "ui/wizard/intro_file_page.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/shell_open.h"
#include "platform/translate.h"
#include "ui/common/header_strip.h"
#include "ui/common/ui_text.h"

using tv::tr;

namespace {
enum { kPanelId = 10014, kNotesId = 10018, kViewId = 10020 };
}

WizardPage_IntroFile::WizardPage_IntroFile(MyWizard* wizard)
    : WizardChainPage(wizard, tv::PageId::intro_file), core_(wizard->context()) {
  const PagePanel layout = make_page_panel(this, kPanelId, wizard->package(), tr("Introduction"),
                                           tr("Installation notes"));
  wxPanel* panel = layout.panel;
  wxBoxSizer* column = layout.column;
  header_ = layout.header;

  const tv::IntroFilePage::View view = core_.view();
  information_ = new wxStaticText(panel, wxID_STATIC, plain_label(view.information));
  column->Add(information_, 0, wxEXPAND | wxALL, FromDIP(5));
  notes_ = new wxTextCtrl(panel, kNotesId, ui_text(view.notes), wxDefaultPosition,
                          FromDIP(wxSize(480, 200)), wxTE_MULTILINE | wxTE_READONLY);
  notes_->SetName(tr("Installation notes"));
  column->Add(notes_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(5));
  view_ = new wxButton(panel, kViewId, ui_text(tr("&View")));
  view_->SetName("view notes");
  column->Add(view_, 0, wxALL, FromDIP(5));
  // The field is destroyed and its pointer cleared, so callers of notes() have to expect null; the
  // button is only hidden, so view_ stays valid and can be bound below in either case. The spacer
  // takes up the room that the field, with its proportion of 1, would have filled.
  if (view.view_button) {
    notes_->Destroy();
    notes_ = nullptr;
    column->AddStretchSpacer();
  } else {
    view_->Hide();
  }
  finish_page_panel(this, layout);

  view_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { core_.open_notes(tv::shell_open()); });
  Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent&) { wizard_->next_button()->Enable(); });
  // Enter goes on: the notes are there to read, not to answer. (Shown, not changed: the wizard
  // gives the page the focus between the two.)
  Bind(wxEVT_WIZARD_PAGE_SHOWN, [this](wxWizardEvent&) { wizard_->next_button()->SetFocus(); });
}
