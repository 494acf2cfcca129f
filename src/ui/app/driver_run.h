#pragma once
// The driver's whole run, from its command line to the end of the wizard: every window is
// modal, so the run is one function that returns when the last window has closed.
#include <string>
#include <vector>

#include "engine/startup/startup.h"
#include "platform/named_semaphore.h"

// The process's exit status.
enum DriverExit : int {
  exit_finished = 0,   // the wizard ended with Finish
  exit_cancelled = 1,  // the wizard was cancelled
  exit_bad_start = 2,  // a wrong command line, a missing installation file, no private folder
  exit_damaged = 3,    // the installation file is not one
  exit_crashed = 4,    // an exception escaped the run
};

// `semaphore_name` is the stub's; tests give their own so that runs side by side stay apart.
int run_driver(const std::vector<std::string>& argv,
               const std::string& semaphore_name = tv::kStubSemaphoreName);

// A failed start's message box: no parent, centred on the screen.
void show_startup_message(const tv::StartupMessage& message);
