#include "platform/shell_open.h"
#include "platform/shell_open_rules.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace tv {

bool DesktopShellOpen::open(const std::string& target) {
  if (!shell_open_target_allowed(target)) return false;
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(target.c_str()), nullptr};
  pid_t opener;
  if (posix_spawnp(&opener, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // Reaped aside, so that a browser that stays open never holds a window back.
  std::thread([opener] {
    int status;
    while (::waitpid(opener, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace tv
