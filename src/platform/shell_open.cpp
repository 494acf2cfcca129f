#include "platform/shell_open.h"

#include <atomic>

#include "platform/shell_open_rules.h"

namespace tv {

namespace {
std::atomic<ShellOpen*> g_opener{nullptr};
}  // namespace

bool shell_open_target_allowed(const std::string& target) {
  // "-x" could be taken for an option by the opener; a line break could split what it reads.
  return !target.empty() && target[0] != '-' && target.find_first_of("\r\n") == std::string::npos;
}

ShellOpen& shell_open() {
  static DesktopShellOpen desktop;
  ShellOpen* set = g_opener.load();
  return set ? *set : desktop;
}

void set_shell_open(ShellOpen* opener) { g_opener.store(opener); }

}  // namespace tv
