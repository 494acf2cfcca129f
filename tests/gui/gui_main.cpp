// The GUI tests' main: the toolkit is started once per test program (ctest runs one test per
// process), and a failed wx assertion fails the test instead of opening a dialog that would
// wait for ever on a screen nobody looks at.
#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/app.h>
#include <wx/image.h>

#include "ui/app/toolkit_environment.h"

namespace {

class GuiTestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

void fail_on_assert(const wxString& file, int line, const wxString& func, const wxString& cond,
                    const wxString& msg) {
  ADD_FAILURE() << "wx assertion failed at " << file.utf8_str() << ":" << line << " in "
                << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(GuiTestApp);

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests (at build time) needs no display.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // The interface language is each test's choice (LC_ALL); the toolkit itself starts in C.
  setenv("LC_ALL", "C.UTF-8", 1);
  prepare_toolkit_environment();
  wxApp::SetInstance(new GuiTestApp);
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "gui tests: cannot start the toolkit (is DISPLAY set?)\n");
    return 1;
  }
  wxTheApp->CallOnInit();
  wxSetAssertHandler(fail_on_assert);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  const int result = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return result;
}
