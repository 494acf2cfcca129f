#pragma once
// A wizard over a real package and install context, in a private home (state folder, record
// store) of the test, shown without a modal loop so that the test drives its pages.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/run/install_context.h"
#include "gui/gui_support.h"
#include "support/temp_dir.h"
#include "ui/wizard/rollback.h"
#include "ui/wizard/wizard_frame.h"

namespace guitest {

// The sample package of examples/sample, built into `folder`; its path.
std::string build_sample(const std::string& folder);

// A package of its own: PACKAGE.json text, application files and locale files by name.
std::string build_package(const std::string& folder, const std::string& json,
                          const std::map<std::string, std::string>& files = {{"app/index.php", "<?php"}},
                          const std::map<std::string, std::string>& locale_files = {});

// The test's own home ($HOME): state folder and installation record live below it.
class TestHome {
 public:
  TestHome();
  ~TestHome();
  const tvtest::TempDir& dir() const { return dir_; }
  tv::RecordRoots roots() const;

 private:
  tvtest::TempDir dir_;
  std::optional<std::string> home_;  // the process's own, given back at the end
};

// A previous installation in the record of the package `installer` describes.
void add_record(const std::string& installer, tv::InstallSettings settings,
                const tv::ProgressSteps& steps, const std::string& product_version = "1.2");

// A rollback that only records what the wizard asked of it; the test finishes it.
class FakeRollback : public Rollback {
 public:
  void pause() override { calls += "pause "; }
  void resume() override { calls += "resume "; }
  void abort() override { calls += "abort "; }
  bool start(std::function<void(bool)> finished) override {
    calls += "start ";
    finished_ = std::move(finished);
    return true;
  }
  bool started() const { return bool(finished_); }
  void finish(bool removed_everything) { finished_(removed_everything); }
  std::string calls;

 private:
  std::function<void(bool)> finished_;
};

// Next as a user gives it on the sample's local road, and the wait until the wizard has gone
// on: this machine chosen, `folder` (which exists) as the install location (its check runs
// in the background), the web server not running yet (`script` says OK to the question that
// follows). The licence must be accepted first. On the actions page it waits for the
// installation to end.
void forward(MyWizard& wizard, const std::string& folder, DialogScript& script);

class WizardRig {
 public:
  // `language`: the system's messages locale ("de_DE.UTF-8"), empty for none.
  explicit WizardRig(const std::string& installer, const std::string& language = {},
                     Rollback* rollback = nullptr);
  ~WizardRig();

  tv::InstallContext& ctx() { return *ctx_; }
  MyWizard& wizard() { return *wizard_; }
  template <class Page>
  Page* page(tv::PageId id) {
    return dynamic_cast<Page*>(wizard_->page(id));
  }
  tv::PageId shown() const { return wizard_->current_page_id(); }
  void next() { click(wizard_->next_button()); }
  void back() { click(wizard_->back_button()); }

 private:
  std::string folder_;
  tv::SectionTable table_;
  tv::PackageInfo package_;
  std::optional<EngineRollback> engine_rollback_;
  std::unique_ptr<tv::InstallContext> ctx_;
  MyWizard* wizard_ = nullptr;
};

}  // namespace guitest
