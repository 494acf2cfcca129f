/*
 * Runs the installation chain while its page is on screen and shows the progress. Entering the
 * page builds a fresh chain with callbacks for its questions, then starts the redraw timer.
 * Reports arrive through the event queue in on_report(), which passes them to the chain or, during
 * a rollback, to a separate formatter; both only mark the display as stale. The timer pulls
 * waiting reports and redraws if something changed. All endings meet in finished(), which stops
 * the timer and defers the move to the next page or the rollback.
 */
#include "ui/wizard/actions_page.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "engine/run/install_context.h"
#include "platform/shell_open.h"
#include "platform/translate.h"
#include "ui/dialogs/error_report_ui.h"
#include "ui/common/header_strip.h"
#include "ui/common/ui_text.h"

using tv::tr;

namespace {

enum { kPanelId = 10051 };

// The value texts start as a marker that no translation touches; the first redraw replaces it.
const char* const kUnset = "do not translate!";

// Compares the escaped text with the label as it was set, so that an unchanged value costs no
// repaint. With a redraw about every 33 ms, setting each label again would make the page flicker.
void set_text(wxStaticText* control, const std::string& text) {
  const wxString label = plain_label(text);
  if (control->GetLabel() != label) control->SetLabel(label);
}

void set_gauge(wxGauge* gauge, int value) {
  if (gauge->GetValue() != value) gauge->SetValue(value);
}

}  // namespace

Wizard_Panel_Actions::Wizard_Panel_Actions(wxWindow* page, const tv::PackageInfo& package)
    : wxPanel(page, kPanelId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER) {
  SetName("Wizard_Panel_Actions");
  auto* column = new wxBoxSizer(wxVERTICAL);
  header = new Wizard_Intro_Panel(this, package);
  header->set_texts(tr("Installer Actions"), tr("Please wait while the installer carries out tasks"));
  column->Add(header, 0, wxEXPAND);

  // Each label is made right before its value, so that it names the value for assistive tools.
  auto* grid = new wxFlexGridSizer(2, FromDIP(4), FromDIP(10));
  grid->AddGrowableCol(1, 1);
  // The label and value parameters are references to the panel's pointer members, so each call
  // fills in two of them. The value does not resize itself to its text: a long path is shortened
  // in the middle within the column's width.
  auto row = [&](const std::string& name, wxStaticText*& label, wxStaticText*& value) {
    label = new wxStaticText(this, wxID_STATIC, plain_label(name));
    value = new wxStaticText(this, wxID_STATIC, kUnset, wxDefaultPosition, wxDefaultSize,
                             wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
    value->SetName(label->GetLabelText());
    grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(value, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
  };
  row(tr("Task:"), task_label, task);
  row(tr("File:"), file_label, step);
  row(tr("Speed:"), speed_label, speed);
  row(tr("Elapsed Time:"), elapsed_label, elapsed);
  row(tr("Remaining Time:"), remaining_label, remaining);
  task->SetFont(task->GetFont().Bold());
  column->Add(grid, 0, wxEXPAND | wxALL, FromDIP(10));

  // Adds a caption with its amount text on one line and the gauge below it. The gauge takes its
  // range from the formatter, so the gauge values in a view can be set without conversion.
  auto bar = [&](const std::string& name, wxStaticText*& label, wxStaticText*& line,
                 wxGauge*& gauge) {
    auto* texts = new wxBoxSizer(wxHORIZONTAL);
    label = new wxStaticText(this, wxID_STATIC, plain_label(name));
    texts->Add(label, 0, wxRIGHT, FromDIP(10));
    line = new wxStaticText(this, wxID_STATIC, "filename", wxDefaultPosition, wxDefaultSize,
                            wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
    line->SetName(label->GetLabelText() + " amount");
    texts->Add(line, 1);
    column->Add(texts, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(10));
    gauge = new wxGauge(this, wxID_ANY, tv::ProgressFormatter::gauge_range, wxDefaultPosition,
                        wxSize(-1, FromDIP(21)), wxGA_HORIZONTAL | wxGA_SMOOTH);
    gauge->SetName(label->GetLabelText());
    column->Add(gauge, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(10));
  };
  bar(tr("Current File:"), current_file_label, file_line, file_gauge);
  bar(tr("Overall Progress:"), overall_label, overall_line, overall_gauge);
  column->AddStretchSpacer(1);
  SetSizer(column);
}

void Wizard_Panel_Actions::show(const tv::ProgressView& v) {
  set_text(task, v.task);
  set_text(file_label, v.file_label);
  set_text(step, v.step);
  set_text(speed, v.speed);
  set_text(elapsed, v.elapsed);
  set_text(remaining, v.remaining);
  set_text(current_file_label, v.current_file_label);
  set_text(file_line, v.file_line);
  set_text(overall_label, v.overall_label);
  set_text(overall_line, v.overall_line);
  // Labels are greyed together with their values, so a row that has no meaning at the moment reads
  // as one disabled unit.
  for (wxWindow* w : {speed_label, speed, elapsed_label, elapsed, remaining_label, remaining})
    w->Enable(v.time_rows_enabled);
  for (wxWindow* w : {file_label, step}) w->Enable(v.file_row_enabled);
  set_gauge(file_gauge, v.file_gauge);
  set_gauge(overall_gauge, v.overall_gauge);
  // The labels beside the grid's values may have grown (another language, "Download Progress:").
  Layout();
}

WizardPage_Actions::WizardPage_Actions(MyWizard* wizard)
    : WizardChainPage(wizard, tv::PageId::actions),
      panel_(new Wizard_Panel_Actions(this, wizard->package())),
      target_(wizard->context()),
      events_(wizard->context(), [this](const tv::ChainEvent& e) { on_report(e); }),
      redraw_timer_(this) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(panel_, 1, wxEXPAND);
  SetSizer(sizer);
  Bind(wxEVT_WIZARD_PAGE_CHANGED, [this](wxWizardEvent& e) {
    if (e.GetPage() == this) shown();
  });
  // Draining comes first, because the reports it delivers are what set dirty_. A hundred reports
  // between two ticks therefore lead to one redraw, and a quiet tick to none.
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    events_.drain_now();
    if (dirty_) redraw();
  });
}

// A tick must not reach a page that is being taken apart.
WizardPage_Actions::~WizardPage_Actions() { redraw_timer_.Stop(); }

// Prepares the whole run before it starts it: buttons, listener, callbacks and counters must be in
// place first, since the chain can report or ask as soon as start() runs.
void WizardPage_Actions::shown() {
  tv::InstallContext& ctx = wizard_->context();
  wizard_->next_button()->Disable();
  // Going back while the files are being written would leave the tasks running behind the pages.
  wizard_->back_button()->Disable();
  wizard_->cancel_button()->Enable();
  ctx.tasks().set_listener(&events_.listener());

  tv::ChainCallbacks cb;
  cb.ask_yes_no = [this](const std::string& text) {
    return ask(text, wxYES_NO | wxICON_WARNING) == wxID_YES;
  };
  // The callback reads mailers when an error occurs and not when the chain is built, so an address
  // set in between is still used.
  cb.error_dialog = [this](const std::string& text, bool offer_report, bool is_question) {
    redraw();
    return show_error_dialog(wizard_, wizard_->context(), text, offer_report, is_question,
                             mailers);
  };
  cb.message = [this](const std::string& text, bool warning) {
    ask(text, wxOK | (warning ? wxICON_WARNING : wxICON_INFORMATION));
  };
  cb.open_url = [](const std::string& url) { tv::shell_open().open(url); };
  cb.finished = [this](bool problem) { finished(problem); };
  // Replaces the chain of an earlier visit. The removal figures, over_ and the counters are reset
  // with it, or the new run would begin with the state of the last one.
  chain_ = std::make_unique<tv::InstallationChain>(target_, std::move(cb));
  removal_ = tv::ProgressFormatter();
  removal_seen_ = false;
  over_ = false;
  redraws_ = reports_ = 0;
  // On failure the timer has not been started, and finished(true) still takes the wizard on, with
  // the problem recorded.
  if (!chain_->start()) {
    wizard_->ask(tr("Unable to start the installation task."), wxOK | wxICON_ERROR);
    finished(true);
    return;
  }
  redraw();
  redraw_timer_.Start(redraw_ms);
}

// Every report goes to the chain at once (constant work each); the progress figures wait in
// the queue's slot until the timer pulls them, and the display follows from the latest.
void WizardPage_Actions::on_report(const tv::ChainEvent& e) {
  // A report that comes before the page has been shown is dropped and not counted.
  if (!chain_) return;
  ++reports_;
  if (report_seen) report_seen(e);
  if (wizard_->frame().rollback_active()) {
    // Cancel stopped the chain; what the removal does is shown instead.
    const int64_t now = wxGetLocalTimeMillis().GetValue();
    // Other kinds of report carry no figures for the removal and leave the display as it is.
    if (const auto* s = std::get_if<tv::StatusReport>(&e.what)) removal_.status(s->code, now);
    else if (const auto* p = std::get_if<tv::ProgressReport>(&e.what)) removal_.progress(*p, now);
    else return;
    // From here on view() returns the removal's figures. Until the first such report it keeps
    // returning the installation's, so the page does not go blank in between.
    removal_seen_ = true;
    if (removal_.view().cancel_enabled) wizard_->cancel_button()->Enable();
    dirty_ = true;
    return;
  }
  if (over_) return;
  tv::deliver(*chain_, e);
  dirty_ = true;
  // over_ is tested again because deliver() may have run the finished callback just now; without
  // the test the user would get this message after a normal end.
  if (chain_->stalled() && !over_) {
    wizard_->ask(tr("The installation stopped: a task ended without reporting its result."),
                 wxOK | wxICON_ERROR);
    finished(true);
  }
}

// Returns a reference to figures kept elsewhere, which later reports can change. redraw()
// therefore stores a copy in shown_ as the record of what was displayed.
const tv::ProgressView& WizardPage_Actions::view() const {
  static const tv::ProgressView none;
  if (!chain_) return none;
  return wizard_->frame().rollback_active() && removal_seen_ ? removal_.view() : chain_->view();
}

void WizardPage_Actions::redraw() {
  dirty_ = false;
  if (!chain_) return;
  const tv::ProgressView& v = view();
  panel_->show(v);
  shown_ = v;
  ++redraws_;
}

int WizardPage_Actions::ask(const std::string& text, long style) {
  // The box is modal: show the figures it is about first.
  redraw();
  return wizard_->ask(text, style);
}

// Sets over_ first, so that later reports no longer reach the chain, and draws the last figures
// before the timer stops, as no tick will do it afterwards.
void WizardPage_Actions::finished(bool problem) {
  over_ = true;
  redraw();
  redraw_timer_.Stop();
  wizard_->frame().install_problem = problem;
  const bool damaged = chain_ && chain_->package_damaged();
  // Not from inside the report being handled: the page change hides this page.
  wxWeakRef<MyWizard> wizard(wizard_);
  // The deferred call holds a weak reference to the wizard and a copy of the damage flag, so it
  // needs nothing from the page or its chain when it runs. If the wizard is gone by then, nothing
  // happens.
  CallAfter([wizard, damaged] {
    if (!wizard) return;
    if (damaged)
      wizard->roll_back();
    else
      wizard->simulate_next();
  });
}
