/*
 * Keeps the state of one installer run: settings, package, log, locale files and the findings of
 * tasks. The constructor sets defaults, reads presets, opens the log, then unpacks and loads the
 * package. Later the setters and apply change that state, while task_env, snapshot, the text
 * getters and build_help_url hand it out. When the locale files cannot be extracted, the
 * constructor returns early, leaving the package unloaded and the log without its header.
 */
#include "engine/run/install_context.h"

#include <cstring>
#include <ctime>

#include "platform/paths.h"
#include "transfer/encoders.h"
#include "state/product_settings.h"

namespace tv {

namespace {

// Both arrays are four chars, three digits and the closing zero, so the copy ends the string too;
// a literal such as "0644" would not compile.
void set_permission(char (&field)[4], const char (&digits)[4]) {
  std::memcpy(field, digits, sizeof field);
}

// Reads the package's fields as they are at the call, so it has to run after the package is
// loaded.
LogHeaderInfo header_info(const PackageInfo& p, const std::string& major, const std::string& minor) {
  LogHeaderInfo h;
  h.package_name = p.package_name;
  h.packager_version = p.packager_version;
  h.stub_version_major = major;
  h.stub_version_minor = minor;
  h.product_version = p.product_version;
  h.archive_folder_name = p.archive_folder_name;
  h.item_count = p.item_count;
  h.byte_count = p.byte_count;
  h.encoded_files = p.encoded_files;
  h.all_binary = p.all_binary;
  h.upload_as_archive = p.upload_as_archive;
  h.enable_perms_warning = p.enable_perms_warning;
  h.use_server_perms = p.use_server_perms;
  h.package_id = p.package_id;
  return h;
}

}  // namespace

// The order is the one start-up relies on: the log must be open before the package is
// unpacked, and nothing of the package is read unless its locale files came out.
InstallContext::InstallContext(PackageInfo& package, SectionTable& sections,
                               const std::string& driver_path, const std::string& installer_path,
                               const std::string& version_major, const std::string& version_minor,
                               const std::string& presets_path, const std::string& log_dir)
    : package_(package),
      sections_(sections),
      locale_files_(std::make_unique<LocaleFiles>()),
      driver_path_(driver_path),
      installer_path_(installer_path),
      version_major_(version_major),
      version_minor_(version_minor) {
  chosen_action_ = 0;
  new_work_folder();
  permissions_ = PermissionTable{};
  set_permission(permissions_.file, "644");
  set_permission(permissions_.folder, "755");
  settings_.ftp_port = 21;
  settings_.http_url = "http://";
  // Presets are read after the port and address defaults; the other way round the defaults would
  // overwrite them.
  if (!presets_path.empty()) read_presets(presets_path, settings_);
  program_folder_ = tv::program_folder(driver_path_);
  // Old logs are cleared only beside our own program folder, never in a folder we were given.
  const std::string own_logs = log_folder(program_folder_);
  // Clearing comes before the new log is opened, so this run's log is not among the files removed.
  InstallerLog::remove_old_logs(own_logs);
  log_.open_new(log_dir.empty() ? own_logs : log_dir, std::time(nullptr));
  // A failure here does not stop construction: the files section is cleared and the locale files
  // are still tried.
  if (!package_.unpack_package_info(installer_path_, sections_.info_offset, sections_.info_length,
                                    program_folder_))
    sections_.clear_files_section();
  locale_extracted_ = locale_files_->extract(installer_path_, sections_.locale_offset,
                                             sections_.locale_length, program_folder_);
  // Written before the early return below, so refused entries are on record even when the
  // extraction as a whole failed.
  for (const std::string& entry : locale_files_->refused)
    log_.write("Locale files: entry not extracted: " + entry + "\n");
  if (!locale_extracted_) return;
  PackageLoadOptions options;
  options.program_folder = program_folder_;
  options.mailer_url = product_settings().mailer_url_primary;
  package_.load(*locale_files_, options);
  // Needs the loaded package for the name and the open log for its line, which therefore stands
  // ahead of the log header.
  set_package_folder_name(package_.archive_folder_name);
  settings_.needs_web_address = package_.needs_web_address();
  // Runs after the possible clearing of the files section above, so the probe sees the table in
  // its final state.
  files_format_ = probe_files_format(sections_);
  write_log_header(log_, header_info(package_, version_major_, version_minor_));
}

InstallContext::~InstallContext() = default;

void InstallContext::set_package_folder_name(const std::string& name) {
  settings_.package_folder_name = name;
  log_.write("Package Folder Name: " + name + "\n");
}

// Reports built from now on mask this password; one built earlier keeps the secrets it was given.
void InstallContext::set_http_login(const std::string& user, const std::string& password) {
  settings_.http_user = user;
  settings_.http_password = password;
}

void InstallContext::set_ftp_account(const std::string& host, int port, const std::string& user,
                                     const std::string& password, const std::string& dir) {
  settings_.ftp_host = host;
  settings_.ftp_port = port;
  settings_.ftp_user = user;
  settings_.ftp_password = password;
  settings_.ftp_dir = dir;
}

// The constructor calls this once; a further call replaces the name with one made from the current
// time.
void InstallContext::new_work_folder() {
  settings_.work_folder_name = work_folder_name_for(std::time(nullptr));
}

// Takes over only what a task actually found. The tests ask whether a value is present, not
// whether it is true, so a finding of false also overwrites the old flag, while a missing one
// leaves it alone.
void InstallContext::apply(const TaskFindings& f) {
  if (f.caps) caps = *f.caps;
  if (f.http_url) settings_.http_url = *f.http_url;
  if (f.clash) clash_ = *f.clash;
  if (f.work_folders_created) check_flags_.work_folders_created = *f.work_folders_created;
  if (f.loader_client_route) check_flags_.loader_client_route = *f.loader_client_route;
  if (f.post_install_script_run) set_step(Step::post_install_script, *f.post_install_script_run);
}

TaskEnv InstallContext::task_env() {
  TaskEnv env(package_, sections_, log_, created_files, created_folders, server_paths,
              overall_total_);
  // Format, connections, steps and language are read at this moment, so settings that affect them
  // should be made before the environment is requested.
  env.set_start_figures(files_format_, connections(), steps_, current_language());
  return env;
}

SettingsSnapshot InstallContext::snapshot() const {
  return make_snapshot(settings_, package_.utility_file_1.name, package_.setup_script.name);
}

std::string InstallContext::current_language() const {
  // The language chosen in the interface wins over the package's default. The result is empty when
  // neither is set.
  return ui_language_.empty() ? package_.default_language : ui_language_;
}

std::string InstallContext::localized_text(const Document& document) const {
  // A document without a name means the package has none, and the locale files are not asked.
  if (document.name.empty()) return {};
  // The tv:: is needed because the member function hides the free function of the same name.
  return tv::localized_text(*locale_files_, document, current_language());
}

std::string InstallContext::license_text() const { return localized_text(package_.license); }
std::string InstallContext::readme_text() const { return localized_text(package_.readme); }
std::string InstallContext::intro_file_text() const { return localized_text(package_.intro_file); }

std::string InstallContext::build_help_url(int page) const {
  static const char* const names[] = {"intro",   "license", "introfile", "localremote",
                                      "loc",     "ftp",     "http",      "review",
                                      "actions", "done",    "configure"};
  std::string url =
      package_.help_url.empty() ? product_settings().help_page_url : package_.help_url;
  // Pages count from 1, and this test also guards the array index below: page 1 reads names[0],
  // page 11 reads names[10]. Other numbers give the plain address without a query.
  if (page < 1 || page > 11) return url;
  const std::string& v = package_.packager_version;
  // The base address must not carry a query of its own, since "?page=" is appended without looking
  // for one.
  url += "?page=" + std::string(names[page - 1]);
  // Only the part before the first space is sent: "5.2 beta" gives "5.2". Without a space find
  // returns npos and the whole version is taken.
  url += "&version=" + v.substr(0, v.find(' '));
  url += std::string("&type=") + (settings_.remote ? "remote" : "local");
  if (const std::string lang = current_language(); !lang.empty()) url += "&locale=" + lang;
  if (!package_.intro_file.name.empty()) url += "&introfile=0";
  if (!package_.license.name.empty()) url += "&license=0";
  // Page 7, "http", is the only one that adds host and folder; both are escaped so that characters
  // such as "&" cannot split the query.
  if (page == 7)
    url += "&ftp_host=" + url_escape(settings_.ftp_host) + "&ftp_dir=" + url_escape(settings_.ftp_dir);
  return url;
}

}  // namespace tv
