#pragma once
// Which function does the work of each EngineTask. Each task lives in its own task_*.cpp;
// adding one means writing that file (in engine/tasks/) and naming its function in
// tasks/task_table.cpp. The run room declares the table and the tasks room fills it.
#include "engine/model/engine_codes.h"

namespace tv {

class InstallerWorkerThread;
using TaskBody = void (*)(InstallerWorkerThread&);

// nullptr for a task with no work (task 7, and tasks not built yet): it ends without a report.
TaskBody task_body(EngineTask task);

void run_upload_package(InstallerWorkerThread& worker);
void run_install_local(InstallerWorkerThread& worker);
void run_check_account(InstallerWorkerThread& worker);
void run_check_web_server(InstallerWorkerThread& worker);
void run_check_loaders(InstallerWorkerThread& worker);
void run_tidy(InstallerWorkerThread& worker);
void run_remove_installation(InstallerWorkerThread& worker);
void run_retrieve_config(InstallerWorkerThread& worker);
void run_save_config(InstallerWorkerThread& worker);
void run_post_install(InstallerWorkerThread& worker);

}  // namespace tv
