// The wizard frame on the sample package: its title, corner and buttons, the page chain walked
// with Next and Back, Help, the hidden log-folder click, Cancel with its question, the rollback
// and the second Cancel during it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <thread>

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include "gui/wizard_rig.h"
#include "support/wait.h"
#include "ui/wizard/license_page.h"

namespace guitest {
namespace {

using tv::PageId;

// Labels come back with their & mnemonic marks, so the expected texts below contain them, as in
// "&Next >". They are turned into UTF-8 to compare with plain string literals.
std::string label(wxWindow* w) { return std::string(w->GetLabel().utf8_str()); }

// Adds one non-fatal failure for each clipped control, so a single run names them all and the test
// still goes on to the next page.
void expect_not_clipped(wxWindow* top, const std::string& where) {
  for (const std::string& c : clipped_controls(top)) ADD_FAILURE() << where << ": " << c;
}

// Next stays disabled on the licence page until this has run. The ASSERT leaves only this helper,
// not the test that called it, so a missing page is reported here and shows again when the next
// page fails to come up.
void accept_license(WizardRig& rig) {
  auto* license = rig.page<WizardPage_License>(PageId::license);
  ASSERT_NE(license, nullptr);
  choose(license->accept());
}

TEST(WizardFrame, TitleCornerAndButtons) {
  TestHome home;
  WizardRig rig(build_sample(home.dir().path()));
  MyWizard& w = rig.wizard();
  EXPECT_EQ(rig.shown(), PageId::intro);
  EXPECT_EQ(std::string(w.GetTitle().utf8_str()), "Installation - Guestbook");
  EXPECT_EQ(w.GetIcons().GetIconCount(), 1u);
  auto* corner = dynamic_cast<wxStaticText*>(w.FindWindow(wxID_STATIC));
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(label(corner), "Tarvolo");
  EXPECT_FALSE(corner->IsEnabled());
  EXPECT_EQ(label(w.help_button()), "&Help");
  EXPECT_EQ(label(w.back_button()), "< &Back");
  EXPECT_EQ(label(w.next_button()), "&Next >");
  EXPECT_EQ(label(w.cancel_button()), "&Cancel");
  // The intro page starts the chain, so there is nothing to go back to.
  EXPECT_FALSE(w.back_button()->IsEnabled());
  EXPECT_TRUE(w.next_button()->IsEnabled());
  EXPECT_TRUE(w.cancel_button()->IsEnabled());
  EXPECT_TRUE(screenshot(&w, "01-intro"));
  expect_not_clipped(&w, "intro");
}

// Walks the local road three times: forward page by page, back to the intro, then forward again
// through the installation to Finish. The second way forward shows that going back has not damaged
// what the pages hold.
TEST(WizardFrame, NextAndBackThroughEveryPage) {
  TestHome home;
  WizardRig rig(build_sample(home.dir().path()));
  MyWizard& w = rig.wizard();
  const std::string folder = home.dir().file("www");
  std::filesystem::create_directories(folder);
  DialogScript script;
  // One expected page after a Next, with the name of its screenshot, which also labels the
  // failures of that round.
  struct Stop {
    PageId page;
    const char* shot;
  };
  // The sample offers a local installation and needs a web server; this machine is chosen.
  const Stop road[] = {
      {PageId::license, "03-license"},           {PageId::intro_file, "04-introfile"},
      {PageId::install_type, "06-installtype"},  {PageId::install_location, "07-installlocation"},
      {PageId::http, "09-http"},                 {PageId::review, "10-review"},
  };
  for (const Stop& s : road) {
    // At the top of a round the wizard still shows the previous stop. The first round goes from
    // the intro to the licence, so this branch is taken in the second, before the step to
    // intro_file.
    if (rig.shown() == PageId::license) {
      EXPECT_FALSE(w.next_button()->IsEnabled()) << "the licence is not accepted yet";
      accept_license(rig);
    }
    // forward() fills in what the current page needs before it clicks: this machine on
    // install_type, the folder on install_location, the missing web server on http. On the other
    // pages of this road it only clicks Next.
    forward(w, folder, script);
    // Fatal, because each later stop builds on this one and would only repeat the failure.
    ASSERT_EQ(rig.shown(), s.page) << s.shot;
    EXPECT_TRUE(w.back_button()->IsEnabled()) << s.shot;
    EXPECT_TRUE(screenshot(&w, s.shot)) << s.shot;
    expect_not_clipped(&w, s.shot);
  }
  EXPECT_EQ(label(w.next_button()), "Install");
  // Back retraces the road.
  const PageId back[] = {PageId::http,         PageId::install_location, PageId::install_type,
                         PageId::intro_file,   PageId::license,          PageId::intro};
  // Starts on the review page, so the first Back has to reach http and the sixth the intro. Each
  // page is checked right after the click, without a wait.
  for (PageId p : back) {
    rig.back();
    ASSERT_EQ(rig.shown(), p);
  }
  EXPECT_FALSE(w.back_button()->IsEnabled());
  EXPECT_EQ(label(w.next_button()), "&Next >");
  // The licence stays accepted on the way back; Finish ends the wizard.
  rig.next();
  EXPECT_TRUE(w.next_button()->IsEnabled());
  // The installation runs on the actions page, which goes on to the done page by itself.
  while (rig.shown() != PageId::done && !HasFailure()) forward(w, folder, script);
  // forward() reports a time-out as a non-fatal failure, so the loop above also asks HasFailure().
  // Without it a page that does not move on would keep the loop running for ever.
  EXPECT_EQ(label(w.next_button()), "&Finish");
  EXPECT_FALSE(w.back_button()->IsEnabled()) << "the installation cannot be gone back over";
  EXPECT_TRUE(screenshot(&w, "12-done"));
  // On the done page the same button is Finish: it hides the wizard and sets the return code to
  // wxID_OK.
  rig.next();
  EXPECT_FALSE(w.IsShown());
  EXPECT_EQ(w.GetReturnCode(), wxID_OK);
}

// Makes no choice on install_type, so the page's initial setting decides the way, and that leads
// to the FTP account. forward() is not used here because it would choose this machine.
TEST(WizardFrame, RemoteRoadShowsTheFtpAccountPage) {
  TestHome home;
  WizardRig rig(build_sample(home.dir().path()));
  rig.next();
  accept_license(rig);
  rig.next();
  rig.next();
  ASSERT_EQ(rig.shown(), PageId::install_type);
  rig.next();
  ASSERT_EQ(rig.shown(), PageId::ftp_account);
  EXPECT_TRUE(screenshot(&rig.wizard(), "08-ftpaccount"));
  rig.back();
  EXPECT_EQ(rig.shown(), PageId::install_type);
}

// The licence still has to be accepted between the two calls, since the second one starts on the
// page where Next waits for that.
TEST(WizardFrame, SimulateNextIsAClickOnNext) {
  TestHome home;
  WizardRig rig(build_sample(home.dir().path()));
  rig.wizard().simulate_next();
  EXPECT_EQ(rig.shown(), PageId::license);
  accept_license(rig);
  rig.wizard().simulate_next();
  EXPECT_EQ(rig.shown(), PageId::intro_file);
}

TEST(WizardFrame, HelpOpensThePagesHelpAddress) {
  TestHome home;
  WizardRig rig(build_sample(home.dir().path()));
  // Not handed to the rig, so it has to exist before the first click on Help for the addresses to
  // land in its list.
  RecordingOpener opener;
  click(rig.wizard().help_button());
  rig.next();
  click(rig.wizard().help_button());
  ASSERT_EQ(opener.opened.size(), 2u);
  // The number follows the page: 1 for the intro, 2 for the licence after one Next.
  EXPECT_EQ(opener.opened[0], rig.ctx().build_help_url(1));
  EXPECT_EQ(opener.opened[1], rig.ctx().build_help_url(2));
  // The two checks above take their expected value from build_help_url() itself. This one pins the
  // text of the address, so a wrong page name is noticed too.
  EXPECT_NE(opener.opened[1].find("?page=license&"), std::string::npos) << opener.opened[1];
}

TEST(WizardFrame, CtrlShiftClickOpensTheLogFolder) {
  TestHome home;
  WizardRig rig(build_sample(home.dir().path()));
  RecordingOpener opener;
  // Sends a made-up left click straight to the wizard's event handler. The modifier state travels
  // in the event, so the real mouse and keyboard play no part, and the handler has run when
  // ProcessEvent() returns.
  auto press = [&](bool ctrl, bool shift) {
    wxMouseEvent e(wxEVT_LEFT_DOWN);
    e.SetEventObject(&rig.wizard());
    e.SetControlDown(ctrl);
    e.SetShiftDown(shift);
    rig.wizard().GetEventHandler()->ProcessEvent(e);
  };
  // No key, Ctrl alone and Shift alone must each leave the list empty; only both together open the
  // folder.
  press(false, false);
  press(true, false);
  press(false, true);
  EXPECT_TRUE(opener.opened.empty());
  press(true, true);
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0], rig.wizard().frame().log_folder());
  EXPECT_TRUE(std::filesystem::exists(rig.ctx().log().path()));
  // rfind() with start 0 matches only at the beginning, so this says that the log's path starts
  // with the folder that was opened.
  EXPECT_EQ(rig.ctx().log().path().rfind(opener.opened[0], 0), 0u);
}

// The two questions are compared word for word, line breaks included. Which of them appears
// depends on whether a rollback is already under way when the user wants to leave.
const std::string kInstalling =
    "Installation is not complete.\nIf you quit now, the application will not be installed.\n\n"
    "Exit this program?";
const std::string kRollingBack =
    "Rollback is not complete.\nIf you quit now, some installation files may persist.\n\n"
    "Exit this program?";

TEST(WizardFrame, CancelAnsweredNoLeavesEverythingAsItWas) {
  TestHome home;
  FakeRollback rollback;
  WizardRig rig(build_sample(home.dir().path()), {}, &rollback);
  // One page on from the intro, so that Back is enabled and the checks at the end can tell an
  // unchanged page from a wizard set back to its start.
  rig.next();
  DialogScript script;
  script.answer(wxID_NO);
  click(rig.wizard().cancel_button());
  ASSERT_EQ(script.shown.size(), 1u);
  EXPECT_EQ(script.shown[0].caption, "Guestbook Setup");
  EXPECT_EQ(script.shown[0].message, kInstalling);
  EXPECT_TRUE(script.shown[0].style & wxYES_NO);
  EXPECT_TRUE(script.shown[0].style & wxNO_DEFAULT) << "Enter keeps the installation";
  EXPECT_TRUE(script.shown[0].style & wxICON_QUESTION);
  // FakeRollback appends the name of each call, so the string fixes order and number at once.
  // Pause and resume enclose the question; after No neither abort nor start may follow.
  EXPECT_EQ(rollback.calls, "pause resume ");
  EXPECT_TRUE(rig.wizard().IsShown());
  EXPECT_EQ(rig.shown(), PageId::license);
  EXPECT_TRUE(rig.wizard().cancel_button()->IsEnabled());
  EXPECT_TRUE(rig.wizard().back_button()->IsEnabled());
}

// The test does not call finish(), so the rollback stays unfinished and only the second Yes can
// close the wizard.
TEST(WizardFrame, CancelRollsBackAndASecondCancelClosesAtOnce) {
  TestHome home;
  FakeRollback rollback;
  WizardRig rig(build_sample(home.dir().path()), {}, &rollback);
  MyWizard& w = rig.wizard();
  rig.next();
  DialogScript script;
  script.answer(wxID_YES);
  click(w.cancel_button());
  // Resume comes as soon as the question is answered, even with Yes. Then abort has to come before
  // start.
  EXPECT_EQ(rollback.calls, "pause resume abort start ");
  EXPECT_TRUE(rollback.started());
  EXPECT_TRUE(w.IsShown()) << "the wizard waits for the rollback";
  EXPECT_FALSE(w.next_button()->IsEnabled());
  EXPECT_FALSE(w.back_button()->IsEnabled());
  // With Cancel disabled the user can only close the window, which is why the next two attempts go
  // through Close().
  EXPECT_FALSE(w.cancel_button()->IsEnabled());
  EXPECT_EQ(BusyCursor::depth(), 1);
  EXPECT_TRUE(w.frame().rollback_active());

  // Closing the window while it rolls back asks again, about the rollback now.
  rollback.calls.clear();
  script.answer(wxID_NO);
  w.Close();
  ASSERT_EQ(script.shown.size(), 2u);
  EXPECT_EQ(script.shown[1].message, kRollingBack);
  EXPECT_TRUE(script.shown[1].style & wxNO_DEFAULT);
  EXPECT_EQ(rollback.calls, "pause resume ");
  EXPECT_TRUE(w.IsShown());

  script.answer(wxID_YES);
  w.Close();
  ASSERT_EQ(script.shown.size(), 3u);
  EXPECT_EQ(script.shown[2].message, kRollingBack);
  // The calls were cleared once before both attempts, so the first "pause resume " belongs to the
  // No and the rest to the Yes. The rollback is aborted and not started a second time.
  EXPECT_EQ(rollback.calls, "pause resume pause resume abort ");
  EXPECT_FALSE(w.IsShown());
  // The wizard gives the busy cursor back itself here, as no finished callback arrives to do it.
  EXPECT_EQ(BusyCursor::depth(), 0);
  EXPECT_EQ(w.GetReturnCode(), wxID_CANCEL);
}

TEST(WizardFrame, RollbackThatLeftFilesWarnsThenCloses) {
  TestHome home;
  FakeRollback rollback;
  WizardRig rig(build_sample(home.dir().path()), {}, &rollback);
  DialogScript script;
  // Two answers in the order of the dialogs: Yes to the question, OK to the warning that comes
  // after the rollback.
  script.answer(wxID_YES).answer(wxID_OK);
  click(rig.wizard().cancel_button());
  // Fatal, because finish() calls the stored callback and an empty std::function throws.
  ASSERT_TRUE(rollback.started());
  // Runs the wizard's callback directly in this thread; false says that not everything could be
  // removed. When it returns the warning has been shown and answered.
  rollback.finish(false);
  ASSERT_EQ(script.shown.size(), 2u);
  EXPECT_EQ(script.shown[1].caption, "Guestbook Setup");
  EXPECT_EQ(script.shown[1].message,
            "It was not possible to delete some files or folders\nfrom the folder 'guestbook'.\n\n"
            "You may need to delete these items manually.\n");
  EXPECT_TRUE(script.shown[1].style & wxICON_EXCLAMATION);
  EXPECT_FALSE(rig.wizard().IsShown());
  EXPECT_EQ(rig.wizard().GetReturnCode(), wxID_CANCEL);
  EXPECT_EQ(BusyCursor::depth(), 0);
}

TEST(WizardFrame, RealRollbackEndsTheWizardFromTheGuiThread) {
  TestHome home;
  // No rollback is passed, so the rig makes an EngineRollback on its own context.
  WizardRig rig(build_sample(home.dir().path()));
  DialogScript script;
  script.answer(wxID_YES);
  click(rig.wizard().cancel_button());
  // The removal reports from its worker; the wizard hears of it only through the event queue.
  EXPECT_TRUE(rig.wizard().IsShown());
  EXPECT_TRUE(wait_for([&] { return !rig.wizard().IsShown(); }));
  EXPECT_EQ(rig.wizard().GetReturnCode(), wxID_CANCEL);
  // Only the question was shown. A removal that left files would have added the warning as a
  // second dialog.
  EXPECT_EQ(script.shown.size(), 1u) << "nothing was made, so nothing stayed behind";
  EXPECT_EQ(rig.ctx().tasks().running_tasks(), 0u);
}

// The engine's rollback adapter on a real install context: the removal's result comes from its
// worker thread, waits in the event queue, and is delivered on the main thread, or not at all
// once the adapter is gone.
TEST(WizardFrame, RemovalResultArrivesQueuedOnTheMainThread) {
  TestHome home;
  const std::string installer = build_sample(home.dir().path());
  // The first round delivers the result, the second destroys the adapter while the result is still
  // queued.
  for (bool adapter_gone : {false, true}) {
    tv::SectionTable table(installer);
    ASSERT_TRUE(table.open());
    tv::PackageInfo info;
    tvtest::TempDir scratch("tarvolo-gui-removal");
    std::filesystem::create_directories(scratch.file("prog"));
    // Empty until the context exists, because the adapter needs it. Locals are destroyed in
    // reverse order, so declaring it here is what lets it outlive the context.
    std::optional<EngineRollback> rollback;  // made before the context, gone after it
    tv::InstallContext ctx(info, table, scratch.file("prog/driver"), installer, "1", "0", "",
                           scratch.path());
    rollback.emplace(ctx);
    int calls = 0;
    bool on_main = false, result = false;
    // The callback writes to variables of this round, so it must not arrive after the round has
    // ended.
    ASSERT_TRUE(rollback->start([&](bool removed) {
      on_main = wxIsMainThread();
      result = removed;
      ++calls;
    }));
    // Waiting without delivering events: the task ends, its result stays queued.
    ASSERT_TRUE(tvtest::wait_until([&] { return ctx.tasks().running_tasks() == 0; }));
    // Zero with the task already over shows that the worker did not call the callback itself.
    EXPECT_EQ(calls, 0);
    if (adapter_gone) {
      rollback.reset();
      drain();  // the queued result finds no adapter
      EXPECT_EQ(calls, 0);
      continue;
    }
    EXPECT_TRUE(wait_for([&] { return calls > 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(on_main);
    EXPECT_TRUE(result) << "nothing was made, so everything is gone";
  }
}

// The depth is shared by all BusyCursor objects: it goes 0, 1, 2 with the two begins and 1, 0 with
// the two ends. The window keeps its busy cursor until the last end.
TEST(WizardFrame, BusyCursorNests) {
  TestHome home;
  WizardRig rig(build_sample(home.dir().path()));
  wxWindow* page = rig.wizard().GetCurrentPage();
  BusyCursor a(&rig.wizard(), page), b(&rig.wizard(), page);
  a.end();  // without a begin: nothing
  EXPECT_EQ(BusyCursor::depth(), 0);
  a.begin();
  b.begin();
  EXPECT_EQ(BusyCursor::depth(), 2);
  EXPECT_TRUE(rig.wizard().GetCursor().IsOk());
  b.end();
  EXPECT_TRUE(rig.wizard().GetCursor().IsOk()) << "still busy";
  a.end();
  EXPECT_EQ(BusyCursor::depth(), 0);
  // A cursor that is not Ok means that the window has none set, which was the state before the
  // first begin.
  EXPECT_FALSE(rig.wizard().GetCursor().IsOk()) << "the cursor it had: none of its own";
}

}  // namespace
}  // namespace guitest
