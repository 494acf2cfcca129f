#pragma once
// The FTP account page: the FTP login and the folder on the server. Leaving it forward starts
// over on a changed target (the removal of what the old one got) and then runs the account
// check in the background, with its steps in the status line and a 5-second guard on the web
// address detection; the page goes on once the check has passed. The decisions are
// tv::FtpAccount's and tv::AccountCheck's.
#include <functional>

#include <wx/panel.h>
#include <wx/timer.h>

#include "engine/pages/ftp_account.h"
#include "ui/common/busy_cursor.h"
#include "ui/wizard/page_controls.h"
#include "ui/common/page_events.h"
#include "ui/wizard/wizard_frame.h"

class Wizard_Intro_Panel;
class wxTextCtrl;
class wxChoice;
class wxStaticBox;
class wxStaticText;

class Wizard_Panel_FTP_Account : public wxPanel {
 public:
  Wizard_Panel_FTP_Account(wxWindow* page, const tv::PackageInfo& package);

  tv::FtpAccountFields fields() const;
  void set_fields(const tv::FtpAccountFields& fields);
  void set_status(const std::string& text);

  // The protocol's own state: the port follows it, and FTP security means nothing over SFTP.
  void protocol_changed();
  void show_protocol(bool sftp);
  void choose_key_file();

  Wizard_Intro_Panel* header;
  wxChoice* protocol;
  wxTextCtrl* host;
  wxTextCtrl* port;
  wxTextCtrl* user;
  wxTextCtrl* password;
  wxChoice* security;
  wxTextCtrl* key_file;
  wxButton* key_choose;
  wxStaticText *host_label, *port_label, *user_label, *password_label, *security_label, *key_label;
  wxStaticBox *login_box, *where_box;
  LocationControls location;
  wxTextCtrl* folder;
  wxButton* browse;
  wxStaticText* status;
};

class WizardPage_FTP_Account : public WizardChainPage {
 public:
  explicit WizardPage_FTP_Account(MyWizard* wizard);

  Wizard_Panel_FTP_Account* panel() const { return panel_; }
  // The detection guard runs (tests read it; it fires by itself).
  wxTimer& guard() { return guard_; }
  // Sees every report once the page has acted on it (tests read what the page shows then).
  std::function<void(const tv::ChainEvent&)> report_handled;

 private:
  void shown();
  // The page's normal state: fields editable (only the password when continuing or
  // configuring), buttons enabled, nothing running.
  void normal_state(const tv::FtpAccount::View& view);
  // Something runs: nothing can be changed or clicked.
  void busy_state(const std::string& status);
  // The cursor in `field` with its text selected; the first field open to typing when that
  // one is not (none, or fixed on this visit).
  void focus_field(tv::AccountCheck::Field field);
  void update_location_texts();
  void leaving(wxWizardEvent& event);
  void start_checks(const std::string& status);
  void on_report(const tv::ChainEvent& e);
  void stop_listening() override;
  void act_on(const tv::ChainEvent& e);
  void handle(const tv::AccountCheck::Decision& d);
  void on_guard(wxTimerEvent&);
  void go_on();
  void change_package_folder();
  void browse();

  tv::FtpAccount core_;
  Wizard_Panel_FTP_Account* panel_;
  PageEvents events_;
  wxTimer guard_;
  BusyCursorHold busy_;
  tv::TaskId check_ = 0;       // the account check whose reports count
  tv::TaskId removal_ = 0;     // the removal that starts over
};
