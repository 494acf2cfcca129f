/*
 * Helpers for pages that show where a package folder goes: they switch a field between editable
 * and read-only, build the information row and fill in its texts. The row starts with an empty
 * text, so add_location_row() has to be followed by show_location_texts().
 */
#include "ui/wizard/page_controls.h"

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/translate.h"
#include "ui/common/ui_text.h"

void set_field_editable(wxTextCtrl* field, bool editable) {
  field->SetEditable(editable);
  field->SetBackgroundColour(
      wxSystemSettings::GetColour(editable ? wxSYS_COLOUR_WINDOW : wxSYS_COLOUR_BTNFACE));
  field->Refresh();
}

void add_location_row(wxStaticBox* box, wxSizer* group, LocationControls& c, int change_id) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  c.information = new wxStaticText(box, wxID_STATIC, wxEmptyString);
  c.information->SetName("install folder information");
  row->Add(c.information, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, box->FromDIP(10));
  c.change = new wxButton(box, change_id, ui_text(tv::tr("Change")));
  c.change->SetName("Change package folder");
  row->Add(c.change, 0, wxALIGN_CENTER_VERTICAL);
  group->Add(row, 0, wxEXPAND | wxALL, box->FromDIP(5));
}

// All three pointers in `c` have to be set by now; add_location_row() sets two, and folder_label
// is left to the caller.
void show_location_texts(const LocationControls& c, const tv::LocationTexts& texts,
                         wxWindow* panel) {
  c.information->SetLabel(plain_label(texts.information));
  c.folder_label->SetLabel(plain_label(texts.folder_label));
  c.change->Show(texts.change_shown);
  panel->Layout();
}
