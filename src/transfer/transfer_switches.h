#pragma once
// Process-wide switches of the transfer layer, shared by every client on every
// thread. They change only while no transfer is starting (capability tests, the
// folder browser's connection fall-back); each operation reads them once at its start.
//
// The active-mode flag itself lives in state/ftp_mode.h, because the installation
// record (state/) sets it when it loads a record and state/ sits below transfer/.
#include "state/ftp_mode.h"

namespace tv {

// Active mode (PORT/EPRT) instead of passive; returns the previous setting.
bool SetActiveMode(bool active);
bool GetActiveMode();

// Whether SITE chmod encloses the path in double quotes (default on);
// returns the previous setting.
bool SetChmodQuoting(bool quoted);
bool GetChmodQuoting();

// curl_global_init once per process, before the first client (safe to call again
// and from any thread); transfer_global_cleanup at exit undoes it if it was done.
void transfer_global_init();
void transfer_global_cleanup();

}  // namespace tv
