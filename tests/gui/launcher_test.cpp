// An installation executable built with the stub, run as a program on the test's display: the
// stub finds tarvolo-driver on PATH and starts it with the command line naming the executable,
// the wizard comes up, the semaphore is released and dropped, and the driver's end is the
// stub's exit status.
#include <gtest/gtest.h>
#include <semaphore.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "gui/wizard_rig.h"
#include "pack.h"
#include "support/test_support.h"

namespace guitest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// The X window id of the top-level window with this title, empty while there is none.
std::string window_with_title(const std::string& title) {
  const std::string tree = command_output("xwininfo -root -tree 2>/dev/null");
  std::smatch m;
  const std::regex line("(0x[0-9a-f]+) \"" + title + "\"");
  return std::regex_search(tree, m, line) ? m[1].str() : std::string();
}

std::vector<std::string> cmdline(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

int only_child(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  int child = -1;
  in >> child;
  return child;
}

TEST(Launcher, RunningTheInstallationExecutableShowsTheWizard) {
  TestHome home;
  const std::string sample = std::string(TARVOLO_SOURCE_DIR) + "/examples/sample";
  tvpack::BuildOptions o;
  o.from_dir = sample + "/app";
  o.info_json = sample + "/PACKAGE.json";
  o.locale_files_dir = sample + "/locale-files";
  o.stub_file = TV_STUB;
  o.out = home.dir().file("guestbook-setup");
  std::string error;
  ASSERT_TRUE(tvpack::build_package(o, error)) << error;
  ::sem_unlink("/tarvolo_semaphore");

  tvtest::ChildProcess::Options opt;
  opt.env = {{"PATH", fs::path(TV_DRIVER).parent_path().string() + ":/usr/bin:/bin"}};
  opt.working_dir = home.dir().path();
  tvtest::ChildProcess stub({o.out}, opt);

  std::string window;
  ASSERT_TRUE(tvtest::wait_until([&] { return !(window = window_with_title("Installation - Guestbook")).empty(); }, 30s))
      << "no wizard window came up";
  // The stub heard the release and dropped its semaphore; it waits for the driver now.
  EXPECT_TRUE(tvtest::wait_until([] { return !fs::exists("/dev/shm/sem.tarvolo_semaphore"); }, 10s));
  EXPECT_TRUE(stub.running());
  const int driver = only_child(stub.pid());
  ASSERT_GT(driver, 0);
  EXPECT_EQ(cmdline(driver), (std::vector<std::string>{TV_DRIVER, o.out, "1", "0"}));

  // On the screen before the picture is taken.
  EXPECT_TRUE(tvtest::wait_until([&] {
    return command_output("xwininfo -id " + window).find("Map State: IsViewable") != std::string::npos;
  }, 10s));
  const std::string shot = std::string(TARVOLO_BINARY_DIR) + "/screenshots/30-launcher.png";
  fs::create_directories(fs::path(shot).parent_path());
  EXPECT_EQ(std::system(("import -window " + window + " " + shot).c_str()), 0);

  // A driver that ends by a signal: the stub reports it as a shell would.
  ::kill(driver, SIGTERM);
  EXPECT_EQ(stub.wait(20s), 128 + SIGTERM);
}

}  // namespace
}  // namespace guitest
