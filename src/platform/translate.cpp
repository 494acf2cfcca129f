#include "platform/translate.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>

namespace tv {
namespace {
// Set once at start-up, read from worker threads afterwards.
std::atomic<Translator> g_translator{nullptr};

// The argument-taking part of each conversion ('*' widths, length modifiers and the
// conversion letter); nothing when the pattern holds one we do not pass on (%n, positional).
std::optional<std::string> conversions(const std::string& pattern) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (++i < pattern.size() && pattern[i] == '%') continue;
    for (; i < pattern.size(); ++i) {
      const char c = pattern[i];
      if (c == '*' || std::strchr("hljztL", c)) {
        out += c;
      } else if (c == '$' || c == 'n') {
        return std::nullopt;
      } else if (std::strchr("diouxXeEfFgGaAcsp", c)) {
        out += c;
        out += ';';
        break;
      } else if (!std::strchr("-+ #0123456789.'", c)) {
        return std::nullopt;
      }
    }
    if (i >= pattern.size()) return std::nullopt;  // a conversion cut off at the end
  }
  return out;
}

}  // namespace

void set_translator(Translator translate) { g_translator.store(translate); }

std::string tr(const std::string& text) {
  Translator translate = g_translator.load();
  return translate ? translate(text) : text;
}

std::string tr_format(const char* pattern) {
  std::string translated = tr(pattern);
  const auto own = conversions(pattern);
  return own && conversions(translated) == own ? translated : std::string(pattern);
}

std::string tr_fill(const char* pattern, const std::string& value) {
  const std::string translated = tr_format(pattern);
  const int n = std::snprintf(nullptr, 0, translated.c_str(), value.c_str());
  std::string out(n > 0 ? n : 0, '\0');
  std::snprintf(out.data(), out.size() + 1, translated.c_str(), value.c_str());
  return out;
}

}  // namespace tv
