// tarvolo-stub: the launcher at the front of an installation executable. Run as the
// installation executable itself, it starts the installer program (tarvolo-driver, beside this
// file, else on PATH) with the command line naming this file, waits until the driver says its
// window is up (the named semaphore) or ends, and then exits with the driver's status.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <semaphore.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

// The version of this stub, passed to the driver as two arguments.
constexpr const char* kVersionMajor = "1";
constexpr const char* kVersionMinor = "0";
constexpr const char* kDriverName = "tarvolo-driver";
constexpr const char* kSemaphore = "/tarvolo_semaphore";
constexpr int kDriverMissing = 127;

std::string own_path() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

bool runnable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Beside this file first (a package unpacked with its driver), else the first on PATH.
std::string find_driver(const std::string& self) {
  const size_t slash = self.rfind('/');
  if (slash != std::string::npos) {
    const std::string beside = self.substr(0, slash + 1) + kDriverName;
    if (runnable(beside)) return beside;
  }
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    // An empty PATH entry would mean the working folder: never run a driver from there.
    if (!dir.empty() && dir[0] == '/') {
      const std::string candidate = dir + "/" + kDriverName;
      if (runnable(candidate)) return candidate;
    }
    start = end + 1;
  }
  return {};
}

// Created new: one left by a stub that died would otherwise count as released already.
sem_t* create_semaphore() {
  sem_t* sem = ::sem_open(kSemaphore, O_CREAT | O_EXCL, 0600, 0);
  if (sem == SEM_FAILED && errno == EEXIST) {
    ::sem_unlink(kSemaphore);
    sem = ::sem_open(kSemaphore, O_CREAT | O_EXCL, 0600, 0);
  }
  return sem == SEM_FAILED ? nullptr : sem;
}

int exit_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

int wait_for(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return 1;
  return exit_status(status);
}

}  // namespace

int main(int argc, char** argv) {
  const char* shown_name = argc > 0 && argv[0] ? argv[0] : "setup";
  const std::string self = own_path();
  if (self.empty()) {
    std::fprintf(stderr, "%s: cannot find the path of this installation file.\n", shown_name);
    return kDriverMissing;
  }
  const std::string driver = find_driver(self);
  if (driver.empty()) {
    std::fprintf(stderr,
                 "%s: the installer program %s was found neither beside this file nor on PATH.\n"
                 "Install it, or put it beside %s, and run this file again.\n",
                 shown_name, kDriverName, self.c_str());
    return kDriverMissing;
  }

  sem_t* sem = create_semaphore();
  char* args[] = {const_cast<char*>(driver.c_str()), const_cast<char*>(self.c_str()),
                  const_cast<char*>(kVersionMajor), const_cast<char*>(kVersionMinor), nullptr};
  pid_t child;
  const int spawned = ::posix_spawn(&child, driver.c_str(), nullptr, nullptr, args, environ);
  if (spawned != 0) {
    std::fprintf(stderr, "%s: cannot start %s: %s\n", shown_name, driver.c_str(), std::strerror(spawned));
    if (sem) {
      ::sem_close(sem);
      ::sem_unlink(kSemaphore);
    }
    return kDriverMissing;
  }

  // Until the driver's window is up, or the driver has ended without one.
  int status = -1;
  while (sem) {
    timespec until {};
    ::clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += 100 * 1000 * 1000;
    if (until.tv_nsec >= 1000000000L) {
      until.tv_sec += 1;
      until.tv_nsec -= 1000000000L;
    }
    if (::sem_timedwait(sem, &until) == 0) break;
    int raw = 0;
    const pid_t ended = ::waitpid(child, &raw, WNOHANG);
    if (ended == child) {
      status = exit_status(raw);
      break;
    }
  }
  if (sem) {
    ::sem_close(sem);
    ::sem_unlink(kSemaphore);
  }
  return status >= 0 ? status : wait_for(child);
}
