/*
 * Switches a text field between editable and read-only looks, and fills in the package folder
 * lines for the target pages.
 */
#include "wizard/page_controls.h"

#include <wx/button.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "wizard/ui_text.h"

void set_field_editable(wxTextCtrl* field, bool editable) {
  field->SetEditable(editable);
  field->SetBackgroundColour(
      wxSystemSettings::GetColour(editable ? wxSYS_COLOUR_WINDOW : wxSYS_COLOUR_BTNFACE));
  field->Refresh();
}

void show_location_texts(const LocationControls& c, const tv::LocationTexts& texts,
                         wxWindow* panel) {
  c.information->SetLabel(plain_label(texts.information));
  c.folder_label->SetLabel(plain_label(texts.folder_label));
  c.change->Show(texts.change_shown);
  // New text lengths and a hidden or shown Change button need the sizers to run again.
  panel->Layout();
}
