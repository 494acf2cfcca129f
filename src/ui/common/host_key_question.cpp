/*
 * Asks a modal question and returns the pressed button's ID, leaving it to the caller to act on
 * it.
 */
#include "ui/common/host_key_question.h"

#include <wx/msgdlg.h>

#include "engine/model/installation_chain_messages.h"
#include "ui/common/ui_text.h"

int ask_host_key(wxWindow* parent, const std::string& text, const std::string& caption) {
  wxMessageDialog box(parent, ui_text(text), ui_text(caption),
                      wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT | wxICON_WARNING | wxCENTRE);
  const tv::HostKeyAnswerLabels labels = tv::host_key_answer_labels();
  // The order carries the meaning: the labels go to Yes, No and Cancel in turn.
  box.SetYesNoCancelLabels(ui_text(labels.always), ui_text(labels.once), ui_text(labels.refuse));
  return box.ShowModal();
}
