#include "platform/shell_open.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

extern char** environ;

namespace tv {

namespace {
std::atomic<ShellOpen*> g_opener{nullptr};
}  // namespace

bool DesktopShellOpen::open(const std::string& target) {
  if (target.empty() || target[0] == '-' || target.find_first_of("\r\n") != std::string::npos)
    return false;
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

ShellOpen& shell_open() {
  static DesktopShellOpen desktop;
  ShellOpen* set = g_opener.load();
  return set ? *set : desktop;
}

void set_shell_open(ShellOpen* opener) { g_opener.store(opener); }

}  // namespace tv
