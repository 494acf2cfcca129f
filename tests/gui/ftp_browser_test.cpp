// The FTP folder browser under Xvfb against the loopback FTP server: the guessed web root,
// browsing, a new folder, OK with a path, the refused folder, the retry question, the new
// folder name check, and Cancel while listings are still out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "gui/gui_support.h"
#include "state/installer_log.h"
#include "support/test_support.h"
#include "transfer/transfer_switches.h"
#include "ui/dialogs/ftp_browser_dlg.h"
#include "ui/dialogs/ftp_browser_new_dlg.h"

namespace {

namespace fs = std::filesystem;
using namespace guitest;
using tvtest::FtpServer;
using tvtest::FtpServerOptions;
using tvtest::TempDir;
using Clock = std::chrono::steady_clock;

// Gives null both when no window below top has that name and when the window found is of another
// type. click turns such a null into a test failure, but a caller that uses the pointer directly
// has no such check.
template <class T>
T* find(wxWindow* top, const char* name) {
  return dynamic_cast<T*>(wxWindow::FindWindowByName(name, top));
}

// A hosting account's login folder.
void make_account(const std::string& root) {
  // create_directories also makes the missing parents, so public_html comes into being through
  // blog and cgi.
  for (const char* d : {"www", "public_html/blog", "public_html/cgi", "logs", "private"})
    fs::create_directories(root + "/" + d);
  // A plain file in the login folder. The browser shows folders only, so the test's expected
  // labels leave it out.
  TempDir::write_file(root + "/index.html", "<p>hi</p>");
  // The target is relative to the link's own folder, so site leads to public_html inside the
  // account. It is expected in the tree with the link picture.
  fs::create_directory_symlink("public_html", root + "/site");
  // A link whose target does not exist. It must not turn up as a folder, so the expected labels
  // leave it out as well.
  fs::create_directory_symlink("nowhere", root + "/gone");
}

// Reads the direct children in the tree's own order, so comparing the result with a list checks
// the sorting and finds doubled entries too. It reads what the tree holds at that moment and waits
// for no listing, so callers wait for is_listed first.
std::vector<std::string> child_labels(CFTPBrowserDlg& d, const wxTreeItemId& parent) {
  std::vector<std::string> out;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId c = d.tree()->GetFirstChild(parent, cookie); c.IsOk();
       c = d.tree()->GetNextChild(parent, cookie))
    out.push_back(text(d.tree()->GetItemText(c)));
  return out;
}

// Runs browse_ftp_folder as the account page does; `drive` works the browser from inside its
// modal loop, `new_folder` the new-folder question. A watchdog ends a dialog left open.
struct BrowseRun {
  DialogScript script;
  tv::InstallerLog log;
  TempDir dir{"tarvolo-browser-gui"};
  std::function<void(CFTPBrowserDlg&)> drive;
  std::function<void(CFTPBrowserNewDlg&)> new_folder;

  // The log must be open before browse hands it to the browser. The hook for dialogs is set here
  // but looks at drive and new_folder only when a dialog opens, so a test may fill them in after
  // constructing the run, as long as it does so before browse.
  BrowseRun() {
    tv::SetActiveMode(false);
    log.open(dir.file("log.txt"));
    // DialogScript::Enter comes here for a dialog that is not a message box, before it is on the
    // screen. Work on the dialog is therefore queued with CallAfter and runs once the modal loop
    // turns; called directly, it would find a dialog that is not modal yet.
    script.other = [this](wxDialog* dialog) {
      if (auto* b = dynamic_cast<CFTPBrowserDlg*>(dialog)) {
        if (drive) wxTheApp->CallAfter([this, b] { drive(*b); });
      } else if (auto* n = dynamic_cast<CFTPBrowserNewDlg*>(dialog)) {
        // A test that sets no new_folder expects no such question. It is reported and cancelled,
        // since nobody would answer it and the run would hang.
        EXPECT_TRUE(new_folder) << "unexpected new-folder question";
        if (!new_folder) return int(wxID_CANCEL);
        wxTheApp->CallAfter([this, n] { new_folder(*n); });
      }
      return int(wxID_NONE);  // shown
    };
  }
  ~BrowseRun() { tv::SetActiveMode(false); }

  // Blocks until the browser closes, so the test's steps happen in drive while this call is
  // running. No value means that no folder was chosen. An empty password stands for the server's
  // own one.
  std::optional<std::string> browse(const FtpServer& ftp, const std::string& password = "") {
    wxTimer watchdog;
    // A failed ASSERT inside drive leaves only that lambda, with the browser still open and browse
    // still blocked. The timer then ends each modal dialog as cancelled, so the test fails instead
    // of hanging. As a local, the timer stops when browse returns.
    watchdog.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
      ADD_FAILURE() << "a dialog was still open after 60 s";
      for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) d->EndModal(wxID_CANCEL);
    });
    watchdog.StartOnce(60000);
    return browse_ftp_folder(
        nullptr, log,
        tv::BrowserAccount{"127.0.0.1", ftp.port(), ftp.user(), password.empty() ? ftp.password() : password},
        "Guestbook Setup");
  }
  std::string log_text() {
    std::string t;
    log.read_all(t);
    return t;
  }
};

TEST(FtpBrowser, GuessesTheWebRootBrowsesCreatesAFolderAndReturnsItsPath) {
  TempDir root("tarvolo-account");
  make_account(root.path());
  FtpServer ftp(FtpServerOptions{"tester", "secret", root.path(), {"--deny", "private"}});
  BrowseRun run;
  // Just one answer is queued: a second message box would find the queue empty and be reported as
  // unexpected.
  run.script.answer(wxID_OK);  // the refused folder's message
  run.drive = [&](CFTPBrowserDlg& d) {
    EXPECT_TRUE(d.IsModal());
    EXPECT_EQ(text(d.GetTitle()), "Browse for FTP folder");
    EXPECT_EQ(d.GetId(), 10027);
    wxTreeCtrl* tree = d.tree();
    const wxTreeItemId root_item = tree->GetRootItem();
    // Logged in, the login folder listed, and the likely web root selected.
    ASSERT_TRUE(wait_for([&] {
      const wxTreeItemId sel = tree->GetSelection();
      return d.is_listed(root_item) && sel.IsOk() && sel != root_item && !d.waiting();
    })) << text(d.status());
    EXPECT_TRUE(d.connected());
    EXPECT_TRUE(tree->IsEnabled());
    EXPECT_EQ(text(tree->GetItemText(root_item)), "127.0.0.1");
    EXPECT_EQ(tree->GetItemImage(root_item), CFTPBrowserDlg::server);
    EXPECT_TRUE(tree->IsExpanded(root_item));
    // The folders were created in another order, so this checks the sorting too, along with
    // index.html and the broken link being left out.
    EXPECT_EQ(child_labels(d, root_item),
              (std::vector<std::string>{"logs", "private", "public_html", "site", "www"}));
    const wxTreeItemId web = d.find_child(root_item, "public_html");
    ASSERT_TRUE(web.IsOk());
    EXPECT_EQ(tree->GetSelection(), web);
    EXPECT_EQ(tree->GetItemImage(web), CFTPBrowserDlg::folder);
    EXPECT_EQ(tree->GetItemImage(web, wxTreeItemIcon_Selected), CFTPBrowserDlg::folder_open);
    EXPECT_EQ(tree->GetItemImage(d.find_child(root_item, "site")), CFTPBrowserDlg::link);
    EXPECT_EQ(tree->GetItemImage(d.find_child(root_item, "site"), wxTreeItemIcon_Selected),
              CFTPBrowserDlg::link_open);
    // The selected folder's children are fetched ahead of the user.
    ASSERT_TRUE(wait_for([&] { return d.is_listed(web); }));
    EXPECT_EQ(child_labels(d, web), (std::vector<std::string>{"blog", "cgi"}));
    EXPECT_TRUE(find<wxButton>(&d, "new_folder")->IsEnabled());
    // The text after << is evaluated only when the expectation fails, and then the list has a
    // first entry to show.
    EXPECT_TRUE(clipped_controls(&d).empty()) << clipped_controls(&d)[0];
    EXPECT_TRUE(screenshot(&d, "40-ftp-browser"));

    // Into public_html/blog, and a new folder there.
    tree->Expand(web);
    const wxTreeItemId blog = d.find_child(web, "blog");
    // The new folder's parent is the selected folder, so blog has to be selected and listed before
    // the button is clicked.
    d.activate(blog);
    ASSERT_TRUE(wait_for([&] { return d.is_listed(blog) && !d.waiting(); }));
    EXPECT_EQ(tree->GetSelection(), blog);
    // The click opens the question, which reaches run.new_folder through the script's hook. The
    // name typed there, "  new site ", has to arrive in the tree as "new site".
    click(find<wxButton>(&d, "new_folder"));
    ASSERT_TRUE(wait_for([&] { return d.find_child(blog, "new site").IsOk(); }));
    // Looks at the server's disk, since an entry in the tree alone would not prove that the folder
    // was made.
    EXPECT_TRUE(fs::is_directory(root.path() + "/public_html/blog/new site"));
    EXPECT_TRUE(tree->IsExpanded(blog));

    // A folder the server refuses: the message, and the no-access picture.
    const wxTreeItemId refused = d.find_child(root_item, "private");
    d.activate(refused);
    // The message box never opens: the script records it in shown and answers OK, so the count of
    // one tells that the refusal has been reported.
    ASSERT_TRUE(wait_for([&] { return run.script.shown.size() == 1 && !d.waiting(); }));
    EXPECT_EQ(tree->GetItemImage(refused), CFTPBrowserDlg::no_access);
    EXPECT_TRUE(screenshot(&d, "42-ftp-browser-no-access"));

    // The new folder is the user's choice.
    tree->SelectItem(d.find_child(blog, "new site"));
    click(find<wxButton>(&d, "ok"));
  };
  run.new_folder = [&](CFTPBrowserNewDlg& n) {
    EXPECT_EQ(text(n.GetTitle()), "New FTP Folder");
    EXPECT_EQ(text(n.parent_label()->GetLabel()), "Parent folder: /public_html/blog");
    n.name_field()->SetValue("  new site ");
    EXPECT_TRUE(clipped_controls(&n).empty()) << clipped_controls(&n)[0];
    EXPECT_TRUE(screenshot(&n, "41-ftp-browser-new-folder"));
    click(find<wxButton>(&n, "ok"));
  };
  // drive and new_folder have run to their end when this returns, so what they led to is checked
  // from here on.
  const auto path = run.browse(ftp);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, "/public_html/blog/new site");
  ASSERT_EQ(run.script.shown.size(), 1u);
  EXPECT_EQ(run.script.shown[0].caption, "Setup");
  EXPECT_EQ(run.script.shown[0].message,
            "You do not have permission to access to the folder /private\n");
  EXPECT_TRUE(run.script.shown[0].style & wxICON_EXCLAMATION);
}

// With the root item selected, OK must give "/" and not an empty path or the host name that the
// root item shows.
TEST(FtpBrowser, TheLoginFolderIsSlash) {
  TempDir root("tarvolo-account");
  fs::create_directories(root.path() + "/stuff");
  FtpServer ftp(FtpServerOptions{"tester", "secret", root.path(), {}});
  BrowseRun run;
  run.drive = [&](CFTPBrowserDlg& d) {
    // Nothing looks like a web root: the login folder stays selected.
    ASSERT_TRUE(wait_for([&] { return d.is_listed(d.tree()->GetRootItem()) && !d.waiting(); }));
    EXPECT_EQ(d.tree()->GetSelection(), d.tree()->GetRootItem());
    click(find<wxButton>(&d, "ok"));
  };
  EXPECT_EQ(run.browse(ftp), std::optional<std::string>("/"));
}

TEST(FtpBrowser, ALongListingArrivesWholeInOrderAndOnlyOnce) {
  TempDir root("tarvolo-account");
  constexpr int kFolders = 1500;  // more than the tree takes in one turn
  for (int i = 0; i < kFolders; ++i) {
    char name[32];
    // The zero padding makes the alphabetical order equal to the numeric one: f0002 comes before
    // f0010, whereas f2 would come after f10. The check further down relies on this.
    std::snprintf(name, sizeof name, "/big/f%04d", i);
    fs::create_directories(root.path() + name);
  }
  FtpServer ftp(FtpServerOptions{"tester", "secret", root.path(), {}});
  BrowseRun run;
  run.drive = [&](CFTPBrowserDlg& d) {
    const wxTreeItemId root_item = d.tree()->GetRootItem();
    ASSERT_TRUE(wait_for([&] { return d.is_listed(root_item) && !d.waiting(); }));
    // The prefetch of "big" may be under way: the user's own listing of it comes on top.
    const wxTreeItemId big = d.find_child(root_item, "big");
    d.activate(big);
    ASSERT_TRUE(wait_for([&] { return d.is_listed(big) && !d.waiting(); }, 30000));
    EXPECT_EQ(d.tree()->GetSelection(), big);
    // Any second listing of it (the prefetch) has come and been handled too.
    ASSERT_TRUE(wait_for([&] { return d.settled(); }, 30000));
    const auto labels = child_labels(d, big);
    // Missing and doubled entries both show in the count. It is an ASSERT because the loop below
    // indexes labels up to kFolders - 1.
    ASSERT_EQ(labels.size(), size_t(kFolders));
    for (int i = 0; i < kFolders; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "f%04d", i);
      // Stops at the first wrong label, as one entry out of place would shift the rest and give up
      // to 1500 failures.
      ASSERT_EQ(labels[i], name) << i;
    }
    click(find<wxButton>(&d, "ok"));
  };
  EXPECT_EQ(run.browse(ftp), std::optional<std::string>("/big"));
}

// The new folder can reach the tree twice: once when it is created, and again in the parent's
// listing, which the server reads only after the delay and which by then contains it. The two must
// become one entry.
TEST(FtpBrowser, AFolderMadeBeforeItsParentsListingCameIsShownOnce) {
  TempDir root("tarvolo-account");
  fs::create_directories(root.path() + "/slowdir");
  // The listing of slowdir is read three seconds after it was asked for.
  FtpServer ftp(FtpServerOptions{"tester", "secret", root.path(),
                                 {"--list-delay-ms", "3000", "--list-delay-match", "slowdir"}});
  BrowseRun run;
  run.drive = [&](CFTPBrowserDlg& d) {
    const wxTreeItemId root_item = d.tree()->GetRootItem();
    ASSERT_TRUE(wait_for([&] { return d.is_listed(root_item) && !d.waiting(); }));
    const wxTreeItemId slow = d.find_child(root_item, "slowdir");
    d.tree()->SelectItem(slow);
    // Makes sure that the case is really set up: if the listing were already in, the rest would
    // pass without testing anything.
    EXPECT_FALSE(d.is_listed(slow)) << "its listing is still out";
    click(find<wxButton>(&d, "new_folder"));
    ASSERT_TRUE(wait_for([&] { return d.find_child(slow, "new").IsOk(); }));
    ASSERT_TRUE(wait_for([&] { return d.is_listed(slow); }, 20000));
    // If the late listing were simply appended, this would be "new" twice.
    EXPECT_EQ(child_labels(d, slow), std::vector<std::string>{"new"});
    click(find<wxButton>(&d, "cancel"));
  };
  run.new_folder = [&](CFTPBrowserNewDlg& n) {
    EXPECT_EQ(text(n.parent_label()->GetLabel()), "Parent folder: /slowdir");
    n.name_field()->SetValue("new");
    click(find<wxButton>(&n, "ok"));
  };
  // Cancel gives no path, yet the folder made on the way stays on the server.
  EXPECT_FALSE(run.browse(ftp).has_value());
  EXPECT_TRUE(fs::is_directory(root.path() + "/slowdir/new"));
}

TEST(FtpBrowser, FailedLoginAsksToRetryAndNoCancels) {
  FtpServer ftp(std::vector<std::string>{"--refuse-login"});
  BrowseRun run;
  // The answers are used in order: Yes to the first question, No to the second. No drive is set,
  // so it has to be the No that closes the browser.
  run.script.answer(wxID_YES).answer(wxID_NO);
  const auto path = run.browse(ftp);
  EXPECT_FALSE(path.has_value());
  ASSERT_EQ(run.script.shown.size(), 2u);
  for (const auto& shown : run.script.shown) {
    EXPECT_EQ(shown.caption, "Guestbook Setup");
    EXPECT_EQ(shown.message, "Error connecting to FTP server:\nFTP password incorrect.\nRetry?");
    EXPECT_TRUE(shown.style & wxYES_NO);
    EXPECT_TRUE(shown.style & wxICON_EXCLAMATION);
  }
  // One USER command for each attempt, so Yes really logged in anew and No did not.
  EXPECT_EQ(ftp.count("USER"), 2);  // Yes tried once more
}

TEST(FtpBrowser, CancelWhileListingsAreOutClosesAtOnce) {
  TempDir root("tarvolo-account");
  for (const char* d : {"a_slow", "b_slow", "c_slow", "d_slow", "e_slow"})
    fs::create_directories(root.path() + "/public_html/" + d + "/x");
  // Listings below public_html would take two minutes.
  FtpServer ftp(FtpServerOptions{"tester", "secret", root.path(),
                                 {"--list-delay-ms", "120000", "--list-delay-match", "_slow"}});
  BrowseRun run;
  Clock::time_point clicked;
  run.drive = [&](CFTPBrowserDlg& d) {
    const wxTreeItemId root_item = d.tree()->GetRootItem();
    // The && keeps public_html from being looked up before the root's children are there.
    ASSERT_TRUE(wait_for([&] {
      return d.is_listed(root_item) && d.is_listed(d.find_child(root_item, "public_html"));
    }));
    // The user opens a slow folder while the prefetches of the others are out.
    d.activate(d.find_child(d.find_child(root_item, "public_html"), "a_slow"));
    EXPECT_TRUE(d.waiting());
    EXPECT_EQ(text(d.status()), "Listing /public_html/a_slow");
    d.tree()->Expand(d.find_child(root_item, "public_html"));
    EXPECT_TRUE(screenshot(&d, "43-ftp-browser-listing"));
    // Every connection waits on the server: the login's, the two listings that came back and
    // the five below public_html.
    ASSERT_TRUE(wait_for([&] { return ftp.count("LIST") >= 8; }, 20000)) << ftp.log_text();
    EXPECT_EQ(d.manager().threads(), 5);
    // Taken right before the click, so the measured time covers both closing the dialog and what
    // browse_ftp_folder still does before it returns.
    clicked = Clock::now();
    click(find<wxButton>(&d, "cancel"));
  };
  const auto path = run.browse(ftp);
  const auto closed_after = Clock::now() - clicked;
  // The limit leaves room for a slow machine but is far below the 120 seconds that one of the
  // delayed listings takes.
  EXPECT_FALSE(path.has_value());
  // The server would have answered after two minutes; the dialog did not wait for it.
  EXPECT_LT(closed_after, std::chrono::seconds(15));
  EXPECT_TRUE(run.script.shown.empty()) << "a cut-off listing showed " << run.script.shown[0].message;
  // Listings cut off by Cancel are no failures, so they must leave no error in the log either.
  EXPECT_EQ(run.log_text().find("error"), std::string::npos) << run.log_text();
}

TEST(FtpBrowserNewFolder, ANameWithASlashIsRefusedAndBlanksAreTrimmed) {
  DialogScript script;
  // For the message about "a/b". The second name is accepted without a message, so one answer is
  // enough.
  script.answer(wxID_OK);
  CFTPBrowserNewDlg ask(nullptr, "/public_html");
  EXPECT_EQ(ask.GetId(), 10081);
  EXPECT_EQ(ask.name_field()->GetId(), 10082);
  script.other = [&](wxDialog* dialog) {
    EXPECT_EQ(dialog, &ask);
    // Runs inside ShowModal's loop. The captured references stay valid because the dialog lives in
    // this test's frame until after ShowModal has returned.
    wxTheApp->CallAfter([&] {
      ask.name_field()->SetValue("a/b");
      click(find<wxButton>(&ask, "ok"));
      EXPECT_TRUE(ask.IsModal()) << "a refused name keeps the dialog open";
      // Tabs are trimmed like spaces, while the blank inside the name stays: the result is "new
      // site".
      ask.name_field()->SetValue("\t new site  ");
      click(find<wxButton>(&ask, "ok"));
    });
    return int(wxID_NONE);
  };
  EXPECT_EQ(ask.ShowModal(), wxID_OK);
  EXPECT_EQ(ask.folder_name(), "new site");
  ASSERT_EQ(script.shown.size(), 1u);
  EXPECT_EQ(script.shown[0].message, "Please enter a valid folder name and try again.");
  EXPECT_EQ(script.shown[0].caption, "Setup");
  EXPECT_TRUE(script.shown[0].style & wxICON_EXCLAMATION);
}

}  // namespace
