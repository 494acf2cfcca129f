// The driver's whole start-up in this process, as OnInit runs it: the failed starts with their
// messages and the stub's semaphore released at the right moment (or not), and a good package
// whose wizard is shown modally after the release, driven to its end.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include <filesystem>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/timer.h>

#include "ui/configtool/configurator.h"
#include "gui/wizard_rig.h"
#include "ui/app/driver_app.h"
#include "ui/app/driver_run.h"
#include "ui/wizard/license_page.h"

namespace guitest {
namespace {

namespace fs = std::filesystem;
using tv::PageId;

// A semaphore of this test's own in place of the stub's.
class StubSemaphore {
 public:
  StubSemaphore() : name_("tarvolo_gui_" + std::to_string(::getpid())) {
    ::sem_unlink(("/" + name_).c_str());
    sem_ = ::sem_open(("/" + name_).c_str(), O_CREAT | O_EXCL, 0600, 0);
    EXPECT_NE(sem_, SEM_FAILED);
  }
  ~StubSemaphore() {
    ::sem_close(sem_);
    ::sem_unlink(("/" + name_).c_str());
  }
  const std::string& name() const { return name_; }
  int value() const {
    int v = -1;
    ::sem_getvalue(sem_, &v);
    return v;
  }

 private:
  std::string name_;
  sem_t* sem_ = SEM_FAILED;
};

// What the run left in the user's state folder: the log files and nothing else.
std::vector<std::string> state_folder_entries(const TestHome& home) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(home.dir().file("state/tarvolo"), ec))
    names.push_back(e.path().filename().string() + (e.is_directory() ? "/" : ""));
  return names;
}

struct FailedStart {
  const char* what;
  std::vector<std::string> argv;
  std::string caption, message;
  int released_at_message;  // the semaphore's count while the message is up
  int status;
};

TEST(DriverStart, FailedStartsShowTheirMessage) {
  TestHome home;
  const std::string missing = home.dir().file("nowhere/setup");
  const std::string corrupt = home.dir().write("corrupt-setup", std::string(300, 'x'));
  const std::string bad_count = "Please specify the correct startup parameters, and retry.";
  const FailedStart cases[] = {
      {"no arguments", {"driver"}, "Setup", bad_count, 0, exit_bad_start},
      {"three", {"driver", corrupt, "1"}, "Setup", bad_count, 0, exit_bad_start},
      {"five", {"driver", corrupt, "1", "0", "x"}, "Setup", bad_count, 0, exit_bad_start},
      {"seven", {"driver", corrupt, "1", "0", "x", "p", "y"}, "Setup", bad_count, 0, exit_bad_start},
      {"no installation path", {"driver", "", "1", "0"}, "Tarvolo",
       "Please specify the path of the installation executable on the command line.", 1,
       exit_bad_start},
      {"no such file", {"driver", missing, "1", "0"}, "Tarvolo",
       "Installation file not found at:\n" + missing, 1, exit_bad_start},
      {"corrupt", {"driver", corrupt, "1", "0"}, "Setup",
       "This installer appears to be corrupt.\n\nPlease contact the provider of this product\nto "
       "obtain a new copy.\n",
       0, exit_damaged},
  };
  for (const FailedStart& c : cases) {
    StubSemaphore sem;
    DialogScript script;
    script.answer(wxID_OK);
    int at_message = -1;
    script.seen = [&](const DialogScript::Shown&) { at_message = sem.value(); };
    EXPECT_EQ(run_driver(c.argv, sem.name()), c.status) << c.what;
    ASSERT_EQ(script.shown.size(), 1u) << c.what;
    EXPECT_EQ(script.shown[0].caption, c.caption) << c.what;
    EXPECT_EQ(script.shown[0].message, c.message) << c.what;
    EXPECT_TRUE(script.shown[0].style & wxICON_WARNING) << c.what;
    EXPECT_EQ(at_message, c.released_at_message) << c.what;
    // Released once at most; the corrupt installer's after its message.
    EXPECT_EQ(sem.value(), c.status == exit_damaged ? 1 : c.released_at_message) << c.what;
    for (const std::string& e : state_folder_entries(home))
      EXPECT_NE(e.back(), '/') << c.what << ": the run's private folder stayed: " << e;
  }
}

// Shows the wizard as the stub's run does; `drive` works it from inside its modal loop. A
// watchdog ends a wizard that is never closed.
// `script` answers the message boxes the wizard shows.
// The configuration tool, when the done page asks for it, is closed once it has read the files;
// `tools_shown` counts it.
int run_sample(TestHome& home, StubSemaphore& sem, DialogScript& script,
               const std::function<void(MyWizard&)>& drive, int& released_when_shown,
               std::vector<std::string> extra_args = {}, int* tools_shown = nullptr) {
  const std::string installer = build_sample(home.dir().path());
  std::vector<std::string> argv = {"/usr/bin/tarvolo-driver", installer, "1", "0"};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  script.other = [&](wxDialog* dialog) {
    if (auto* tool = dynamic_cast<CConfigurator*>(dialog)) {
      if (tools_shown) ++*tools_shown;
      wxTheApp->CallAfter([tool] {
        EXPECT_TRUE(wait_for([tool] { return !tool->core().busy(); }, 20000));
        EXPECT_EQ(std::string(tool->list()->GetItemText(0, 1).utf8_str()), "unconfigured");
        click(tool->close_button());
      });
      return static_cast<int>(wxID_NONE);
    }
    auto* wizard = dynamic_cast<MyWizard*>(dialog);
    EXPECT_NE(wizard, nullptr);
    if (!wizard) return static_cast<int>(wxID_CANCEL);
    released_when_shown = sem.value();
    wxTheApp->CallAfter([wizard, &drive] {
      EXPECT_TRUE(wizard->IsModal());
      drive(*wizard);
    });
    return static_cast<int>(wxID_NONE);  // shown
  };
  wxTimer watchdog;
  watchdog.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
    ADD_FAILURE() << "the wizard was still open after 30 s";
    for (wxWindow* w : wxTopLevelWindows)
      if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) d->EndModal(wxID_CANCEL);
  });
  watchdog.StartOnce(30000);
  return run_driver(argv, sem.name());
}

TEST(DriverStart, GoodPackageShowsTheWizardAfterTheRelease) {
  TestHome home;
  StubSemaphore sem;
  int released = -1;
  DialogScript script;
  const std::string folder = home.dir().file("www");
  fs::create_directories(folder);
  int tools = 0;
  const int status = run_sample(home, sem, script, [&folder, &script](MyWizard& w) {
    EXPECT_EQ(std::string(w.GetTitle().utf8_str()), "Installation - Guestbook");
    screenshot(&w, "17-modal-wizard");
    // Finish on the done page: every page on the way.
    choose(dynamic_cast<WizardPage_License*>(w.page(PageId::license))->accept());
    for (int i = 0; i < 12 && w.current_page_id() != PageId::done && !testing::Test::HasFailure(); ++i)
      forward(w, folder, script);
    w.simulate_next();
  }, released, {}, &tools);
  // "Run Configuration Tool" was left checked: the tool came after the wizard.
  EXPECT_EQ(tools, 1);
  EXPECT_EQ(released, 1) << "released before the wizard is shown";
  EXPECT_EQ(sem.value(), 1) << "and only once";
  EXPECT_EQ(status, exit_finished);
  // The log says the wizard ended; the private program folder is gone.
  bool logged = false;
  for (const std::string& name : state_folder_entries(home)) {
    EXPECT_NE(name.back(), '/') << name;
    const std::string log = tvtest::TempDir::read_file(home.dir().file("state/tarvolo/" + name));
    logged = logged || log.find("Wizard exited.") != std::string::npos;
  }
  EXPECT_TRUE(logged);
}

TEST(DriverStart, CancelledWizardAndPresetsFile) {
  TestHome home;
  StubSemaphore sem;
  const std::string presets = home.dir().write("presets.txt", "local-dir /srv/www\n");
  int released = -1;
  DialogScript answers;  // the Cancel question
  answers.answer(wxID_YES);
  const int status = run_sample(home, sem, answers, [](MyWizard& w) {
    EXPECT_EQ(w.context().settings().local_dir, "/srv/www");
    click(w.cancel_button());
  }, released, {"unused", presets});
  EXPECT_EQ(status, exit_cancelled);
  EXPECT_EQ(answers.shown.size(), 1u);
  EXPECT_FALSE(fs::exists(presets)) << "the presets file is read once and deleted";
  EXPECT_EQ(sem.value(), 1);
}

// An exception that escapes the run reaches the application object, which says so and marks
// the run as failed.
TEST(DriverStart, UnhandledExceptionShowsTheCrashMessage) {
  DialogScript script;
  script.answer(wxID_OK);
  wxAppConsole* const test_app = wxApp::GetInstance();
  {
    DriverApp app;  // makes itself the application object while it lives
    app.OnUnhandledException();
  }
  wxApp::SetInstance(test_app);
  ASSERT_EQ(script.shown.size(), 1u);
  EXPECT_EQ(script.shown[0].caption, "Setup");
  EXPECT_EQ(script.shown[0].message,
            "This installer has encountered a problem and must close.\n\nPlease contact the "
            "provider of this installer, quoting your\ncomputer model and operating system.");
  EXPECT_TRUE(script.shown[0].style & wxICON_ERROR);
  EXPECT_EQ(driver_exit_status(), exit_crashed);
}

}  // namespace
}  // namespace guitest
