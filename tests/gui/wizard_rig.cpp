/*
 * Builds installer packages, moves the process into a private home and brings up a wizard over
 * both, so that GUI tests can drive real pages. TestHome has to come first, because the rig makes
 * its program folder below the state folder and the environment names that folder. The rig then
 * opens the package, creates the context, chooses the language and shows the wizard; forward()
 * takes it from page to page. Environment and message catalog belong to the whole process, so the
 * destructors clean up after each test.
 */
#include "gui/wizard_rig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "engine/startup/startup.h"
#include "pack.h"
#include "platform/message_catalog.h"
#include "platform/paths.h"
#include "platform/translate.h"
#include "ui/wizard/http_page.h"
#include "ui/wizard/install_location_page.h"
#include "ui/wizard/install_type_page.h"

namespace guitest {

namespace fs = std::filesystem;

// A failed build is only a non-fatal failure and the path is returned all the same, so the caller
// sees a second failure when it opens the package.
std::string build_sample(const std::string& folder) {
  const std::string sample = std::string(TARVOLO_SOURCE_DIR) + "/examples/sample";
  tvpack::BuildOptions o;
  o.from_dir = sample + "/app";
  o.info_json = sample + "/PACKAGE.json";
  o.locale_files_dir = sample + "/locale-files";
  o.out = folder + "/guestbook-setup";
  std::string error;
  EXPECT_TRUE(tvpack::build_package(o, error)) << error;
  return o.out;
}

// Names in `files` are relative to `folder`, so an application file needs the "app/" prefix:
// "app/index.php" lands in the tree that is packed. Names in `locale_files` are relative to the
// locale folder and take no prefix.
std::string build_package(const std::string& folder, const std::string& json,
                          const std::map<std::string, std::string>& files,
                          const std::map<std::string, std::string>& locale_files) {
  tvtest::TempDir::write_file(folder + "/PACKAGE.json", json);
  // Made even when `files` is empty, so that the folder to pack exists.
  fs::create_directories(folder + "/app");
  for (const auto& [name, body] : files) tvtest::TempDir::write_file(folder + "/" + name, body);
  tvpack::BuildOptions o;
  o.from_dir = folder + "/app";
  o.info_json = folder + "/PACKAGE.json";
  if (!locale_files.empty()) {
    for (const auto& [name, body] : locale_files)
      tvtest::TempDir::write_file(folder + "/locale/" + name, body);
    o.locale_files_dir = folder + "/locale";
  }
  o.out = folder + "/setup";
  std::string error;
  EXPECT_TRUE(tvpack::build_package(o, error)) << error;
  return o.out;
}

TestHome::TestHome() : dir_("tarvolo-gui") {
  // home_ stays empty when HOME was not set, and the destructor then unsets it again instead of
  // setting an empty value.
  if (const char* home = std::getenv("HOME")) home_ = home;
  setenv("HOME", dir_.path().c_str(), 1);
  setenv("XDG_STATE_HOME", dir_.file("state").c_str(), 1);
  setenv("TARVOLO_RECORD_USER_DIR", dir_.file("records").c_str(), 1);
  setenv("TARVOLO_RECORD_MACHINE_DIR", dir_.file("machine").c_str(), 1);
}

// Runs before dir_ is destroyed, so the variables no longer point into the folder when it goes
// away.
TestHome::~TestHome() {
  for (const char* name : {"XDG_STATE_HOME", "TARVOLO_RECORD_USER_DIR", "TARVOLO_RECORD_MACHINE_DIR"})
    unsetenv(name);
  if (home_)
    setenv("HOME", home_->c_str(), 1);
  else
    unsetenv("HOME");
}

// Reads the environment at the time of the call, so it gives the private folders only while this
// object lives.
tv::RecordRoots TestHome::roots() const { return tv::RecordRoots::from_environment(); }

void add_record(const std::string& installer, tv::InstallSettings settings,
                const tv::ProgressSteps& steps, const std::string& product_version) {
  // The record is keyed by the package's id and name: read them as the driver does.
  tv::SectionTable table(installer);
  ASSERT_TRUE(table.open());
  tv::PackageInfo info;
  tvtest::TempDir scratch("tarvolo-gui-record");
  fs::create_directories(scratch.file("prog"));
  // `info` is empty up to here. Creating the context fills it from the package, and the record
  // below takes its key from it.
  tv::InstallContext ctx(info, table, scratch.file("prog/driver"), installer, "1", "0", "",
                         scratch.path());
  // The record gets a copy it may change; the caller's steps stay as they are.
  tv::ProgressSteps copy = steps;
  tv::InstallRecord record(settings, copy,
                           {info.package_id, info.package_name, info.packager_version, product_version});
  ASSERT_TRUE(record.save());
  ASSERT_TRUE(record.store().flush());
}

void forward(MyWizard& w, const std::string& folder, DialogScript& script) {
  using tv::PageId;
  // Remembered before the click, since the wait below has to tell the new page from this one.
  const PageId from = w.current_page_id();
  switch (from) {
    case PageId::install_type:
      choose(dynamic_cast<WizardPage_Local_Remote*>(w.page(from))->panel()->this_machine);
      break;
    case PageId::install_location:
      dynamic_cast<WizardPage_Install_Loc*>(w.page(from))->panel()->folder->SetValue(
          wxString::FromUTF8(folder));
      break;
    case PageId::http:
      dynamic_cast<WizardPage_HTTP*>(w.page(from))->panel()->no_server_yet->SetValue(true);
      // Queued before the click because the question comes up in answer to it, and only when it
      // will be asked: an answer left over would go to a later dialog.
      if (w.context().needs_web_address()) script.answer(wxID_OK);
      break;
    default: break;
  }
  // The actions page goes on by itself once the installation has ended.
  if (from != PageId::actions) click(w.next_button());
  // Cancel is disabled while a page checks something in the background, and on the done page.
  EXPECT_TRUE(wait_for([&] {
    // The page must have changed first: right after the click Cancel may still be enabled on the
    // old page, and the wait would end too early.
    const PageId now = w.current_page_id();
    return now != from && (w.cancel_button()->IsEnabled() || now == PageId::done);
  }, 60000)) << "stuck on " << tv::page_name(from);
}

WizardRig::WizardRig(const std::string& installer, const std::string& language, Rollback* rollback)
    : table_(installer) {
  EXPECT_TRUE(table_.open());
  std::string error;
  // The driver's name is appended to this without a slash, so the folder has to end in one.
  folder_ = tv::make_program_folder(tv::state_folder(), error);
  EXPECT_FALSE(folder_.empty()) << error;
  if (language.empty())
    unsetenv("LC_ALL");
  else
    setenv("LC_ALL", language.c_str(), 1);
  // LC_ALL outranks these two, but when it is unset they would bring in the locale of the machine
  // that runs the tests.
  unsetenv("LC_MESSAGES");
  unsetenv("LANG");
  ctx_ = std::make_unique<tv::InstallContext>(package_, table_, folder_ + "tarvolo-driver",
                                              installer, "1", "0", "");
  // Needs the context, which supplies the program folder and has filled package_ with the default
  // language. It comes before the wizard so that the pages are built in that language.
  const tv::LanguageChoice choice = tv::init_language(ctx_->program_folder(), package_.default_language);
  ctx_->set_interface_language(choice.language);
  // A rollback passed in stays the caller's and must outlive the rig; the rig's own lives in
  // engine_rollback_.
  if (!rollback) rollback = &engine_rollback_.emplace(*ctx_);
  wizard_ = new MyWizard(nullptr, *ctx_, package_, folder_ + "tarvolo-driver", installer, nullptr,
                         *rollback);
  wizard_->show_first_page();
  EXPECT_TRUE(wait_for([this] { return mapped(wizard_); })) << "the wizard never came up";
  drain();
}

// The wizard goes first, as it refers to the context, the package and the rollback. It is deleted
// directly because Destroy() would put that off until later. The adapter goes after the context,
// the same order the members have.
WizardRig::~WizardRig() {
  delete wizard_;
  ctx_.reset();
  engine_rollback_.reset();
  // Catalog and locale are shared by the process; without this the next test would start in the
  // language of this one.
  tv::use_catalog({});
  setenv("LC_ALL", "C.UTF-8", 1);
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

}  // namespace guitest
