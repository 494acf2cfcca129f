#pragma once
// What the target pages' panels share: fields the user may not change on this visit, and the
// lines that say where the package folder goes.
#include "engine/pages/package_folder.h"

class wxButton;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

// Editable on the window's background, or read-only on the button face.
void set_field_editable(wxTextCtrl* field, bool editable);

// The information line, the Change button beside it and the label before the folder field.
struct LocationControls {
  wxStaticText* information = nullptr;
  wxButton* change = nullptr;
  wxStaticText* folder_label = nullptr;
};
// Shows the texts and lays the panel out again.
void show_location_texts(const LocationControls& controls, const tv::LocationTexts& texts,
                         wxWindow* panel);
