/*
 * Turns a task's enum value into the function that carries it out, by position in a fixed table.
 */
#include "engine/run/task_table.h"

namespace tv {

TaskBody task_body(EngineTask task) {
  // Rows follow the numeric values of EngineTask; a row out of place would run another task's
  // body.
  static constexpr TaskBody table[engine_task_count] = {
      /* upload_package      */ &run_upload_package,
      /* install_local       */ &run_install_local,
      /* check_account       */ &run_check_account,
      /* remove_installation */ &run_remove_installation,
      /* check_loaders       */ &run_check_loaders,
      /* tidy                */ &run_tidy,
      /* check_web_server    */ &run_check_web_server,
      /* none                */ nullptr,
      /* retrieve_config     */ &run_retrieve_config,
      /* save_config         */ &run_save_config,
      /* run_post_install    */ &run_post_install,
  };
  const int i = static_cast<int>(task);
  return i >= 0 && i < engine_task_count ? table[i] : nullptr;
}

}  // namespace tv
