#pragma once
// The web address page: the address under which the install location is served, or "my web
// server is not running yet". Leaving it forward tests the web server in the background, with
// its steps in the status line, and asks for a login when the server wants one. The decisions
// are tv::HttpSettings's and tv::WebTest's.
#include <functional>

#include <wx/panel.h>

#include "engine/pages/http_settings.h"
#include "ui/common/busy_cursor.h"
#include "ui/common/page_events.h"
#include "ui/wizard/wizard_frame.h"

class Wizard_Intro_Panel;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

class Wizard_Panel_HTTP : public wxPanel {
 public:
  Wizard_Panel_HTTP(wxWindow* page, const tv::PackageInfo& package);
  void set_status(const std::string& text);

  Wizard_Intro_Panel* header;
  wxStaticText* guidance;
  wxTextCtrl* address;
  wxCheckBox* no_server_yet;
  wxStaticText* status;
};

class WizardPage_HTTP : public WizardChainPage {
 public:
  explicit WizardPage_HTTP(MyWizard* wizard);

  Wizard_Panel_HTTP* panel() const { return panel_; }
  // Sees every report once the page has acted on it (tests read what the page shows then).
  std::function<void(const tv::ChainEvent&)> report_handled;

 private:
  void shown();
  // The address field, ready for typing after what it holds; the check box when the address
  // is off; Next when nothing here can change.
  void focus_first_field();
  void leaving(wxWizardEvent& event);
  void start_test();
  void on_report(const tv::ChainEvent& e);
  void stop_listening() override { events_.close(); }
  void handle(const tv::WebTest::Decision& d);
  void ask_login();

  tv::HttpSettings core_;
  Wizard_Panel_HTTP* panel_;
  PageEvents events_;
  BusyCursorHold busy_;
  tv::TaskId test_ = 0;   // the web server test whose reports count
};
