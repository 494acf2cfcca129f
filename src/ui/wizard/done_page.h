#pragma once
// The last page: how the installation ended, the readme and configuration tool offers, the
// permissions to set by hand (in a box once the page is up), and on Finish the readme copy,
// the post-install page and the installation record. The decisions are tv::DonePage's.
#include <array>
#include <memory>

#include "engine/pages/done.h"
#include "ui/wizard/wizard_frame.h"

class wxCheckBox;
class wxStaticText;

class WizardPage_Done : public WizardChainPage {
 public:
  explicit WizardPage_Done(MyWizard* wizard);
  ~WizardPage_Done() override;

  wxStaticText* title() const { return title_; }
  wxStaticText* message() const { return message_; }
  wxCheckBox* view_readme() const { return readme_; }
  wxCheckBox* run_configuration_tool() const { return configure_; }
  // Where a local installation went and its web address: label and value, row by row.
  static constexpr int where_rows = 2;
  wxStaticText* where_label(int row) const { return where_labels_[row]; }
  wxStaticText* where_value(int row) const { return where_values_[row]; }
  // What the last Finish did (tests).
  const tv::DonePage::Finish& finished() const { return finished_; }

 private:
  void shown();
  void leaving(wxWizardEvent& event);

  std::unique_ptr<tv::DonePage> core_;
  wxWindow* panel_;
  wxStaticText* title_;
  wxStaticText* message_;
  std::array<wxStaticText*, where_rows> where_labels_{}, where_values_{};
  wxCheckBox* readme_;
  wxCheckBox* configure_;
  tv::DonePage::Finish finished_;
};
