#pragma once
// The application object: the whole run happens in OnInit, which returns false so that the
// toolkit ends the process without a main loop (every window is modal).
#include <wx/app.h>

class DriverApp : public wxApp {
 public:
  bool OnInit() override;
  void OnUnhandledException() override;
};

// What the process should exit with (the toolkit's own is -1 whenever OnInit returns false);
// -1 until the application object ran.
int driver_exit_status();
