/*
 * Lets GUI tests work real windows from code: events are pumped by hand, buttons and radio buttons
 * get the event that a user's click would send, and modal dialogs are answered by a script. settle
 * is the base of the waiting, as wait_for and screenshot use it to let the toolkit catch up.
 * Problems are reported as test failures or by the return value, and the checks on layout and
 * scroll bars look at the windows as they stand, so a test brings them to rest first. The calls
 * touch windows and so belong on the GUI thread.
 */
#include "gui/gui_support.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>

// POSIX leaves this declaration to the program. It is passed on so that the child finds the same
// display.
extern char** environ;

namespace guitest {

std::string text(const wxString& s) { return std::string(s.utf8_str()); }

namespace {

std::string describe(wxWindow* w) {
  return text(w->GetName()) + " (" + text(w->GetLabel()) + ")";
}

// Gives the program's exit code, or -1 when it could not be started or was ended by a signal. args
// is a copy because argv takes writable pointers into its strings, so it must not change once they
// are collected.
int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A signal can interrupt the wait, so it is repeated until the child's status is there.
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The loop tests the time at its end, so even 0 ms handles events once.
void settle(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
}

// Does not wait, unlike settle. The second pass takes the calls that were queued by events handled
// in wxYield.
void drain() {
  wxTheApp->ProcessPendingEvents();
  wxYield();
  wxTheApp->ProcessPendingEvents();
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. It is called again after each 10 ms of events and must therefore be harmless to repeat.
bool wait_for(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    settle(10);
  }
  return true;
}

// The handler runs before click returns, including a modal dialog that it opens. An event sent by
// hand would reach a disabled or hidden button too, hence the checks. A failed one leaves click
// but not the calling test.
void click(wxButton* button) {
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->IsEnabled()) << "clicked a disabled button: " << describe(button);
  ASSERT_TRUE(button->IsShown()) << "clicked a hidden button: " << describe(button);
  wxCommandEvent e(wxEVT_BUTTON, button->GetId());
  e.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(e);
}

void choose(wxRadioButton* radio) {
  ASSERT_NE(radio, nullptr);
  ASSERT_TRUE(radio->IsEnabled());
  // SetValue changes the button without sending an event, so the page would not hear of the choice
  // without the one sent below.
  radio->SetValue(true);
  wxCommandEvent e(wxEVT_RADIOBUTTON, radio->GetId());
  e.SetEventObject(radio);
  e.SetInt(1);
  radio->GetEventHandler()->ProcessEvent(e);
}

bool screenshot(wxWindow* top, const std::string& name) {
  // The pointer rests in the screen's corner, so that no control shows as hovered.
  wxUIActionSimulator().MouseMove(0, 0);
  settle(300);
  const std::string folder = std::string(TARVOLO_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/" + name + ".png";
  // A picture from an earlier run would otherwise pass the check at the end when the new one
  // fails.
  std::filesystem::remove(path);
  // The root window holds device pixels; the window's rectangle is in logical ones.
  const double scale = top->GetContentScaleFactor();
  const wxRect r = top->GetScreenRect();
  // Width x height + x + y: at scale 2, a 400x300 window at (10, 20) becomes "800x600+20+40".
  const std::string crop = std::to_string(int(r.width * scale)) + "x" +
                           std::to_string(int(r.height * scale)) + "+" +
                           std::to_string(int(r.x * scale)) + "+" + std::to_string(int(r.y * scale));
  const int status = run({"import", "-window", "root", "-crop", crop, "+repage", path});
  return status == 0 && std::filesystem::exists(path) && std::filesystem::file_size(path) > 0;
}

bool mapped(wxWindow* window) {
  using Flag = int (*)(void*);
  // Looked up among the libraries already loaded, so no toolkit headers are needed. The type must
  // match the real function, as nothing checks the cast.
  const auto is_mapped = reinterpret_cast<Flag>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
  if (!is_mapped) {
    ADD_FAILURE() << "the toolkit's gtk_widget_get_mapped is not there";
    return false;
  }
  return window->GetHandle() && is_mapped(window->GetHandle());
}

bool vertical_scroll_bar_shown(wxWindow* text) {
  // The toolkit is loaded already; its headers are not needed for a few calls. A multi-line
  // text's handle is the scrolled window around it.
  using Get = void* (*)(void*);
  using Flag = int (*)(void*);
  using HasClass = int (*)(void*, const char*);
  const auto vscrollbar = reinterpret_cast<Get>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_get_vscrollbar"));
  const auto style = reinterpret_cast<Get>(dlsym(RTLD_DEFAULT, "gtk_widget_get_style_context"));
  const auto has_class = reinterpret_cast<HasClass>(dlsym(RTLD_DEFAULT, "gtk_style_context_has_class"));
  const auto child_visible = reinterpret_cast<Flag>(dlsym(RTLD_DEFAULT, "gtk_widget_get_child_visible"));
  const auto mapped = reinterpret_cast<Flag>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
  if (!vscrollbar || !style || !has_class || !child_visible || !mapped) {
    ADD_FAILURE() << "the toolkit's scrolled window functions are not there";
    return false;
  }
  void* scrolled = text->GetHandle();
  void* bar = scrolled ? vscrollbar(scrolled) : nullptr;
  if (!bar) return false;
  // An overlay indicator carries this style class; a bar drawn all the time does not.
  const bool indicator = has_class(style(bar), "overlay-indicator");
  // The bar's widget can exist without being seen, so it also has to be made visible by its parent
  // and be mapped.
  return !indicator && child_visible(bar) && mapped(bar);
}

std::vector<std::string> clipped_controls(wxWindow* top) {
  std::vector<std::string> found;
  // A std::function, because the lambda calls itself for the children.
  std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
    for (wxWindow* child : w->GetChildren()) {
      // A dialog can be a child of another window but has its own place on the screen, so it is
      // not measured against its parent.
      if (!child->IsShown() || child->IsTopLevel()) continue;
      const wxSize size = child->GetSize();
      // Text that wraps or scrolls shows everything at any size; the others must get theirs.
      const bool fixed = wxDynamicCast(child, wxButton) || wxDynamicCast(child, wxRadioButton) ||
                         wxDynamicCast(child, wxStaticText);
      if (fixed) {
        const wxSize best = child->GetBestSize();
        if (size.x < best.x || size.y < best.y)
          found.push_back(describe(child) + ": " + std::to_string(size.x) + "x" +
                          std::to_string(size.y) + " < best " + std::to_string(best.x) + "x" +
                          std::to_string(best.y));
      }
      // GetRect is relative to the parent, so the client area starts at (0, 0). In one 200 wide, a
      // button at x 150 with width 60 ends at 210 and is reported.
      const wxRect inside(w->GetClientSize());
      const wxRect rect = child->GetRect();
      if (!inside.Contains(rect) && rect.width > 0 && rect.height > 0)
        found.push_back(describe(child) + ": reaches outside " + text(w->GetName()));
      walk(child);
    }
  };
  walk(top);
  return found;
}

// The toolkit calls this before a modal dialog is shown. Any value but wxID_NONE becomes the
// dialog's result without it appearing; wxID_NONE lets it open.
int DialogScript::Enter(wxDialog* dialog) {
  if (auto* box = wxDynamicCast(dialog, wxMessageDialog)) {
    shown.push_back({text(box->GetCaption()), text(box->GetMessage()), box->GetMessageDialogStyle()});
    if (seen) seen(shown.back());
    // The box is cancelled as well as reported, since on the screen it would wait for an answer
    // that nobody gives.
    if (answers_.empty()) {
      ADD_FAILURE() << "unexpected message box: " << shown.back().message;
      return wxID_CANCEL;
    }
    const int answer = answers_.front();
    answers_.erase(answers_.begin());
    return answer;
  }
  return other ? other(dialog) : wxID_NONE;
}

}  // namespace guitest
