/*
 * Runs a configuration session as a state machine: the phase tells whether a task is reading or
 * saving, the tool is idle, or it has ended. Editing, Apply, Launch and Close do nothing unless it
 * is idle. A task that starts well yields an empty Step; what follows comes through on_event,
 * which leads to done or failed. Edits are kept as copies beside the package's contents, and
 * comparing the two tells what is unsaved. The front end calls start first, and finish once a Step
 * ends the tool.
 */
#include "engine/dialogs/config_tool.h"

#include <algorithm>
#include <cctype>

#include "engine/run/install_context.h"
#include "engine/checks/helper_requests.h"
#include "engine/pages/done.h"
#include "platform/translate.h"
#include "state/install_record.h"
#include "transfer/encoders.h"

namespace tv {

const char* config_row_state_word(ConfigRowState state) {
  switch (state) {
    case ConfigRowState::downloading: return "downloading...";
    case ConfigRowState::saving: return "saving...";
    case ConfigRowState::unsaved: return "unsaved";
    case ConfigRowState::configured: return "configured";
    case ConfigRowState::unconfigured: return "unconfigured";
  }
  return "";
}

// Upper and lower case matter when digests are compared as text, so both sides are brought to
// lower case.
std::string md5_hex_lower(const std::string& bytes) {
  std::string hex = md5_hex_upper(bytes);
  std::transform(hex.begin(), hex.end(), hex.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return hex;
}

namespace {

// Accepts both kinds of separator: "conf/db.php" and "conf\db.php" both give "db.php", and a path
// without one is returned whole.
std::string file_name_part(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string folder_part(const InstallSettings& s) {
  return s.package_folder_name.empty() ? "" : s.package_folder_name + "/";
}

// Configured: the file differs from the one the package shipped (its digest).
bool configured(const PackageInfo& p, size_t i) {
  // The digest list may be shorter than the file list, so the index is checked before it is used.
  const std::string shipped = i < p.config_file_digests.size() ? p.config_file_digests[i] : "";
  std::string lower = shipped;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return md5_hex_lower(p.config_files[i].content) != lower;
}

}  // namespace

ConfigTool::ConfigTool(InstallContext& ctx, RecordRoots roots)
    : ctx_(ctx), roots_(std::move(roots)) {}

ConfigTool::Frame ConfigTool::frame() const {
  const PackageInfo& p = ctx_.package();
  const InstallSettings& s = ctx_.settings();
  Frame f;
  f.title = p.package_name + " " + tr("Configuration");
  std::string welcome = tr("Welcome to the *** configuration tool");
  // A translation may lack the marker; its text is then shown without the package name.
  if (const size_t at = welcome.find("***"); at != std::string::npos)
    welcome.replace(at, 3, p.package_name);
  f.welcome = welcome;
  f.group = !s.remote ? tr("Install Folder") : s.sftp ? tr("SFTP Settings") : tr("FTP Settings");
  f.user_shown = s.remote;
  f.user = s.ftp_user;
  f.target = s.remote ? ftp_url(s) : s.local_dir;
  return f;
}

// The phase outranks the state of a single file: while a task runs, each row shows the same word.
// An unsaved edit in turn outranks the digest check, which looks at the package's content and not
// at the edit copy.
std::vector<ConfigTool::Row> ConfigTool::rows() const {
  const PackageInfo& p = ctx_.package();
  std::vector<Row> out;
  for (size_t i = 0; i < p.config_files.size(); ++i) {
    Row r;
    r.name = file_name_part(p.config_files[i].path);
    if (phase_ == Phase::reading)
      r.state = ConfigRowState::downloading;
    else if (phase_ == Phase::saving)
      r.state = ConfigRowState::saving;
    else if (unsaved(i))
      r.state = ConfigRowState::unsaved;
    else
      r.state = configured(p, i) ? ConfigRowState::configured : ConfigRowState::unconfigured;
    out.push_back(r);
  }
  return out;
}

bool ConfigTool::any_unsaved() const {
  for (size_t i = 0; i < ctx_.package().config_files.size(); ++i)
    if (unsaved(i)) return true;
  return false;
}

// The bounds check makes a file without an edit copy count as saved, which is the case before
// start has run.
bool ConfigTool::unsaved(size_t i) const {
  return i < edits_.size() && edits_[i] != ctx_.package().config_files[i].content;
}

// True for a package without configuration files.
bool ConfigTool::all_configured() const {
  const PackageInfo& p = ctx_.package();
  for (size_t i = 0; i < p.config_files.size(); ++i)
    if (!configured(p, i)) return false;
  return true;
}

ConfigTool::Controls ConfigTool::controls() const {
  const bool on = phase_ == Phase::idle;
  Controls c;
  c.list = c.close = c.apply = on;
  c.launch = on && !launch_address().empty();
  return c;
}

std::string ConfigTool::launch_address() const {
  const InstallSettings& s = ctx_.settings();
  const std::string& page = ctx_.package().launch_page_path;
  if (page.empty() || !s.needs_web_address) return {};
  // The address as the user knows it: never with the web login in it.
  const std::string base = web_base_url(without_web_login(ctx_.snapshot()));
  // A bare scheme means there is no host to open, so it counts as no address.
  if (base.empty() || base == "http://") return {};
  return base + folder_part(s) + page;
}

// Empty unless the package has an interactive script that is to run after configuration and the
// settings need a web address. With folder "shop", script "install.php" and language "de", the
// part after the base address is "shop/install.php?locale=de".
std::string ConfigTool::post_install_address() const {
  const PackageInfo& p = ctx_.package();
  const InstallSettings& s = ctx_.settings();
  if (p.post_install_script_path.empty() || !p.interactive_post_install ||
      !p.post_install_after_config || !s.needs_web_address)
    return {};
  std::string url = s.http_url + folder_part(s) + p.post_install_script_path;
  if (const std::string lang = ctx_.current_language(); !lang.empty())
    url += "?locale=" + url_escape(lang);
  return url;
}

// The result flags are cleared before the task starts, so nothing from an earlier run is taken for
// its outcome. Task id 0 means it could not start; the phase then returns to idle and the user is
// asked to retry.
ConfigTool::Step ConfigTool::begin_read() {
  phase_ = Phase::reading;
  last_was_save_ = false;
  result_seen_ = failure_ = false;
  task_ = ctx_.tasks().start_task(EngineTask::retrieve_config);
  if (task_ != 0) return {};
  phase_ = Phase::idle;
  Step s;
  s.ask = Ask::retry;
  s.question = tr("Unable to start the task that reads the configuration files.") + "\n\n" +
               tr("Retry?");
  return s;
}

ConfigTool::Step ConfigTool::begin_save() {
  phase_ = Phase::saving;
  // Makes a later retry or new password repeat the save and not the read.
  last_was_save_ = true;
  result_seen_ = failure_ = false;
  task_ = ctx_.tasks().start_save_config(edits_);
  if (task_ != 0) return {};
  phase_ = Phase::idle;
  Step s;
  s.ask = Ask::retry;
  s.question = tr("Unable to start the task that saves the configuration files.") + "\n\n" +
               tr("Retry?");
  return s;
}

ConfigTool::Step ConfigTool::start() {
  // One empty copy per file until the first read is done, when done fills them with the real
  // contents.
  edits_.assign(ctx_.package().config_files.size(), std::string());
  return begin_read();
}

ConfigTool::Step ConfigTool::edited(size_t row, const std::string& text) {
  Step s;
  if (phase_ != Phase::idle || row >= edits_.size()) return s;
  edits_[row] = text;
  s.focus = Focus::apply;
  return s;
}

ConfigTool::Step ConfigTool::apply() {
  // Forgets an earlier launch request whose save failed, so that a plain Apply does not open the
  // launch page.
  launch_after_save_ = false;
  if (phase_ != Phase::idle) return {};
  return begin_save();
}

ConfigTool::Step ConfigTool::launch() {
  launch_after_save_ = false;
  if (phase_ != Phase::idle) return {};
  if (any_unsaved()) {
    Step s;
    s.ask = Ask::save_before_launch;
    s.question = tr("A configuration file has not been saved to the server.\n") +
                 tr("Save file before launch?");
    return s;
  }
  // With nothing unsaved this is the same as declining to save: the page opens at once.
  return launch_answered(false);
}

ConfigTool::Step ConfigTool::launch_answered(bool save_first) {
  if (save_first) {
    // Only remembered here; done opens the page after the save has succeeded.
    launch_after_save_ = true;
    return begin_save();
  }
  Step s;
  if (const std::string page = launch_address(); !page.empty()) s.open.push_back(page);
  return s;
}

ConfigTool::Step ConfigTool::help() const {
  Step s;
  s.open.push_back(ctx_.build_help_url(11));
  return s;
}

ConfigTool::Step ConfigTool::close() {
  if (phase_ != Phase::idle) return {};
  if (!ctx_.package().config_files.empty() && any_unsaved()) {
    Step s;
    s.ask = Ask::apply_before_close;
    s.question = tr("A configuration file has been edited locally\nbut not saved to the server.\n\n") +
                 tr("Apply changes before exiting?");
    return s;
  }
  return end(true);
}

// On yes the tool stays open until done sees the flag. The flag survives a failed save, so a
// successful retry still closes the tool.
ConfigTool::Step ConfigTool::close_answered(Answer answer) {
  switch (answer) {
    case Answer::cancel: return {};
    case Answer::no: return end(true);
    case Answer::yes: close_after_save_ = true; return begin_save();
  }
  return {};
}

ConfigTool::Step ConfigTool::end(bool ok) {
  phase_ = Phase::ended;
  Step s;
  s.end = true;
  s.end_ok = ok;
  return s;
}

// A failure is acted on when its task has ended: a save goes on with the next file after a
// failed one, and a retry (or the end of the tool) must not overlap with it.
ConfigTool::Step ConfigTool::on_event(const ChainEvent& e) {
  // Drops reports from an earlier task and those arriving after the outcome was handled: done sets
  // the task id to 0, and both done and failed leave the busy phases.
  if (task_ == 0 || e.task != task_ || !busy()) return {};
  if (const auto* d = std::get_if<DoneReport>(&e.what)) {
    if (d->code != Completion::config_read && d->code != Completion::config_saved) return {};
    if (failure_) return {};  // not after a failure (a task reports one or the other)
    result_seen_ = true;
    return done(d->code, d->text);
  }
  if (const auto* r = std::get_if<ErrorReport>(&e.what)) {
    result_seen_ = true;
    // The first failure decides the code, and later ones only add their text on a new line: "a"
    // then "b" is shown as "a\nb".
    if (!failure_) {
      failure_ = true;
      failure_code_ = r->code;
      failure_text_ = r->text;
    } else if (!r->text.empty()) {
      failure_text_ += (failure_text_.empty() ? "" : "\n") + r->text;
    }
    return {};
  }
  if (e.is<EndedReport>()) {
    if (failure_) {
      failure_ = false;
      return failed(failure_code_, failure_text_);
    }
    // A task that stopped without its result (it cannot, short of a fault): ask as for a failure.
    if (result_seen_) return {};
    return failed(last_was_save_ ? ErrorCode::config_save : ErrorCode::config_retrieve,
                  tr("The task ended without reporting its result."));
  }
  return {};
}

// Handles a successful read or save. After a save the post-install page is queued ahead of the
// launch page.
ConfigTool::Step ConfigTool::done(Completion code, const std::string& text) {
  const bool saved = code == Completion::config_saved;
  phase_ = Phase::idle;
  task_ = 0;
  Step s;
  s.message = text;
  if (saved)
    if (const std::string page = post_install_address(); !page.empty()) s.open.push_back(page);
  // The closing Step is built by end, so the message and the pages gathered so far are copied into
  // it, or the user would not see them.
  if (close_after_save_) {
    close_after_save_ = false;
    Step e = end(true);
    e.message = s.message;
    e.open = s.open;
    return e;
  }
  // Taking the copies anew from the package leaves no file unsaved.
  edits_.clear();
  for (const ConfigFile& f : ctx_.package().config_files) edits_.push_back(f.content);
  if (saved) {
    if (launch_after_save_) {
      launch_after_save_ = false;
      if (const std::string page = launch_address(); !page.empty()) s.open.push_back(page);
    } else {
      s.focus = Focus::launch;
    }
  }
  return s;
}

// Codes 9 and 243 come from reading, 10 and 242 from saving: the retry repeats that task.
ConfigTool::Step ConfigTool::failed(ErrorCode code, const std::string& text) {
  phase_ = Phase::idle;
  // Derived from the reported code, since retry_answered and login_answered choose the task to
  // restart by this flag.
  last_was_save_ = code == ErrorCode::config_save || code == ErrorCode::login_refused_saving;
  Step s;
  if (code == ErrorCode::login_refused_retrieving || code == ErrorCode::login_refused_saving) {
    // A refused login asks for the password without a question text; the reported text is not
    // passed on.
    s.ask = Ask::ftp_password;
    return s;
  }
  s.ask = Ask::retry;
  s.question = text + "\n\n" + tr("Retry?");
  return s;
}

ConfigTool::Step ConfigTool::login_answered(bool ok, const std::string& password) {
  if (!ok) return end(false);
  InstallSettings& st = ctx_.settings();
  // Stored before the task is restarted. On Cancel the settings keep the old password.
  st.ftp_password = password;
  return last_was_save_ ? begin_save() : begin_read();
}

ConfigTool::Step ConfigTool::retry_answered(bool yes) {
  if (!yes) return end(false);
  return last_was_save_ ? begin_save() : begin_read();
}

bool ConfigTool::finish(bool ok) {
  phase_ = Phase::ended;
  // A cancelled or incomplete configuration has no record to save, which is not a failure.
  if (!ok || !all_configured()) return true;
  // The namespace is spelled out because Step alone would mean the nested ConfigTool::Step here.
  ctx_.set_step(tv::Step::product_configured, true);
  return save_install_record(ctx_, roots_);
}

}  // namespace tv
