#pragma once
// The modal installation wizard: ten pages in chain order whose Back and Next follow the core's
// flow rules, Help with the page's help address, Cancel with its question and the rollback of
// a partial installation, and the hidden Ctrl+Shift click that opens the log folder.
#include <array>
#include <memory>
#include <string>

#include <wx/wizard.h>

#include "engine/pages/wizard_frame.h"
#include "ui/common/busy_cursor.h"

namespace tv {
class InstallContext;
class PackageInfo;
}  // namespace tv

class Rollback;
class wxStaticText;

class MyWizard : public wxWizard {
 public:
  MyWizard(wxWindow* parent, tv::InstallContext& ctx, tv::PackageInfo& package,
           const std::string& driver_path, const std::string& installer_path,
           bool* run_configurator, Rollback& rollback, wxWindowID id = 10000);
  ~MyWizard() override;

  // Runs modally from the intro page; the dialog's return code (wxID_OK after Finish).
  int run();
  // Shows the intro page without a modal loop (tests drive the pages from outside).
  void show_first_page();

  // Next, exactly as if the user clicked it: pages continue with it after background work.
  void simulate_next();

  tv::WizardFrame& frame() { return frame_; }
  tv::InstallContext& context() { return ctx_; }
  tv::PackageInfo& package() { return package_; }
  bool* run_configurator() const { return run_configurator_; }
  BusyCursor& busy_cursor() { return busy_; }

  wxWizardPage* page(tv::PageId id) const;
  tv::PageId page_id(const wxWizardPage* page) const;
  tv::PageId current_page_id() const { return page_id(GetCurrentPage()); }
  // "Install to this machine" is chosen on the installation type page.
  bool this_machine() const;

  wxButton* next_button() const { return m_btnNext; }
  wxButton* back_button() const { return m_btnPrev; }
  wxButton* cancel_button() const { return cancel_; }
  wxButton* help_button() const { return help_; }

  // A message box over the wizard with the setup caption; the dialog's answer (wxID_YES, ...).
  int ask(const std::string& text, long style);
  // Removes what this run made and closes, as after a confirmed Cancel, without asking (the
  // package files turned out to be damaged).
  void roll_back();
  // Back/Next as the flow rules say for the shown page (the pages set Next's own rule).
  void refresh_back();

  bool ShowPage(wxWizardPage* page, bool goingForward = true) override;
  void DoCreateControls() override;

 private:
  void start_at_intro();
  void on_cancel(wxWizardEvent& event);
  void on_close(wxCloseEvent& event);
  void on_help(wxWizardEvent& event);
  void on_left_down(wxMouseEvent& event);
  void start_rollback();
  void rollback_finished(bool removed_everything);
  void end(int code);

  tv::InstallContext& ctx_;
  tv::PackageInfo& package_;
  tv::WizardFrame frame_;
  Rollback& rollback_;
  bool* run_configurator_;
  std::string driver_path_, installer_path_;  // kept for the configuration tool
  std::array<wxWizardPage*, 11> pages_{};     // by PageId
  wxButton* cancel_ = nullptr;
  wxButton* help_ = nullptr;
  wxStaticText* corner_ = nullptr;
  BusyCursor busy_;
};

// The pages after the intro page: Back and Next ask the wizard's flow rules.
class WizardChainPage : public wxWizardPageSimple {
 public:
  WizardChainPage(MyWizard* wizard, tv::PageId id);
  wxWizardPage* GetPrev() const override;
  wxWizardPage* GetNext() const override;
  tv::PageId id() const { return id_; }
  // Cancel was answered Yes: the page's tasks are the rollback's now, so a page that hears
  // engine reports stops hearing them.
  virtual void stop_listening() {}

 protected:
  // Enter anywhere on the page but on a button is Next (a button takes it as its click).
  void enter_goes_next();

  MyWizard* wizard_;

 private:
  tv::PageId id_;
};
