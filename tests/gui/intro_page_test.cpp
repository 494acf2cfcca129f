// The intro page on the sample package with installations in the record: the welcome alone
// when there are none, the list with stages and the three choices, Next enabled by the choice
// and row, the chosen installation loaded, and rows deleted with the Delete key.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include "gui/wizard_rig.h"
#include "ui/wizard/intro_page.h"

namespace guitest {
namespace {

using tv::PageId;

// A record on a server. The page joins the two folder parts in its Directory column: dir "www" and
// the package folder "guestbook" are looked up later as "www/guestbook".
tv::InstallSettings remote(const std::string& host, const std::string& dir) {
  tv::InstallSettings s;
  s.remote = true;
  s.ftp_host = host;
  s.ftp_user = "joe";
  s.ftp_dir = dir;
  s.package_folder_name = "guestbook";
  return s;
}

// Leaves the remote flag and the ftp fields at their defaults. The list then shows "Local Install"
// as the domain and an empty user.
tv::InstallSettings local(const std::string& dir) {
  tv::InstallSettings s;
  s.local_dir = dir;
  s.package_folder_name = "guestbook";
  return s;
}

// The empty braces start every slot as false, and slot 1 cannot be set from here. For example,
// steps(true, true, false) sets slots 0 and 2 and is listed as incomplete; with p, slot 3 is set
// too and the row reads installed.
tv::ProgressSteps steps(bool u, bool v, bool p, bool c = false) {
  tv::ProgressSteps s{};
  s[0] = u;
  s[2] = v;
  s[3] = p;
  s[4] = c;
  return s;
}

std::string cell(wxListCtrl* list, long row, int column) { return text(list->GetItemText(row, column)); }

// The second argument is the mask of the bits to change: both are named there, so both are
// switched on and the row's other state bits are left alone.
void select_row(wxListCtrl* list, long row) {
  list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// Rows are found by their directory text, so the tests need not assume the order in which the page
// lists the records. It only works while that text is shown unshortened.
long row_of(wxListCtrl* list, const std::string& directory) {
  for (long i = 0; i < list->GetItemCount(); ++i)
    if (cell(list, i, 1) == directory) return i;
  // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with -1.
  ADD_FAILURE() << "no row for " << directory;
  return -1;
}

TEST(IntroPage, WithoutPreviousInstallationsOnlyTheWelcome) {
  // Declared before the rig and therefore destroyed after it: the sample package lives in this
  // directory while the wizard runs.
  TestHome home;
  WizardRig rig(build_sample(home.dir().path()));
  auto* intro = rig.page<WizardPage_Intro>(PageId::intro);
  ASSERT_NE(intro, nullptr);
  // A choice that is not offered is a null pointer, while the list and its label exist and are
  // merely hidden.
  EXPECT_EQ(intro->fresh(), nullptr);
  EXPECT_EQ(intro->configure(), nullptr);
  EXPECT_EQ(intro->continue_install(), nullptr);
  EXPECT_FALSE(intro->list()->IsShown());
  EXPECT_FALSE(intro->list_label()->IsShown());
  EXPECT_EQ(text(intro->title()->GetLabelText()), "Welcome to the Guestbook\nInstallation Wizard.");
  EXPECT_EQ(text(intro->message()->GetLabelText()),
            "This wizard will install Guestbook\nonto your local machine or onto a remote "
            "server.\n\nClick Next to continue, or Cancel to exit.");
  rig.next();
  EXPECT_EQ(rig.shown(), PageId::license);
}

TEST(IntroPage, PreviousInstallationsWithTheirStages) {
  TestHome home;
  const std::string installer = build_sample(home.dir().path());
  // The records go in before the rig is built, because the page is expected to list them as soon
  // as it opens.
  add_record(installer, remote("ftp.example.com", "www"), steps(true, true, false), "1.1");
  add_record(installer, local("/srv/www"), steps(true, true, true), "1.2");
  WizardRig rig(installer);
  auto* intro = rig.page<WizardPage_Intro>(PageId::intro);
  wxListCtrl* list = intro->list();
  ASSERT_TRUE(list->IsShown());
  ASSERT_NE(intro->fresh(), nullptr);
  ASSERT_NE(intro->configure(), nullptr);  // the sample has a configuration file
  // Continue is offered because of the first record, which lacks slot 3. With finished records
  // alone this pointer is null.
  ASSERT_NE(intro->continue_install(), nullptr);
  EXPECT_TRUE(intro->fresh()->GetValue());
  EXPECT_EQ(text(intro->message()->GetLabelText()),
            "A previous installation of this package has been detected.\nChoose an option below "
            "to modify an existing installation or\ninstall a fresh copy.\n");
  ASSERT_EQ(list->GetItemCount(), 2);
  ASSERT_EQ(list->GetColumnCount(), 4);
  wxListItem header;
  // GetColumn fills only the fields named in the mask; without the text bit the header's text
  // would not be fetched.
  header.SetMask(wxLIST_MASK_TEXT);
  list->GetColumn(3, header);
  EXPECT_EQ(text(header.GetText()), "Version (stage)");
  const long r = row_of(list, "www/guestbook"), l = row_of(list, "/srv/www/guestbook");
  EXPECT_EQ(cell(list, r, 0), "ftp.example.com");
  EXPECT_EQ(cell(list, r, 2), "joe");
  EXPECT_EQ(cell(list, r, 3), "1.1 (incomplete)");
  EXPECT_EQ(cell(list, l, 0), "Local Install");
  EXPECT_EQ(cell(list, l, 2), "");
  EXPECT_EQ(cell(list, l, 3), "1.2 (installed)");
  for (int c = 0; c < 4; ++c)
    EXPECT_GE(list->GetColumnWidth(c), list->GetTextExtent(list->GetItemText(r, c)).x) << c;
  // No row has been selected by the test: the fresh choice is enough for Next.
  EXPECT_TRUE(rig.wizard().next_button()->IsEnabled());
  EXPECT_TRUE(screenshot(&rig.wizard(), "02-intro-previous"));
}

// A long folder must not push the other columns out of sight: the list shows all four, the
// folder's column giving way down to its header's width, its text shortened in the middle.
TEST(IntroPage, LongFolderLeavesEveryColumnInSight) {
  TestHome home;
  const std::string installer = build_sample(home.dir().path());
  const std::string deep = "/home/someone/Documents/Customers/Example Company Ltd/Websites/production";
  add_record(installer, local(deep), steps(true, true, true), "1.2");
  add_record(installer, remote("ftp.example.com", "www"), steps(true, true, false), "1.1");
  WizardRig rig(installer);
  wxListCtrl* list = rig.page<WizardPage_Intro>(PageId::intro)->list();
  ASSERT_EQ(list->GetItemCount(), 2);
  // Pending events are handled first, so that the widths measured below are the settled ones.
  drain();
  int total = 0;
  for (int c = 0; c < 4; ++c) total += list->GetColumnWidth(c);
  EXPECT_LE(total, list->GetClientSize().x) << "a column is out of sight";
  const long r = row_of(list, "www/guestbook");
  // Column 1 is left out, since the folder is the one text that may be cut. The remote row serves
  // as the measure for the others.
  for (int c : {0, 2, 3})
    EXPECT_GE(list->GetColumnWidth(c), list->GetTextExtent(list->GetItemText(r, c)).x) << c;
  const char* headers[] = {"Domain", "Directory", "User", "Version (stage)"};
  for (int c = 0; c < 4; ++c) EXPECT_GE(list->GetColumnWidth(c), list->GetTextExtent(headers[c]).x) << c;
  // The local row cannot be found by its directory, as that text is shortened. With two rows the
  // other index follows: 1 - 0 is 1, and 1 - 1 is 0.
  const long l = 1 - r;
  const std::string shown = cell(list, l, 1);
  // A strict test: the full text would be deep plus "/guestbook", so being shorter than deep alone
  // means more than the package folder's length was dropped.
  EXPECT_LT(shown.size(), deep.size());
  EXPECT_EQ(shown.substr(0, 5), "/home");
  // The tail of "/guestbook". Together with the "/home" check it shows that both ends survive and
  // the cut lies between them.
  EXPECT_EQ(shown.substr(shown.size() - 4), "book") << shown;
  EXPECT_LE(list->GetTextExtent(list->GetItemText(l, 1)).x, list->GetColumnWidth(1)) << shown;
  EXPECT_TRUE(screenshot(&rig.wizard(), "02a-intro-long-folder"));
}

TEST(IntroPage, OnlyFinishedInstallationsOfferConfigureButNotContinue) {
  TestHome home;
  const std::string installer = build_sample(home.dir().path());
  add_record(installer, local("/srv/a"), steps(true, true, true, true));
  WizardRig rig(installer);
  auto* intro = rig.page<WizardPage_Intro>(PageId::intro);
  EXPECT_NE(intro->fresh(), nullptr);
  EXPECT_NE(intro->configure(), nullptr);
  EXPECT_EQ(intro->continue_install(), nullptr);
  EXPECT_TRUE(intro->list()->IsShown());
}

TEST(IntroPage, NextFollowsTheChoiceAndTheSelectedRow) {
  TestHome home;
  const std::string installer = build_sample(home.dir().path());
  add_record(installer, remote("ftp.example.com", "www"), steps(true, false, false));
  add_record(installer, local("/srv/done"), steps(true, true, true));
  WizardRig rig(installer);
  auto* intro = rig.page<WizardPage_Intro>(PageId::intro);
  wxButton* next = rig.wizard().next_button();
  wxListCtrl* list = intro->list();

  choose(intro->continue_install());
  EXPECT_FALSE(next->IsEnabled()) << "continue needs a row";
  // A selected row is not enough for continue: this one has slot 3 set, so Next must stay
  // disabled.
  select_row(list, row_of(list, "/srv/done/guestbook"));
  drain();
  EXPECT_FALSE(next->IsEnabled()) << "that one ran to its end";
  select_row(list, row_of(list, "www/guestbook"));
  drain();
  EXPECT_TRUE(next->IsEnabled());
  // The same unfinished row is still selected, and configure accepts it too. The test then returns
  // to continue, since that is the choice Next must act on below.
  choose(intro->configure());
  EXPECT_TRUE(next->IsEnabled());
  choose(intro->continue_install());

  rig.next();
  // A fresh install goes from here to the licence; continuing a remote one lands directly on the
  // account page.
  EXPECT_EQ(rig.shown(), PageId::ftp_account);
  EXPECT_EQ(rig.ctx().chosen_action(), 1);
  EXPECT_TRUE(rig.ctx().settings().remote);
  EXPECT_EQ(rig.ctx().settings().ftp_host, "ftp.example.com");
  // This comes from slot 0 of the record, the only one set by steps(true, false, false).
  EXPECT_TRUE(rig.ctx().step(tv::Step::package_uploaded));
  EXPECT_TRUE(rig.wizard().frame().record_selected);
  rig.back();
  EXPECT_EQ(rig.shown(), PageId::intro);

  // Back to a fresh install: what the continued one loaded is cleared.
  choose(intro->fresh());
  // The clearing is checked after Next, once the fresh choice has been acted on.
  rig.next();
  EXPECT_EQ(rig.ctx().settings().ftp_host, "");
  EXPECT_FALSE(rig.ctx().step(tv::Step::package_uploaded));
}

TEST(IntroPage, DeleteKeyRemovesTheSelectedInstallation) {
  TestHome home;
  const std::string installer = build_sample(home.dir().path());
  for (const char* dir : {"/srv/a", "/srv/b"}) add_record(installer, local(dir), steps(true, false, false));
  WizardRig rig(installer);
  auto* intro = rig.page<WizardPage_Intro>(PageId::intro);
  wxListCtrl* list = intro->list();
  // Hands the list a key event directly, without real keyboard input. ProcessEvent runs the
  // handlers before it returns; the drain calls after a deletion let any follow-up events finish.
  auto press = [&](int key) {
    wxListEvent e(wxEVT_LIST_KEY_DOWN, list->GetId());
    e.SetEventObject(list);
    wxKeyEvent k(wxEVT_KEY_DOWN);
    k.m_keyCode = key;
    e.m_code = key;
    // The search starts before the first row and gives -1 when nothing is selected, so the event
    // always carries the selection as it is at this press.
    e.m_itemIndex = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    list->GetEventHandler()->ProcessEvent(e);
  };
  choose(intro->continue_install());
  select_row(list, 1);
  drain();
  press('X');  // other keys change nothing
  EXPECT_EQ(list->GetItemCount(), 2);
  press(WXK_DELETE);
  drain();
  ASSERT_EQ(list->GetItemCount(), 1);
  // Row 1 was the last of two, so the selection moves up to row 0. The next key press relies on
  // that, as it selects nothing itself.
  EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 0) << "the new last row";
  EXPECT_TRUE(rig.wizard().next_button()->IsEnabled());
  // Backspace deletes as well, here the only row left.
  press(WXK_BACK);
  drain();
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_FALSE(rig.wizard().next_button()->IsEnabled()) << "continue with nothing to continue";

  // Gone from the record: a new run lists nothing.
  tv::InstallSettings any;
  tv::ProgressSteps none{};
  tv::PackageInfo& p = rig.ctx().package();
  // Opened with the identifiers of the wizard's own package, so that it looks up the same entries
  // the page has just deleted.
  tv::InstallRecord record(any, none, {p.package_id, p.package_name, p.packager_version, p.product_version});
  std::vector<std::string> keys;
  EXPECT_FALSE(record.list_installations(keys));
}

}  // namespace
}  // namespace guitest
