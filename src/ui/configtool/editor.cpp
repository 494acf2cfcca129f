#include "ui/configtool/editor.h"

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "platform/translate.h"
#include "ui/common/ui_text.h"

namespace {
enum { kFieldId = 10070, kOkId = 10071, kCancelId = 10072 };

bool valid_utf8(const std::string& s) {
  return s.empty() || !wxString::FromUTF8(s.data(), s.size()).empty();
}
}  // namespace

CEditor::CEditor(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                 const wxSize& size, long style)
    : wxDialog(parent, id, caption.empty() ? ui_text(tv::tr("Editor")) : caption, pos, size, style) {
  SetName("CEditor");
  auto* column = new wxBoxSizer(wxVERTICAL);
  field_ = new wxTextCtrl(this, kFieldId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                          wxTE_MULTILINE | wxTE_RICH2 | wxHSCROLL);
  field_->SetName("text");
  // The system's fixed-width font; where the toolkit does not name one, its monospace family.
  wxFont fixed = wxSystemSettings::GetFont(wxSYS_ANSI_FIXED_FONT);
  if (!fixed.IsOk() || !fixed.IsFixedWidth())
    fixed = wxFont(wxFontInfo(GetFont().GetPointSize()).Family(wxFONTFAMILY_TELETYPE));
  field_->SetFont(fixed);
  field_->SetMinSize(FromDIP(wxSize(100, 50)));
  column->Add(field_, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(5));
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  ok_ = new wxButton(this, kOkId, ui_text(tv::tr("OK")));
  ok_->SetName("OK");
  cancel_ = new wxButton(this, kCancelId, ui_text(tv::tr("Cancel")));
  cancel_->SetName("Cancel");
  row->Add(ok_, 0, wxALIGN_CENTER_VERTICAL | wxALL, FromDIP(5));
  row->Add(cancel_, 0, wxALIGN_CENTER_VERTICAL | wxALL, FromDIP(5));
  column->Add(row, 0, wxALIGN_CENTER_HORIZONTAL);
  SetSizer(column);
  // The sizer's minimum, but the size asked for: a file wants room.
  column->SetSizeHints(this);
  SetSize(FromDIP(size));
#ifndef __WXGTK__
  // A rich-edit field stops at a default length; configuration files may be longer. GTK's
  // multi-line field has no limit (and refuses to be given one).
  field_->SetMaxLength(0);
#endif
  SetAffirmativeId(kOkId);
  SetEscapeId(kCancelId);
  ok_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); });
  cancel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
    if (IsModal()) EndModal(wxID_CANCEL); else Hide();
  });
}

void CEditor::set_text(const std::string& bytes) {
  original_ = bytes;
  latin1_ = !valid_utf8(bytes);
  // Every line ends in CR LF: edited lines get them too, whatever the control gives back.
  size_t lf = 0, crlf = 0;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n') {
      ++lf;
      crlf += i > 0 && bytes[i - 1] == '\r';
    }
  crlf_ = crlf > 0 && crlf == lf;
  field_->ChangeValue(latin1_ ? wxString(bytes.data(), wxConvISO8859_1, bytes.size())
                              : ui_text(bytes));
  shown_ = field_->GetValue();
  field_->SetInsertionPoint(0);
}

bool CEditor::edited() const { return field_->GetValue() != shown_; }

std::string CEditor::text() const {
  if (!edited()) return original_;
  wxString value = field_->GetValue();
  if (crlf_) {
    value.Replace("\r\n", "\n");
    value.Replace("\n", "\r\n");
  }
  if (!latin1_) return core_text(value);
  const wxScopedCharBuffer b = value.mb_str(wxConvISO8859_1);
  // A character Latin-1 cannot hold: the text as UTF-8 rather than nothing.
  if (b.length() == 0 && !value.empty()) return core_text(value);
  return std::string(b.data(), b.length());
}
