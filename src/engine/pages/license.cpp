#include "engine/pages/license.h"

#include <atomic>

#include "engine/install_context.h"

namespace tv {

std::string LicensePage::text() const { return ctx_.license_text(); }

bool LicensePage::first_showing() {
  static std::atomic<bool> shown{false};
  return !shown.exchange(true);
}

}  // namespace tv
