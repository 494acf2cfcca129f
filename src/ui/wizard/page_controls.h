#pragma once
// What the target pages' panels share: fields the user may not change on this visit, and the
// lines that say where the package folder goes.
#include "engine/dialogs/package_folder.h"

class wxButton;
class wxSizer;
class wxStaticBox;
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
// Adds the information line and its Change button (id `change_id`) to `group`, inside `box`.
// The texts follow the package folder name (show_location_texts).
void add_location_row(wxStaticBox* box, wxSizer* group, LocationControls& controls, int change_id);
// Shows the texts and lays the panel out again.
void show_location_texts(const LocationControls& controls, const tv::LocationTexts& texts,
                         wxWindow* panel);
