/*
 * Reads and changes the process's environment through the C library, passing bytes unconverted.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace tv {

std::optional<std::string> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  // Copied because a later setenv or unsetenv may invalidate getenv's pointer.
  return std::string(value);
}

bool set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
  // The 1 replaces an existing value; an empty string stays set, unlike nullopt.
  if (value) return ::setenv(name.c_str(), value->c_str(), 1) == 0;
  return ::unsetenv(name.c_str()) == 0;
}

}  // namespace tv
