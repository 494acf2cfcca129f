#pragma once
// The server probes: the encoded test file and the setup script go into the work folder, then
// one request per capability fills the web part of ServerCaps and the server permissions.
#include <string>

#include "engine/listeners.h"
#include "engine/task_control.h"

namespace tv {

class InstallContext;

// Status codes in the order the probes send them (23 of them when every probe runs).
namespace probe_status {
constexpr int encoded_upload = 16, setup_upload = 17, encoded_url = 18, loader_version = 19,
              uname = 20, uname_m = 21, extension_dir = 22, can_write = 23, can_append = 24,
              server_software = 25, loaders_loaded = 32, thread_safe = 33, cgi = 34, debug = 35,
              safe_mode = 36, gzip = 37, unzip = 38, php_version = 39, bad_extensions = 40,
              test_dl = 41, testmode = 48, extension_dir_exists = 49, url_open = 50;
}

// Runs the probes, reporting each status to `listener` (may be null), and stores what was
// found into the context's ServerCaps even when a probe stops them. False when they stopped
// early (a failed upload, no answer, a missing setup script, or the task was stopped).
bool run_server_probes(InstallContext& ctx, TaskControl& control, EngineListener* listener);

// The permissions the "testmode" probe found (three octal digits each, empty when none);
// process-wide, read by the permission pass.
struct ServerPermissions {
  std::string file, folder;
};
ServerPermissions server_permissions();
void set_server_permissions(const std::string& file, const std::string& folder);

}  // namespace tv
