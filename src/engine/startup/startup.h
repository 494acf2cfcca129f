#pragma once
// What the driver decides while it starts and ends, without a window: the command line the
// stub passes, what each failed start shows (and when the stub's semaphore is released),
// the interface language, and the end of the run.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tv {

class InstallContext;
class InstallerLog;

// DRIVER INSTALLER VERSION_MAJOR VERSION_MINOR [UNUSED PRESETS]
struct StartupArgs {
  std::string driver_path;
  std::string installer_path;  // empty when the stub passed none
  std::string version_major, version_minor;
  std::string presets_path;  // the sixth argument; the fifth is not read
};

// Empty when the count is neither 4 nor 6.
std::optional<StartupArgs> parse_command_line(const std::vector<std::string>& argv);

enum class StartupFailure {
  bad_arguments,        // a count other than 4 or 6
  installer_missing,    // no installation path given
  installer_not_found,  // nothing at that path
  corrupt_installer,    // the trailer cannot be read or does not fit the file
  crash,                // an exception escaped the run
};

enum class MessageIcon { warning, error };

// When the stub hears that the driver is up: the stub waits for it to show its window.
enum class SemaphoreRelease { never, before_message, after_message };

struct StartupMessage {
  std::string caption;
  std::string text;
  MessageIcon icon = MessageIcon::warning;
  SemaphoreRelease release = SemaphoreRelease::never;
};

// The message box of a failed start, texts translated where the driver translates them.
// `product_name` is the packaging product's name (the caption of the two path messages).
StartupMessage startup_message(StartupFailure failure, const std::string& product_name,
                               const std::string& installer_path = {});

// The check of steps before the package is read: the failure, or nothing when the
// installation file is there to be opened.
std::optional<StartupFailure> check_installer_path(const StartupArgs& args);

// The interface language and its catalog. The system's language (from the environment, e.g.
// "de_DE.UTF-8") wins when the package brings a catalog for it or for its bare language;
// otherwise the package's default language is taken, catalog or not.
struct LanguageChoice {
  std::string language;      // "de_DE", "de", the package's default, or empty
  std::string catalog_path;  // the "driver" catalog to use, empty for untranslated texts
};
LanguageChoice choose_language(const std::string& program_folder, const std::string& system_locale,
                               const std::string& default_language);
// The system's locale name for messages: LC_ALL, else LC_MESSAGES, else LANG; "C" and
// "POSIX" count as none.
std::string system_messages_locale();
// choose_language, then the chosen catalog becomes the core's tr(). Returns the choice.
LanguageChoice init_language(const std::string& program_folder, const std::string& default_language);

// The end of a run: "Wizard exited." in the log, every task of the context stopped, then the
// transfer library cleaned up. `after_wizard` (the configuration tool) runs after the first.
void end_run(InstallContext& ctx, const std::function<void()>& after_wizard = {});

}  // namespace tv
