// The configuration tool without windows: the installation's configuration files with their
// states, a file's new text saved from a local file, a file's text printed. The decisions are
// the tool's own (tv::ConfigTool); the console answers its questions.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "install_run.h"
#include "engine/pages/install_location.h"
#include "platform/translate.h"
#include "transfer/ssh_host_keys.h"
#include "transfer/ssh_login_key.h"
#include "state/install_record.h"

namespace tvinstall {

using tv::ChainEvent;
using tv::tr;
using Ask = tv::ConfigTool::Ask;

namespace {

std::string slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The row of the package's configuration file named `path` ("/" or "\" alike); -1 when none.
long row_of(const tv::PackageInfo& p, const std::string& path) {
  for (size_t i = 0; i < p.config_files.size(); ++i)
    if (slashes(p.config_files[i].path) == slashes(path)) return static_cast<long>(i);
  return -1;
}

bool read_bytes(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int InstallRun::run_configure() {
  // Standard output carries only the lines (or the file's text) the caller asked for.
  console_.messages_to_stderr();
  Step s = open_package();
  if (s == Step::damaged) return exit_damaged;
  if (s == Step::ok) s = apply_options();
  // The record first: it may say how to log in (a key needs no password).
  const bool recorded = s == Step::ok && load_record();
  if (s == Step::ok) s = ask_passwords();
  if (s != Step::ok) return exit_failed;
  const tv::InstallSettings& settings = ctx_->settings();
  if (settings.remote) tv::prepare_ftp_security(settings);
  if (settings.sftp && !o_.trust_host_key.empty())
    tv::trust_host_key(tv::sftp_server(settings), o_.trust_host_key);
  return configure(recorded);
}

// The installation's record, when there is one for this target: its settings and steps, so
// that saving it again changes only the "product configured" step. The passwords are asked
// after it.
bool InstallRun::load_record() {
  tv::InstallSettings& s = ctx_->settings();
  // The folder spelled as the install location page spells it, which is what the record's key
  // was made from.
  if (!s.remote) s.local_dir = tv::read_local_folder(s.local_dir);
  const tv::InstallSettings given = s;
  const tv::PackageInfo& p = *info_;
  tv::InstallRecord record(s, ctx_->steps(),
                           {p.package_id, p.package_name, p.packager_version, p.product_version});
  std::vector<std::string> keys;
  const std::string key = tv::installation_key(s);
  if (!record.list_installations(keys) || std::find(keys.begin(), keys.end(), key) == keys.end())
    return false;
  if (!record.load(key)) return false;
  if (!o_.http_url.empty()) s.http_url = given.http_url;
  // The installation was made with its own connection security (say, TLS required): that
  // holds for its files too unless the command line says otherwise.
  if (o_.ftp_security_given) s.ftp_security = given.ftp_security;
  if (o_.protocol_given) s.sftp = given.sftp;
  if (!o_.ssh_key.empty()) s.ssh_key_file = given.ssh_key_file;
  return true;
}

InstallRun::Step InstallRun::drive(tv::ConfigTool& tool, tv::ConfigTool::Step step) {
  int passwords_asked = 0;
  for (;;) {
    if (!step.message.empty()) console_.info(step.message);
    for (const std::string& page : step.open) console_.info(tr("Page to open: ") + page);
    switch (step.ask) {
      case Ask::none:
        break;
      case Ask::retry:
        step = tool.retry_answered(console_.ask(step.question));
        continue;
      case Ask::ftp_password: {
        // A refused key is not mended by a password.
        if (!ctx_->settings().ssh_key_file.empty()) {
          const auto problem = tv::last_key_login_problem();
          console_.error(problem ? tv::key_login_message(*problem)
                                 : tr("The SFTP server refused the login with the SSH key."));
          return Step::failed;
        }
        console_.error(tr("The FTP server refused the login."));
        std::string password;
        // Another password only from the terminal, and not for ever.
        const bool given = ++passwords_asked <= Console::max_auto_yes &&
                           console_.read_password(tr("FTP password for ") + ctx_->settings().ftp_user +
                                                      "@" + ctx_->settings().ftp_host + ": ",
                                                  password);
        step = tool.login_answered(given, password);
        continue;
      }
      case Ask::save_before_launch:
      case Ask::apply_before_close:
        // Never asked here: nothing is launched or closed with edits pending.
        step = {};
        break;
    }
    if (step.end) return step.end_ok ? Step::ok : Step::failed;
    if (!tool.busy()) return Step::ok;
    ChainEvent e;
    switch (next_event(e, tool.task())) {
      case Wait::interrupted:
        abort_task(tool.task());
        return Step::cancelled;
      case Wait::stuck:
      case Wait::event:
        step = tool.on_event(e);
        break;
    }
  }
}

int InstallRun::configure(bool recorded) {
  const tv::PackageInfo& p = *info_;
  if (p.config_files.empty()) {
    console_.info(tr("This package has no configuration files."));
  }
  // Every file named on the command line must be one of the package's.
  auto unknown = [&](const std::string& path) {
    std::string names;
    for (const tv::ConfigFile& f : p.config_files) names += "\n  " + slashes(f.path);
    console_.error(tr("The package has no configuration file ") + path +
                   (names.empty() ? "" : tr("; its configuration files are:") + names));
    return exit_usage;
  };
  std::vector<std::pair<long, std::string>> new_texts;
  for (const auto& [path, file] : o_.set_config) {
    const long row = row_of(p, path);
    if (row < 0) return unknown(path);
    std::string bytes;
    if (!read_bytes(file, bytes)) return fail(tr("Unable to read ") + file);
    new_texts.emplace_back(row, std::move(bytes));
  }
  const long get_row = o_.get_config.empty() ? -1 : row_of(p, o_.get_config);
  if (!o_.get_config.empty() && get_row < 0) return unknown(o_.get_config);

  if (recorded)
    ctx_->log().write("tarvolo-install: configuring the recorded installation at " +
                      tv::installation_location(ctx_->settings()) + "\n");
  tv::ConfigTool tool(*ctx_);
  console_.info(tr("Reading the configuration files"));
  Step s = drive(tool, tool.start());
  if (s == Step::ok && !new_texts.empty()) {
    for (const auto& [row, text] : new_texts) tool.edited(row, text);
    console_.info(tr("Saving the configuration files"));
    s = drive(tool, tool.apply());
  }
  if (s == Step::cancelled) {
    console_.error(tr("Cancelled."));
    return exit_cancelled;
  }
  if (s != Step::ok) {
    tool.finish(false);
    return fail(tr("The configuration files could not be read or saved."));
  }
  if (!tool.finish(true)) console_.warn(tr("The installation record could not be saved."));
  if (get_row >= 0) {
    const std::string& text = p.config_files[get_row].content;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  } else {
    const auto rows = tool.rows();
    for (size_t i = 0; i < rows.size(); ++i)
      std::fprintf(stdout, "%s\t%s\n", slashes(p.config_files[i].path).c_str(),
                   tv::config_row_state_word(rows[i].state));
    std::fflush(stdout);
  }
  ctx_->log().write("tarvolo-install: configuration finished.\n");
  return exit_ok;
}

}  // namespace tvinstall
