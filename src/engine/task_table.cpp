/*
 * Maps an EngineTask to the function that does its work, or to null when its slot is empty or its
 * value lies outside the table.
 */
#include "engine/task_table.h"

namespace tv {

TaskBody task_body(EngineTask task) {
  // Slots go by position, so their order must follow the values of EngineTask: install_local is at
  // index 1.
  static constexpr TaskBody table[engine_task_count] = {
      /* upload_package      */ nullptr,
      /* install_local       */ &run_install_local,
      /* check_account       */ nullptr,
      /* remove_installation */ nullptr,
      /* check_loaders       */ &run_check_loaders,
      /* tidy                */ nullptr,
      /* check_web_server    */ nullptr,
      /* none                */ nullptr,
      /* retrieve_config     */ nullptr,
      /* save_config         */ nullptr,
      /* run_post_install    */ nullptr,
  };
  const int i = static_cast<int>(task);
  return i >= 0 && i < engine_task_count ? table[i] : nullptr;
}

}  // namespace tv
