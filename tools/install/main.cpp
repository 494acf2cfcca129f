// tarvolo-install INSTALLER [options]: an unattended installation, locally or over FTP.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iostream>

#include "console.h"
#include "install_run.h"
#include "options.h"
#include "platform/translate.h"

namespace {

std::atomic<int> interrupts{0};

// First Ctrl-C: the run notices and rolls back. Second: stop at once.
void on_interrupt(int) {
  if (interrupts.fetch_add(1) >= 1) {
    // Inside a signal handler: no lookup, only write().
    static const char msg[] = "\nStopped.\n";
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, msg, sizeof msg - 1);
    ::_exit(tvinstall::exit_cancelled);
  }
}

}  // namespace

int main(int argc, char** argv) {
  tvinstall::Options options;
  std::string error;
  if (!tvinstall::parse_options(argc, argv, options, error)) {
    std::cerr << error << "\n" << tv::tr(tvinstall::usage());
    return tvinstall::exit_usage;
  }
  if (options.help) {
    std::cout << tv::tr(tvinstall::usage());
    return tvinstall::exit_ok;
  }
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a prompt waiting for input gives up
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  tvinstall::Console console(options.answers);
  tvinstall::InstallRun run(options, console, interrupts);
  return run.run();
}
