#pragma once
// The page on which the installation happens: a window over tv::InstallationChain. Entering it
// starts the chain; the engine's reports go to the chain as they come, the newest progress
// figures on the redraw timer, and the page redraws from the chain's view at most ~30 times a
// second, asks the chain's questions in message boxes and moves on to the done page when the
// chain has finished.
#include <functional>
#include <memory>

#include <wx/panel.h>
#include <wx/timer.h>

#include "engine/chain/installation_chain.h"
#include "engine/chain/installation_chain_target.h"
#include "engine/report/report_mailer.h"
#include "ui/common/page_events.h"
#include "ui/wizard/wizard_frame.h"

class Wizard_Intro_Panel;
class wxGauge;
class wxStaticText;

class Wizard_Panel_Actions : public wxPanel {
 public:
  Wizard_Panel_Actions(wxWindow* page, const tv::PackageInfo& package);
  // Shows the figures; controls whose text did not change are left alone.
  void show(const tv::ProgressView& v);

  Wizard_Intro_Panel* header;
  wxStaticText *task_label, *task;
  wxStaticText *file_label, *step;
  wxStaticText *speed_label, *speed;
  wxStaticText *elapsed_label, *elapsed;
  wxStaticText *remaining_label, *remaining;
  wxStaticText *current_file_label, *file_line;
  wxGauge* file_gauge;
  wxStaticText *overall_label, *overall_line;
  wxGauge* overall_gauge;
};

class WizardPage_Actions : public WizardChainPage {
 public:
  // Redraws at most this often while the installation runs.
  static constexpr int redraw_ms = 33;

  explicit WizardPage_Actions(MyWizard* wizard);
  ~WizardPage_Actions() override;

  Wizard_Panel_Actions* panel() const { return panel_; }
  const tv::InstallationChain* chain() const { return chain_.get(); }
  // Redraws since the page was shown (tests check that a flood of reports is coalesced).
  int redraws() const { return redraws_; }
  int reports() const { return reports_; }
  // Sees every report before the chain does.
  std::function<void(const tv::ChainEvent&)> report_seen;
  // The queue the page's tasks report into (tests tap it to hold a task at a chosen report).
  tv::ChainEventQueue& report_queue() { return events_.listener(); }
  // The last figures shown.
  const tv::ProgressView& shown_view() const { return shown_; }
  // The figures the next redraw shows: the removal's once Cancel has started one, else the
  // installation's. Empty before the page has been shown.
  const tv::ProgressView& view() const;
  // Where an error report goes (the product's mailers unless a test sets its own).
  tv::MailerAddresses mailers = tv::configured_mailers();

 private:
  void shown();
  void on_report(const tv::ChainEvent& e);
  void redraw();
  void finished(bool problem);
  int ask(const std::string& text, long style);

  Wizard_Panel_Actions* panel_;
  tv::ContextChainTarget target_;
  std::unique_ptr<tv::InstallationChain> chain_;
  // The removal after Cancel reports here; its figures replace the installation's.
  tv::ProgressFormatter removal_;
  bool removal_seen_ = false;
  PageEvents events_;
  wxTimer redraw_timer_;
  bool dirty_ = false;
  int redraws_ = 0;
  int reports_ = 0;
  bool over_ = false;  // the page has moved on (or is moving on) to the done page
  tv::ProgressView shown_;
};
