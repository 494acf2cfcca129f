/*
 * Supplies an empty list, so callers add no roots here.
 */
#include "platform/system_roots.h"

namespace tv {

std::vector<std::string> system_root_certificates() { return {}; }

}  // namespace tv
