/*
 * The zero passed to setenv keeps an existing value, even an empty one.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace tv {

void set_environment_default(const char* name, const char* value) { ::setenv(name, value, 0); }

}  // namespace tv
