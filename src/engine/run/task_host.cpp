/*
 * Builds a worker thread for an engine task, wires in what the task reports to, and hands it to
 * the runner, which owns it once started. Each start goes through make_thread() and then run();
 * listener pointers are set in between, before the thread runs and could read them. The returned
 * id serves later requests, and 0 means nothing runs.
 */
#include "engine/run/task_host.h"

#include "engine/run/install_context.h"
#include "engine/run/task_table.h"
#include "engine/run/worker_thread.h"

namespace tv {

// A listener without a task-life half makes the cast null, which also clears one set earlier
// through set_life_listener().
void TaskHost::set_listener(EngineListener* listener) {
  listener_ = listener;
  // A front end's queue hears the life of every task too.
  runner_.set_life_listener(dynamic_cast<TaskLifeListener*>(listener));
}

std::unique_ptr<InstallerWorkerThread> TaskHost::make_thread(EngineTask task) {
  auto t = std::make_unique<InstallerWorkerThread>(task, task_body(task));
  t->set_env(ctx_.task_env());
  // The report sink is fixed here, so set_listener() must come first; own_progress() copies the
  // sink when first called, which is why the starters call it only afterwards.
  t->set_reports(listener_.load());
  t->set_settings(ctx_.snapshot());
  t->set_state(TaskState(ctx_.caps, ctx_.check_flags(), ctx_.clash()));
  t->logger = [this](const std::string& text) { ctx_.log().write(text); };
  return t;
}

TaskId TaskHost::run(std::unique_ptr<InstallerWorkerThread> thread) {
  return runner_.start(std::move(thread));
}

TaskId TaskHost::start_task(EngineTask task) {
  switch (task) {
    case EngineTask::upload_package: return start_upload_package();
    case EngineTask::install_local: return start_install_local();
    case EngineTask::check_loaders: return start_check_loaders();
    case EngineTask::check_account:
    case EngineTask::check_web_server:
    case EngineTask::remove_installation:
      // They report to a listener that only their caller has.
      ctx_.log().write("Task " + std::to_string(static_cast<int>(task)) +
                 " not started: it needs its caller's listener\n");
      return 0;
    default: return run(make_thread(task));
  }
}

TaskId TaskHost::start_check(EngineTask task, CheckListener& listener) {
  auto t = make_thread(task);
  // The task keeps a bare pointer, so the listener must live until the task has ended.
  t->check_listener = &listener;
  return run(std::move(t));
}

TaskId TaskHost::start_upload_package() {
  auto t = make_thread(EngineTask::upload_package);
  t->upload_progress = &t->own_progress(ProgressCategory::upload, status::package_upload,
                                        done::package_uploaded, false, false);
  t->permission_listener = &t->permission_forwarder();
  return run(std::move(t));
}

TaskId TaskHost::start_install_local() {
  auto t = make_thread(EngineTask::install_local);
  t->local_listener = &t->local_forwarder();
  return run(std::move(t));
}

TaskId TaskHost::start_remove_installation(RemovalListener& listener) {
  auto t = make_thread(EngineTask::remove_installation);
  t->removal_listener = &listener;
  t->removal_progress = &t->removal_forwarder();
  return run(std::move(t));
}

TaskId TaskHost::start_check_loaders() {
  auto t = make_thread(EngineTask::check_loaders);
  // The flags mean download and single file: loader bytes count towards one running total, whereas
  // the package upload passes false for both and reports per-file figures too.
  t->upload_progress = &t->own_progress(ProgressCategory::loader, status::loader_install,
                                        done::loader_ready, true, true);
  return run(std::move(t));
}

TaskId TaskHost::start_save_config(std::vector<std::string> texts) {
  auto t = make_thread(EngineTask::save_config);
  t->texts = std::move(texts);
  return run(std::move(t));
}

}  // namespace tv
