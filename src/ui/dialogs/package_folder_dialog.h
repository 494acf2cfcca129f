#pragma once
// The package folder dialog behind the target pages' Change button: a new name for the folder
// the installer makes inside the target folder, or none (the files go straight into it). OK
// checks and cleans the name (tv::clean_package_folder_name); a refused name keeps the dialog
// open.
#include <string>

#include <wx/dialog.h>

class wxTextCtrl;

class Package_Folder_Dialog : public wxDialog {
 public:
  // `title` empty: "Package Folder".
  Package_Folder_Dialog(const std::string& name, wxWindow* parent, wxWindowID id = 10085,
                        const wxString& title = wxEmptyString,
                        const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(300, 150),
                        long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);

  // The cleaned name, after wxID_OK.
  const std::string& name() const { return name_; }
  wxTextCtrl* field() const { return field_; }
  wxButton* ok_button() const { return ok_; }
  wxButton* cancel_button() const { return cancel_; }

 private:
  void on_ok();

  std::string name_;
  wxTextCtrl* field_;
  wxButton* ok_;
  wxButton* cancel_;
};
