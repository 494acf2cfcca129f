#include <cstdlib>

#include "platform/environment.h"

namespace tv {

void set_environment_default(const char* name, const char* value) {
  const char* now = std::getenv(name);
  if (!now || !*now) ::_putenv_s(name, value);
}

}  // namespace tv
