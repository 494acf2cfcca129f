/*
 * Runs a program by passing its argument list to posix_spawnp and blocking in waitpid until the
 * child ends, then turns the wait status into an exit code or an error text.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern "C" char** environ;

namespace tv {

int run_program(const std::vector<std::string>& argv, std::string& error) {
  if (argv.empty()) {
    error = "no program to start";
    return -1;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t child;
  const int started = ::posix_spawnp(&child, argv[0].c_str(), nullptr, nullptr, args.data(), environ);
  // posix_spawnp returns the error number itself, so strerror gets that value and not errno.
  if (started != 0) {
    error = argv[0] + ": " + std::strerror(started);
    return -1;
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      error = argv[0] + ": " + std::strerror(errno);
      return -1;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  error = argv[0] + ": ended by signal " + std::to_string(WTERMSIG(status));
  return -1;
}

}  // namespace tv
