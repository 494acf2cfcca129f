/*
 * Takes a typed local folder to the start of the account check. leave() stores the folder, then
 * refuses it, asks whether to create it, or starts the check; create_answered() makes the folder
 * from the stored setting and starts the same check. Because the check remembers that it started,
 * a further leave() lets the user on until shown() resets it.
 */
#include "engine/pages/install_location.h"
#include "platform/files.h"

#include <cerrno>
#include <cstring>

#include "engine/run/install_context.h"
#include "engine/pages/page_helpers.h"
#include "platform/paths.h"
#include "platform/translate.h"

namespace tv {

std::string read_local_folder(const std::string& typed) {
  std::string dir = trim_text(typed);
  // Separators are converted before the trailing slash is tested, so "C:\web\" gives "C:/web/" and
  // not a doubled slash.
  for (auto& c : dir)
    if (c == '\\') c = '/';
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

bool create_local_folder(const std::string& folder, InstallContext& ctx, std::string& message) {
  const size_t root = absolute_root_length(folder);
  // A level is created at each "/" found past the root: "/home/a/" makes "/home", then "/home/a".
  // Without the trailing slash the last level would be left out.
  for (size_t i = folder.find('/', root > 0 ? root : 1); i != std::string::npos; i = folder.find('/', i + 1)) {
    const std::string level = folder.substr(0, i);
    if (!make_folder(level) && errno != EEXIST) {
      const std::string why = display_path(level) + "\n" + std::strerror(errno);
      ctx.log().write("MKDIR failed:\nUnable to create folder:\n" + why + "\n");
      message = tr("Unable to create folder:\n") + why;
      return false;
    }
  }
  return true;
}

InstallLocation::InstallLocation(InstallContext& ctx) : ctx_(ctx), check_(ctx) {}

InstallLocation::View InstallLocation::shown() {
  check_.reset();
  View v{ctx_.settings().local_dir, ctx_.chosen_action() == chosen::continue_install ||
                                        ctx_.chosen_action() == chosen::configure};
  if (v.folder.empty() && !v.read_only)
    if (const std::string home = home_folder(); !home.empty())
      v.folder = read_local_folder(home) + "public_html/";
  return v;
}

InstallLocation::Decision InstallLocation::leave(const std::string& typed, bool forward) {
  const std::string dir = read_local_folder(typed);
  // Stored before any test, so going back keeps the entry and create_answered() can read it from
  // the settings.
  ctx_.set_local_dir(dir);
  if (!forward) return {};
  if (ctx_.chosen_action() == chosen::continue_install && ctx_.work_folder_name().empty())
    ctx_.new_work_folder();
  if (check_.started()) return {};
  if (absolute_root_length(dir) == 0) return {Leave::refuse, tr("Please enter an absolute path.")};
  // Only a missing path leads to the question; whatever else is found there is left to the check.
  if (followed_path_kind(dir) == PathKind::missing)
    return {Leave::ask_create, tr_fill("%s does not exist.\n", display_path(dir)) +
                                   tr("Would you like to create this folder?")};
  return start_check();
}

InstallLocation::Decision InstallLocation::create_answered(bool yes) {
  if (!yes) return {Leave::stay, {}};
  std::string message;
  if (!create_local_folder(ctx_.settings().local_dir, ctx_, message))
    return {Leave::failed, message};
  return start_check();
}

InstallLocation::Decision InstallLocation::start_check() {
  // Marked as started before the decision is returned, which is what lets the next leave()
  // through.
  check_.start();
  return {Leave::start_check, {}};
}

}  // namespace tv
