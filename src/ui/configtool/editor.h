#pragma once
// The editor of one configuration file: its whole text in a fixed-width multi-line field that
// grows with the dialog, OK and Cancel. It knows nothing of files: the caller puts bytes in and
// takes bytes out after OK.
//
// The text control is given text, not bytes: a file that is not UTF-8 is shown as Latin-1, and
// the toolkit may drop the CR of CR LF line ends. So text() gives back the caller's own bytes
// when nothing was edited, and after an edit writes the file's encoding again, and CR LF line
// ends when every line of the file had them.
#include <string>

#include <wx/dialog.h>

class wxButton;
class wxTextCtrl;

class CEditor : public wxDialog {
 public:
  CEditor(wxWindow* parent, wxWindowID id = 10069, const wxString& caption = wxEmptyString,
          const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(800, 500),
          long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxCLIP_CHILDREN);

  void set_text(const std::string& bytes);
  // The text as bytes; the bytes given to set_text when the user changed nothing.
  std::string text() const;
  bool edited() const;

  wxTextCtrl* field() const { return field_; }
  wxButton* ok_button() const { return ok_; }
  wxButton* cancel_button() const { return cancel_; }

 private:
  wxTextCtrl* field_;
  wxButton* ok_;
  wxButton* cancel_;
  std::string original_;
  wxString shown_;
  bool latin1_ = false;
  bool crlf_ = false;
};
