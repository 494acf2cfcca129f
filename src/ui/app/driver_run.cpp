#include "ui/app/driver_run.h"

#include <filesystem>
#include <optional>

#include <wx/image.h>
#include <wx/msgdlg.h>

#include "ui/configtool/configurator.h"
#include "engine/run/install_context.h"
#include "platform/paths.h"
#include "platform/translate.h"
#include "state/product_settings.h"
#include "transfer/transfer_switches.h"
#include "ui/wizard/rollback.h"
#include "ui/common/ui_text.h"
#include "ui/wizard/wizard_frame.h"

namespace {

// The run's private program folder goes with the run, however it ends.
class ProgramFolder {
 public:
  explicit ProgramFolder(std::string path) : path_(std::move(path)) {}
  ~ProgramFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

 private:
  std::string path_;
};

// A failed start: its message, with the stub's semaphore released when the message says.
int fail(const tv::StartupMessage& message, const std::string& semaphore, int status) {
  if (message.release == tv::SemaphoreRelease::before_message) tv::release_semaphore(semaphore);
  show_startup_message(message);
  if (message.release == tv::SemaphoreRelease::after_message) tv::release_semaphore(semaphore);
  return status;
}

}  // namespace

void show_startup_message(const tv::StartupMessage& m) {
  const long icon = m.icon == tv::MessageIcon::error ? wxICON_ERROR : wxICON_WARNING;
  wxMessageDialog box(nullptr, ui_text(m.text), ui_text(m.caption), wxOK | icon | wxCENTRE);
  box.ShowModal();
}

int run_driver(const std::vector<std::string>& argv, const std::string& semaphore) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  const std::string& product = tv::product_settings().product_name;

  const std::optional<tv::StartupArgs> args = tv::parse_command_line(argv);
  if (!args) return fail(tv::startup_message(tv::StartupFailure::bad_arguments, product), semaphore,
                         exit_bad_start);
  if (const auto failure = tv::check_installer_path(*args))
    return fail(tv::startup_message(*failure, product, args->installer_path), semaphore,
                exit_bad_start);

  // The unpacked package information, catalogs and locale files go into a folder of this run
  // that only this user can enter; the log goes beside it.
  std::string error;
  const std::string state = tv::state_folder();
  const std::string folder = tv::make_program_folder(state, error);
  if (folder.empty())
    return fail({tv::tr("Setup"), tv::tr_fill("Unable to create folder:\n%s", state) + "\n" + error,
                 tv::MessageIcon::error, tv::SemaphoreRelease::before_message},
                semaphore, exit_bad_start);
  ProgramFolder program_folder(folder);

  tv::SectionTable sections(args->installer_path);
  if (!sections.open())
    return fail(tv::startup_message(tv::StartupFailure::corrupt_installer, product), semaphore,
                exit_damaged);

  tv::PackageInfo package;
  // Made before the context and gone after it: the removal task it starts holds on to it.
  std::optional<EngineRollback> rollback;
  tv::InstallContext ctx(package, sections, folder + "tarvolo-driver", args->installer_path,
                         args->version_major, args->version_minor, args->presets_path);
  rollback.emplace(ctx);
  tv::transfer_global_init();
  const tv::LanguageChoice language = tv::init_language(ctx.program_folder(), package.default_language);
  ctx.set_interface_language(language.language);

  bool run_configurator = false;
  int result;
  {
    MyWizard wizard(nullptr, ctx, package, args->driver_path, args->installer_path,
                    &run_configurator, *rollback);
    // The stub learns that the window is there before it is shown.
    tv::release_semaphore(semaphore);
    result = wizard.run();
  }
  tv::end_run(ctx, [&] {
    if (!run_configurator) return;
    CConfigurator configurator(nullptr, ctx, package);
    configurator.ShowModal();
  });
  return result == wxID_OK ? exit_finished : exit_cancelled;
}
