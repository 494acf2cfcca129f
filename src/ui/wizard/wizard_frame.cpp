/*
 * Builds the ten pages and the button row, and steers paging, help, cancelling and closing by
 * asking frame_. Chain pages hold no fixed links: GetPrev and GetNext ask the flow rules with the
 * current installation type, and page() turns the answer into a window. Cancel and the close box
 * meet in on_cancel, which keeps the wizard, lets it close, or hands over to start_rollback; from
 * there the wizard stays open with its buttons disabled until rollback_finished ends it. Both
 * run() and show_first_page() begin in start_at_intro, and end() copes with either mode.
 */
#include "ui/wizard/wizard_frame.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "engine/run/install_context.h"
#include "platform/shell_open.h"
#include "platform/translate.h"
#include "ui/wizard/ftp_account_page.h"
#include "ui/wizard/http_page.h"
#include "ui/wizard/install_location_page.h"
#include "ui/wizard/install_type_page.h"
#include "ui/wizard/intro_file_page.h"
#include "ui/wizard/intro_page.h"
#include "ui/wizard/license_page.h"
#include "ui/wizard/actions_page.h"
#include "ui/wizard/done_page.h"
#include "ui/wizard/review_page.h"
#include "ui/wizard/rollback.h"
#include "ui/common/ui_text.h"
#include "ui/common/window_icon.h"

using tv::PageId;
using tv::tr;

MyWizard::MyWizard(wxWindow* parent, tv::InstallContext& ctx, tv::PackageInfo& package,
                   const std::string& driver_path, const std::string& installer_path,
                   bool* run_configurator, Rollback& rollback, wxWindowID id)
    : ctx_(ctx),
      package_(package),
      frame_(ctx),
      rollback_(rollback),
      run_configurator_(run_configurator),
      driver_path_(driver_path),
      installer_path_(installer_path),
      busy_(this, nullptr) {
  // wxWizard wants its extra style set before Create, hence the two-step construction.
  SetExtraStyle(GetExtraStyle() | wxWIZARD_EX_HELPBUTTON);
  // No wxNO_BORDER: on GTK it would take the title bar and its close box away.
  Create(parent, id, ui_text(tr("Dialog")), wxBitmapBundle(), wxDefaultPosition,
         wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxCLIP_CHILDREN);
  SetIcon(driver_icon());

  pages_[static_cast<int>(PageId::intro)] = new WizardPage_Intro(this);
  pages_[static_cast<int>(PageId::license)] = new WizardPage_License(this);
  pages_[static_cast<int>(PageId::intro_file)] = new WizardPage_IntroFile(this);
  pages_[static_cast<int>(PageId::install_type)] = new WizardPage_Local_Remote(this);
  pages_[static_cast<int>(PageId::install_location)] = new WizardPage_Install_Loc(this);
  pages_[static_cast<int>(PageId::ftp_account)] = new WizardPage_FTP_Account(this);
  pages_[static_cast<int>(PageId::http)] = new WizardPage_HTTP(this);
  pages_[static_cast<int>(PageId::review)] = new WizardPage_Review(this);
  pages_[static_cast<int>(PageId::actions)] = new WizardPage_Actions(this);
  pages_[static_cast<int>(PageId::done)] = new WizardPage_Done(this);
  // The intro page stays out of the page-area sizer: the sizer walks each page's Next rule, and
  // the intro page's has effects. Its size counts all the same.
  SetPageSize(pages_[static_cast<int>(PageId::intro)]->GetBestSize());
  for (int i = static_cast<int>(PageId::license); i <= static_cast<int>(PageId::done); ++i)
    GetPageAreaSizer()->Add(pages_[i]);

  SetTitle(ui_text(frame_.title()));
  Bind(wxEVT_WIZARD_CANCEL, &MyWizard::on_cancel, this);
  Bind(wxEVT_WIZARD_HELP, &MyWizard::on_help, this);
  Bind(wxEVT_LEFT_DOWN, &MyWizard::on_left_down, this);
  Bind(wxEVT_CLOSE_WINDOW, &MyWizard::on_close, this);
}

MyWizard::~MyWizard() = default;

void MyWizard::DoCreateControls() {
  if (WasCreated()) return;
  auto* window = new wxBoxSizer(wxVERTICAL);
  auto* column = new wxBoxSizer(wxVERTICAL);
  window->Add(column, 1, wxALL | wxEXPAND, FromDIP(5));
  AddBitmapRow(column);
  column->Add(new wxStaticLine(this, wxID_ANY), 0, wxEXPAND);
  column->Add(0, FromDIP(5));

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  column->Add(row, 0, wxEXPAND | wxRIGHT | wxBOTTOM, FromDIP(5));
  corner_ = new wxStaticText(this, wxID_STATIC, plain_label(frame_.product_corner()),
                             wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE);
  corner_->Disable();
  row->Add(corner_, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, FromDIP(10));

  // Created in the order Tab should visit them: Next first, Back last.
  m_nextLabel = ui_text(tr("&Next >"));
  m_finishLabel = ui_text(tr("&Finish"));
  m_btnNext = new wxButton(this, wxID_FORWARD, m_nextLabel);
  cancel_ = new wxButton(this, wxID_CANCEL, ui_text(tr("&Cancel")));
  help_ = new wxButton(this, wxID_HELP, ui_text(tr("&Help")));
  m_btnPrev = new wxButton(this, wxID_BACKWARD, ui_text(tr("< &Back")));
  // The names are taken from the first labels and stay put when a page relabels Next, for example
  // to "Install".
  for (wxButton* b : {m_btnNext, cancel_, help_, m_btnPrev}) b->SetName(b->GetLabelText());

  // One width for all, wide enough for "Finish" too, whatever the language makes of them.
  wxSize size;
  for (wxButton* b : {m_btnPrev, m_btnNext, cancel_, help_}) size.IncTo(b->GetBestSize());
  // Next borrows the Finish label just long enough to be measured, then gets its own back.
  m_btnNext->SetLabel(m_finishLabel);
  size.IncTo(m_btnNext->GetBestSize());
  m_btnNext->SetLabel(m_nextLabel);
  for (wxButton* b : {m_btnPrev, m_btnNext, cancel_, help_}) b->SetMinSize(size);

  row->Add(help_, 0, wxALL, FromDIP(5));
  auto* pair = new wxBoxSizer(wxHORIZONTAL);
  pair->Add(m_btnPrev);
  pair->Add(m_btnNext);
  row->Add(pair, 0, wxALL, FromDIP(5));
  row->Add(cancel_, 0, wxALL, FromDIP(5));
  SetSizer(window);
}

int MyWizard::run() {
  start_at_intro();
  m_wasModal = true;
  return ShowModal();
}

void MyWizard::show_first_page() {
  start_at_intro();
  Show();
}

void MyWizard::start_at_intro() {
  m_firstpage = pages_[static_cast<int>(PageId::intro)];
  ShowPage(m_firstpage, true);
  // The page area holds every page but the intro page, all hidden, so the first layout gave it
  // no room: keep its room when its pages are hidden, then lay out again, with the intro page
  // as it is now that it has listed the previous installations.
  m_sizePage.IncTo(m_firstpage->GetBestSize());
  if (wxSizerItem* area = m_sizerBmpAndPage->GetItem(GetPageAreaSizer()))
    area->SetFlag(area->GetFlag() | wxRESERVE_SPACE_EVEN_IF_HIDDEN);
  GetSizer()->SetSizeHints(this);
  CentreOnScreen();
  Layout();
}

// Sends the click straight to the event handler, so a disabled Next does not hold it back;
// enter_goes_next checks the button's state before calling this.
void MyWizard::simulate_next() {
  wxCommandEvent click(wxEVT_BUTTON, wxID_FORWARD);
  click.SetEventObject(m_btnNext);
  GetEventHandler()->ProcessEvent(click);
}

// An id outside 1 to 10 gives nullptr, which wxWizard takes from GetPrev or GetNext as "no page
// that way".
wxWizardPage* MyWizard::page(PageId id) const {
  const int i = static_cast<int>(id);
  return i >= 1 && i <= 10 ? pages_[i] : nullptr;
}

// Without the null check, a null page would match the first slot that is still empty while the
// constructor fills pages_, and come back as a real id.
PageId MyWizard::page_id(const wxWizardPage* p) const {
  for (int i = 1; i <= 10; ++i)
    if (p && pages_[i] == p) return static_cast<PageId>(i);
  return PageId::none;
}

// False as well while the installation type page has not been created yet: the cast of a null page
// is null.
bool MyWizard::this_machine() const {
  auto* type = dynamic_cast<WizardPage_Local_Remote*>(page(PageId::install_type));
  return type && type->this_machine();
}

int MyWizard::ask(const std::string& text, long style) {
  wxMessageDialog box(this, ui_text(text), ui_text(frame_.setup_caption()), style | wxCENTRE);
  return box.ShowModal();
}

// wxWizard sets Back by whether a previous page exists, so the flow rule has to be applied after
// the base call. When a page vetoes the change, the base returns false and Back stays as it was.
bool MyWizard::ShowPage(wxWizardPage* p, bool goingForward) {
  if (!wxWizard::ShowPage(p, goingForward)) return false;
  refresh_back();
  return true;
}

void MyWizard::refresh_back() {
  const PageId shown = current_page_id();
  if (shown == PageId::none) return;
  m_btnPrev->Enable(frame_.back_enabled(shown, this_machine()));
}

// The running task is held while the question is open, and every answer lifts the hold again.
// After a Yes, resume comes before abort, so that the task is not left paused while the removal
// waits for its end.
void MyWizard::on_cancel(wxWizardEvent& event) {
  rollback_.pause();
  // No is the default: Enter must not throw the installation away.
  const bool yes =
      ask(frame_.cancel_question(), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION) == wxID_YES;
  switch (frame_.answer_cancel(yes)) {
    case tv::WizardFrame::CancelStep::stay:
      rollback_.resume();
      event.Veto();
      return;
    case tv::WizardFrame::CancelStep::close:
      rollback_.resume();
      rollback_.abort();
      busy_.end();
      return;  // let through: the wizard closes with wxID_CANCEL
    case tv::WizardFrame::CancelStep::start_rollback:
      break;
  }
  rollback_.resume();
  rollback_.abort();
  // Vetoed although the answer was Yes: the wizard must stay open until the removal reports back,
  // and rollback_finished then closes it.
  event.Veto();
  start_rollback();
}

// A second call during a rollback does nothing. answer_cancel(true) is called for its effect on
// frame_ alone: the step it returns is ignored, as this path rolls back in every case.
void MyWizard::roll_back() {
  if (frame_.rollback_active()) return;
  frame_.answer_cancel(true);
  rollback_.abort();
  start_rollback();
}

void MyWizard::start_rollback() {
  m_btnNext->Disable();
  m_btnPrev->Disable();
  cancel_->Disable();
  busy_.set_page(GetCurrentPage());
  busy_.begin();
  for (wxWizardPage* page : pages_)
    if (auto* p = dynamic_cast<WizardChainPage*>(page)) p->stop_listening();
  // The removal's result arrives later, when the wizard may already be destroyed; the weak
  // reference is null by then and the result is dropped.
  wxWeakRef<MyWizard> self(this);
  const bool started = rollback_.start([self](bool removed_everything) {
    if (self) self->rollback_finished(removed_everything);
  });
  // A removal that cannot start right away is reported only by this return value, not through the
  // callback, so the wizard is closed from here.
  if (!started) rollback_finished(false);
}

// The close box is Cancel, also while Cancel itself is disabled during the rollback (the
// dialog's own close handling would only click an enabled Cancel button).
void MyWizard::on_close(wxCloseEvent& event) {
  // On pages where closing counts as finishing, the close box acts as a click on Next. A close
  // that cannot be vetoed skips this and goes on to the cancel path.
  if (frame_.close_finishes(current_page_id()) && event.CanVeto()) {
    event.Veto();
    simulate_next();
    return;
  }
  // The event goes to the current page first, as wxWizard does for its Cancel button, and
  // propagates from there to on_cancel.
  wxWindow* target = GetCurrentPage() ? static_cast<wxWindow*>(GetCurrentPage()) : this;
  wxWizardEvent cancel(wxEVT_WIZARD_CANCEL, GetId(), false, GetCurrentPage());
  // The wizard ends unless a handler vetoed the cancel. When on_cancel answers "stay" or starts a
  // rollback it vetoes, so the close is vetoed too; a close that cannot be vetoed ends the wizard
  // regardless.
  if (!target->GetEventHandler()->ProcessEvent(cancel) || cancel.IsAllowed() || !event.CanVeto())
    end(wxID_CANCEL);
  else
    event.Veto();
}

// The hourglass goes before the warning box opens, so the user does not answer it under a busy
// cursor. An empty warning means there is nothing to tell.
void MyWizard::rollback_finished(bool removed_everything) {
  busy_.end();
  const std::string warning = frame_.rollback_warning(removed_everything);
  if (!warning.empty()) ask(warning, wxOK | wxICON_EXCLAMATION);
  cancel_->Disable();
  end(wxID_CANCEL);
}

void MyWizard::on_help(wxWizardEvent&) {
  const std::string url = frame_.help_url(current_page_id());
  if (!url.empty()) tv::shell_open().open(url);
}

void MyWizard::on_left_down(wxMouseEvent& event) {
  if (event.ControlDown() && event.ShiftDown()) tv::shell_open().open(frame_.log_folder());
  event.Skip();
}

// EndModal is valid only inside a modal loop; a wizard opened by show_first_page is hidden
// instead, with the code kept as its return code.
void MyWizard::end(int code) {
  if (IsModal()) {
    EndModal(code);
  } else {
    SetReturnCode(code);
    Hide();
  }
}

WizardChainPage::WizardChainPage(MyWizard* wizard, PageId id)
    : wxWizardPageSimple(wizard), wizard_(wizard), id_(id) {
  SetName(tv::page_name(id));
}

// Worked out on each call rather than stored with SetPrev, so changing the installation type
// reroutes the chain at once.
wxWizardPage* WizardChainPage::GetPrev() const {
  return wizard_->page(wizard_->frame().previous(id_, wizard_->this_machine()));
}

wxWizardPage* WizardChainPage::GetNext() const {
  return wizard_->page(wizard_->frame().next(id_, wizard_->this_machine()));
}

void WizardChainPage::enter_goes_next() {
  // The hook sees the key before the focused control does, so Enter works from a multi-line text
  // field too. Enter is swallowed even while Next is disabled; with a modifier held, or with the
  // focus on a button, it passes on.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    const int key = e.GetKeyCode();
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && e.GetModifiers() == wxMOD_NONE &&
        !wxDynamicCast(wxWindow::FindFocus(), wxButton)) {
      if (wizard_->next_button()->IsEnabled()) wizard_->simulate_next();
      return;
    }
    e.Skip();
  });
}
