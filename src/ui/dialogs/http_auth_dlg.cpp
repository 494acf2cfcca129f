/*
 * Builds a modal form that asks for a user name and a password, and hands both back as UTF-8 once
 * the user accepts. The constructor does all the work: it lays out the controls, fills in what the
 * install settings already hold, and binds the handlers. OK and Enter in either field run one
 * shared handler that copies the fields into members before it closes the dialog. Cancel closes it
 * without copying, so the caller must check the result of the dialog before it uses the two
 * strings.
 */
#include "ui/dialogs/http_auth_dlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "engine/run/install_context.h"
#include "package/package_info.h"
#include "platform/translate.h"

using tv::tr;

namespace {

enum { kTextId = 5105, kUserId = 10023, kPasswordId = 10080, kOkId = 10000, kCancelId = 10001 };

wxString ui(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
// For label text: doubling each "&" makes the control show it instead of taking it as a shortcut
// mark.
wxString plain(const std::string& utf8) { return wxControl::EscapeMnemonics(ui(utf8)); }

}  // namespace

CHTTPAuthDlg::CHTTPAuthDlg(wxWindow* parent, tv::InstallContext& ctx, const tv::PackageInfo& package,
                           Form form, wxWindowID id, const wxString&, const wxPoint& pos,
                           const wxSize& size, long style)
    : wxDialog(parent, id, ui(package.package_name + " Setup"), pos, size, style), form_(form) {
  SetName("CHTTPAuthDlg");
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* group = new wxStaticBoxSizer(wxVERTICAL, this, ui(tr("Login Details")));
  wxStaticBox* box = group->GetStaticBox();
  // The description carries its own line breaks, so its longest line sets how wide the text needs
  // to be; the size computed below allows for that.
  const std::string description =
      form == web_site
          ? tr("Authorization is required to obtain access to this web site.\nPlease enter a "
               "username and password below, then click OK\nto proceed.")
          : tr("Please enter the password for this FTP account,\nthen click OK to proceed.");
  auto* text = new wxStaticText(box, kTextId, plain(description));
  group->Add(text, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxTOP, FromDIP(20));

  auto* grid = new wxFlexGridSizer(2, FromDIP(5), FromDIP(10));
  grid->AddGrowableCol(1, 1);
  auto* user_label = new wxStaticText(box, kTextId, plain(tr("Username:")));
  grid->Add(user_label, 0, wxALIGN_CENTER_VERTICAL);
  user_field_ = new wxTextCtrl(box, kUserId, wxEmptyString, wxDefaultPosition,
                               FromDIP(wxSize(150, -1)), wxTE_PROCESS_ENTER);
  // The name comes from the label's text without shortcut marks, so that assistive tools announce
  // the translated label.
  user_field_->SetName(user_label->GetLabelText());
  grid->Add(user_field_, 1, wxEXPAND);
  auto* password_label = new wxStaticText(box, kTextId, plain(tr("Password:")));
  grid->Add(password_label, 0, wxALIGN_CENTER_VERTICAL);
  password_field_ = new wxTextCtrl(box, kPasswordId, wxEmptyString, wxDefaultPosition,
                                   FromDIP(wxSize(150, -1)), wxTE_PASSWORD | wxTE_PROCESS_ENTER);
  password_field_->SetName(password_label->GetLabelText());
  grid->Add(password_field_, 1, wxEXPAND);
  group->Add(grid, 0, wxEXPAND | wxALL, FromDIP(20));
  column->Add(group, 1, wxEXPAND | wxALL, FromDIP(10));

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  ok_ = new wxButton(this, kOkId, ui(tr("OK")));
  ok_->SetName("OK");
  cancel_ = new wxButton(this, kCancelId, ui(tr("Cancel")));
  cancel_->SetName("Cancel");
  buttons->Add(ok_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(5));
  buttons->Add(cancel_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(5));
  column->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(5));
  SetSizer(column);
  const wxSize best = GetBestSize();
  SetMinSize(best);
  // The width is at least the one asked for, the height at least half of it, and neither is less
  // than the controls need. With the default 400 by 300 that gives 400 by 150 before scaling, or
  // more where a translation is longer.
  SetSize(wxSize(std::max(FromDIP(size.x), best.x), std::max(best.y, FromDIP(size.y) / 2)));

  // The FTP login is the first guess for the user name. The web site's password is asked
  // for, never guessed: the FTP password would travel to the web server unasked.
  const tv::InstallSettings& s = ctx.settings();
  user_field_->ChangeValue(ui(s.ftp_user));
  if (form == ftp_password) {
    password_field_->ChangeValue(ui(s.ftp_password));
    // The name can still be read and selected, and the accept handler still returns it, so the
    // caller gets both values in either form.
    user_field_->SetEditable(false);
    user_field_->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  }

  ok_->SetDefault();
  // The buttons have ids of their own instead of wxID_OK and wxID_CANCEL, so the dialog must be
  // told which ones stand for accepting and for Escape.
  SetAffirmativeId(kOkId);
  SetEscapeId(kCancelId);
  auto accept = [this](wxCommandEvent&) {
    user_name_ = std::string(user_field_->GetValue().utf8_str());
    password_ = std::string(password_field_->GetValue().utf8_str());
    EndDialog(wxID_OK);
  };
  ok_->Bind(wxEVT_BUTTON, accept);
  // With wxTE_PROCESS_ENTER the Enter key goes to the text field and not to the default button, so
  // each field needs this binding.
  user_field_->Bind(wxEVT_TEXT_ENTER, accept);
  password_field_->Bind(wxEVT_TEXT_ENTER, accept);
  cancel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndDialog(wxID_CANCEL); });
  (form == ftp_password || !s.ftp_user.empty() ? password_field_ : user_field_)->SetFocus();
}
