#pragma once
// Task values and the codes that tasks and pages exchange.
#include <string>

#include "platform/translate.h"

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

// OnDone codes.
namespace done {
constexpr int package_uploaded = 1;
constexpr int package_unpacked = 2;
constexpr int loader_ready = 5;
constexpr int tidy_done = 6;
constexpr int web_tested = 7;
constexpr int config_read = 9;
constexpr int config_saved = 10;
constexpr int post_install_run = 11;
constexpr int removal_finished = 12;
}  // namespace done

// OnError codes (questions included).
namespace error {
constexpr int upload = 0;
constexpr int local_install = 2;
constexpr int loader = 5;
constexpr int temp_files_left = 6;
constexpr int web_test = 7;
constexpr int config_retrieve = 9;
constexpr int config_save = 10;
constexpr int connections_refused = 240;
constexpr int permissions = 241;
constexpr int login_refused_saving = 242;
constexpr int login_refused_retrieving = 243;
// The package files section is damaged: nothing can be installed from this installer.
constexpr int package_damaged = 250;
// The web server asks for a login (401): the page asks for it and tests again.
constexpr int web_login = 251;
}  // namespace error

// OnStatus codes.
namespace status {
constexpr int package_upload = 1;
constexpr int unpacking = 2;
constexpr int removal = 3;
constexpr int removal_2 = 4;
constexpr int loader_install = 5;
constexpr int folder_structure = 13;
constexpr int archive_upload = 14;
constexpr int loader_transfer = 15;
constexpr int permissions = 160;
}  // namespace status

// OnCheckStep codes.
namespace check_step {
constexpr int network = 80;
constexpr int work_folder = 81;
constexpr int utility_file_1 = 82;
constexpr int utility_file_2 = 83;
constexpr int web_address = 84;
constexpr int create_folders = 85;
constexpr int upload_files = 86;
constexpr int delete_files = 87;
constexpr int remove_folders = 88;
constexpr int overwrite_files = 89;
}  // namespace check_step

// The text a page shows for a check step, translated (empty for the web address detection).
inline std::string check_step_text(int code) {
  const char* text = "";
  switch (code) {
    case check_step::network: text = "Checking network settings"; break;
    case check_step::create_folders: text = "Checking ability to create folders"; break;
    case check_step::upload_files: text = "Checking ability to upload files"; break;
    case check_step::overwrite_files: text = "Checking ability to overwrite files"; break;
    case check_step::delete_files: text = "Checking ability to delete files"; break;
    case check_step::remove_folders: text = "Checking ability to remove folders"; break;
    case check_step::work_folder: text = "Creating work folder"; break;
    case check_step::utility_file_1: text = "Uploading utility file 1/2"; break;
    case check_step::utility_file_2: text = "Uploading utility file 2/2"; break;
    default: return {};
  }
  return tr(text);
}

// Answers given through answer_tasks: 2 gives up the current way, anything else retries.
constexpr int answer_cancel = 2;
constexpr int answer_retry = 0;

// Progress categories of the two transfer progress objects.
constexpr int category_upload = 1;
constexpr int category_local = 2;
constexpr int category_loader = 5;

}  // namespace tv
