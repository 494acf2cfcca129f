/*
 * Reads the variable first and writes only when it is missing or empty.
 */
#include "platform/environment.h"

namespace tv {

void set_environment_default(const std::string& name, const std::string& value) {
  const std::optional<std::string> now = environment_variable(name);
  if (!now || now->empty()) set_environment_variable(name, value);
}

}  // namespace tv
