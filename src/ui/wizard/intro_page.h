#pragma once
// The first page: the package's picture and welcome, and when this machine has earlier
// installations of the package, the choice of a fresh install, continuing one or configuring
// one, with the list of them. The decisions are tv::IntroPage's.
#include <optional>

#include <wx/wizard.h>

#include "engine/pages/intro.h"

class MyWizard;
class wxListCtrl;
class wxListEvent;
class wxRadioButton;
class wxStaticText;

class WizardPage_Intro : public wxWizardPage {
 public:
  explicit WizardPage_Intro(MyWizard* wizard);

  wxWizardPage* GetPrev() const override { return nullptr; }
  wxWizardPage* GetNext() const override;

  tv::IntroPage& core() { return core_; }
  tv::IntroChoice choice() const;
  std::optional<size_t> selected_row() const;

  // The controls, for tests and the keyboard; a removed choice is null.
  wxStaticText* title() const { return title_; }
  wxStaticText* message() const { return message_; }
  wxRadioButton* fresh() const { return fresh_; }
  wxRadioButton* configure() const { return configure_; }
  wxRadioButton* continue_install() const { return continue_; }
  wxStaticText* list_label() const { return list_label_; }
  wxListCtrl* list() const { return list_; }

 private:
  void on_changed(wxWizardEvent& event);
  void on_changing(wxWizardEvent& event);
  void on_choice();
  void on_list_key(wxListEvent& event);
  void fill_list();
  void fit_columns();
  void remove_choice(wxRadioButton*& radio);
  void update_next();

  MyWizard* wizard_;
  mutable tv::IntroPage core_;  // its Next rule has effects, and the wizard asks it as const
  wxStaticText* title_;
  wxStaticText* message_;
  wxRadioButton* fresh_;
  wxRadioButton* configure_;
  wxRadioButton* continue_;
  wxStaticText* list_label_;
  wxListCtrl* list_;
  // Each column's width for its widest text or header, and the folder column's for its header.
  int natural_width_[4] = {};
  int directory_header_width_ = 0;
  bool listed_ = false;
};
