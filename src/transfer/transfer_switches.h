#pragma once
// Process-wide switches of the transfer layer, shared by every client on every
// thread. They change only while no transfer is starting (capability tests, the
// folder browser's connection fall-back); each operation reads them once at its start.

namespace tv {

// Active mode (PORT/EPRT) instead of passive; returns the previous setting.
bool SetActiveMode(bool active);
bool GetActiveMode();

// Whether SITE chmod encloses the path in double quotes (default on);
// returns the previous setting.
bool SetChmodQuoting(bool quoted);
bool GetChmodQuoting();

// A per-thread cancel test that every transfer started on this thread consults about once a
// second, so that a request to a server that never answers still ends when its task is
// cancelled. The worker thread installs its own; nullptr removes it.
using StopCheck = bool (*)(const void* owner);
void set_thread_stop_check(StopCheck check, const void* owner);
bool thread_stop_requested();

// curl_global_init once per process, before the first client (safe to call again
// and from any thread); transfer_global_cleanup at exit undoes it if it was done.
void transfer_global_init();
void transfer_global_cleanup();

}  // namespace tv
