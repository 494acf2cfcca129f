#pragma once
// Text across the boundary: the core holds UTF-8 bytes, the windows wxString.
#include <string>

#include <wx/control.h>
#include <wx/string.h>

inline wxString ui_text(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }
inline std::string core_text(const wxString& text) { return std::string(text.utf8_str()); }
// A label shown as it is: an "&" in a package name is a character, not a mnemonic.
inline wxString plain_label(const std::string& utf8) { return wxControl::EscapeMnemonics(ui_text(utf8)); }
