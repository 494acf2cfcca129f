/*
 * Asks for one folder name in a small dialog that closes with wxID_OK once the engine's name check
 * has accepted the text. The constructor shows the current name, and both the OK button and Enter
 * lead to on_ok(), which stores the cleaned form of the name. A refusal shows the engine's
 * explanation and returns to the open dialog.
 */
#include "ui/dialogs/package_folder_dialog.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "engine/dialogs/package_folder.h"
#include "platform/translate.h"
#include "ui/common/ui_text.h"

using tv::tr;

namespace {
enum { kNameId = 10000, kOkId = 10087, kCancelId = 10088 };
}

Package_Folder_Dialog::Package_Folder_Dialog(const std::string& name, wxWindow* parent,
                                             wxWindowID id, const wxString& title,
                                             const wxPoint& pos, const wxSize& size, long style)
    : name_(name) {
  // The base class was default constructed, so no window exists until Create; the extra style is
  // put in place before that.
  SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
  Create(parent, id, title.empty() ? ui_text(tr("Package Folder")) : title, pos, size, style);
  SetName("Package_Folder_Dialog");

  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* label = new wxStaticText(this, wxID_STATIC, plain_label(tr("Package folder name")));
  column->Add(label, 0, wxTOP | wxLEFT | wxRIGHT, FromDIP(5));
  field_ = new wxTextCtrl(this, kNameId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                          wxTE_PROCESS_ENTER);
  field_->SetName(label->GetLabelText());
  column->Add(field_, 0, wxEXPAND | wxALL, FromDIP(5));
  column->AddStretchSpacer(1);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  ok_ = new wxButton(this, kOkId, ui_text(tr("OK")));
  ok_->SetName("OK");
  cancel_ = new wxButton(this, kCancelId, ui_text(tr("Cancel")));
  cancel_->SetName("Cancel");
  buttons->Add(ok_, 0, wxALL, FromDIP(5));
  buttons->Add(cancel_, 0, wxALL, FromDIP(5));
  column->Add(buttons, 0, wxALIGN_RIGHT | wxALL, FromDIP(5));
  SetSizer(column);
  // At least the size asked for, and whatever the texts need in this language and scale.
  SetMinSize(wxDefaultSize);
  const wxSize best = GetBestSize();
  SetSize(wxSize(std::max(FromDIP(size.x), best.x), std::max(FromDIP(size.y), best.y)));
  // Set after the size, this keeps the user from shrinking the dialog until a control is cut off.
  SetMinSize(best);
  field_->ChangeValue(ui_text(name_));

  ok_->SetDefault();
  SetAffirmativeId(kOkId);
  SetEscapeId(kCancelId);
  ok_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { on_ok(); });
  field_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { on_ok(); });
  cancel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndDialog(wxID_CANCEL); });
  field_->SetFocus();
}

// The check writes to a local string, so name_ changes on acceptance alone. After a refusal or
// Cancel it still holds the name passed to the constructor, while the field keeps the rejected
// text for correction.
void Package_Folder_Dialog::on_ok() {
  std::string cleaned;
  if (tv::clean_package_folder_name(core_text(field_->GetValue()), cleaned)) {
    name_ = cleaned;
    EndDialog(wxID_OK);
    return;
  }
  wxMessageDialog box(this, ui_text(tv::package_folder_name_refusal()),
                      ui_text(tr("Validation Error")), wxOK | wxICON_EXCLAMATION | wxCENTRE);
  box.ShowModal();
}
