/*
 * Trims typed fields and composes page texts from translated pieces. The caller's own step text or
 * message is appended as it comes, after the fixed wording has gone through the lookup.
 */
#include "engine/pages/page_helpers.h"

#include <cstdio>

#include "platform/translate.h"

namespace tv {

namespace {
bool padding(unsigned char c) { return c <= ' ' || c == 0x7f; }
}  // namespace

std::string trim_text(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && padding(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && padding(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

std::string please_wait(const std::string& step_text) {
  return step_text.empty() ? tr("Please wait") : tr("Please wait") + ": " + step_text;
}

std::string with_retry_hint(const std::string& message) {
  return message + "\n\n" + tr("Please check settings then click Next to try again.");
}

std::string fill_numbers(const char* pattern, int a, int b, int c) {
  // tr_format keeps only a translation whose conversions are the pattern's.
  const std::string p = tr_format(pattern);
  // This first pass only measures: "%i.%i" with 5 and 12 gives 4. A negative result, an encoding
  // error, becomes an empty string.
  const int n = std::snprintf(nullptr, 0, p.c_str(), a, b, c);
  std::string out(n > 0 ? n : 0, '\0');
  // The extra byte is the string's own terminator, which snprintf overwrites with another zero.
  std::snprintf(out.data(), out.size() + 1, p.c_str(), a, b, c);
  return out;
}

}  // namespace tv
