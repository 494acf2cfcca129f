/*
 * Shows the configuration files and carries out what tv::ConfigTool decides. Button clicks,
 * finished edits and task reports each go to core_, which returns a Step, and perform() turns that
 * step into messages, opened pages, questions, focus or the end of the dialog. Answers go back to
 * core_ and may give a further step. refresh() copies row states and allowed controls from core_
 * to the widgets, so the widgets hold no state of their own that decides anything. Reports arrive
 * only after start() has made the dialog's queue the current listener.
 */
#include "ui/configtool/configurator.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "ui/configtool/editor.h"
#include "engine/run/install_context.h"
#include "platform/shell_open.h"
#include "platform/translate.h"
#include "ui/dialogs/http_auth_dlg.h"
#include "ui/common/ui_text.h"
#include "ui/common/window_icon.h"

using tv::tr;
using Ask = tv::ConfigTool::Ask;
using Answer = tv::ConfigTool::Answer;
using Focus = tv::ConfigTool::Focus;

namespace {
enum {
  // Shared by the static texts and the line, so a search by this id cannot tell them apart; the
  // window names can.
  kLabelId = 5105,
  kPanelId = 10073,
  kListId = 10066,
  kHelpId = 10012,
  kApplyId = 10001,
  kLaunchId = 10067,
  kCloseId = 10002,
  kLoginId = 10022,
};
}  // namespace

// The report handler uses core_, so core_ must stay declared before events_ in the class: members
// are built in that order and destroyed in reverse.
CConfigurator::CConfigurator(wxWindow* parent, tv::InstallContext& ctx, tv::PackageInfo& package,
                             wxWindowID id, const wxString& caption, const wxPoint& pos,
                             const wxSize& size, long style)
    : wxDialog(parent, id, caption.empty() ? ui_text(tr("Configurator")) : caption, pos, size, style),
      ctx_(ctx),
      package_(package),
      core_(ctx),
      events_(ctx, [this](const tv::ChainEvent& e) { perform(core_.on_event(e)); }) {
  SetName("CConfigurator");
  const tv::ConfigTool::Frame f = core_.frame();
  SetTitle(ui_text(f.title));
  SetIcon(driver_icon());
  auto* column = new wxBoxSizer(wxVERTICAL);

  panel_ = new wxPanel(this, kPanelId);
  panel_->SetBackgroundColour(*wxWHITE);
  panel_->SetForegroundColour(*wxBLACK);
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* welcome = new wxStaticText(panel_, kLabelId, plain_label(f.welcome));
  welcome->SetFont(welcome->GetFont().Bold());
  welcome->SetName("welcome");
  top->Add(welcome, 0, wxLEFT | wxRIGHT | wxTOP, FromDIP(10));
  auto* guide = new wxStaticText(
      panel_, kLabelId,
      plain_label(tr("Double-click an item below to edit, then click Apply to commit changes")));
  guide->SetName("instructions");
  top->Add(guide, 0, wxALL, FromDIP(10));
  panel_->SetSizer(top);
  column->Add(panel_, 0, wxEXPAND);
  column->Add(new wxStaticLine(this, kLabelId), 0, wxEXPAND);

  auto* items = new wxStaticText(this, kLabelId, plain_label(tr("Items to configure")));
  column->Add(items, 0, wxLEFT | wxRIGHT | wxTOP, FromDIP(10));
  list_ = new wxListCtrl(this, kListId, wxDefaultPosition, FromDIP(wxSize(-1, 110)),
                         wxLC_REPORT | wxLC_SINGLE_SEL);
  list_->SetName(items->GetLabelText());
  list_->AppendColumn(ui_text(tr("Item")), wxLIST_FORMAT_LEFT, FromDIP(220));
  list_->AppendColumn(ui_text(tr("State")), wxLIST_FORMAT_LEFT, FromDIP(140));
  long row = 0;
  // Rows go in with the order of core_.rows(), so a list index is also the row number that edit()
  // passes to core_. The state column stays empty until refresh() fills it.
  for (const tv::ConfigTool::Row& r : core_.rows()) list_->InsertItem(row++, ui_text(r.name));
  column->Add(list_, 1, wxEXPAND | wxALL, FromDIP(10));

  group_ = new wxStaticBoxSizer(wxVERTICAL, this, ui_text(f.group));
  wxWindow* box = group_->GetStaticBox();
  auto* grid = new wxFlexGridSizer(2, FromDIP(4), FromDIP(8));
  grid->AddGrowableCol(1, 1);
  user_label_ = new wxStaticText(box, kLabelId, plain_label(tr("User:")));
  user_value_ = new wxStaticText(box, kLabelId, plain_label(f.user));
  user_value_->SetName("user");
  grid->Add(user_label_);
  grid->Add(user_value_, 0, wxEXPAND);
  auto* target_label = new wxStaticText(box, kLabelId, plain_label(tr("Target:")));
  // A long target is shortened in the middle to fit; the tooltip holds it in full.
  target_value_ = new wxStaticText(box, kLabelId, plain_label(f.target), wxDefaultPosition,
                                   wxDefaultSize, wxST_ELLIPSIZE_MIDDLE);
  target_value_->SetName("target");
  target_value_->SetToolTip(ui_text(f.target));
  grid->Add(target_label);
  grid->Add(target_value_, 0, wxEXPAND);
  // Label and value are shown or hidden together, so the grid never has half a row.
  user_label_->Show(f.user_shown);
  user_value_->Show(f.user_shown);
  group_->Add(grid, 0, wxEXPAND | wxALL, FromDIP(6));
  column->Add(group_, 0, wxEXPAND | wxLEFT | wxRIGHT, FromDIP(10));

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  help_ = new wxButton(this, kHelpId, ui_text(tr("Help")));
  apply_ = new wxButton(this, kApplyId, ui_text(tr("Apply")));
  launch_ = new wxButton(this, kLaunchId, ui_text(tr("Launch")));
  close_ = new wxButton(this, kCloseId, ui_text(tr("Close")));
  for (wxButton* b : {help_, apply_, launch_, close_}) b->SetName(b->GetLabelText());
  buttons->Add(help_, 0, wxRIGHT, FromDIP(5));
  buttons->AddStretchSpacer(1);
  buttons->Add(apply_, 0, wxRIGHT, FromDIP(5));
  buttons->Add(launch_, 0, wxRIGHT, FromDIP(5));
  buttons->Add(close_, 0);
  column->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(10));
  SetSizer(column);
  column->SetSizeHints(this);
  const wxSize asked = FromDIP(size);
  // SetSizeHints has just fitted the dialog to its contents, and each axis takes the larger value.
  // With 400 x 300 asked for and 420 x 280 fitted, the result is 420 x 300.
  SetSize(wxSize(std::max(asked.x, GetSize().x), std::max(asked.y, GetSize().y)));
  SetEscapeId(kCloseId);
  // Must exist before the first refresh(), which calls it whether or not a task is running.
  busy_ = std::make_unique<BusyCursorHold>(this, panel_);

  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) { edit(e.GetIndex()); });
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { refresh(); });
  help_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { perform(core_.help()); });
  apply_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { perform(core_.apply()); });
  launch_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { perform(core_.launch()); });
  close_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { perform(core_.close()); });
  // The caption's close box is Close; while a task runs it waits for the task.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    // EndModal is valid only in a modal loop, so a dialog shown otherwise leaves the event to wx's
    // own close handling.
    if (IsModal()) perform(core_.close()); else e.Skip();
  });
  refresh();
}

CConfigurator::~CConfigurator() {
  // Reports of a task still running go nowhere once the dialog is gone.
  if (ctx_.tasks().listener() == &events_.listener()) ctx_.tasks().set_listener(nullptr);
}

// Works once; later calls return at once. The listener is set before core_ starts, so that the
// first task's reports already have somewhere to go.
void CConfigurator::start() {
  if (started_) return;
  started_ = true;
  ctx_.tasks().set_listener(&events_.listener());
  perform(core_.start());
}

int CConfigurator::ShowModal() {
  // Reading starts once the modal loop runs, so its questions come over the shown dialog.
  CallAfter([this] { start(); });
  return wxDialog::ShowModal();
}

// Returns the wxID of the button that closed the box, such as wxID_YES.
int CConfigurator::ask(const std::string& text, long style, const std::string& caption) {
  wxMessageDialog box(this, ui_text(text), ui_text(caption), style | wxCENTRE);
  return box.ShowModal();
}

void CConfigurator::edit(long row) {
  // Ignores a row outside the files core_ knows, and any request while core_ has the list switched
  // off, since this method can also be called without a double-click.
  if (row < 0 || static_cast<size_t>(row) >= core_.file_count() || !core_.controls().list) return;
  CEditor editor(this);
  editor.set_text(core_.edit_copy(row));
  // Only OK hands text back to core_. For an unedited file that text is the same bytes edit_copy()
  // gave.
  if (editor.ShowModal() == wxID_OK) perform(core_.edited(row, editor.text()));
  else refresh();
}

// One step of the tool: its message, the pages it opens, its question (whose answer is the
// next step), the focus, and the end.
void CConfigurator::perform(tv::ConfigTool::Step s) {
  const std::string setup = package_.package_name + " Setup";
  const std::string title = core_text(GetTitle());
  // Each turn carries out one step. A question's answer produces the step for the next turn, so a
  // chain of questions runs here without recursion; the loop ends at a step that asks nothing or
  // that ends the dialog.
  for (;;) {
    refresh();
    if (!s.message.empty()) ask(s.message, wxOK, setup);
    for (const std::string& page : s.open) tv::shell_open().open(page);
    bool asked = true;
    tv::ConfigTool::Step next;
    switch (s.ask) {
      case Ask::none: asked = false; break;
      case Ask::save_before_launch:
        next = core_.launch_answered(ask(s.question, wxYES_NO | wxICON_QUESTION, setup) == wxID_YES);
        break;
      case Ask::apply_before_close: {
        const int a = ask(s.question, wxYES_NO | wxCANCEL | wxICON_QUESTION, title);
        // Anything but Yes or No counts as cancel, which includes closing the box with Escape.
        next = core_.close_answered(a == wxID_YES ? Answer::yes : a == wxID_NO ? Answer::no
                                                                               : Answer::cancel);
        break;
      }
      case Ask::ftp_password: {
        CHTTPAuthDlg login(this, ctx_, package_, CHTTPAuthDlg::ftp_password, kLoginId);
        const bool ok = login.ShowModal() == wxID_OK;
        // The password is read only after OK; otherwise core_ gets false and an empty string.
        next = core_.login_answered(ok, ok ? login.password() : std::string());
        break;
      }
      case Ask::retry:
        next = core_.retry_answered(ask(s.question, wxYES_NO | wxICON_EXCLAMATION, title) == wxID_YES);
        break;
    }
    // The focus moves after the question has been answered, and a disabled button is passed over
    // because it could not take the keyboard.
    if (s.focus == Focus::apply && apply_->IsEnabled()) apply_->SetFocus();
    if (s.focus == Focus::launch && launch_->IsEnabled()) launch_->SetFocus();
    // An ending step wins over a question in the same step: its answer has reached core_, but the
    // step that came back is dropped.
    if (s.end) {
      busy_->release();
      // A record that cannot be saved brings a warning but does not keep the dialog open or change
      // its result, which follows end_ok alone.
      if (!core_.finish(s.end_ok))
        ask(tr("The installation record could not be saved."), wxOK | wxICON_WARNING, setup);
      if (IsModal()) EndModal(s.end_ok ? wxID_OK : wxID_CANCEL);
      return;
    }
    if (!asked) break;
    s = next;
  }
  refresh();
}

void CConfigurator::refresh() {
  const std::vector<tv::ConfigTool::Row> rows = core_.rows();
  // Bounded by both counts, because the list's rows are made once in the constructor and refresh()
  // never adds any.
  for (size_t i = 0; i < rows.size() && static_cast<int>(i) < list_->GetItemCount(); ++i) {
    const wxString word = ui_text(tr(tv::config_row_state_word(rows[i].state)));
    // Writing only changed words spares the list needless repainting, as refresh() runs on every
    // step and selection.
    if (list_->GetItemText(i, 1) != word) list_->SetItem(i, 1, word);
  }
  const tv::ConfigTool::Controls c = core_.controls();
  list_->Enable(c.list);
  close_->Enable(c.close);
  apply_->Enable(c.apply);
  launch_->Enable(c.launch);
  // Called on each refresh and not in pairs, so hold() and release() must both bear being
  // repeated.
  if (core_.busy()) busy_->hold(); else busy_->release();
}
