#pragma once
// The one translation lookup of the core. The application installs the catalog lookup at
// start-up; until then (and in every headless program) texts pass through unchanged.
#include <string>

namespace tv {

using Translator = std::string (*)(const std::string&);
void set_translator(Translator translate);
std::string tr(const std::string& text);

// A printf pattern through the lookup. The translation is kept only when its conversions are
// those of the pattern, in the same order: a catalog entry with other conversions would make
// the formatting read arguments that are not there.
std::string tr_format(const char* pattern);
// tr_format of a pattern whose one conversion is "%s", filled with `value`.
std::string tr_fill(const char* pattern, const std::string& value);

}  // namespace tv
