// tarvolo-install INSTALLER [options]: an unattended installation, locally or over FTP.
#include <atomic>
#include <iostream>

#include "console.h"
#include "install_run.h"
#include "options.h"
#include "platform/console.h"
#include "platform/translate.h"

namespace {

// First Ctrl-C: the run notices and rolls back. Second: stop at once.
std::atomic<int> interrupts{0};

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
  tv::handle_interrupts(interrupts, tvinstall::exit_cancelled, "\nStopped.\n");
  tvinstall::Console console(options.answers);
  tvinstall::InstallRun run(options, console, interrupts);
  return run.run();
}
