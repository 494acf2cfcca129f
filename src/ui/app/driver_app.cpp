#include "ui/app/driver_app.h"

#include "platform/translate.h"
#include "ui/app/driver_run.h"
#include "state/product_settings.h"
#include "ui/common/ui_text.h"

namespace {
// Outlives the application object, which the toolkit deletes before main sees the status.
int g_exit_status = -1;
}  // namespace

int driver_exit_status() { return g_exit_status; }

bool DriverApp::OnInit() {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(core_text(argv[i]));
  g_exit_status = run_driver(args);
  return false;
}

void DriverApp::OnUnhandledException() {
  g_exit_status = exit_crashed;
  show_startup_message(
      tv::startup_message(tv::StartupFailure::crash, tv::product_settings().product_name));
}
