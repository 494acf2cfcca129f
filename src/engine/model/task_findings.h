#pragma once
// What a task finds out about the target travels back to its front end instead of being
// written into the shared context from the worker. The task starts from what the context knew
// when it was started (taken on the caller's thread), keeps its own copy, and records each
// change as a finding; the findings ride in the task's reports (its "ended" report above all)
// and the front end takes them over on its own thread with InstallContext::apply.
#include <optional>
#include <string>

#include "engine/model/server_caps.h"
#include "state/install_settings.h"

namespace tv {

// Each field is set only when the task found it; an empty record changes nothing. A new kind
// of finding is one more optional here, its setter in TaskState and its line in
// InstallContext::apply.
struct TaskFindings {
  std::optional<ServerCaps> caps;
  std::optional<std::string> http_url;           // the detected web address
  std::optional<bool> clash;                     // the target folder is already in use
  std::optional<bool> work_folders_created;      // check flag
  std::optional<bool> loader_client_route;       // check flag
  std::optional<bool> post_install_script_run;   // progress step

  bool empty() const {
    return !caps && !http_url && !clash && !work_folders_created && !loader_client_route &&
           !post_install_script_run;
  }
};

// A task's own view of what the run knows, and the record of what it changed. Used by the
// task's thread only.
class TaskState {
 public:
  TaskState() = default;
  TaskState(const ServerCaps& caps, const CheckFlags& flags, bool clash)
      : caps_(caps), flags_(flags), clash_(clash) {}

  const ServerCaps& caps() const { return caps_; }
  const CheckFlags& flags() const { return flags_; }
  bool clash() const { return clash_; }

  void found_caps(const ServerCaps& caps) {
    caps_ = caps;
    findings_.caps = caps;
  }
  void found_http_url(const std::string& url) { findings_.http_url = url; }
  void found_clash(bool clash) {
    clash_ = clash;
    findings_.clash = clash;
  }
  void found_work_folders_created(bool v) {
    flags_.work_folders_created = v;
    findings_.work_folders_created = v;
  }
  void found_loader_client_route(bool v) {
    flags_.loader_client_route = v;
    findings_.loader_client_route = v;
  }
  void found_post_install_script_run() { findings_.post_install_script_run = true; }

  const TaskFindings& findings() const { return findings_; }

 private:
  ServerCaps caps_;
  CheckFlags flags_;
  bool clash_ = false;
  TaskFindings findings_;
};

}  // namespace tv
