#pragma once
// The server probes: the encoded test file and the setup script go into the work folder, then
// one request per capability fills the web part of ServerCaps and the server permissions.
#include <string>

#include "engine/model/listeners.h"
#include "engine/run/task_control.h"

namespace tv {

class TaskEnv;

// Status codes in the order the probes send them (23 of them when every probe runs).
namespace probe_status {
inline constexpr Status encoded_upload{16};
inline constexpr Status setup_upload{17};
inline constexpr Status encoded_url{18};
inline constexpr Status loader_version{19};
inline constexpr Status uname{20};
inline constexpr Status uname_m{21};
inline constexpr Status extension_dir{22};
inline constexpr Status can_write{23};
inline constexpr Status can_append{24};
inline constexpr Status server_software{25};
inline constexpr Status loaders_loaded{32};
inline constexpr Status thread_safe{33};
inline constexpr Status cgi{34};
inline constexpr Status debug{35};
inline constexpr Status safe_mode{36};
inline constexpr Status gzip{37};
inline constexpr Status unzip{38};
inline constexpr Status php_version{39};
inline constexpr Status bad_extensions{40};
inline constexpr Status test_dl{41};
inline constexpr Status testmode{48};
inline constexpr Status extension_dir_exists{49};
inline constexpr Status url_open{50};
}  // namespace probe_status

// Runs the probes, reporting each status to `listener` (may be null), and keeps what was
// found as the task's capabilities finding even when a probe stops them. False when they stopped
// early (a failed upload, no answer, a missing setup script, or the task was stopped).
bool run_server_probes(TaskEnv& env, TaskControl& control, EngineListener* listener);

}  // namespace tv
