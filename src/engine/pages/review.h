#pragma once
// The review page's summary of the choices and of what the checks found.
#include <string>

namespace tv {

struct InstallSettings;
struct ServerCaps;

// The text of the summary box. A password shows as a fixed mask (nothing when there is none):
// neither it nor its length is shown.
std::string review_summary(const InstallSettings& settings, const ServerCaps& caps);

}  // namespace tv
