#pragma once
// What the GUI tests share: letting the toolkit catch up, clicking as the user does, answering
// message boxes without showing them, screenshots, and finding clipped controls.
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>

#include "platform/shell_open.h"

class wxButton;
class wxString;
class wxDialog;
class wxRadioButton;
class wxWindow;

namespace guitest {

// A toolkit string as the core's UTF-8.
std::string text(const wxString& s);

// Delivers what is queued and lets the windows draw, for about `ms` milliseconds.
void settle(int ms = 150);
// Delivers what is queued now (posted events, CallAfter calls, the toolkit's own events) and
// returns: no waiting for anything still to come. A test that checks that something did not
// happen first waits for whatever could still make it happen to end, then drains.
void drain();
// Yields until `done` holds or `timeout_ms` has passed; whether it holds.
bool wait_for(const std::function<bool()>& done, int timeout_ms = 10000);

// A click as the user makes it: a button event whose object is the button (the wizard checks
// that Back and Next come from its own buttons). A disabled button cannot be clicked: the test
// fails instead.
void click(wxButton* button);
// The user picks a radio button.
void choose(wxRadioButton* radio);

// build/screenshots/<name>.png of the top-level window; false when it could not be taken.
bool screenshot(wxWindow* top, const std::string& name);

// Whether the toolkit has put the window on the screen (mapped it).
bool mapped(wxWindow* window);

// Whether a multi-line text shows a vertical scroll bar a user can see: one that is there
// (the text goes on beyond the box), drawn as a bar and not as an overlay indicator that
// appears only under a moving pointer. Asks the toolkit (GTK) itself.
bool vertical_scroll_bar_shown(wxWindow* text);

// Every shown control below `top` that is smaller than it needs (its best size) or reaches
// outside its parent: "name (label): why". Empty when nothing is cut off.
std::vector<std::string> clipped_controls(wxWindow* top);

// Answers message boxes in order without showing them and records what they said. A message
// box nobody expected fails the test (and is answered with Cancel/No). Other modal dialogs go
// to `other` (shown as usual when it returns wxID_NONE).
class DialogScript : public wxModalDialogHook {
 public:
  struct Shown {
    std::string caption, message;
    long style = 0;
  };
  DialogScript() { Register(); }
  ~DialogScript() override { Unregister(); }

  DialogScript& answer(int id) {
    answers_.push_back(id);
    return *this;
  }
  std::vector<Shown> shown;
  // Called as each message box comes up, before it is answered.
  std::function<void(const Shown&)> seen;
  std::function<int(wxDialog*)> other;
  size_t pending() const { return answers_.size(); }

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}

 private:
  std::vector<int> answers_;
};

// Runs `drive` with each dialog of type D as it comes up modally (inside its modal loop);
// dialogs of other types go to what `script.other` did before.
template <class D>
void on_dialog(DialogScript& script, std::function<void(D*)> drive) {
  auto previous = script.other;
  script.other = [drive, previous](wxDialog* d) -> int {
    if (auto* dialog = dynamic_cast<D*>(d)) {
      wxTheApp->CallAfter([drive, dialog] { drive(dialog); });
      return wxID_NONE;
    }
    return previous ? previous(d) : wxID_NONE;
  };
}

// A desktop opener that only remembers what it was asked to open.
class RecordingOpener : public tv::ShellOpen {
 public:
  RecordingOpener() { tv::set_shell_open(this); }
  ~RecordingOpener() override { tv::set_shell_open(nullptr); }
  bool open(const std::string& target) override {
    opened.push_back(target);
    return true;
  }
  std::vector<std::string> opened;
};

}  // namespace guitest
