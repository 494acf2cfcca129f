#pragma once
// The FTP folder browser: a modal dialog that logs in with the account being entered, shows
// the server's folders as a tree filled while the user browses, selects the likely web root,
// creates folders and returns the chosen folder's path. The FTP work runs on the browser
// manager's five connections (engine/browser); their results arrive as queued events that
// this dialog drains on the GUI thread, and only while it exists.
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include <wx/dialog.h>
#include <wx/treectrl.h>

#include "ui/common/gui_link.h"
#include "engine/browser/browser_manager.h"

class wxButton;
class wxStaticText;

namespace tv {
class InstallerLog;
}

// The FTP account page's way in: the chosen folder's path ("/" for the login folder, else
// "/a/b"), or none when the user cancelled. `caption` titles the retry question.
std::optional<std::string> browse_ftp_folder(wxWindow* parent, tv::InstallerLog& log,
                                             const tv::BrowserAccount& account,
                                             const std::string& caption);

class CFTPBrowserDlg : public wxDialog {
 public:
  enum {
    ID_DIALOG = 10027,
    ID_TREE = 10001,
    ID_NEW_FOLDER = 10029,
    ID_OK = 10000,
    ID_CANCEL = 10028,
    ID_GRIP = 10084,
  };
  // The tree's pictures, in the order of its image list.
  enum Picture { server, folder, folder_open, link, link_open, no_access };

  CFTPBrowserDlg(wxWindow* parent, tv::InstallerLog& log, const tv::BrowserAccount& account,
                 const std::string& initial_path, const std::string& caption,
                 wxWindowID id = ID_DIALOG, const wxString& title = wxString(),
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                 long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
  ~CFTPBrowserDlg() override;

  // After wxID_OK.
  const std::string& result_path() const { return result_path_; }

  // What the tests look at.
  wxTreeCtrl* tree() const { return tree_; }
  wxString status() const;
  bool connected() const { return connected_; }
  bool waiting() const { return waiting_; }
  // Every request has been answered and every answer is in the tree.
  bool settled() const;
  bool is_listed(const wxTreeItemId& item) const;
  std::string item_path(const wxTreeItemId& item) const;
  wxTreeItemId find_child(const wxTreeItemId& parent, const std::string& name) const;
  const tv::BrowserManager& manager() const { return *manager_; }
  // The user double-clicks (or presses Enter on) an item.
  void activate(const wxTreeItemId& item);

 private:
  struct FolderData;

  void connect();
  void post_wake();
  void on_wake();
  void handle(tv::BrowserEvent& e);
  void on_connected(const tv::BrowserEvent& e);
  bool host_key_answered();
  bool add_entries(const tv::BrowserEvent& e, std::chrono::steady_clock::time_point end);
  void on_listed(tv::BrowserEvent& e);
  void on_created(const tv::BrowserEvent& e);
  void on_failed(const tv::BrowserEvent& e);
  void prefetch();
  void guess_web_root();
  void begin_wait();
  void end_wait();
  void set_status(const std::string& text);
  void finish(int code);

  void on_activated(wxTreeEvent& e);
  void on_selection(wxTreeEvent& e);
  void on_expanding(wxTreeEvent& e);
  void on_new_folder(wxCommandEvent&);
  void on_ok(wxCommandEvent&);
  void on_cancel(wxCommandEvent&);
  void on_close(wxCloseEvent&);

  FolderData* data(const wxTreeItemId& item) const;
  wxTreeItemId item_of(tv::BrowserItem token) const;
  wxTreeItemId add_item(const wxTreeItemId& parent, const std::string& name, bool is_link);

  const tv::BrowserAccount account_;
  const std::string host_, caption_;
  std::string result_path_;
  bool connected_ = false;
  bool waiting_ = false;
  bool closed_ = false;
  wxTreeItemId selected_, pending_, root_;
  wxStaticText* status_ = nullptr;
  wxTreeCtrl* tree_ = nullptr;
  wxButton* new_folder_ = nullptr;
  std::unordered_map<tv::BrowserItem, wxTreeItemId> items_;
  tv::BrowserItem next_token_ = 1;

  // Events taken from the manager and not yet handled (handling is spread over several turns
  // of the event loop when many arrive at once).
  std::deque<tv::BrowserEvent> inbox_;
  size_t entries_added_ = 0;  // of the listing at the front of the inbox
  std::set<std::string> made_here_;  // its folder's children from before the listing
  bool handling_ = false, rewake_ = false;
  // The workers reach the dialog only through this: the dialog cuts it first when it goes.
  GuiLink gui_;
  std::unique_ptr<tv::BrowserManager> manager_;
};
