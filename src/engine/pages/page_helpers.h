#pragma once
// What every page decision shares: the chosen action's values, how a typed field is read, and
// the few texts that several pages compose the same way.
#include <string>

namespace tv {

// The intro page's chosen_action.
namespace chosen {
constexpr int fresh = 0;
constexpr int continue_install = 1;
constexpr int configure = 3;
}  // namespace chosen

// A typed field without the blanks and control characters at its ends. Bytes above 127 are
// kept: they are the UTF-8 letters of a name, never padding.
std::string trim_text(const std::string& text);

// "Please wait", followed by ": " and the step's text when it has one.
std::string please_wait(const std::string& step_text);

// A failure the user can correct on the page: the message, a blank line and how to go on.
std::string with_retry_hint(const std::string& message);

// A pattern through the lookup, filled with up to three integers ("%i" conversions).
std::string fill_numbers(const char* pattern, int a, int b = 0, int c = 0);

}  // namespace tv
