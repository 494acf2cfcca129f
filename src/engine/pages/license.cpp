/*
 * Fetches the licence text from the context and remembers whether the page was shown.
 */
#include "engine/pages/license.h"

#include "engine/run/install_context.h"

namespace tv {

std::string LicensePage::text() const { return ctx_.license_text(); }

bool LicensePage::first_showing() {
  const bool first = !shown_;
  shown_ = true;
  return first;
}

}  // namespace tv
