// tarvolo-driver DRIVER INSTALLER VERSION_MAJOR VERSION_MINOR [UNUSED PRESETS]
#include <wx/app.h>

#include "ui/app/driver_app.h"
#include "ui/app/toolkit_environment.h"

wxIMPLEMENT_APP_NO_MAIN(DriverApp);

int main(int argc, char** argv) {
  prepare_toolkit_environment();
  // Our own main only to pass on the run's exit status: the toolkit's is -1 after an OnInit
  // that returns false, however the run went.
  const int toolkit = wxEntry(argc, argv);
  const int status = driver_exit_status();
  return status >= 0 ? status : toolkit;
}
