#pragma once
// The configuration tool: the installed package's configuration files with their states, an
// editor for each, Apply, Launch, Help and Close. Reading and saving run as engine tasks whose
// reports arrive through the page-events queue; what happens next is tv::ConfigTool's decision.
#include <memory>

#include <wx/dialog.h>

#include "engine/dialogs/config_tool.h"
#include "ui/common/busy_cursor.h"
#include "ui/common/page_events.h"

class wxButton;
class wxListCtrl;
class wxListEvent;
class wxPanel;
class wxStaticBoxSizer;
class wxStaticText;

namespace tv {
class InstallContext;
class PackageInfo;
}  // namespace tv

class CConfigurator : public wxDialog {
 public:
  CConfigurator(wxWindow* parent, tv::InstallContext& ctx, tv::PackageInfo& package,
                wxWindowID id = 10065, const wxString& caption = wxEmptyString,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
  ~CConfigurator() override;

  // Starts reading the files; called by ShowModal, or by a test that shows the dialog itself.
  void start();
  int ShowModal() override;

  const tv::ConfigTool& core() const { return core_; }
  wxListCtrl* list() const { return list_; }
  wxButton* help_button() const { return help_; }
  wxButton* apply_button() const { return apply_; }
  wxButton* launch_button() const { return launch_; }
  wxButton* close_button() const { return close_; }
  wxStaticText* user_label() const { return user_label_; }
  wxStaticText* user_value() const { return user_value_; }
  wxStaticText* target_value() const { return target_value_; }
  wxStaticBoxSizer* group() const { return group_; }
  // Opens the editor on a row, as a double-click does.
  void edit(long row);

 private:
  void perform(tv::ConfigTool::Step step);
  void refresh();
  int ask(const std::string& text, long style, const std::string& caption);

  tv::InstallContext& ctx_;
  tv::PackageInfo& package_;
  tv::ConfigTool core_;
  PageEvents events_;
  wxPanel* panel_;
  wxListCtrl* list_;
  wxStaticBoxSizer* group_;
  wxStaticText* user_label_;
  wxStaticText* user_value_;
  wxStaticText* target_value_;
  wxButton* help_;
  wxButton* apply_;
  wxButton* launch_;
  wxButton* close_;
  std::unique_ptr<BusyCursorHold> busy_;
  bool started_ = false;
};
