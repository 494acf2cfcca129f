// The licence and intro-file pages, in English and German: the licence to accept, the notes
// inline or behind View, and the wizard in German under a German locale (the sample's catalog
// built from its .po when the sample is packed, its German documents).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/wizard_rig.h"
#include "ui/common/header_strip.h"
#include "ui/wizard/intro_file_page.h"
#include "ui/wizard/intro_page.h"
#include "ui/wizard/license_page.h"

namespace guitest {
namespace {

using tv::PageId;

// Lets a test compare what a page shows with the document on disk, so the licence and notes texts
// need not be copied into the test.
std::string file_text(const std::string& path) { return tvtest::TempDir::read_file(path); }

// The sample package in the source tree. The expected texts are read from its docs and
// locale-files folders, so the wording of these documents can change without touching the tests.
const std::string kSample = std::string(TARVOLO_SOURCE_DIR) + "/examples/sample";

// Walks to the licence page, then toggles the two radio buttons to show that Next follows the
// current choice, and not just the first acceptance. Leaving the page and coming back must keep
// the choice.
TEST(DocumentPages, LicenceMustBeAcceptedAndStaysAccepted) {
  TestHome home;
  // The package is built inside the folder of home, so home is declared first: locals are
  // destroyed in reverse order, and the wizard goes before its files do.
  WizardRig rig(build_sample(home.dir().path()));
  rig.next();
  auto* page = rig.page<WizardPage_License>(PageId::license);
  ASSERT_EQ(rig.shown(), PageId::license);
  EXPECT_EQ(text(page->text()->GetValue()), file_text(kSample + "/docs/LICENSE.txt"));
  EXPECT_FALSE(page->text()->IsEditable());
  EXPECT_EQ(text(page->header()->title()), "License Agreement");
  EXPECT_EQ(text(page->header()->subtitle()), "Please read the following information before continuing");
  EXPECT_TRUE(page->header()->has_picture());
  // Decline is preselected, which is why Next starts out disabled.
  EXPECT_TRUE(page->decline()->GetValue());
  EXPECT_FALSE(rig.wizard().next_button()->IsEnabled());
  choose(page->accept());
  EXPECT_TRUE(rig.wizard().next_button()->IsEnabled());
  choose(page->decline());
  EXPECT_FALSE(rig.wizard().next_button()->IsEnabled());
  // The last choice was to decline, so the licence is accepted again here; otherwise rig.next()
  // below could not leave the page.
  choose(page->accept());
  rig.back();
  rig.next();
  EXPECT_TRUE(page->accept()->GetValue());
  EXPECT_TRUE(rig.wizard().next_button()->IsEnabled());
  EXPECT_TRUE(wait_for([&] { return !vertical_scroll_bar_shown(page->text()); }))
      << "four lines fit the box";
}

// A licence longer than its box shows a scroll bar, so that a reader sees the terms go on.
TEST(DocumentPages, LongLicenceShowsItsScrollBar) {
  TestHome home;
  std::string terms;
  // Sixty lines against the four of the sample's licence, so the text is certain to be taller than
  // the box.
  for (int i = 1; i <= 60; ++i) terms += "Clause " + std::to_string(i) + ": the terms go on.\n";
  // The licence name in the description, LICENSE.txt, is also a key in the map of package files,
  // and the text stored under that key is what the page must show.
  const std::string installer = build_package(
      home.dir().file("pkg"),
      R"({"package_name": "Terms", "archive_folder_name": "terms", "package_id": 9,
          "license": {"name": "LICENSE.txt", "file": "LICENSE.txt"}, "offer_local_install": true})",
      {{"app/index.php", "<?php"}, {"LICENSE.txt", terms}});
  WizardRig rig(installer);
  rig.next();
  ASSERT_EQ(rig.shown(), PageId::license);
  auto* page = rig.page<WizardPage_License>(PageId::license);
  EXPECT_EQ(text(page->text()->GetValue()), terms);
  EXPECT_TRUE(wait_for([&] { return vertical_scroll_bar_shown(page->text()); }));
  EXPECT_TRUE(screenshot(&rig.wizard(), "03a-license-long"));
  // Each clipped control becomes a failure of its own that does not stop the test, so one run
  // lists them all; an empty result passes.
  for (const std::string& c : clipped_controls(&rig.wizard())) ADD_FAILURE() << c;
}

TEST(DocumentPages, NotesBehindTheViewButton) {
  TestHome home;
  WizardRig rig(build_sample(home.dir().path()));  // the sample offers its notes to keep open
  // Stands in for the user's viewer and records each path in opened. It has to exist before the
  // View button is clicked.
  RecordingOpener opener;
  auto* page = rig.page<WizardPage_IntroFile>(PageId::intro_file);
  // With the notes behind View the page has no inline text control, so notes() is null. Code that
  // uses it must check first, as the inline test below does.
  EXPECT_EQ(page->notes(), nullptr);
  rig.next();
  choose(rig.page<WizardPage_License>(PageId::license)->accept());
  rig.next();
  ASSERT_EQ(rig.shown(), PageId::intro_file);
  // Reading the notes is optional: Next is enabled before View has been clicked.
  EXPECT_TRUE(rig.wizard().next_button()->IsEnabled());
  EXPECT_EQ(text(page->header()->title()), "Introduction");
  ASSERT_TRUE(page->view_button()->IsShown());
  click(page->view_button());
  // The file name is appended without a separator, so program_folder() must end with a slash.
  const std::string written = rig.ctx().program_folder() + "INSTALL-NOTES.txt";
  // Comparing the whole vector checks both the path and that the click opened just one file.
  EXPECT_EQ(opener.opened, std::vector<std::string>{written});
  EXPECT_EQ(file_text(written), file_text(kSample + "/docs/INSTALL-NOTES.txt"));
}

// Here the description holds the notes as "text", and the page shows them itself: notes() exists
// and the View button is hidden.
TEST(DocumentPages, NotesInline) {
  TestHome home;
  // In a raw string the \n stays a backslash and an n, which JSON then reads as a line break; the
  // expected text further down has a real newline. The "&" in the package name is there for the
  // window title check, where it must appear once and unchanged.
  const std::string installer = build_package(home.dir().file("pkg"), R"({
    "package_name": "Notes & Co", "archive_folder_name": "notes", "package_id": 8,
    "intro_file": {"name": "NOTES.txt", "text": "First line of the notes.\nSecond line."},
    "offer_local_install": true})");
  WizardRig rig(installer);
  rig.next();
  ASSERT_EQ(rig.shown(), PageId::intro_file) << "no licence: the notes follow the intro page";
  auto* page = rig.page<WizardPage_IntroFile>(PageId::intro_file);
  ASSERT_NE(page->notes(), nullptr);
  EXPECT_FALSE(page->view_button()->IsShown());
  EXPECT_EQ(text(page->notes()->GetValue()), "First line of the notes.\nSecond line.");
  EXPECT_EQ(text(page->information()->GetLabelText()),
            "Please review the following installation instructions,\nthen click Next to continue.");
  EXPECT_FALSE(page->header()->has_picture()) << "the package has no header motif";
  EXPECT_EQ(text(rig.wizard().GetTitle()), "Installation - Notes & Co");
  EXPECT_TRUE(screenshot(&rig.wizard(), "05-introfile-inline"));
  // Back must skip the absent licence page just as Next did.
  rig.back();
  EXPECT_EQ(rig.shown(), PageId::intro);
}

// Every label of the shown page that the catalog translates, in German.
TEST(DocumentPages, GermanUnderAGermanLocale) {
  TestHome home;
  const std::string installer = build_sample(home.dir().path());
  WizardRig rig(installer, "de_DE.UTF-8");
  MyWizard& w = rig.wizard();
  auto* intro = rig.page<WizardPage_Intro>(PageId::intro);
  EXPECT_EQ(text(w.GetTitle()), "Installation - Guestbook");
  EXPECT_EQ(text(intro->title()->GetLabelText()), "Willkommen beim Installationsassistenten\nfür Guestbook.");
  // GetLabel keeps the "&", so these checks cover the Alt key chosen in the translation too;
  // GetLabelText, used for the title above, strips it.
  EXPECT_EQ(text(w.next_button()->GetLabel()), "&Weiter >");
  EXPECT_EQ(text(w.back_button()->GetLabel()), "< &Zurück");
  EXPECT_EQ(text(w.cancel_button()->GetLabel()), "&Abbrechen");
  EXPECT_EQ(text(w.help_button()->GetLabel()), "&Hilfe");
  EXPECT_TRUE(screenshot(&w, "13-intro-de"));
  for (const std::string& c : clipped_controls(&w)) ADD_FAILURE() << "intro: " << c;

  rig.next();
  auto* license = rig.page<WizardPage_License>(PageId::license);
  EXPECT_EQ(text(license->header()->title()), "Lizenzvereinbarung");
  EXPECT_EQ(text(license->accept()->GetLabel()), "Ich akz&eptiere die Vereinbarung");
  EXPECT_EQ(text(license->text()->GetValue()), file_text(kSample + "/locale-files/de/LICENSE.txt"));
  EXPECT_TRUE(screenshot(&w, "14-license-de"));
  for (const std::string& c : clipped_controls(&w)) ADD_FAILURE() << "license: " << c;

  // Without acceptance Next stays disabled and the notes page would not be reached.
  choose(license->accept());
  rig.next();
  auto* notes = rig.page<WizardPage_IntroFile>(PageId::intro_file);
  EXPECT_EQ(text(notes->header()->subtitle()), "Installationshinweise");
  EXPECT_EQ(text(notes->view_button()->GetLabel()), "Anzei&gen");
  RecordingOpener opener;
  click(notes->view_button());
  // An ASSERT, as the next line indexes the first element and must not run on an empty vector.
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(file_text(opener.opened[0]), file_text(kSample + "/locale-files/de/INSTALL-NOTES.txt"));
  EXPECT_TRUE(screenshot(&w, "15-introfile-de"));
  for (const std::string& c : clipped_controls(&w)) ADD_FAILURE() << "intro file: " << c;

  // The Help address names the language.
  EXPECT_NE(rig.ctx().build_help_url(3).find("&locale=de&"), std::string::npos);
  // The answer is queued before the click, because the question is shown and closed within it.
  // Answering No keeps the wizard open.
  DialogScript script;
  script.answer(wxID_NO);
  click(w.cancel_button());
  ASSERT_EQ(script.shown.size(), 1u);
  EXPECT_EQ(script.shown[0].caption, "Guestbook Installation");
  EXPECT_EQ(script.shown[0].message,
            "Die Installation ist nicht abgeschlossen.\nWenn Sie jetzt beenden, wird die Anwendung "
            "nicht installiert.\n\nDieses Programm beenden?");
}

TEST(DocumentPages, GermanPreviousInstallations) {
  TestHome home;
  const std::string installer = build_sample(home.dir().path());
  tv::InstallSettings s;
  s.local_dir = "/srv/www";
  s.package_folder_name = "guestbook";
  // The braces clear every step, then the first alone is marked done; the list below shows this
  // state as "hochgeladen".
  tv::ProgressSteps st{};
  st[0] = true;
  // The record is added before the wizard is built, so that the intro page finds it and shows its
  // list of installations.
  add_record(installer, s, st);
  WizardRig rig(installer, "de_DE.UTF-8");
  auto* intro = rig.page<WizardPage_Intro>(PageId::intro);
  ASSERT_TRUE(intro->list()->IsShown());
  EXPECT_EQ(text(intro->list()->GetItemText(0, 0)), "Lokale Installation");
  EXPECT_EQ(text(intro->list()->GetItemText(0, 3)), "1.2 (hochgeladen)");
  EXPECT_EQ(text(intro->fresh()->GetLabel()), "&Neu installieren");
  EXPECT_TRUE(screenshot(&rig.wizard(), "16-intro-previous-de"));
  for (const std::string& c : clipped_controls(&rig.wizard())) ADD_FAILURE() << c;
}

// The Alt key of each label (the letter after "&"), for every control the user can reach on the
// shown page; two controls with one key would make Alt+key only move between them.
std::map<char, std::vector<std::string>> mnemonics(wxWindow* top) {
  std::map<char, std::vector<std::string>> keys;
  // A std::function, because the lambda calls itself through the captured name; with auto the name
  // could not be used in its own initializer.
  std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
    for (wxWindow* child : w->GetChildren()) {
      // Skips the whole subtree. Nothing is lost, since a child of a hidden window is not shown on
      // screen either; this also leaves out the wizard's other pages.
      if (!child->IsShownOnScreen()) continue;
      if (wxDynamicCast(child, wxButton) || wxDynamicCast(child, wxRadioButton)) {
        const std::string label = text(child->GetLabel());
        // For "Ich akz&eptiere die Vereinbarung" the key is 'e', for "&Weiter >" it is 'w'. Lower
        // case makes labels collide whatever their case, and the length check covers an "&" at the
        // very end.
        const size_t amp = label.find('&');
        if (amp != std::string::npos && amp + 1 < label.size())
          keys[static_cast<char>(std::tolower(label[amp + 1]))].push_back(label);
      }
      walk(child);
    }
  };
  walk(top);
  return keys;
}

TEST(DocumentPages, EveryPageHasDistinctAltKeysInEnglishAndGerman) {
  for (const char* language : {"", "de_DE.UTF-8"}) {
    // Each language gets its own home, so the record added in the first pass is not seen in the
    // second.
    TestHome home;
    const std::string installer = build_sample(home.dir().path());
    tv::InstallSettings s;
    s.local_dir = "/srv/www";
    s.package_folder_name = "guestbook";
    // With a previous installation the intro page also shows its list and the choices that go with
    // it, so their keys are checked as well.
    add_record(installer, s, tv::ProgressSteps{true});
    WizardRig rig(installer, language);
    // The intro, licence, notes and installation type pages.
    for (int i = 0; i < 4; ++i) {
      // A key enters the map only together with a label, so a size other than 1 means two or more,
      // and labels[0] exists.
      for (const auto& [key, labels] : mnemonics(&rig.wizard()))
        EXPECT_EQ(labels.size(), 1u) << language << " page " << int(rig.shown()) << ": Alt+" << key
                                     << " on " << labels[0] << " and " << labels.back();
      // The keys are checked first; then the licence is accepted, or the loop would stay on this
      // page.
      if (rig.shown() == PageId::license)
        choose(rig.page<WizardPage_License>(PageId::license)->accept());
      rig.next();
    }
  }
}

}  // namespace
}  // namespace guitest
