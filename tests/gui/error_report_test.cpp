// The error dialog and the error report on the sample package, shown modally as the actions
// page shows them: the offer with the first reportable error only, Retry and Cancel, View Log,
// the contact details sent to real mailers (tests/fixtures/php/mailer.php), the progress while
// the report is on its way, the failure message with the log's folder, and giving up while
// sending.
#include <gtest/gtest.h>

#include <wx/activityindicator.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/wizard_rig.h"
#include "state/product_settings.h"
#include "engine/report/report_mailer.h"
#include "ui/dialogs/contact_details_dlg.h"
#include "ui/dialogs/error_dlg.h"
#include "ui/dialogs/error_report_ui.h"
#include "support/mailer.h"
#include "support/silent_port.h"
#include "support/wait.h"

namespace guitest {
namespace {

// The dialog puts this after the error text: a blank line before it, a newline after it. The line
// breaks are part of the expected text.
const char* kQuestion =
    "Would you like to send a log of this setup procedure\nto the provider of this installer in order to "
    "report this event?";

// A failed read is recorded as a test failure but does not stop the caller, which then gets
// whatever was read, possibly an empty string.
std::string read_log(tv::InstallContext& ctx) {
  std::string log;
  EXPECT_TRUE(ctx.log().read_all(log));
  return log;
}

// Each test gets fresh members, built in the order written: home comes before rig, whose package
// lies in its folder. The tests register what to do in a dialog with on_dialog, then make the
// modal call; the registered function runs while that call is waiting.
class ErrorReport : public ::testing::Test {
 protected:
  // The flags outlive a single test, and the report is offered only for the first reportable
  // error. Without the reset, a test's result would depend on which ones ran before it.
  void SetUp() override { tv::report_offer_flags() = {}; }
  TestHome home;
  WizardRig rig{build_sample(home.dir().path())};
  RecordingOpener opener;
  DialogScript script;
};

TEST_F(ErrorReport, TheFirstReportableErrorOffersTheReportWithRetry) {
  // Set inside the callback and checked after the call. If the dialog never appeared, the
  // expectations in the callback would not run and the test would pass without them.
  bool checked = false;
  on_dialog<CErrorDlg>(script, [&](CErrorDlg* d) {
    checked = true;
    EXPECT_EQ(d->GetId(), 10075);
    EXPECT_EQ(text(d->GetTitle()), "Guestbook Setup");
    EXPECT_EQ(d->message()->GetId(), 5105);
    EXPECT_EQ(text(d->message()->GetLabelText()),
              std::string("The loader could not be installed.\n\n") + kQuestion + "\n");
    EXPECT_EQ(d->send_log()->GetId(), 10078);
    EXPECT_EQ(text(d->send_log()->GetLabel()), "Send log of error (no sensitive information transferred)");
    EXPECT_TRUE(d->send_log()->IsShown());
    EXPECT_TRUE(d->send_log()->GetValue());
    EXPECT_EQ(d->view_log_button()->GetId(), 10076);
    EXPECT_TRUE(d->view_log_button()->IsShown());
    EXPECT_EQ(d->ok_button()->GetId(), 10077);
    EXPECT_EQ(text(d->ok_button()->GetLabel()), "Retry");
    EXPECT_EQ(d->cancel_button()->GetId(), 10079);
    EXPECT_TRUE(d->cancel_button()->IsShown());
    EXPECT_TRUE(d->ok_button()->IsThisEnabled());
    // The default item is what Enter presses, so Enter means Retry here.
    EXPECT_EQ(d->GetDefaultItem(), d->ok_button());
    EXPECT_TRUE(clipped_controls(d).empty()) << ::testing::PrintToString(clipped_controls(d));
    EXPECT_GE(d->GetSize().x, 400);
    EXPECT_TRUE(screenshot(d, "report-01-error-offer"));

    // View Log: a copy of the log in the user's viewer; the dialog stays.
    click(d->view_log_button());
    // Inside the lambda a failed ASSERT leaves only the lambda, not the test.
    ASSERT_EQ(opener.opened.size(), 1u);
    const std::string copy = opener.opened[0];
    EXPECT_EQ(copy.substr(copy.size() - 4), ".txt");
    // The viewer gets a copy and not the live log, so nothing done there touches the file the
    // wizard writes to.
    EXPECT_NE(copy, rig.ctx().log().path());
    EXPECT_EQ(tvtest::TempDir::read_file(copy), read_log(rig.ctx()));
    // The copy is left on disk by the dialog, so the test removes it.
    std::remove(copy.c_str());
    EXPECT_TRUE(d->IsModal());

    // With the box ticked, the OK button would lead on to the contact details; cleared, it is a
    // plain Retry.
    d->send_log()->SetValue(false);  // no report this time
    click(d->ok_button());
  });
  // Retry: false, and no report was offered to send.
  EXPECT_FALSE(show_error_dialog(&rig.wizard(), rig.ctx(), "The loader could not be installed.", true, true));
  EXPECT_TRUE(checked);
  // No message box either: those come only after an attempt to send.
  EXPECT_TRUE(script.shown.empty());

  // The next reportable error: neither the question nor the box.
  checked = false;
  on_dialog<CErrorDlg>(script, [&](CErrorDlg* d) {
    checked = true;
    EXPECT_EQ(text(d->message()->GetLabelText()), "The loader still could not be installed.\n");
    EXPECT_FALSE(d->send_log()->IsShown());
    // The hidden box must also be unticked, since its value would otherwise ask for a report the
    // user was never offered.
    EXPECT_FALSE(d->send_log()->GetValue());
    EXPECT_FALSE(d->view_log_button()->IsShown());
    EXPECT_EQ(text(d->ok_button()->GetLabel()), "Retry");
    EXPECT_TRUE(clipped_controls(d).empty()) << ::testing::PrintToString(clipped_controls(d));
    EXPECT_TRUE(screenshot(d, "report-02-error-again"));
    click(d->cancel_button());
  });
  // Cancel gives true, and so does OK on a plain message; only Retry gives false. The first flag
  // marks the error as reportable, the second asks for Retry and Cancel instead of OK alone.
  EXPECT_TRUE(show_error_dialog(&rig.wizard(), rig.ctx(), "The loader still could not be installed.", true, true));
  EXPECT_TRUE(checked);

  // A plain message: OK alone; its close box is OK too.
  checked = false;
  on_dialog<CErrorDlg>(script, [&](CErrorDlg* d) {
    checked = true;
    EXPECT_EQ(text(d->ok_button()->GetLabel()), "OK");
    EXPECT_FALSE(d->cancel_button()->IsShown());
    EXPECT_TRUE(screenshot(d, "report-03-error-plain"));
    d->Close();
  });
  EXPECT_TRUE(show_error_dialog(&rig.wizard(), rig.ctx(), "The package files are damaged.", false, false));
  EXPECT_TRUE(checked);
}

TEST_F(ErrorReport, AServersLongReplyWrapsInsideTheDialog) {
  std::string reply = "The server returned the following response:\n\n550";
  // Fifteen times 63 characters, 945 in all, without a line break, so the dialog itself has to
  // wrap the text.
  for (int i = 0; i < 15; ++i) reply += " permission denied for /home/account/public_html/guestbook/data";
  bool seen = false;
  on_dialog<CErrorDlg>(script, [&](CErrorDlg* d) {
    seen = true;
    EXPECT_TRUE(clipped_controls(d).empty()) << ::testing::PrintToString(clipped_controls(d));
    // The limit is in device-independent pixels, so it is scaled to the display of the dialog
    // before comparing.
    EXPECT_LE(d->GetSize().x, d->FromDIP(700));
    // A height of more than ten text lines shows that the reply was wrapped and not cut off.
    EXPECT_GT(d->message()->GetSize().y, 10 * d->GetCharHeight());
    EXPECT_EQ(d->message()->GetParent(), d);  // no scrolling
    EXPECT_TRUE(screenshot(d, "report-07-error-long"));
    d->send_log()->SetValue(false);
    click(d->ok_button());
  });
  EXPECT_FALSE(show_error_dialog(&rig.wizard(), rig.ctx(), reply, true, true));
  EXPECT_TRUE(seen);

  // A whole error page: the message scrolls and the buttons stay on the screen.
  std::string page;
  // Three hundred lines are more than a screen holds, which forces the scrolling layout.
  for (int i = 0; i < 300; ++i) page += "<p>line " + std::to_string(i) + " of a server's error page</p>\n";
  seen = false;
  on_dialog<CErrorDlg>(script, [&](CErrorDlg* d) {
    seen = true;
    // The client area leaves out panels and task bars, so the dialog may not lie beneath them.
    const wxRect screen = wxDisplay(d).GetClientArea();
    EXPECT_TRUE(screen.Contains(d->GetScreenRect())) << d->GetScreenRect().height << " " << screen.height;
    // The parent of the message tells the two layouts apart: the dialog itself when the text fits,
    // a scrolling area in between when it does not.
    wxWindow* area = d->message()->GetParent();
    ASSERT_NE(area, d);
    // The area is shorter than the message within it, so there is something to scroll.
    EXPECT_LT(area->GetSize().y, d->message()->GetSize().y);
    EXPECT_TRUE(area->AcceptsFocusFromKeyboard());  // the arrow keys scroll it
    for (wxButton* b : {d->ok_button(), d->cancel_button()}) {
      EXPECT_TRUE(screen.Contains(b->GetScreenRect()));
      // Being on the screen is not enough: the buttons must not be squeezed below their natural
      // height to make room for the text.
      EXPECT_GE(b->GetSize().y, b->GetBestSize().y);
    }
    EXPECT_TRUE(screenshot(d, "report-08-error-page"));
    click(d->cancel_button());
  });
  // Not reportable this time, so no question is added to the page and no box needs to be cleared.
  EXPECT_TRUE(show_error_dialog(&rig.wizard(), rig.ctx(), page, false, true));
  EXPECT_TRUE(seen);
}

TEST_F(ErrorReport, TheCloseBoxOfARetryQuestionIsCancel) {
  on_dialog<CErrorDlg>(script, [&](CErrorDlg* d) {
    // Cleared so that only the effect of the close box is tested, without a report coming into
    // play.
    d->send_log()->SetValue(false);
    d->Close();
  });
  EXPECT_TRUE(show_error_dialog(&rig.wizard(), rig.ctx(), "Upload failed.", true, true));
}

TEST_F(ErrorReport, AReportThroughTheContactDetailsReachesTheMailer) {
  tvtest::Mailer mailer;
  // A free port has no server behind it, so connecting fails. The address is second in the list
  // here and must not matter, as the first mailer accepts the report.
  const std::string down = "http://127.0.0.1:" + std::to_string(tvtest::free_port()) + "/mailer.php";
  bool contact_seen = false;
  // Both callbacks are registered before the one call that shows both dialogs: OK with the box
  // still ticked closes the error dialog and brings up the contact details.
  on_dialog<CErrorDlg>(script, [&](CErrorDlg* d) {
    EXPECT_TRUE(d->send_log()->GetValue());
    click(d->ok_button());
  });
  on_dialog<CContactDetailsDlg>(script, [&](CContactDetailsDlg* d) {
    contact_seen = true;
    EXPECT_EQ(d->GetId(), 10052);
    EXPECT_EQ(text(d->GetTitle()), "Setup");
    EXPECT_EQ(d->name()->GetId(), 10000);
    EXPECT_EQ(d->email()->GetId(), 10001);
    EXPECT_EQ(d->telephone()->GetId(), 10002);
    EXPECT_EQ(d->send_button()->GetId(), 10053);
    EXPECT_EQ(d->cancel_button()->GetId(), 10054);
    EXPECT_EQ(text(d->send_button()->GetLabel()), "Send");
    EXPECT_EQ(d->GetDefaultItem(), d->send_button());
    for (const char* label : {"Contact Details", "Name:", "Email:", "Telephone:"})
      EXPECT_NE(d->FindWindowByLabel(label), nullptr) << label;
    EXPECT_NE(d->FindWindowByLabel("Please enter any contact details we can use \nto reach you with regard to "
                                   "this installation. \nInformation will not be used for any\nother purpose "
                                   "without your consent."),
              nullptr);
    EXPECT_EQ(text(d->status()->GetLabel()), "");
    EXPECT_FALSE(d->spinner()->IsShown());
    // ChangeValue sets the text without a text event, unlike SetValue. The spaces and the tab
    // around the values are there to be trimmed before sending.
    d->name()->ChangeValue("  Jane Doe ");
    d->email()->ChangeValue("jane@example.test\t");
    EXPECT_TRUE(clipped_controls(d).empty()) << ::testing::PrintToString(clipped_controls(d));
    EXPECT_GE(d->GetSize().x, 400);
    EXPECT_GE(d->GetSize().y, 230);
    EXPECT_TRUE(screenshot(d, "report-04-contact-details"));

    // The form as the mailer must receive it, byte for byte.
    mailer.expect({{"name", "Jane Doe"},
                   {"email", "jane@example.test"},
                   {"tel", ""},
                   {"msg", "The loader could not be installed."},
                   {"log", read_log(rig.ctx())},
                   {"package-name", "Guestbook"},
                   {"manufacturer", "not set"},
                   {"manufacturer-email", "support@example.com"}});
    // The expected form was set just before this, with the log as it stood then. The click only
    // starts the sending and returns, so the lines below see the dialog in its sending state.
    click(d->send_button());
    EXPECT_TRUE(d->sending());
    EXPECT_FALSE(d->send_button()->IsEnabled());
    EXPECT_FALSE(d->name()->IsEnabled());
    // Cancel alone stays usable, as it is the way to give up while the report is on its way.
    EXPECT_TRUE(d->cancel_button()->IsEnabled());
    EXPECT_EQ(text(d->status()->GetLabel()), "Sending the report...");
    EXPECT_TRUE(d->spinner()->IsShown());
    EXPECT_TRUE(d->spinner()->IsRunning());
    EXPECT_EQ(text(d->name()->GetValue()), "Jane Doe");  // trimmed as sent
  });
  // Queued beforehand, because the success message is shown and closed within show_error_dialog.
  script.answer(wxID_OK);
  // True, as there is no Retry here: the caller is not asked to repeat the action, whatever became
  // of the report.
  EXPECT_TRUE(show_error_dialog(&rig.wizard(), rig.ctx(), "The loader could not be installed.", true, false,
                                {mailer.url(), down}));
  EXPECT_TRUE(contact_seen);
  ASSERT_EQ(script.shown.size(), 1u);
  EXPECT_EQ(script.shown[0].caption, "Guestbook Setup");
  EXPECT_EQ(script.shown[0].message, "The report was sent successfully.");
  EXPECT_TRUE(script.shown[0].style & wxICON_INFORMATION);
  const auto got = mailer.requests();
  // One request proves that an accepted report is not sent again; the verdict is the mailer's
  // comparison with the form given to expect().
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].verdict, "OK");
  // The log's folder is opened only when sending fails.
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_NE(read_log(rig.ctx()).find("Error report sent to " + mailer.url() + " (HTTP status 200)\n"),
            std::string::npos);
}

TEST_F(ErrorReport, TheSecondMailerTakesOverAndTheDialogSaysSo) {
  tvtest::Mailer primary, secondary;
  primary.answer("FAIL");
  // The slow answer keeps the second attempt going long enough for its status text to be read and
  // captured.
  secondary.delay(1500);
  on_dialog<CErrorDlg>(script, [&](CErrorDlg* d) { click(d->ok_button()); });
  on_dialog<CContactDetailsDlg>(script, [&](CContactDetailsDlg* d) {
    d->telephone()->ChangeValue("+1 555 0100");
    click(d->send_button());
    // Waits for any change of the text, so that a wrong second status fails on the next line with
    // its actual wording.
    ASSERT_TRUE(wait_for([&] { return text(d->status()->GetLabel()) != "Sending the report..."; }));
    EXPECT_EQ(text(d->status()->GetLabel()), "Sending the report (second attempt)...");
    EXPECT_TRUE(clipped_controls(d).empty()) << ::testing::PrintToString(clipped_controls(d));
    EXPECT_TRUE(screenshot(d, "report-05-contact-sending-second"));
  });
  script.answer(wxID_OK);
  EXPECT_TRUE(show_error_dialog(&rig.wizard(), rig.ctx(), "Upload failed.", true, false,
                                {primary.url(), secondary.url()}));
  ASSERT_EQ(script.shown.size(), 1u);
  EXPECT_EQ(script.shown[0].message, "The report was sent successfully.");
  // One request each: the refusing mailer is not tried twice, and the second is asked only after
  // it.
  ASSERT_EQ(primary.requests().size(), 1u);
  ASSERT_EQ(secondary.requests().size(), 1u);
  // Fields arrive in the order of the form: name 0, email 1, tel 2. A field left blank is still
  // sent, with an empty value, as the name shows.
  EXPECT_EQ(secondary.requests()[0].fields[2], std::make_pair(std::string("tel"), std::string("+1 555 0100")));
  EXPECT_EQ(secondary.requests()[0].fields[0], std::make_pair(std::string("name"), std::string()));
}

TEST_F(ErrorReport, BothMailersRefuseThenTheLogsFolderOpens) {
  tvtest::Mailer secondary;
  // The reply must be exactly "OK". With the trailing newline it counts as a refusal, even though
  // the HTTP status is 200.
  secondary.answer("OK\n");
  const std::string down = "http://127.0.0.1:" + std::to_string(tvtest::free_port()) + "/mailer.php";
  on_dialog<CContactDetailsDlg>(script, [&](CContactDetailsDlg* d) { click(d->send_button()); });
  // Runs while the message box is up, which is the only moment the order of box and folder can be
  // observed.
  script.seen = [&](const DialogScript::Shown&) {
    EXPECT_TRUE(opener.opened.empty());  // the folder opens once the box has closed
  };
  script.answer(wxID_OK);
  // False, as neither address accepted the report. The first cannot be reached and the second
  // refuses, so both ways of failing are covered.
  EXPECT_FALSE(send_report(&rig.wizard(), rig.ctx(), "Upload failed.", {down, secondary.url()}));
  ASSERT_EQ(script.shown.size(), 1u);
  const std::string log_path = rig.ctx().log().path();
  const std::string log_name = log_path.substr(log_path.rfind('/') + 1);
  EXPECT_EQ(script.shown[0].caption, "Guestbook Setup");
  // The message names only the first address, although both were tried; the log has a line for
  // each.
  EXPECT_EQ(script.shown[0].message,
            "There was a problem sending the error report to:\n" + down +
                "\n\nThis application will now open Explorer to show the folder\ncontaining the log file '" +
                log_name + "'\n\nPlease email this file to " + tv::product_settings().support_address);
  EXPECT_TRUE(script.shown[0].style & wxICON_WARNING);
  ASSERT_EQ(opener.opened.size(), 1u);
  // The folder is the log's path up to and including the last slash, so "/a/b.log" would give
  // "/a/".
  EXPECT_EQ(opener.opened[0], log_path.substr(0, log_path.rfind('/') + 1));
  EXPECT_EQ(secondary.requests().size(), 1u);
  const std::string log = read_log(rig.ctx());
  EXPECT_NE(log.find("Error report to " + down + " failed: "), std::string::npos);
  // The log shows the reply in quotes with the newline written as a backslash and an n, so an odd
  // reply stays readable on one line.
  EXPECT_NE(log.find("Error report to " + secondary.url() + " not accepted: HTTP status 200, reply \"OK\\n\""),
            std::string::npos);
}

TEST_F(ErrorReport, GivingUpWhileSendingLeavesNothingBehind) {
  tvtest::SilentPort silent;
  tvtest::Mailer secondary;
  on_dialog<CContactDetailsDlg>(script, [&](CContactDetailsDlg* d) {
    click(d->send_button());
    EXPECT_TRUE(wait_for([&] { return text(d->status()->GetLabel()) == "Sending the report..."; }));
    EXPECT_TRUE(screenshot(d, "report-06-contact-sending"));
    // The sending thread is still at work when Cancel is clicked, which is the case under test.
    EXPECT_EQ(tv::ReportSender::running(), 1);
    click(d->cancel_button());
  });
  // No message: the user gave up.
  EXPECT_FALSE(send_report(&rig.wizard(), rig.ctx(), "Upload failed.", {silent.url("/mailer.php"), secondary.url()}));
  EXPECT_TRUE(script.shown.empty());
  // The thread ends by itself; what it then reports finds no dialog and does nothing.
  ASSERT_TRUE(tv::ReportSender::wait_all(std::chrono::seconds(30)));
  drain();  // its last report, queued as it ended
  // Cancelling must also stop the move to the second address, though the first never answered.
  EXPECT_TRUE(secondary.requests().empty());
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_NE(read_log(rig.ctx()).find("Error report cancelled by the user\n"), std::string::npos);
}

TEST_F(ErrorReport, CancelledContactDetailsSendNothing) {
  // A working mailer at both addresses, so that a report sent by mistake would show up in its
  // requests.
  tvtest::Mailer mailer;
  on_dialog<CContactDetailsDlg>(script, [&](CContactDetailsDlg* d) {
    d->name()->ChangeValue("Jane");
    click(d->cancel_button());
  });
  EXPECT_FALSE(send_report(&rig.wizard(), rig.ctx(), "Upload failed.", {mailer.url(), mailer.url()}));
  // The close box of the contact details must act like Cancel. A new callback is registered
  // because the dialog is shown a second time.
  on_dialog<CContactDetailsDlg>(script, [&](CContactDetailsDlg* d) { d->Close(); });
  EXPECT_FALSE(send_report(&rig.wizard(), rig.ctx(), "Upload failed.", {mailer.url(), mailer.url()}));
  // Cancelling before anything was sent is no failure: neither a message nor the log's folder
  // appears.
  EXPECT_TRUE(script.shown.empty());
  EXPECT_TRUE(mailer.requests().empty());
  EXPECT_TRUE(opener.opened.empty());
}

}  // namespace
}  // namespace guitest
