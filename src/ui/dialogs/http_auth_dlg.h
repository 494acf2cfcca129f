#pragma once
// The login details dialog: a user name and a password for a server that refused them. The
// web-site form asks for the web site's login (the caller keeps it as the web login); the
// FTP-password form asks again for the FTP account's password, with the user name fixed.
// Nothing is kept, logged or saved here: the caller reads both fields after OK.
#include <string>

#include <wx/dialog.h>

class wxTextCtrl;

namespace tv {
class InstallContext;
class PackageInfo;
}  // namespace tv

class CHTTPAuthDlg : public wxDialog {
 public:
  enum Form { web_site = 0, ftp_password = 1 };

  // The title is "<package name> Setup"; `caption` is not used.
  CHTTPAuthDlg(wxWindow* parent, tv::InstallContext& ctx, const tv::PackageInfo& package,
               Form form, wxWindowID id = 10022, const wxString& caption = wxEmptyString,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
               long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);

  Form form() const { return form_; }
  // After wxID_OK; empty after Cancel.
  const std::string& user_name() const { return user_name_; }
  const std::string& password() const { return password_; }

  wxTextCtrl* user_field() const { return user_field_; }
  wxTextCtrl* password_field() const { return password_field_; }
  wxButton* ok_button() const { return ok_; }
  wxButton* cancel_button() const { return cancel_; }

 private:
  Form form_;
  std::string user_name_, password_;
  wxTextCtrl* user_field_;
  wxTextCtrl* password_field_;
  wxButton* ok_;
  wxButton* cancel_;
};
