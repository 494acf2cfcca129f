#pragma once
// The folder browser's question for the name of a new folder. OK refuses a name holding "/"
// (a message, and the dialog stays open); the name comes back trimmed of blanks.
#include <string>

#include <wx/dialog.h>

class wxTextCtrl;
class wxStaticText;

class CFTPBrowserNewDlg : public wxDialog {
 public:
  enum { ID_DIALOG = 10081, ID_NAME = 10082, ID_OK = 10000 };

  CFTPBrowserNewDlg(wxWindow* parent, const std::string& parent_path);

  // After wxID_OK.
  const std::string& folder_name() const { return name_; }
  wxTextCtrl* name_field() const { return field_; }
  wxStaticText* parent_label() const { return parent_label_; }

 private:
  void on_ok(wxCommandEvent&);

  wxStaticText* parent_label_ = nullptr;
  wxTextCtrl* field_ = nullptr;
  std::string name_;
};
