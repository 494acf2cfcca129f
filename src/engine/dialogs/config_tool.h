#pragma once
// The configuration tool's decisions, without windows: the files' rows and their states, the
// edit copies, which buttons work, what Apply, Launch, Help and Close lead to, what a task's
// result or failure leads to, and the installation record when the tool ends. The dialog and
// the console both drive it: they show what a Step says, ask its question, and hand the
// answer back.
#include <string>
#include <vector>

#include "engine/chain/installation_chain_events.h"
#include "platform/record_store.h"

namespace tv {

class InstallContext;

enum class ConfigRowState { downloading, saving, unsaved, configured, unconfigured };
// The row's word, untranslated ("downloading...", "configured", ...).
const char* config_row_state_word(ConfigRowState state);

// 32 lower-case hexadecimal digits.
std::string md5_hex_lower(const std::string& bytes);

class ConfigTool {
 public:
  explicit ConfigTool(InstallContext& ctx, RecordRoots roots = RecordRoots::from_environment());

  // What the dialog shows around the list (translated).
  struct Frame {
    std::string title;    // "<package> Configuration"
    std::string welcome;  // "Welcome to the <package> configuration tool"
    std::string group;    // "FTP Settings" ("SFTP Settings"), or "Install Folder" for a local one
    bool user_shown = true;
    std::string user, target;
  };
  Frame frame() const;

  struct Row {
    std::string name;  // the file name part of the file's path
    ConfigRowState state = ConfigRowState::downloading;
  };
  std::vector<Row> rows() const;
  bool any_unsaved() const;
  bool all_configured() const;

  struct Controls {
    bool list = false, close = false, apply = false, launch = false;
  };
  Controls controls() const;
  // While a task reads or saves: the wait cursor is on, the controls are off.
  bool busy() const { return phase_ == Phase::reading || phase_ == Phase::saving; }
  bool ended() const { return phase_ == Phase::ended; }

  enum class Ask { none, save_before_launch, apply_before_close, ftp_password, retry };
  enum class Answer { yes, no, cancel };
  enum class Focus { none, apply, launch };
  // What the front end does next, in this order: show `message` (OK box), open each of `open`, ask
  // `ask` (and hand the answer to the matching *_answered), give `focus` the keyboard, and end
  // the tool with `end_ok` when `end` is set (after finish()).
  struct Step {
    std::string message;
    std::vector<std::string> open;
    Ask ask = Ask::none;
    std::string question;
    Focus focus = Focus::none;
    bool end = false;
    bool end_ok = true;
  };

  // Starts reading the files. The context's listener must be the front end's queue.
  Step start();
  // The text the editor opens with, and what it gave back after OK.
  const std::string& edit_copy(size_t row) const { return edits_.at(row); }
  size_t file_count() const { return edits_.size(); }
  Step edited(size_t row, const std::string& text);
  Step apply();
  Step launch();
  Step launch_answered(bool save_first);
  Step help() const;
  Step close();
  Step close_answered(Answer answer);
  // A report of the task the tool started (others are ignored). A failure is answered once
  // the task has ended.
  Step on_event(const ChainEvent& e);
  // The FTP-password form's answer: OK with the password, or Cancel.
  Step login_answered(bool ok, const std::string& password);
  Step retry_answered(bool yes);

  // Every end: on a non-cancel end with every file configured, step 4 is set and the
  // installation record saved. False only when the record should have been saved and was not.
  bool finish(bool ok);

  // The address Launch opens; empty when there is none.
  std::string launch_address() const;
  TaskId task() const { return task_; }

 private:
  enum class Phase { reading, idle, saving, ended };
  Step begin_read();
  Step begin_save();
  Step done(Completion code, const std::string& text);
  Step failed(ErrorCode code, const std::string& text);
  Step end(bool ok);
  std::string post_install_address() const;
  bool unsaved(size_t i) const;

  InstallContext& ctx_;
  RecordRoots roots_;
  std::vector<std::string> edits_;
  // Nothing is known of the files before they have been read.
  Phase phase_ = Phase::reading;
  TaskId task_ = 0;
  bool launch_after_save_ = false;
  bool close_after_save_ = false;
  // Which task a retry or a new password restarts.
  bool last_was_save_ = false;
  bool result_seen_ = false;
  // The task's failure, kept until the task has ended.
  bool failure_ = false;
  ErrorCode failure_code_{};
  std::string failure_text_;
};

}  // namespace tv
