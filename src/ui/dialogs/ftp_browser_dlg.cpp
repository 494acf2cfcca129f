#include "ui/dialogs/ftp_browser_dlg.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/imaglist.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "engine/browser/browser_rules.h"
#include "engine/model/installation_chain_messages.h"
#include "state/trusted_certificates.h"
#include "transfer/ssh_host_keys.h"
#include "platform/translate.h"
#include "ui/common/pictures/ftp_folder.xpm"
#include "ui/common/pictures/ftp_folder_open.xpm"
#include "ui/common/pictures/ftp_link.xpm"
#include "ui/common/pictures/ftp_link_open.xpm"
#include "ui/common/pictures/ftp_no_access.xpm"
#include "ui/common/pictures/ftp_server.xpm"
#include "ui/dialogs/ftp_browser_new_dlg.h"
#include "ui/common/host_key_question.h"
#include "ui/common/size_grip.h"
#include "ui/common/ui_text.h"

namespace {

// The longest the GUI thread spends on queued results before it lets the toolkit draw and
// take input again; the rest follows on the next turn of the event loop.
constexpr auto kHandlingSlice = std::chrono::milliseconds(15);
// The tree measures each new item's text when it next lays itself out, in one go: a long
// listing goes in a few hundred items per turn.
constexpr size_t kItemsPerTurn = 400;

}  // namespace

struct CFTPBrowserDlg::FolderData : wxTreeItemData {
  FolderData(std::string n, tv::BrowserItem t) : name(std::move(n)), token(t) {}
  std::string name;
  tv::BrowserItem token;
  bool listed = false;     // its listing has arrived
  bool requested = false;  // a listing of it has been queued
};

std::optional<std::string> browse_ftp_folder(wxWindow* parent, tv::InstallerLog& log,
                                             const tv::BrowserAccount& account,
                                             const std::string& caption) {
  CFTPBrowserDlg dialog(parent, log, account, "/", caption);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return dialog.result_path();
}

CFTPBrowserDlg::CFTPBrowserDlg(wxWindow* parent, tv::InstallerLog& log,
                               const tv::BrowserAccount& account, const std::string& initial_path,
                               const std::string& caption, wxWindowID id, const wxString& title,
                               const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id,
               !title.empty()  ? title
               : account.sftp ? ui_text(tv::tr("Browse for SFTP folder"))
                              : ui_text(tv::tr("Browse for FTP folder")),
               pos,
               size, style),
      account_(account),
      host_(account.host),
      caption_(caption),
      result_path_(initial_path),
      manager_(std::make_unique<tv::BrowserManager>(account, &log)) {
  SetName("ftp_browser");
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto* label = new wxStaticText(
      this, wxID_STATIC,
      ui_text(account.sftp ? tv::tr("Select an SFTP folder") : tv::tr("Select an FTP folder")));
  label->SetName("select_label");
  column->Add(label, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  status_ = new wxStaticText(this, wxID_STATIC, ui_text(tv::tr("Idle")), wxDefaultPosition,
                             wxDefaultSize, wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  status_->SetName("status");
  column->Add(status_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  tree_ = new wxTreeCtrl(this, ID_TREE, wxDefaultPosition, wxSize(300, 300),
                         wxTR_HAS_BUTTONS | wxTR_HAS_VARIABLE_ROW_HEIGHT | wxTR_ROW_LINES |
                             wxTR_SINGLE | wxBORDER_THEME);
  tree_->SetName("folders");
  column->Add(tree_, 1, wxEXPAND | wxALL, 10);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  new_folder_ = new wxButton(this, ID_NEW_FOLDER, ui_text(tv::tr("Make New Folder")));
  new_folder_->SetName("new_folder");
  buttons->Add(new_folder_, 0);
  buttons->AddStretchSpacer();
  auto* ok = new wxButton(this, ID_OK, ui_text(tv::tr("OK")));
  ok->SetName("ok");
  ok->SetDefault();
  buttons->Add(ok, 0, wxRIGHT, 5);
  auto* cancel = new wxButton(this, ID_CANCEL, ui_text(tv::tr("Cancel")));
  cancel->SetName("cancel");
  buttons->Add(cancel, 0);
  column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
  column->Add(new SizeGrip(this, ID_GRIP), 0, wxALIGN_RIGHT | wxTOP, 2);
  SetSizer(column);
  // Opens with the tree at 300 x 300 (and at least the size asked for); the user may make the
  // tree smaller than that, not the buttons.
  wxSize opening = GetBestSize();
  opening.IncTo(size);
  tree_->SetMinSize(wxSize(200, 120));
  SetMinSize(GetBestSize());
  SetSize(opening);
  SetEscapeId(ID_CANCEL);

  Bind(wxEVT_TREE_ITEM_ACTIVATED, &CFTPBrowserDlg::on_activated, this, ID_TREE);
  Bind(wxEVT_TREE_SEL_CHANGED, &CFTPBrowserDlg::on_selection, this, ID_TREE);
  Bind(wxEVT_TREE_ITEM_EXPANDING, &CFTPBrowserDlg::on_expanding, this, ID_TREE);
  Bind(wxEVT_BUTTON, &CFTPBrowserDlg::on_new_folder, this, ID_NEW_FOLDER);
  Bind(wxEVT_BUTTON, &CFTPBrowserDlg::on_ok, this, ID_OK);
  Bind(wxEVT_BUTTON, &CFTPBrowserDlg::on_cancel, this, ID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, &CFTPBrowserDlg::on_close, this);
  new_folder_->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(connected_); });

  auto* images = new wxImageList(17, 14, true, 6);
  for (const char* const* xpm : {ftp_server_xpm, ftp_folder_xpm, ftp_folder_open_xpm, ftp_link_xpm,
                                 ftp_link_open_xpm, ftp_no_access_xpm})
    images->Add(wxBitmap(xpm));
  tree_->AssignImageList(images);
  root_ = tree_->AddRoot(ui_text(host_), server, server, new FolderData(host_, next_token_));
  items_[next_token_++] = root_;

  // The workers call the wake on their own threads; it only posts a call that finds the
  // dialog, if it still exists, on the GUI thread.
  manager_->events().set_wake(gui_.poster([this] { on_wake(); }));
  set_status(tv::tr("Connecting to server.."));
  connect();
}

CFTPBrowserDlg::~CFTPBrowserDlg() {
  // From here on the tree's events change nothing (they would reach the manager).
  connected_ = false;
  gui_.cut();        // calls already posted find nobody
  manager_.reset();  // stops and joins the workers (their transfers are cut off at once)
  if (waiting_) end_wait();
  // The items go while this object is whole: the tree reports their removal to it.
  tree_->DeleteAllItems();
}

// ---- state shown -------------------------------------------------------------------------

wxString CFTPBrowserDlg::status() const { return status_->GetLabel(); }

bool CFTPBrowserDlg::settled() const {
  return manager_->unanswered_requests() == 0 && manager_->events().size() == 0 &&
         inbox_.empty() && !handling_;
}

void CFTPBrowserDlg::set_status(const std::string& text) { status_->SetLabel(plain_label(text)); }

void CFTPBrowserDlg::begin_wait() {
  if (waiting_) return;
  waiting_ = true;
  SetCursor(wxCursor(wxCURSOR_WAIT));
  tree_->SetCursor(wxCursor(wxCURSOR_WAIT));
}

void CFTPBrowserDlg::end_wait() {
  if (!waiting_) return;
  waiting_ = false;
  SetCursor(wxNullCursor);
  tree_->SetCursor(wxNullCursor);
}

CFTPBrowserDlg::FolderData* CFTPBrowserDlg::data(const wxTreeItemId& item) const {
  return item.IsOk() ? static_cast<FolderData*>(tree_->GetItemData(item)) : nullptr;
}

wxTreeItemId CFTPBrowserDlg::item_of(tv::BrowserItem token) const {
  auto it = items_.find(token);
  return it == items_.end() ? wxTreeItemId() : it->second;
}

bool CFTPBrowserDlg::is_listed(const wxTreeItemId& item) const {
  const FolderData* d = data(item);
  return d && d->listed;
}

std::string CFTPBrowserDlg::item_path(const wxTreeItemId& item) const {
  std::vector<std::string> names;
  for (wxTreeItemId at = item; at.IsOk() && at != root_; at = tree_->GetItemParent(at))
    names.insert(names.begin(), data(at)->name);
  return tv::browser_path(names);
}

wxTreeItemId CFTPBrowserDlg::find_child(const wxTreeItemId& parent, const std::string& name) const {
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree_->GetFirstChild(parent, cookie); c.IsOk();
       c = tree_->GetNextChild(parent, cookie))
    if (data(c)->name == name) return c;
  return {};
}

wxTreeItemId CFTPBrowserDlg::add_item(const wxTreeItemId& parent, const std::string& name,
                                      bool is_link) {
  const tv::BrowserItem token = next_token_++;
  // Both pictures at once: setting one later measures the item's text again.
  wxTreeItemId item =
      tree_->AppendItem(parent, plain_label(name), is_link ? link : folder,
                        is_link ? link_open : folder_open, new FolderData(name, token));
  items_[token] = item;
  return item;
}

// ---- connection --------------------------------------------------------------------------

void CFTPBrowserDlg::connect() {
  tree_->Disable();
  connected_ = false;
  begin_wait();
  manager_->connect();
}

void CFTPBrowserDlg::finish(int code) {
  closed_ = true;
  wxBusyCursor busy;
  manager_->stop();
  end_wait();
  if (IsModal())
    EndModal(code);
  else {
    SetReturnCode(code);
    Hide();
  }
}

// ---- results from the workers ------------------------------------------------------------

void CFTPBrowserDlg::post_wake() {
  gui_.handle().post([this] { on_wake(); });
}

void CFTPBrowserDlg::on_wake() {
  // A message box shown while handling runs a nested event loop; a wake that comes in
  // meanwhile is taken up once the outer handling is done.
  if (handling_) {
    rewake_ = true;
    return;
  }
  handling_ = true;
  std::vector<tv::BrowserEvent> batch;
  if (manager_->events().drain(batch))
    inbox_.insert(inbox_.end(), std::make_move_iterator(batch.begin()),
                  std::make_move_iterator(batch.end()));
  const auto end = std::chrono::steady_clock::now() + kHandlingSlice;
  while (!inbox_.empty() && !closed_) {
    // A long listing goes into the tree over several turns.
    if (inbox_.front().kind == tv::BrowserEvent::listed && !add_entries(inbox_.front(), end)) break;
    tv::BrowserEvent e = std::move(inbox_.front());
    inbox_.pop_front();
    handle(e);
    if (std::chrono::steady_clock::now() > end) break;
  }
  handling_ = false;
  if (closed_) {
    inbox_.clear();
    return;
  }
  if (!inbox_.empty() || rewake_) {
    rewake_ = false;
    post_wake();
  }
}

void CFTPBrowserDlg::handle(tv::BrowserEvent& e) {
  switch (e.kind) {
    case tv::BrowserEvent::connected: on_connected(e); break;
    case tv::BrowserEvent::listed: on_listed(e); break;
    case tv::BrowserEvent::created: on_created(e); break;
    case tv::BrowserEvent::failed: on_failed(e); break;
  }
}

void CFTPBrowserDlg::on_connected(const tv::BrowserEvent& e) {
  if (e.worker != -1) return;  // the extra connections come and go unseen
  tree_->Enable();
  end_wait();
  connected_ = e.ok;
  if (e.ok) {
    set_status(tv::tr("Connected"));
    manager_->start_extra_workers();
    activate(root_);
    return;
  }
  manager_->stop();
  set_status(tv::tr("Idle"));
  if (account_.sftp && e.result.certificate_refused() && host_key_answered()) return;
  wxMessageDialog question(this, ui_text(tv::connection_retry_question(e.text, account_.sftp)), ui_text(caption_),
                           wxYES_NO | wxICON_EXCLAMATION);
  if (question.ShowModal() == wxID_YES) {
    set_status(tv::tr("Connecting to server.."));
    connect();
  } else {
    finish(wxID_CANCEL);
  }
}

// The server's key was refused before the login: a changed one is only shown, an unknown one
// is trusted (for this run or always) when the user says so. False when there is no key to ask about.
bool CFTPBrowserDlg::host_key_answered() {
  const std::string server =
      tv::sftp_server_of_url("sftp://" + account_.host + ":" + std::to_string(account_.port) + "/");
  const std::optional<tv::HostKeyInfo> key = tv::rejected_host_key(server);
  if (!key) return false;
  if (key->changed) {
    wxMessageDialog warning(this, ui_text(tv::host_key_changed_message(*key, tv::trusted_host_key(server))),
                            ui_text(caption_), wxOK | wxICON_ERROR);
    warning.ShowModal();
    finish(wxID_CANCEL);
    return true;
  }
  const int answer = ask_host_key(this, tv::host_key_question(*key), caption_);
  if (answer == wxID_CANCEL) {
    finish(wxID_CANCEL);
    return true;
  }
  tv::trust_host_key(key->server, key->fingerprint);
  if (answer == wxID_YES) tv::save_trusted_host_key(key->server, key->fingerprint);
  set_status(tv::tr("Connecting to server.."));
  connect();
  return true;
}

bool CFTPBrowserDlg::add_entries(const tv::BrowserEvent& e,
                                 std::chrono::steady_clock::time_point end) {
  const wxTreeItemId item = item_of(e.item);
  const FolderData* d = data(item);
  // A second listing of the same folder (a prefetch and the user's own) adds nothing.
  if (!d || d->listed) return true;
  // A folder the user made here before the listing came is in the listing too.
  if (entries_added_ == 0) {
    made_here_.clear();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree_->GetFirstChild(item, cookie); c.IsOk();
         c = tree_->GetNextChild(item, cookie))
      made_here_.insert(data(c)->name);
  }
  size_t added = 0;
  while (entries_added_ < e.entries.size()) {
    const tv::ListingEntry& entry = e.entries[entries_added_++];
    if (made_here_.empty() || !made_here_.count(entry.name))
      add_item(item, entry.name, entry.kind == tv::ListingEntry::kSpecial);
    const bool more = entries_added_ < e.entries.size();
    if (more && ++added % 64 == 0 &&
        (added >= kItemsPerTurn || std::chrono::steady_clock::now() > end))
      return false;
  }
  entries_added_ = 0;
  return true;
}

void CFTPBrowserDlg::on_listed(tv::BrowserEvent& e) {
  const wxTreeItemId item = item_of(e.item);
  FolderData* d = data(item);
  if (!d || d->listed) return;
  // The entries are in the tree already (add_entries).
  d->listed = true;
  if (item == pending_) {
    end_wait();
    set_status("");
    pending_ = wxTreeItemId();
    tree_->SelectItem(item);
    tree_->EnsureVisible(item);
  }
  if (item == root_) {
    tree_->Expand(root_);
    guess_web_root();
  }
  tree_->Refresh();
  prefetch();
}

void CFTPBrowserDlg::guess_web_root() {
  std::vector<std::string> names;
  std::vector<wxTreeItemId> children;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree_->GetFirstChild(root_, cookie); c.IsOk();
       c = tree_->GetNextChild(root_, cookie)) {
    names.push_back(data(c)->name);
    children.push_back(c);
  }
  const int guess = tv::guess_web_root(names);
  if (guess < 0) return;
  tree_->SelectItem(children[guess]);
  tree_->EnsureVisible(children[guess]);
  selected_ = children[guess];
}

void CFTPBrowserDlg::on_created(const tv::BrowserEvent& e) {
  const wxTreeItemId parent = item_of(e.item);
  if (!data(parent)) return;
  add_item(parent, e.name, false);
  tree_->Expand(parent);
}

void CFTPBrowserDlg::on_failed(const tv::BrowserEvent& e) {
  const wxTreeItemId item = item_of(e.item);
  if (e.result.access_denied() && data(item))
    for (auto which : {wxTreeItemIcon_Normal, wxTreeItemIcon_Selected, wxTreeItemIcon_Expanded,
                       wxTreeItemIcon_SelectedExpanded})
      tree_->SetItemImage(item, no_access, which);
  // A prefetch that failed shows nothing more; the user's own request explains itself.
  if (!e.urgent) return;
  if (item == pending_) pending_ = wxTreeItemId();
  end_wait();
  set_status("");
  wxMessageDialog box(this, ui_text(e.text), "Setup", wxOK | wxICON_EXCLAMATION);
  box.ShowModal();
}

// ---- the user ----------------------------------------------------------------------------

void CFTPBrowserDlg::activate(const wxTreeItemId& item) {
  FolderData* d = data(item);
  if (!connected_ || !d) return;
  selected_ = item;
  if (tree_->GetSelection() != item) tree_->SelectItem(item);
  if (d->listed) {
    pending_ = wxTreeItemId();
    tree_->SetFocus();
    prefetch();
    return;
  }
  pending_ = item;
  d->requested = true;
  const std::string path = item_path(item);
  manager_->list(path, d->token, true);
  set_status(tv::tr("Listing ") + path);
  begin_wait();
}

void CFTPBrowserDlg::prefetch() {
  if (!selected_.IsOk()) return;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = tree_->GetFirstChild(selected_, cookie); c.IsOk();
       c = tree_->GetNextChild(selected_, cookie)) {
    FolderData* d = data(c);
    if (d->listed || d->requested) continue;
    d->requested = true;
    manager_->list(item_path(c), d->token, false);
  }
}

void CFTPBrowserDlg::on_activated(wxTreeEvent& e) { activate(e.GetItem()); }

void CFTPBrowserDlg::on_selection(wxTreeEvent& e) {
  if (!connected_ || !e.GetItem().IsOk()) return;
  selected_ = e.GetItem();
  tree_->SetFocus();
  prefetch();
}

void CFTPBrowserDlg::on_expanding(wxTreeEvent& e) {
  if (!connected_ || !e.GetItem().IsOk()) return;
  selected_ = e.GetItem();
  if (tree_->GetSelection() != selected_) tree_->SelectItem(selected_);
  tree_->SetFocus();
  prefetch();
}

void CFTPBrowserDlg::on_new_folder(wxCommandEvent&) {
  if (!connected_) return;
  const wxTreeItemId parent = selected_.IsOk() ? selected_ : root_;
  const std::string path = item_path(parent);
  CFTPBrowserNewDlg ask(this, path);
  if (ask.ShowModal() != wxID_OK) return;
  manager_->make_folder(path, ask.folder_name(), data(parent)->token);
}

void CFTPBrowserDlg::on_ok(wxCommandEvent&) {
  if (selected_.IsOk()) result_path_ = item_path(selected_);
  finish(wxID_OK);
}

void CFTPBrowserDlg::on_cancel(wxCommandEvent&) { finish(wxID_CANCEL); }

void CFTPBrowserDlg::on_close(wxCloseEvent&) { finish(wxID_CANCEL); }
