#pragma once
// The one translation lookup of the core. The application installs the catalog lookup at
// start-up; until then (and in every headless program) texts pass through unchanged.
#include <string>

namespace tv {

using Translator = std::string (*)(const std::string&);
void set_translator(Translator translate);
std::string tr(const std::string& text);

}  // namespace tv
