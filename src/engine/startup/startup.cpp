/*
 * Covers the two ends of a run without opening a window. On the way in, the argument list becomes
 * a StartupArgs, the installer path in it is checked, and startup_message turns a StartupFailure
 * into the caption, text, icon and semaphore moment to use. The language half reads the
 * environment, looks for a matching catalog below the program folder and puts it in use for tr().
 * On the way out, end_run shuts things down in a fixed order, because the transfer library must
 * outlast its users.
 */
#include "engine/startup/startup.h"
#include "platform/files.h"

#include <chrono>
#include <cstdlib>

#include "engine/run/install_context.h"
#include "platform/message_catalog.h"
#include "platform/translate.h"
#include "state/installer_log.h"
#include "engine/report/report_mailer.h"
#include "transfer/transfer_switches.h"

namespace tv {

std::optional<StartupArgs> parse_command_line(const std::vector<std::string>& argv) {
  if (argv.size() != 4 && argv.size() != 6) return std::nullopt;
  StartupArgs a;
  a.driver_path = argv[0];
  a.installer_path = argv[1];
  a.version_major = argv[2];
  a.version_minor = argv[3];
  // The argument at index 4 is skipped, so with six arguments the presets come from index 5; with
  // four the path stays empty.
  if (argv.size() == 6) a.presets_path = argv[5];
  return a;
}

std::optional<StartupFailure> check_installer_path(const StartupArgs& args) {
  // Tested first, so that an empty path gets its own message instead of a "not found at:" with
  // nothing after it.
  if (args.installer_path.empty()) return StartupFailure::installer_missing;
  // Anything but a file fails here, a folder at that path included.
  if (followed_path_kind(args.installer_path) != PathKind::file)
    return StartupFailure::installer_not_found;
  return std::nullopt;
}

StartupMessage startup_message(StartupFailure failure, const std::string& product_name,
                               const std::string& installer_path) {
  StartupMessage m;
  switch (failure) {
    case StartupFailure::bad_arguments:
      m = {tr("Setup"), tr("Please specify the correct startup parameters, and retry."),
           MessageIcon::warning, SemaphoreRelease::never};
      break;
    case StartupFailure::installer_missing:
      // Shown as written: no catalog is loaded this early.
      m = {product_name, "Please specify the path of the installation executable on the command line.",
           MessageIcon::warning, SemaphoreRelease::before_message};
      break;
    case StartupFailure::installer_not_found:
      m = {product_name, tr_fill("Installation file not found at:\n%s", installer_path),
           MessageIcon::warning, SemaphoreRelease::before_message};
      break;
    case StartupFailure::corrupt_installer:
      m = {tr("Setup"),
           tr("This installer appears to be corrupt.\n\n") +
               tr("Please contact the provider of this product\nto obtain a new copy.\n"),
           MessageIcon::warning, SemaphoreRelease::after_message};
      break;
    case StartupFailure::crash:
      m = {tr("Setup"),
           tr("This installer has encountered a problem and must close.\n\nPlease contact the "
              "provider of this installer, quoting your\ncomputer model and operating "
              "system."),
           MessageIcon::error, SemaphoreRelease::never};
      break;
  }
  return m;
}

std::string system_messages_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    // A variable that is set but empty is passed over like an unset one.
    if (!v || !*v) continue;
    std::string value = v;
    // Drops the encoding and modifier: "de_DE.UTF-8" and "de_DE@euro" both become "de_DE". A value
    // with neither is kept whole.
    value = value.substr(0, value.find_first_of(".@"));
    // Ends the search instead of trying the next variable: LC_ALL=C gives no locale even when LANG
    // is "de_DE". "C.UTF-8" counts too, its ending being cut already.
    if (value == "C" || value == "POSIX") return {};
    return value;
  }
  return {};
}

namespace {
std::string catalog_file(const std::string& program_folder, const std::string& language) {
  // The name becomes part of a path and may come from the environment, so one with a slash,
  // backslash or dot is refused; "../x" cannot lead out of the locale folder.
  if (language.empty() || language.find_first_of("/\\.") != std::string::npos) return {};
  const std::string path = program_folder + "locale/" + language + "/LC_MESSAGES/driver.mo";
  return followed_path_kind(path) == PathKind::file ? path : std::string();
}
}  // namespace

LanguageChoice choose_language(const std::string& program_folder, const std::string& system_locale,
                               const std::string& default_language) {
  std::string folder = program_folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  if (!system_locale.empty()) {
    // The full name goes before the bare one: "de_DE" looks in locale/de_DE, then in locale/de.
    // Without an underscore both names are the same.
    for (const std::string& lang : {system_locale, system_locale.substr(0, system_locale.find('_'))})
      if (std::string path = catalog_file(folder, lang); !path.empty()) return {lang, path};
  }
  return {default_language, catalog_file(folder, default_language)};
}

LanguageChoice init_language(const std::string& program_folder, const std::string& default_language) {
  LanguageChoice choice = choose_language(program_folder, system_messages_locale(), default_language);
  MessageCatalog catalog;
  if (!choice.catalog_path.empty()) catalog.load(choice.catalog_path);
  // Done even when no file was found: an empty catalog then takes the place of the one in use.
  use_catalog(std::move(catalog));
  return choice;
}

void end_run(InstallContext& ctx, const std::function<void()>& after_wizard) {
  ctx.log().write("Wizard exited.\n");
  // Runs before the tasks are stopped, and the shutdown waits until it returns.
  if (after_wizard) after_wizard();
  // No task may be inside the transfer library when it is cleaned up.
  ctx.tasks().stop_tasks();
  // A report the user gave up on may still be ending its request (a few seconds at most); the
  // transfer library must not be shut down under it.
  ReportSender::wait_all(std::chrono::seconds(10));
  transfer_global_cleanup();
}

}  // namespace tv
