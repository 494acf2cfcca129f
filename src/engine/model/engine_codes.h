#pragma once
// Task values and the codes that tasks and pages exchange.
#include <string>


namespace tv {

// The number is what a worker stores and what the pages chain on.
enum class EngineTask : int {
  upload_package = 0,
  install_local = 1,
  check_account = 2,
  remove_installation = 3,
  check_loaders = 4,
  tidy = 5,
  check_web_server = 6,
  none = 7,
  retrieve_config = 8,
  save_config = 9,
  run_post_install = 10,
};
constexpr int engine_task_count = 11;

// Each channel has its own type: a status, a completion and a progress category may share a
// number, never a meaning. The numbers are those the log and the pages have always shown.

// What a task reports when it has finished its work (OnDone).
enum class Completion : int {
  package_uploaded = 1,
  package_unpacked = 2,
  loader_ready = 5,
  tidy_done = 6,
  web_tested = 7,
  config_read = 9,
  config_saved = 10,
  post_install_run = 11,
  removal_finished = 12,
};
namespace done {
using enum Completion;
}

// What went wrong, or what a task asks (OnError).
enum class ErrorCode : int {
  upload = 0,
  local_install = 2,
  loader = 5,
  temp_files_left = 6,
  web_test = 7,
  config_retrieve = 9,
  config_save = 10,
  connections_refused = 240,
  permissions = 241,
  login_refused_saving = 242,
  login_refused_retrieving = 243,
  // The package files section is damaged: nothing can be installed from this installer.
  package_damaged = 250,
  // The web server asks for a login (401): the page asks for it and tests again.
  web_login = 251,
  // A loader route gave up with nothing to tell: the next route is tried without a word.
  loader_other_route = 252,
};
namespace error {
using enum ErrorCode;
}

// What a task is doing now (OnStatus).
enum class Status : int {
  package_upload = 1,
  unpacking = 2,
  removal = 3,
  removal_2 = 4,
  loader_install = 5,
  folder_structure = 13,
  archive_upload = 14,
  loader_transfer = 15,
  // The loader installation's steps.
  contacting_vendor = 128,
  loader_server_transfer = 129,
  loader_download = 130,
  loader_upload = 131,
  permissions = 160,
  // The package archive is unpacked by our script on the web server.
  server_unpacking = 170,
};
namespace status {
using enum Status;
}

// The account and web checks' steps (OnCheckStep).
enum class CheckStep : int {
  network = 80,
  work_folder = 81,
  utility_file_1 = 82,
  utility_file_2 = 83,
  web_address = 84,
  create_folders = 85,
  upload_files = 86,
  delete_files = 87,
  remove_folders = 88,
  overwrite_files = 89,
};
namespace check_step {
using enum CheckStep;
}

// Which transfer a progress report counts (OnProgress).
enum class ProgressCategory : int {
  upload = 1,
  local = 2,
  removal = 3,        // the removal on the server
  removal_local = 4,  // the removal of a local installation
  loader = 5,
  permissions = 160,
  server_unpack = 170,  // entries our script has unpacked on the web server
};

// The number a code is logged and shown with.
template <typename Code>
constexpr int code_number(Code c) {
  return static_cast<int>(c);
}

// Answers given through answer_tasks: 2 gives up the current way, anything else retries.
constexpr int answer_cancel = 2;
constexpr int answer_retry = 0;

}  // namespace tv
