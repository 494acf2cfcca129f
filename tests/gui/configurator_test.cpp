// The configuration tool and its editor as the user works them, run modally: reading the
// files of a local installation and of one on the loopback FTP server, editing, saving,
// a refused login then the right password, Launch with unsaved edits, Close with each answer,
// a failed read. Files must come back byte for byte, CR LF line ends included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/configtool/configurator.h"
#include "ui/configtool/editor.h"
#include "gui/wizard_rig.h"
#include "platform/message_catalog.h"
#include "platform/paths.h"
#include "platform/record_store.h"
#include "support/ftp_server.h"
#include "support/temp_dir.h"
#include "ui/dialogs/http_auth_dlg.h"

namespace guitest {
namespace {

namespace fs = std::filesystem;

// One file with CR LF line ends and one with plain LF, so a save that settled on a single style
// would change one of them.
const std::string kConfig = "<?php\r\n$db_host = 'localhost';\r\n$db_name = '';\r\n";
const std::string kSettings = "[mail]\nhost=\nport=25\n";

// A package with two configuration files and a launch page, and an install context on it.
class ConfigRig {
 public:
  ConfigRig() {
    // The second path is written with a backslash (the JSON escape gives conf\settings.ini) and
    // has no mode, while the first has 640. The remote test relies on both: it expects forward
    // slashes and mode 644 in the server's commands.
    installer_ = build_package(home.dir().file("pkg"), R"({"package_name": "Shop",
      "product_version": "1.0", "packager_version": "3.0", "package_id": 88,
      "archive_folder_name": "shop", "launch_page_path": "admin.php", "offer_local_install": true,
      "config_files": [{"path": "config.php", "source": "shop/config.php", "mode": "640"},
                       {"path": "conf\\settings.ini", "source": "shop/conf/settings.ini"}]})",
                               {{"app/shop/index.php", "<?php"},
                                {"app/shop/config.php", kConfig},
                                {"app/shop/conf/settings.ini", kSettings}});
    table_ = std::make_unique<tv::SectionTable>(installer_);
    // The table has to be open before the context is built on it. A failure here is recorded, but
    // the constructor goes on.
    EXPECT_TRUE(table_->open());
    std::string error;
    folder_ = tv::make_program_folder(tv::state_folder(), error);
    ctx_ = std::make_unique<tv::InstallContext>(package_, *table_, folder_ + "tarvolo-driver",
                                                installer_, "1", "0", "");
    ctx_->set_package_folder_name("shop");
    ctx_->set_http_url("http://www.example.com/");
    ctx_->set_needs_web_address(true);
  }
  ~ConfigRig() {
    // The context was given a path inside folder_, so it is destroyed before the folder is
    // removed. The error code keeps a failed removal from throwing out of the destructor.
    ctx_.reset();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  // The installed files in `dir` + "/shop".
  void install_into(const std::string& dir) {
    // Writes the same bytes the package was built from, so files put here count as unconfigured
    // until a test changes them.
    tvtest::TempDir::write_file(dir + "/shop/config.php", kConfig);
    tvtest::TempDir::write_file(dir + "/shop/conf/settings.ini", kSettings);
  }
  void local() {
    install_into(home.dir().file("www"));
    ctx_->set_remote(false);
    ctx_->set_local_dir(home.dir().file("www"));
  }
  // The password is a parameter so that a test can store a wrong one; the server keeps its own.
  void remote(const tvtest::FtpServer& ftp, const std::string& password) {
    fs::create_directories(ftp.root() + "/www");
    install_into(ftp.root() + "/www");
    ctx_->set_remote(true);
    // The account folder "www" is relative to the server's root, where the files were just
    // written. The loopback server picks the port, so it is taken from there.
    ctx_->set_ftp_account("127.0.0.1", ftp.port(), ftp.user(), password, "www");
  }
  tv::InstallContext& ctx() { return *ctx_; }
  tv::PackageInfo& package() { return package_; }
  // Looks at what was saved on disk, while ctx().step() tells what the context holds, so tests can
  // check the two separately. The path repeats the package's id 88 and name Shop. It is false
  // unless exactly one installation is recorded under them.
  bool saved_configured_step() const {
    tv::RecordStore store("Veltrax", {"Tarvolo", "88", "Shop"});
    const auto keys = store.sub_keys();
    if (keys.size() != 1) return false;
    store.set_path({keys[0]});
    return store.read_bool("step: product_configured", false);
  }

  // Declared ahead of the private members, so it is built first and destroyed last: the installer
  // file and the local web folder lie inside it.
  TestHome home;

 private:
  std::string installer_, folder_;
  std::unique_ptr<tv::SectionTable> table_;
  tv::PackageInfo package_;
  std::unique_ptr<tv::InstallContext> ctx_;
};

// Column 1 holds the state text. The rows follow the order of config_files, so index 0 is
// config.php and index 1 is settings.ini.
std::vector<std::string> states(CConfigurator& d) {
  std::vector<std::string> out;
  for (int i = 0; i < d.list()->GetItemCount(); ++i) out.push_back(text(d.list()->GetItemText(i, 1)));
  return out;
}

// Also used after a save, because busy() covers reading and writing alike. Callers assert on the
// result, since the states mean nothing while work is under way.
bool read_done(CConfigurator& d) {
  return wait_for([&] { return !d.core().busy(); }, 30000);
}

// A double-click on a row.
void activate(CConfigurator& d, long row) {
  wxListEvent e(wxEVT_LIST_ITEM_ACTIVATED, d.list()->GetId());
  e.m_itemIndex = row;
  e.SetEventObject(d.list());
  // ProcessEvent() returns only after the handler has run, and with it the modal editor. That is
  // why tests can compare the states right after activate().
  d.list()->GetEventHandler()->ProcessEvent(e);
}

// Shows the tool modally and runs `steps` inside its modal loop; the tool's result. A tool
// still open 30 seconds after the steps fails the test.
int run_tool(CConfigurator& d, const std::function<void()>& steps) {
  // Queued before ShowModal(), so the steps run from the modal loop. They are copied into the
  // queued call; d may be held by reference because ShowModal() keeps this function from
  // returning.
  wxTheApp->CallAfter([&d, steps] {
    steps();
    // A failed ASSERT in the steps leaves only their lambda, so the tool may still be open here.
    // It is given 30 seconds and then ended by force, otherwise ShowModal() would block the whole
    // test run.
    if (!wait_for([&] { return !d.IsModal(); }, 30000)) {
      ADD_FAILURE() << "the configuration tool did not end";
      d.EndModal(wxID_ABORT);
    }
  });
  return d.ShowModal();
}

// The editor and the login dialog as they come up: each runs the next of `editors` / `logins`.
struct Dialogs {
  // The handler captures this, so the object must stay where it is for as long as a dialog can
  // come up.
  explicit Dialogs(DialogScript& script) {
    script.other = [this](wxDialog* shown) -> int {
      if (auto* e = dynamic_cast<CEditor*>(shown)) {
        if (editors.empty()) {
          ADD_FAILURE() << "unexpected editor";
          return wxID_CANCEL;
        }
        // Taken off the list before the dialog runs, so the list's emptiness tells a test that the
        // dialog has come up, and a second dialog gets the next entry.
        auto work = editors.front();
        editors.erase(editors.begin());
        // The dialog is not in its modal loop yet, so the work is queued to run there. Returning
        // wxID_NONE lets the dialog open, while another id, as in the unexpected case above, is
        // its answer without showing it.
        wxTheApp->CallAfter([e, work] { work(*e); });
        return wxID_NONE;
      }
      if (auto* l = dynamic_cast<CHTTPAuthDlg*>(shown)) {
        if (logins.empty()) {
          ADD_FAILURE() << "unexpected login dialog";
          return wxID_CANCEL;
        }
        auto work = logins.front();
        logins.erase(logins.begin());
        wxTheApp->CallAfter([l, work] { work(*l); });
        return wxID_NONE;
      }
      return wxID_NONE;  // the tool itself
    };
  }
  std::vector<std::function<void(CEditor&)>> editors;
  std::vector<std::function<void(CHTTPAuthDlg&)>> logins;
};

TEST(Configurator, LocalReadEditSaveAndClose) {
  ConfigRig rig;
  rig.local();
  RecordingOpener opener;
  DialogScript script;
  Dialogs dialogs(script);
  // The field is filled with plain LF text below, yet the file is expected with CR LF: the editor
  // has to restore the line ends the file had.
  const std::string edited = "<?php\r\n$db_host = 'db.example.com';\r\n$db_name = 'shop';\r\n";
  dialogs.editors.push_back([&](CEditor& e) {
    EXPECT_EQ(text(e.GetTitle()), "Editor");
    EXPECT_TRUE(e.field()->GetFont().IsFixedWidth());
    EXPECT_EQ(e.text(), kConfig);
    EXPECT_TRUE(screenshot(&e, "71-config-editor"));
    // The user types the new values in; the line ends are the file's.
    e.field()->SetValue(wxString::FromUTF8("<?php\n$db_host = 'db.example.com';\n$db_name = 'shop';\n"));
    click(e.ok_button());
  });
  // The other file opened and left with OK unchanged: it stays as it is.
  dialogs.editors.push_back([&](CEditor& e) { click(e.ok_button()); });
  CConfigurator d(nullptr, rig.ctx(), rig.package());
  const int result = run_tool(d, [&] {
    ASSERT_TRUE(read_done(d));
    EXPECT_EQ(text(d.GetTitle()), "Shop Configuration");
    EXPECT_EQ(d.GetId(), 10065);
    EXPECT_EQ(text(d.group()->GetStaticBox()->GetLabel()), "Install Folder");
    EXPECT_FALSE(d.user_label()->IsShown());
    EXPECT_FALSE(d.user_value()->IsShown());
    EXPECT_EQ(text(d.target_value()->GetLabel()), rig.home.dir().file("www"));
    EXPECT_EQ(text(d.list()->GetItemText(0, 0)), "config.php");
    EXPECT_EQ(text(d.list()->GetItemText(1, 0)), "settings.ini");
    EXPECT_EQ(states(d), (std::vector<std::string>{"unconfigured", "unconfigured"}));
    EXPECT_TRUE(d.apply_button()->IsEnabled());
    EXPECT_TRUE(d.launch_button()->IsEnabled());
    for (const std::string& c : clipped_controls(&d)) ADD_FAILURE() << c;
    EXPECT_TRUE(screenshot(&d, "70-configurator-local"));
    activate(d, 0);
    EXPECT_EQ(states(d), (std::vector<std::string>{"unsaved", "unconfigured"}));
    activate(d, 1);
    // OK without a change must not mark the file, otherwise Save would write it and Close would
    // ask about it.
    EXPECT_EQ(states(d), (std::vector<std::string>{"unsaved", "unconfigured"}));
    click(d.apply_button());
    // Checked right after the click, before the save is awaited: the button has to be off as soon
    // as the save starts.
    EXPECT_FALSE(d.apply_button()->IsEnabled());
    ASSERT_TRUE(read_done(d));
    // The saved file now differs from the shipped one and counts as configured. The other still
    // has its shipped bytes, so reading and saving leave it unconfigured.
    EXPECT_EQ(states(d), (std::vector<std::string>{"configured", "unconfigured"}));
    EXPECT_TRUE(tvtest::TempDir::read_file(rig.home.dir().file("www/shop/config.php")) == edited);
    EXPECT_TRUE(tvtest::TempDir::read_file(rig.home.dir().file("www/shop/conf/settings.ini")) ==
                kSettings);
    click(d.close_button());
  });
  EXPECT_EQ(result, wxID_OK);
  // With every edit saved, Close ends the tool without a question.
  EXPECT_TRUE(script.shown.empty());
  EXPECT_TRUE(opener.opened.empty());
  // One file is still as shipped: the product does not count as configured.
  EXPECT_FALSE(rig.ctx().step(tv::Step::product_configured));
}

TEST(Configurator, RemoteRefusedLoginThenTheRightPassword) {
  tvtest::FtpServer ftp;
  ConfigRig rig;
  rig.remote(ftp, "wrong");
  DialogScript script;
  Dialogs dialogs(script);
  // The wrong password is refused by the server, which brings up this dialog. Only the password
  // can be corrected, as the account name is fixed.
  dialogs.logins.push_back([&](CHTTPAuthDlg& l) {
    EXPECT_EQ(l.form(), CHTTPAuthDlg::ftp_password);
    EXPECT_EQ(text(l.user_field()->GetValue()), ftp.user());
    EXPECT_FALSE(l.user_field()->IsEditable());
    l.password_field()->SetValue(wxString::FromUTF8(ftp.password()));
    click(l.ok_button());
  });
  dialogs.editors.push_back([&](CEditor& e) {
    e.field()->SetValue(wxString::FromUTF8("[mail]\nhost=mail.example.com\nport=25\n"));
    click(e.ok_button());
  });
  CConfigurator d(nullptr, rig.ctx(), rig.package());
  const int result = run_tool(d, [&] {
    // Not being busy is not enough here: the wait also needs the login step to have been taken, so
    // an idle moment before the refusal does not pass for a finished read.
    ASSERT_TRUE(wait_for([&] { return !d.core().busy() && dialogs.logins.empty(); }, 30000));
    // The corrected password has to end up in the context, because the save on closing logs in
    // with it.
    EXPECT_EQ(rig.ctx().settings().ftp_password, ftp.password());
    EXPECT_EQ(states(d), (std::vector<std::string>{"unconfigured", "unconfigured"}));
    EXPECT_EQ(text(d.group()->GetStaticBox()->GetLabel()), "FTP Settings");
    EXPECT_TRUE(d.user_value()->IsShown());
    EXPECT_EQ(text(d.user_value()->GetLabel()), ftp.user());
    // The target text is built from the FTP settings and must not show the password among them.
    EXPECT_EQ(text(d.target_value()->GetLabel()).find(ftp.password()), std::string::npos);
    for (const std::string& c : clipped_controls(&d)) ADD_FAILURE() << c;
    EXPECT_TRUE(screenshot(&d, "72-configurator-remote"));
    activate(d, 1);
    EXPECT_EQ(states(d), (std::vector<std::string>{"unconfigured", "unsaved"}));
    // Close, Yes: saved with the password given, then the tool ends.
    script.answer(wxID_YES);
    // The answer is queued first because the question comes up while this click is being handled.
    click(d.close_button());
  });
  EXPECT_EQ(result, wxID_OK);
  ASSERT_EQ(script.shown.size(), 1u);
  EXPECT_EQ(script.shown[0].message,
            "A configuration file has been edited locally\nbut not saved to the server.\n\n"
            "Apply changes before exiting?");
  EXPECT_EQ(script.shown[0].caption, "Shop Configuration");
  EXPECT_TRUE(tvtest::TempDir::read_file(ftp.root() + "/www/shop/conf/settings.ini") ==
              "[mail]\nhost=mail.example.com\nport=25\n");
  EXPECT_TRUE(tvtest::TempDir::read_file(ftp.root() + "/www/shop/config.php") == kConfig);
  // The save went through a temporary name and the file's mode was set.
  const auto lines = ftp.command_lines();
  // The path is relative to the account's www folder and has forward slashes, although the package
  // declares it with a backslash. Mode 644 applies because this file declares none.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "RNTO shop/conf/settings.ini"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "SITE chmod 644 \"shop/conf/settings.ini\""),
            lines.end());
}

TEST(Configurator, CancelInTheLoginDialogEndsTheTool) {
  tvtest::FtpServer ftp;
  ConfigRig rig;
  rig.remote(ftp, "wrong");
  DialogScript script;
  Dialogs dialogs(script);
  dialogs.logins.push_back([&](CHTTPAuthDlg& l) { click(l.cancel_button()); });
  CConfigurator d(nullptr, rig.ctx(), rig.package());
  // No steps are needed: the cancelled login alone must end the tool, and run_tool() merely waits
  // for that.
  EXPECT_EQ(run_tool(d, [] {}), wxID_CANCEL);
  EXPECT_TRUE(dialogs.logins.empty());
  EXPECT_FALSE(rig.saved_configured_step());
}

TEST(Configurator, LaunchWithUnsavedEdits) {
  ConfigRig rig;
  rig.local();
  RecordingOpener opener;
  DialogScript script;
  Dialogs dialogs(script);
  // Two different values, so the file's content tells which edit was saved. The pointer is
  // captured by value because the lambdas run long after the loop variable is gone.
  for (const char* value : {"one", "two"})
    dialogs.editors.push_back([value](CEditor& e) {
      e.field()->SetValue(wxString::FromUTF8(std::string("<?php $db = '") + value + "';"));
      click(e.ok_button());
    });
  const std::string page = "http://www.example.com/shop/admin.php";
  CConfigurator d(nullptr, rig.ctx(), rig.package());
  const int result = run_tool(d, [&] {
    ASSERT_TRUE(read_done(d));
    // No: the page opens at once, the edit stays unsaved.
    activate(d, 0);
    script.answer(wxID_NO);
    click(d.launch_button());
    // Compared without waiting, since No starts no save that the page would have to wait for.
    EXPECT_EQ(opener.opened, std::vector<std::string>{page});
    EXPECT_EQ(states(d)[0], "unsaved");
    EXPECT_TRUE(tvtest::TempDir::read_file(rig.home.dir().file("www/shop/config.php")) == kConfig);
    // Yes: saved first, the page opens when the save has finished.
    activate(d, 0);
    script.answer(wxID_YES);
    click(d.launch_button());
    // The page may open only after the save has succeeded, so the second entry is looked for once
    // the tool is idle again.
    ASSERT_TRUE(read_done(d));
    EXPECT_EQ(opener.opened, (std::vector<std::string>{page, page}));
    EXPECT_EQ(tvtest::TempDir::read_file(rig.home.dir().file("www/shop/config.php")),
              "<?php $db = 'two';");
    EXPECT_EQ(states(d)[0], "configured");
    // Help opens the tool's help page.
    click(d.help_button());
    ASSERT_EQ(opener.opened.size(), 3u);
    EXPECT_NE(opener.opened[2].find("page=configure"), std::string::npos);
    click(d.close_button());
  });
  EXPECT_EQ(result, wxID_OK);
  // Both questions came from Launch. By the time of Close the edit was saved, so no third one is
  // shown.
  ASSERT_EQ(script.shown.size(), 2u);
  EXPECT_EQ(script.shown[0].message,
            "A configuration file has not been saved to the server.\nSave file before launch?");
  EXPECT_EQ(script.shown[0].caption, "Shop Setup");
}

TEST(Configurator, CloseWithEachAnswer) {
  struct Case {
    const char* name;
    int answer;
    bool ends, saved;
  };
  const Case cases[] = {
      {"cancel", wxID_CANCEL, false, false},
      {"no", wxID_NO, true, false},
      {"yes", wxID_YES, true, true},
  };
  // Each case gets a fresh rig, because a saved file or a recorded step would carry over into the
  // next one.
  for (const Case& c : cases) {
    ConfigRig rig;
    rig.local();
    // The other file is configured already: a save of this one makes the product configured.
    tvtest::TempDir::write_file(rig.home.dir().file("www/shop/conf/settings.ini"), "[mail]\nhost=x\n");
    DialogScript script;
    Dialogs dialogs(script);
    dialogs.editors.push_back([](CEditor& e) {
      e.field()->SetValue("<?php $db = 'set';");
      click(e.ok_button());
    });
    CConfigurator d(nullptr, rig.ctx(), rig.package());
    const int result = run_tool(d, [&] {
      ASSERT_TRUE(read_done(d));
      activate(d, 0);
      script.answer(c.answer);
      click(d.close_button());
      // Cancel has to leave the tool open with the edit intact. Draining the events first lets an
      // end that was merely queued show itself. A second Close, answered No, then gets the test
      // out, which is why the result is wxID_OK in all three cases.
      if (!c.ends) {
        drain();
        EXPECT_FALSE(d.core().busy()) << c.name << ": nothing was started";
        EXPECT_TRUE(d.IsModal()) << c.name;
        EXPECT_EQ(states(d)[0], "unsaved") << c.name;
        script.answer(wxID_NO);
        click(d.close_button());
      }
    });
    EXPECT_EQ(result, wxID_OK) << c.name;
    // Compares two truth values: the file must equal the shipped text exactly when nothing was
    // saved. For "yes" that reads false == false.
    EXPECT_EQ(tvtest::TempDir::read_file(rig.home.dir().file("www/shop/config.php")) == kConfig,
              !c.saved)
        << c.name;
    // The step has to be set in the context and also reach the saved record, and neither may
    // happen without a save.
    EXPECT_EQ(rig.ctx().step(tv::Step::product_configured), c.saved) << c.name;
    EXPECT_EQ(rig.saved_configured_step(), c.saved) << c.name;
  }
}

TEST(Configurator, FailedReadAsksToRetry) {
  tvtest::FtpServer ftp;
  ConfigRig rig;
  rig.remote(ftp, ftp.password());
  // The login is right but the package folder is gone, so the read fails on the folder and not on
  // the password.
  fs::remove_all(ftp.root() + "/www/shop");
  DialogScript script;
  Dialogs dialogs(script);
  // Yes after the files are back: they are read; then No to the next failure ends the tool.
  script.seen = [&](const DialogScript::Shown&) {
    // Runs while the first question is being shown, before its Yes takes effect, so the files are
    // back when the retry starts. The question on show is already counted, hence 1.
    if (script.shown.size() == 1) rig.install_into(ftp.root() + "/www");
  };
  script.answer(wxID_YES);
  CConfigurator d(nullptr, rig.ctx(), rig.package());
  const int result = run_tool(d, [&] {
    // The count makes the wait start from the failed read; idle without a question could also be
    // the moment before it.
    ASSERT_TRUE(wait_for([&] { return !d.core().busy() && script.shown.size() == 1; }, 30000));
    EXPECT_EQ(states(d), (std::vector<std::string>{"unconfigured", "unconfigured"}));
    click(d.close_button());
  });
  EXPECT_EQ(result, wxID_OK);
  ASSERT_EQ(script.shown.size(), 1u);
  EXPECT_EQ(script.shown[0].message,
            "The package folder 'shop'\ncould not be found on the FTP server.\n\nIt may be "
            "necessary to reinstall the application.\n\nRetry?");
  EXPECT_EQ(script.shown[0].caption, "Shop Configuration");
  EXPECT_TRUE(script.shown[0].style & wxICON_EXCLAMATION);

}

TEST(Configurator, NoToRetryEndsAsCancelled) {
  tvtest::FtpServer ftp;
  ConfigRig rig;
  rig.remote(ftp, ftp.password());
  fs::remove_all(ftp.root() + "/www/shop");
  DialogScript again;
  // Lets the tool itself open. No editor or login is expected here, so the Dialogs helper is not
  // needed.
  again.other = [](wxDialog*) { return wxID_NONE; };
  // Nothing puts the files back this time, so the refusal ends the tool as cancelled, with no step
  // set or saved.
  again.answer(wxID_NO);
  CConfigurator d(nullptr, rig.ctx(), rig.package());
  EXPECT_EQ(run_tool(d, [] {}), wxID_CANCEL);
  EXPECT_EQ(again.shown.size(), 1u);
  EXPECT_FALSE(rig.ctx().step(tv::Step::product_configured));
  EXPECT_FALSE(rig.saved_configured_step());
}

// While the files are read (a slow server) the rows say so and nothing can be clicked.
TEST(Configurator, WhileReadingEverythingWaits) {
  tvtest::FtpServer ftp;
  ConfigRig rig;
  rig.remote(ftp, ftp.password());
  DialogScript script;
  Dialogs dialogs(script);
  // The server answers nothing until the test has looked at the tool reading.
  ftp.hold();
  // The server is held before the tool exists, so the read cannot finish before the rows are
  // looked at.
  CConfigurator d(nullptr, rig.ctx(), rig.package());
  const int result = run_tool(d, [&] {
    const bool reading = wait_for([&] {
      return d.IsShown() && states(d) == std::vector<std::string>{"downloading...", "downloading..."};
    });
    // An EXPECT, not an ASSERT: release() further down must still be reached when this fails, or
    // the tool would go on waiting for the server.
    EXPECT_TRUE(reading) << ::testing::PrintToString(states(d));
    EXPECT_TRUE(d.core().busy());
    EXPECT_FALSE(d.apply_button()->IsEnabled());
    EXPECT_FALSE(d.launch_button()->IsEnabled());
    EXPECT_FALSE(d.close_button()->IsEnabled());
    EXPECT_FALSE(d.list()->IsEnabled());
    // Help is the one button that stays usable, as it does not touch the files being read.
    EXPECT_TRUE(d.help_button()->IsEnabled());
    EXPECT_TRUE(screenshot(&d, "74-configurator-reading"));
    ftp.release();
    ASSERT_TRUE(read_done(d));
    EXPECT_TRUE(d.close_button()->IsEnabled());
    click(d.close_button());
  });
  EXPECT_EQ(result, wxID_OK);
}

// In German (the sample's catalog): every text fits.
TEST(Configurator, GermanTextsFit) {
  ConfigRig rig;
  rig.local();
  const std::string mo = rig.home.dir().file("de.mo");
  // Needs msgfmt on the PATH. The catalog is compiled from the sample's source on each run, and
  // the inner quotes keep paths with spaces whole.
  ASSERT_EQ(std::system(("msgfmt -o '" + mo + "' '" TARVOLO_SOURCE_DIR "/examples/sample/po/de.po'").c_str()), 0);
  tv::MessageCatalog catalog;
  ASSERT_TRUE(catalog.load(mo));
  // The catalog is shared by the whole process and has to be in place before the tool is built
  // with its texts.
  tv::use_catalog(std::move(catalog));
  DialogScript script;
  Dialogs dialogs(script);
  {
    // The inner block destroys the tool before the catalog is replaced below.
    CConfigurator d(nullptr, rig.ctx(), rig.package());
    const int result = run_tool(d, [&] {
      ASSERT_TRUE(read_done(d));
      EXPECT_EQ(text(d.GetTitle()), "Shop Konfiguration");
      EXPECT_EQ(states(d), (std::vector<std::string>{"nicht konfiguriert", "nicht konfiguriert"}));
      EXPECT_EQ(text(d.apply_button()->GetLabel()), "Übernehmen");
      for (const std::string& c : clipped_controls(&d)) ADD_FAILURE() << c;
      EXPECT_TRUE(screenshot(&d, "73-configurator-de"));
      click(d.close_button());
    });
    EXPECT_EQ(result, wxID_OK);
  }
  // An empty catalog brings the untranslated texts back for the tests that follow in this process.
  tv::use_catalog({});
}

// The editor alone: Cancel and the close box keep the caller's text, OK without a change
// gives back the same bytes (CR LF, Latin-1), a text over 64 KB comes through whole, and the
// field grows with the dialog.
TEST(Editor, TextInAndOut) {
  struct Case {
    const char* name;
    std::string in;
    std::function<void(CEditor&)> work;
    int result;
    std::string out;
  };
  std::string big;
  // Stops at the first line that reaches 100000 bytes, well past 65536. The numbers make lines
  // distinct, so lost or swapped text would be noticed.
  for (int i = 0; big.size() < 100000; ++i) big += "line " + std::to_string(i) + " = value\r\n";
  const Case cases[] = {
      {"ok unchanged", kConfig, [](CEditor& e) { click(e.ok_button()); }, wxID_OK, kConfig},
      {"latin-1 unchanged", "name=M\xfcller\r\n", [](CEditor& e) { click(e.ok_button()); }, wxID_OK,
       "name=M\xfcller\r\n"},
      {"latin-1 edited", "name=M\xfcller\r\n",
       [](CEditor& e) {
         // Typed with LF alone, but expected as CR LF in the result because the rest of the text
         // uses it. The single byte 0xFC is not valid UTF-8 and must come back as the same single
         // byte.
         e.field()->AppendText("x=1\n");
         click(e.ok_button());
       },
       wxID_OK, "name=M\xfcller\r\nx=1\r\n"},
      {"cancel after edits", kSettings,
       [](CEditor& e) {
         e.field()->SetValue("gone");
         click(e.cancel_button());
       },
       wxID_CANCEL, kSettings},
      {"big text", big,
       [&big](CEditor& e) {
         const size_t lines = std::count(big.begin(), big.end(), '\n');
         const size_t shown = e.field()->GetValue().length();
         EXPECT_TRUE(shown == big.size() || shown == big.size() - lines) << shown;
         e.field()->AppendText("end\n");
         click(e.ok_button());
       },
       wxID_OK, big + "end\r\n"},
  };
  for (const Case& c : cases) {
    DialogScript script;
    script.other = [&](wxDialog* shown) -> int {
      auto* e = dynamic_cast<CEditor*>(shown);
      if (!e) return wxID_NONE;
      // Queued so that the work runs once the editor is in its modal loop. The case can be
      // captured by reference, as ShowModal() below keeps it alive until the work is done.
      wxTheApp->CallAfter([e, &c] { c.work(*e); });
      return wxID_NONE;
    };
    CEditor editor(nullptr);
    editor.set_text(c.in);
    const int result = editor.ShowModal();
    EXPECT_EQ(result, c.result) << c.name;
    if (result == wxID_OK) {
      const std::string out = editor.text();
      EXPECT_EQ(out.size(), c.out.size()) << c.name;
      // Compared inside EXPECT_TRUE so that a mismatch in the big text does not print 100 KB
      // twice; the sizes above give the first hint.
      EXPECT_TRUE(out == c.out) << c.name;
    }
  }
}

TEST(Editor, FieldGrowsWithTheDialog) {
  CEditor editor(nullptr);
  editor.set_text(kConfig);
  // Shown without a modal loop, so pending events are drained by hand before the field is
  // measured; its size would not be settled otherwise.
  editor.Show();
  drain();
  EXPECT_EQ(editor.GetId(), 10069);
  const wxSize field = editor.field()->GetSize();
  // The field has to take the whole gain, 200 wide and 150 high, leaving the margins and the
  // button row as they were.
  editor.SetSize(editor.GetSize() + wxSize(200, 150));
  editor.Layout();
  EXPECT_TRUE(wait_for([&] { return editor.field()->GetSize() == field + wxSize(200, 150); }))
      << editor.field()->GetSize().x << "x" << editor.field()->GetSize().y;
  // The buttons stay centred below it.
  const wxRect ok = editor.ok_button()->GetRect(), cancel = editor.cancel_button()->GetRect();
  // Middle of the pair, from the left edge of OK to the right edge of Cancel. With edges at 100
  // and 299 this gives 199, against 200 for a client area 400 wide; up to 3 pixels of rounding are
  // allowed.
  const int middle = (ok.GetLeft() + cancel.GetRight()) / 2;
  EXPECT_NEAR(middle, editor.GetClientSize().x / 2, 3);
  EXPECT_GT(ok.GetTop(), editor.field()->GetRect().GetBottom());
  editor.Hide();
}

}  // namespace
}  // namespace guitest
