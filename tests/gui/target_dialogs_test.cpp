// The small dialogs of the target pages: the package folder dialog behind Change (names it
// takes, cleans and refuses, Cancel), the login details dialog in its FTP-password form, and
// the local folder chooser behind Browse.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "engine/run/install_context.h"
#include "gui/target_rig.h"
#include "ui/dialogs/http_auth_dlg.h"
#include "ui/wizard/ftp_account_page.h"
#include "ui/wizard/install_location_page.h"
#include "ui/dialogs/package_folder_dialog.h"

namespace guitest {
namespace {

// The toolkit's own folder chooser is answered as its buttons answer it: through GTK, which
// the toolkit has loaded (its headers are not installed for the tests).
constexpr int GTK_RESPONSE_ACCEPT = -3;
// These two must equal GTK's own response values, as they are passed straight to its dialog
// function.
constexpr int GTK_RESPONSE_CANCEL = -6;
void gtk_answer(wxDialog& dialog, int response) {
  using Response = void (*)(void*, int);
  // RTLD_DEFAULT searches the libraries already loaded into the process and gives null when the
  // function is not among them. The ASSERT then leaves only this helper, not the calling test.
  auto respond = reinterpret_cast<Response>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
  ASSERT_NE(respond, nullptr);
  respond(dialog.GetHandle(), response);
}

// What the chooser answers on accept now: a folder it is told to show becomes current once
// the chooser has taken it in, not at once.
std::string chooser_filename(wxDialog& dialog) {
  using Get = char* (*)(void*);
  using Free = void (*)(void*);
  auto get = reinterpret_cast<Get>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_get_filename"));
  auto release = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "g_free"));
  if (!get || !release) {
    ADD_FAILURE() << "the toolkit's file chooser functions are not there";
    return {};
  }
  // GTK returns a newly allocated string, or null when nothing is chosen. It is copied and then
  // released with g_free, the counterpart of GTK's allocator; null becomes an empty string.
  char* name = get(dialog.GetHandle());
  const std::string out = name ? name : "";
  if (name) release(name);
  return out;
}

using tv::PageId;

std::string label(wxWindow* w) { return text(w->GetLabel()); }

TEST(TargetDialogs, PackageFolderDialogBehindChange) {
  const std::string refusal =
      "Please enter a valid name for the package folder.\nThe name can be empty or a short "
      "string like 'my_folder'.";
  // The cases run in order on one installation, so each starts from the name the one before it
  // left. "my folder" is refused and leaves "my_folder" from the first case, and the three
  // refusals after "\\my_folder3" all keep "my_folder3".
  struct Case {
    const char* typed;
    bool accepted;
    const char* name;  // the package folder name afterwards
  };
  const Case cases[] = {
      {"  my_folder  ", true, "my_folder"}, {"my folder", false, "my_folder"},
      {"my_folder2/", true, "my_folder2"},  {"\\my_folder3", true, "my_folder3"},
      {".", false, "my_folder3"},           {"..", false, "my_folder3"},
      {"a:b", false, "my_folder3"},         {"", true, ""},
  };
  TargetRig t;
  ASSERT_NO_FATAL_FAILURE(t.go_to_target(true));
  Wizard_Panel_FTP_Account* p = t.ftp_account()->panel();
  bool first = true;
  for (const Case& c : cases) {
    DialogScript script;
    // Only a refused name gets an answer prepared, since an accepted one must raise no message
    // box; the count of shown boxes is checked below.
    if (!c.accepted) script.answer(wxID_OK);
    // Only sets up what to do with the dialog. The click on Change further down opens it, and the
    // checks after that click see the result.
    work_dialog<Package_Folder_Dialog>(script, [&](Package_Folder_Dialog& d) {
      EXPECT_EQ(text(d.GetTitle()), "Package Folder");
      EXPECT_EQ(d.GetId(), 10085);
      EXPECT_EQ(d.field()->GetId(), 10000);
      EXPECT_EQ(d.ok_button()->GetId(), 10087);
      EXPECT_EQ(d.cancel_button()->GetId(), 10088);
      EXPECT_EQ(text(d.field()->GetValue()), t.ctx().package_folder_name()) << "starts as it is";
      d.field()->SetValue(wxString::FromUTF8(c.typed));
      if (first) {
        EXPECT_TRUE(screenshot(&d, "57-packagefolder"));
        for (const std::string& x : clipped_controls(&d)) ADD_FAILURE() << x;
        first = false;
      }
      // For a refused name the message box appears and is answered within this click, so the
      // dialog can be checked straight afterwards. It then needs Cancel, or it would stay open and
      // the click on Change would not return.
      click(d.ok_button());
      if (!c.accepted) {
        EXPECT_TRUE(d.IsModal()) << c.typed << ": a refused name keeps the dialog";
        click(d.cancel_button());
      }
    });
    click(p->location.change);
    EXPECT_EQ(t.ctx().package_folder_name(), c.name) << c.typed;
    ASSERT_EQ(script.shown.size(), c.accepted ? 0u : 1u) << c.typed;
    if (!c.accepted) {
      EXPECT_EQ(script.shown[0].message, refusal);
      EXPECT_EQ(script.shown[0].caption, "Validation Error");
      EXPECT_TRUE(script.shown[0].style & wxICON_EXCLAMATION);
    }
  }
  // The package folder cleared: the files go straight into the folder.
  EXPECT_EQ(label(p->location.information),
            "This installer will upload files and folders to the location specified below.");
  EXPECT_EQ(label(p->location.folder_label), "Upload files into folder:");
  EXPECT_TRUE(p->location.change->IsShown()) << "the package has a folder name to go back to";
  // The first case was typed with spaces around it, so this also shows that the cleaned name is
  // logged, not the typed text.
  EXPECT_NE(t.log().find("Package Folder Name: my_folder\n"), std::string::npos);
}

TEST(TargetDialogs, LoginDialogAsksForTheFtpPasswordWithTheUserFixed) {
  TargetRig t;
  t.ctx().set_ftp_account("ftp.example.com", 21, "anna", "old", "www/");
  // Both rounds expect the password field to start as "old". The first ends with OK and "new", so
  // the second also shows that the dialog does not write its result back into the account; the
  // caller has to take it from the dialog.
  for (int answer : {wxID_OK, wxID_CANCEL}) {
    CHTTPAuthDlg d(&t.wizard(), t.ctx(), t.ctx().package(), CHTTPAuthDlg::ftp_password);
    EXPECT_EQ(d.GetId(), 10022);
    EXPECT_EQ(text(d.GetTitle()), "Shop Setup");
    EXPECT_EQ(d.user_field()->GetId(), 10023);
    EXPECT_EQ(d.password_field()->GetId(), 10080);
    EXPECT_EQ(d.ok_button()->GetId(), 10000);
    EXPECT_EQ(d.cancel_button()->GetId(), 10001);
    EXPECT_EQ(label(d.FindWindow(5105)), "Please enter the password for this FTP account,\nthen "
                                         "click OK to proceed.");
    EXPECT_EQ(text(d.user_field()->GetValue()), "anna");
    EXPECT_FALSE(d.user_field()->IsEditable());
    EXPECT_TRUE(d.password_field()->HasFlag(wxTE_PASSWORD));
    EXPECT_EQ(text(d.password_field()->GetValue()), "old");
    DialogScript script;
    // The work is registered first and done while ShowModal runs below; the checks above it read
    // the dialog before it is shown.
    work_dialog<CHTTPAuthDlg>(script, [&](CHTTPAuthDlg& shown) {
      shown.password_field()->SetValue("new");
      if (answer == wxID_OK) {
        EXPECT_TRUE(screenshot(&shown, "58-login-ftppassword"));
        for (const std::string& x : clipped_controls(&shown)) ADD_FAILURE() << x;
      }
      click(answer == wxID_OK ? shown.ok_button() : shown.cancel_button());
    });
    EXPECT_EQ(d.ShowModal(), answer);
    // The results are filled in by OK alone. After Cancel both are empty, even though the fields
    // held "anna" and "new".
    EXPECT_EQ(d.user_name(), answer == wxID_OK ? "anna" : "");
    EXPECT_EQ(d.password(), answer == wxID_OK ? "new" : "");
  }
}

TEST(TargetDialogs, LocalBrowseOffersAFolderChooser) {
  TargetRig t;
  ASSERT_NO_FATAL_FAILURE(t.go_to_target(false));
  Wizard_Panel_Install_Loc* p = t.install_location()->panel();
  const std::string start = t.home.dir().path();
  const std::string chosen = t.home.dir().file("state");
  p->folder->SetValue(wxString::FromUTF8(start));
  // Cancel comes first, so the field still holds the start folder when the second round begins.
  // Both rounds select the other folder, which shows that a selection without accept does not
  // reach the page.
  for (int answer : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_ACCEPT}) {
    DialogScript script;
    work_dialog<wxDirDialog>(script, [&](wxDirDialog& chooser) {
      EXPECT_FALSE(chooser.HasFlag(wxDD_DIR_MUST_EXIST)) << "a new folder can be made";
      chooser.SetPath(wxString::FromUTF8(chosen));
      // Answering before the chooser has taken in the path could return the folder it showed
      // earlier.
      EXPECT_TRUE(wait_for([&] { return chooser_filename(chooser) == chosen; }));
      gtk_answer(chooser, answer);
    });
    click(p->browse);
    EXPECT_EQ(text(p->folder->GetValue()), answer == GTK_RESPONSE_ACCEPT ? chosen : start);
  }
}

}  // namespace
}  // namespace guitest
