/*
 * Asks for the name of a folder to go under a given path; it creates nothing itself. OK hands the
 * typed text to tv::new_folder_name, and a name that passes is kept and ends the dialog with
 * wxID_OK. A refused name brings up a message and leaves the dialog open for another try.
 */
#include "ui/dialogs/ftp_browser_new_dlg.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "engine/browser/browser_rules.h"
#include "platform/translate.h"
#include "ui/common/ui_text.h"

CFTPBrowserNewDlg::CFTPBrowserNewDlg(wxWindow* parent, const std::string& parent_path)
    : wxDialog(parent, ID_DIALOG, ui_text(tv::tr("New FTP Folder")), wxDefaultPosition,
               wxSize(400, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
  SetName("ftp_new_folder");
  auto* column = new wxBoxSizer(wxVERTICAL);
  parent_label_ = new wxStaticText(this, wxID_STATIC, ui_text(tv::tr("Parent folder:")));
  parent_label_->SetName("parent_folder");
  // The path is a name from the server: shown as it is, never as a mnemonic.
  parent_label_->SetLabel(plain_label(tv::tr("Parent folder: ") + parent_path));
  column->Add(parent_label_, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  auto* label = new wxStaticText(this, wxID_STATIC, ui_text(tv::tr("New folder name")));
  label->SetName("new_folder_label");
  column->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  field_ = new wxTextCtrl(this, ID_NAME, wxEmptyString, wxDefaultPosition, wxSize(300, -1));
  field_->SetName("new_folder_name");
  column->Add(field_, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  column->AddStretchSpacer();
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, ID_OK, ui_text(tv::tr("OK")));
  ok->SetName("ok");
  // Enter in the name field presses this button, so it goes through the same check as a click.
  ok->SetDefault();
  // The standard id lets wxDialog end the dialog by itself, so no handler is bound for it.
  auto* cancel = new wxButton(this, wxID_CANCEL, ui_text(tv::tr("Cancel")));
  cancel->SetName("cancel");
  buttons->Add(ok, 0, wxRIGHT, 5);
  buttons->Add(cancel, 0);
  column->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 10);
  SetSizer(column);
  // Set before Fit, which would otherwise shrink the dialog to its contents; a long parent path
  // can still widen it.
  SetMinSize(wxSize(400, 300));
  Fit();
  field_->SetFocus();
  Bind(wxEVT_BUTTON, &CFTPBrowserNewDlg::on_ok, this, ID_OK);
}

void CFTPBrowserNewDlg::on_ok(wxCommandEvent&) {
  std::optional<std::string> name = tv::new_folder_name(core_text(field_->GetValue()));
  if (!name) {
    wxMessageDialog box(this, ui_text(tv::tr("Please enter a valid folder name and try again.")),
                        "Setup", wxOK | wxICON_EXCLAMATION);
    box.ShowModal();
    return;
  }
  // Keeps the name as the check returned it, before EndModal lets the caller's ShowModal return.
  name_ = *name;
  EndModal(wxID_OK);
}
