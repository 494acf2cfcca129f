/*
 * Takes the user from an error to an optional report, one modal window after another. A single
 * plan, worked out from the text and the two flags, shapes the dialog and later interprets its
 * answers, so the returned value matches what was offered. Whether the report went out is told to
 * the user by a message box and has no effect on the answer about retrying.
 */
#include "ui/dialogs/error_report_ui.h"

#include <wx/msgdlg.h>

#include "engine/run/install_context.h"
#include "engine/chain/installation_chain.h"
#include "platform/shell_open.h"
#include "platform/translate.h"
#include "state/product_settings.h"
#include "ui/dialogs/contact_details_dlg.h"
#include "ui/dialogs/error_dlg.h"
#include "ui/common/ui_text.h"

bool show_error_dialog(wxWindow* parent, tv::InstallContext& ctx, const std::string& text, bool allow_report,
                       bool allow_retry, const tv::MailerAddresses& mailers) {
  const tv::ErrorDialogPlan plan = tv::plan_error_dialog(text, allow_report, allow_retry);
  // Copied out of the dialog because it is destroyed at the end of the block, before the contact
  // details open.
  bool cancel = false, send = false;
  {
    CErrorDlg dialog(parent, ctx, plan, tv::setup_caption(ctx.package().package_name));
    dialog.ShowModal();
    cancel = dialog.cancel_chosen();
    send = tv::report_wanted(plan, dialog.send_log_checked());
  }
  // The return value is dropped: a cancelled or failed report leaves the Retry or Cancel answer as
  // it was.
  if (send) send_report(parent, ctx, text, mailers);
  return tv::error_dialog_result(plan, cancel);
}

bool send_report(wxWindow* parent, tv::InstallContext& ctx, const std::string& message,
                 const tv::MailerAddresses& mailers) {
  std::optional<tv::ReportOutcome> outcome;
  {
    CContactDetailsDlg dialog(parent, ctx, message, mailers);
    if (dialog.ShowModal() != wxID_OK) return false;
    outcome = dialog.outcome();
  }
  const wxString caption = ui_text(tv::setup_caption(ctx.package().package_name));
  // An outcome that was never filled in counts as not sent and takes the failure path below.
  if (outcome && outcome->sent) {
    wxMessageDialog box(parent, ui_text(tv::report_sent_message()), caption, wxOK | wxICON_INFORMATION | wxCENTRE);
    box.ShowModal();
    return true;
  }
  const std::string log_path = ctx.log().path();
  wxMessageDialog box(parent,
                      ui_text(tv::report_failed_message(mailers.primary, log_path,
                                                        tv::product_settings().support_address)),
                      caption, wxOK | wxICON_WARNING | wxCENTRE);
  box.ShowModal();
  // Reached once the box is dismissed. With no log path, the folder is derived from the program
  // folder instead.
  tv::shell_open().open(log_path.empty() ? tv::log_folder(ctx.program_folder()) : tv::report_log_folder(log_path));
  return false;
}

void view_log(tv::InstallContext& ctx) {
  const std::string copy = tv::copy_log_for_viewing(ctx.log().path());
  if (!copy.empty()) tv::shell_open().open(copy);
}
