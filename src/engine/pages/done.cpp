/*
 * Works out what the last page says and carries out Finish. The address helpers build the web
 * address and target folder from the settings; shown() picks the message by action, outcome and
 * package contents, and finish() prepares the readme copy and the post-install page and then
 * writes the installation record. The record takes the steps from the context, so a step has to be
 * marked before it is saved.
 */
#include "engine/pages/done.h"
#include "platform/files.h"

#include "engine/run/install_context.h"
#include "engine/model/installation_chain_messages.h"
#include "engine/pages/page_helpers.h"
#include "package/safe_path.h"
#include "platform/translate.h"
#include "state/install_record.h"
#include "transfer/transfer_switches.h"

namespace tv {

namespace {

// Carries its own trailing slash, so "shop" gives "shop/" and an empty name adds nothing, not even
// a stray slash.
std::string folder_part(const InstallSettings& s) {
  return s.package_folder_name.empty() ? "" : s.package_folder_name + "/";
}

}  // namespace

std::string installed_web_address(const InstallSettings& s) {
  if (!s.needs_web_address || s.http_url.empty() || s.http_url == "http://") return {};
  // Joined without a separator, so http_url has to bring its own trailing slash.
  return s.http_url + folder_part(s);
}

std::string installed_target(const InstallSettings& s) {
  if (!s.remote) {
    // "/srv/www" and package folder "shop" give "/srv/www/shop/". An empty local_dir gets no
    // slash, which would turn a relative path into one from the root.
    const bool slash = s.local_dir.empty() || s.local_dir.back() == '/';
    return s.local_dir + (slash ? "" : "/") + folder_part(s);
  }
  // ftp_dir is joined as it is; read_ftp_fields() ends a folder that is not empty with a slash.
  return std::string(s.sftp ? "sftp://" : "ftp://") + s.ftp_host + ":" + std::to_string(s.ftp_port) + "/" + s.ftp_dir +
         folder_part(s);
}

bool save_install_record(InstallContext& ctx, const RecordRoots& roots) {
  const PackageInfo& p = ctx.package();
  InstallRecord record(ctx.settings(), ctx.steps(),
                       {p.package_id, p.package_name, p.packager_version, p.product_version},
                       roots);
  record.set_passive_mode(!GetActiveMode());
  const bool saved = record.save();
  // flush() stands first so that it runs even when save() failed; the other way round, && would
  // skip it.
  return record.store().flush() && saved;
}

// A number is passed over only when its file cannot be opened: if 0 and 1 fail, 2 is used. Once a
// file is open the search is over, so a failed write returns an empty path and does not try the
// next number. An earlier copy that can be opened is overwritten.
std::string write_readme_copy(const std::string& folder, const std::string& text) {
  for (int i = 0; i < 10; ++i) {
    const std::string path = join_path(folder, "Installer-Readme-" + std::to_string(i) + ".txt");
    const int fd = open_for_writing(path, WriteOpen::truncate, true);
    if (fd < 0) continue;
    return write_all_and_close(fd, text.data(), text.size()) ? path : std::string();
  }
  return {};
}

DonePage::DonePage(InstallContext& ctx, bool install_problem, RecordRoots roots)
    : ctx_(ctx), problem_(install_problem), roots_(std::move(roots)) {}

bool DonePage::interactive_post_install() const {
  const PackageInfo& p = ctx_.package();
  return p.interactive_post_install && !p.post_install_after_config;
}

DonePage::View DonePage::shown() const {
  const PackageInfo& p = ctx_.package();
  const InstallSettings& s = ctx_.settings();
  View v;
  // Configuring comes before the problem check, so this view wins over both the permissions hint
  // and the problem message. The configure box is disabled but keeps its default tick.
  if (ctx_.chosen_action() == chosen::configure) {
    v.message = tr("Please click Finish to exit this wizard and configure the application.") + "\n";
    v.readme_shown = false;
    v.configure_enabled = false;
    return v;
  }
  // Filled in before the problem check, so a failed installation still lists the permissions to
  // set by hand.
  if (s.remote && !ctx_.caps.chmod_works && p.enable_perms_warning &&
      !p.manual_permissions.empty()) {
    v.permissions_hint =
        tr("The FTP server does not support the setting\nof file or folder permissions.") +
        "\n\n" +
        tr("The following permissions can be set manually\nin order to secure this product.") +
        "\n\n" + tr("Permissions are given in the format of the UNIX\n'chmod' command:") + "\n\n";
    for (const ManualPermission& m : p.manual_permissions)
      v.permissions_hint += m.path + " " + m.mode + "\n";
  }
  if (problem_) {
    v.message = install_problem_message();
    v.readme_shown = false;
    // Matches finish(), which starts no configurator after a problem.
    v.configure_shown = v.configure_checked = false;
    return v;
  }
  v.configure_shown = !p.config_files.empty();
  const std::string completed = tr("This wizard has successfully completed all installation tasks.");
  // An interactive script takes precedence over configuration files when a package has both, and
  // without a web address the user is told to run the installer again.
  if (!p.post_install_script_path.empty() && interactive_post_install()) {
    v.message = completed + "\n\n" +
                (s.needs_web_address
                     ? tr_fill("Click Finish to configure\n%s.\n", p.package_name)
                     : tr_fill("You may need to run this installer again to complete "
                               "configuration of\n%s using the target web server.\n",
                               p.package_name));
  } else if (!p.config_files.empty()) {
    v.message = completed + "\n" + tr("The application must be configured before use.") +
                "\n\n" + tr_fill("Click Finish to exit the wizard and configure\n%s.\n", p.package_name);
  } else {
    v.message = tr("This wizard has successfully completed all installation tasks.\n\nClick "
                   "Finish to exit the wizard.");
  }
  v.readme_shown = !p.readme.name.empty();
  if (!s.remote) {
    v.where.emplace_back(tr("Installed in:"), installed_target(s));
    if (const std::string web = installed_web_address(s); !web.empty())
      v.where.emplace_back(tr("Web address:"), web);
  }
  return v;
}

std::string DonePage::application_page() const {
  const std::string web = installed_web_address(ctx_.settings());
  const std::string& page = ctx_.package().launch_page_path;
  // Needs both parts; the web address ends in a slash when a package folder is set, so the launch
  // page is simply appended.
  return web.empty() || page.empty() ? std::string() : web + page;
}

std::string DonePage::post_install_page() const {
  const PackageInfo& p = ctx_.package();
  const InstallSettings& s = ctx_.settings();
  const int action = ctx_.chosen_action();
  // Each of these alone rules the page out: a failed installation, a script that is not
  // interactive or not there, no web address in use, or an action other than a fresh or continued
  // installation.
  if (problem_ || !interactive_post_install() || p.post_install_script_path.empty() ||
      !s.needs_web_address || (action != chosen::fresh && action != chosen::continue_install))
    return {};
  std::string url = s.http_url + folder_part(s) + p.post_install_script_path;
  // For language "de" and script "setup.php" the address ends in "setup.php?locale=de"; with no
  // language the query is left off.
  if (const std::string lang = ctx_.current_language(); !lang.empty()) url += "?locale=" + lang;
  return url;
}

DonePage::Finish DonePage::finish(bool view_readme, bool run_configuration_tool) {
  Finish f;
  if (!problem_) {
    f.run_configurator = !ctx_.package().config_files.empty() && run_configuration_tool;
    // A readme without text leaves readme_path empty, as does a copy that could not be written.
    if (view_readme)
      if (const std::string text = ctx_.readme_text(); !text.empty())
        f.readme_path = write_readme_copy(log_folder(ctx_.program_folder()), text);
    // The user runs the post-install script through its page, so it counts as run.
    if (interactive_post_install() && ctx_.needs_web_address())
      ctx_.set_step(Step::post_install_script, true);
    f.post_install_page = post_install_page();
  }
  // Comes after set_step(), since the record is built from the context's steps, and runs after a
  // problem too.
  f.record_saved = save_install_record(ctx_, roots_);
  return f;
}

}  // namespace tv
