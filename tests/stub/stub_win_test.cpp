// The Windows launcher run for real as an installation executable, with a stand-in driver
// (fake_driver_win.cpp): where it finds the driver, the command line it passes (quoted for
// paths with spaces), the semaphore it creates and waits on, and the exit code it returns.
// The counterpart of stub_test.cpp; the stub's bytes are the installation executable's first
// part, so a copy of the stub stands in for a built package here.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/windows_support.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Env = std::vector<std::pair<std::string, std::string>>;

constexpr const wchar_t* kSemaphore = L"tarvolo_semaphore";

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return condition();
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

bool semaphore_exists() {
  HANDLE sem = ::OpenSemaphoreW(SYNCHRONIZE, FALSE, kSemaphore);
  if (!sem) return false;
  ::CloseHandle(sem);
  return true;
}

// The semaphore's count, read without changing it; -1 when it cannot be read.
long semaphore_count(HANDLE sem) {
  struct Basic {
    LONG current;
    LONG maximum;
  } basic{};
  using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  static const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySemaphore")));
  if (!query || query(sem, 0, &basic, sizeof basic, nullptr) != 0) return -1;
  return basic.current;
}

// The environment of this process with `changes` on top, as CreateProcessW takes it.
std::wstring environment_block(const Env& changes) {
  std::vector<std::wstring> entries;
  if (wchar_t* all = ::GetEnvironmentStringsW()) {
    for (const wchar_t* p = all; *p; p += wcslen(p) + 1) entries.emplace_back(p);
    ::FreeEnvironmentStringsW(all);
  }
  for (const auto& [name, value] : changes) {
    const std::wstring prefix = tv::to_wide(name) + L"=";
    std::erase_if(entries, [&](const std::wstring& e) {
      return e.size() >= prefix.size() && ::CompareStringOrdinal(e.c_str(), static_cast<int>(prefix.size()),
                                                                  prefix.c_str(), static_cast<int>(prefix.size()),
                                                                  TRUE) == CSTR_EQUAL;
    });
    entries.push_back(prefix + tv::to_wide(value));
  }
  std::wstring block;
  for (const std::wstring& e : entries) block += e + L'\0';
  return block + L'\0';
}

// The stub started as a program, with its stderr in a file; ended at the end of the test.
class Process {
 public:
  Process(const std::string& program, const Env& env, const std::string& stderr_file,
          const std::string& working_dir = {}) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    err_ = ::CreateFileW(tv::wide_path(stderr_file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = err_;
    startup.hStdError = err_;
    std::wstring command = L"\"" + tv::wide_path(program) + L"\"";
    std::wstring block = environment_block(env);
    const std::wstring cwd = tv::wide_path(working_dir);
    PROCESS_INFORMATION info{};
    if (::CreateProcessW(tv::wide_path(program).c_str(), command.data(), nullptr, nullptr, TRUE,
                         CREATE_UNICODE_ENVIRONMENT, block.data(), working_dir.empty() ? nullptr : cwd.c_str(),
                         &startup, &info)) {
      ::CloseHandle(info.hThread);
      process_ = info.hProcess;
    }
  }
  ~Process() {
    if (process_) {
      if (running()) ::TerminateProcess(process_, 99);
      ::CloseHandle(process_);
    }
    if (err_ != INVALID_HANDLE_VALUE) ::CloseHandle(err_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return process_ != nullptr; }
  bool running() const { return process_ && ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
  // The exit code; -1 when it has not ended in time.
  long wait(std::chrono::milliseconds timeout) {
    if (!process_ || ::WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
      return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    return static_cast<long>(code);
  }

 private:
  HANDLE process_ = nullptr;
  HANDLE err_ = INVALID_HANDLE_VALUE;
};

// A program of the build. Cross-built, its path is a Linux one ("/work/..."), which wine reads
// on the working folder's drive; from a folder on another drive it is found on Z:, where wine
// shows the Linux root.
std::wstring build_file(const char* path) {
  const std::wstring given = tv::wide_path(path);
  if (::GetFileAttributesW(given.c_str()) != INVALID_FILE_ATTRIBUTES || path[0] != '/') return given;
  return L"Z:" + given;
}

class StubRig {
 public:
  StubRig() : dir("tarvolo-stub") {
    // A folder with a space and a non-ASCII letter: the command line must carry both.
    setup = dir.path() + "\\set up \xC3\xA9";
    installer = setup + "\\shop-setup.exe";
    EXPECT_TRUE(::CreateDirectoryW(tv::wide_path(setup).c_str(), nullptr));
    EXPECT_TRUE(::CopyFileW(build_file(TV_STUB).c_str(), tv::wide_path(installer).c_str(), FALSE));
  }

  // The stand-in driver, copied to `folder` under the driver's name.
  std::string put_driver(const std::string& folder) {
    ::CreateDirectoryW(tv::wide_path(folder).c_str(), nullptr);
    const std::string driver = folder + "\\tarvolo-driver.exe";
    EXPECT_TRUE(::CopyFileW(build_file(TV_FAKE_DRIVER).c_str(), tv::wide_path(driver).c_str(), FALSE));
    return driver;
  }

  Env env(const std::string& path = "C:\\windows\\system32") const {
    return {{"PATH", path}, {"FAKE_LOG", dir.path() + "\\args"}, {"FAKE_STATUS", "7"}};
  }

  std::unique_ptr<Process> start(const Env& e, const std::string& working_dir = {}) const {
    auto p = std::make_unique<Process>(installer, e, dir.path() + "\\stderr", working_dir);
    EXPECT_TRUE(p->started());
    return p;
  }

  std::vector<std::string> driver_args() const {
    std::vector<std::string> lines;
    std::istringstream in(tvtest::TempDir::read_file(dir.path() + "\\args"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool driver_started() const { return !tvtest::TempDir::read_file(dir.path() + "\\args").empty(); }
  void go() const { tvtest::TempDir::write_file(dir.path() + "\\go", ""); }

  tvtest::TempDir dir;
  std::string setup;
  std::string installer;
};

TEST(StubWindows, StartsTheDriverBesideItWithItsOwnCommandLine) {
  StubRig rig;
  const std::string beside = rig.put_driver(rig.setup);
  rig.put_driver(rig.dir.path() + "\\on-path");  // beside wins
  auto stub = rig.start(rig.env(rig.dir.path() + "\\on-path;C:\\windows\\system32"));
  EXPECT_EQ(stub->wait(20s), 7);
  EXPECT_EQ(rig.driver_args(), (std::vector<std::string>{beside, rig.installer, "1", "0"}));
  EXPECT_FALSE(semaphore_exists());
}

TEST(StubWindows, FindsTheDriverOnPathButNeverInTheWorkingFolder) {
  StubRig rig;
  const std::string bin = rig.dir.path() + "\\program files";
  const std::string driver = rig.put_driver(bin);
  {
    // Quoted entries are taken as Windows writes them; missing ones are passed over.
    auto found = rig.start(rig.env("C:\\nonexistent;\"" + bin + "\";C:\\windows\\system32"));
    EXPECT_EQ(found->wait(20s), 7);
    ASSERT_FALSE(rig.driver_args().empty());
    EXPECT_EQ(rig.driver_args().at(0), driver);
  }
  // Relative and empty entries would name the working folder, where a driver lies in wait.
  rig.put_driver(rig.dir.path() + "\\bin");
  rig.put_driver(rig.dir.path());
  auto relative = rig.start(rig.env(".;;bin;\\bin;C:bin"), rig.dir.path());
  EXPECT_EQ(relative->wait(20s), 127);
}

TEST(StubWindows, MissingDriverIsToldAndFails) {
  StubRig rig;
  auto stub = rig.start(rig.env("C:\\nonexistent"));
  EXPECT_EQ(stub->wait(20s), 127);
  // Told on stderr, which the test made a file: no message box waits for a click.
  const std::string err = tvtest::TempDir::read_file(rig.dir.path() + "\\stderr");
  EXPECT_NE(err.find("tarvolo-driver.exe"), std::string::npos) << err;
  EXPECT_NE(err.find("PATH"), std::string::npos) << err;
  EXPECT_FALSE(semaphore_exists());
}

TEST(StubWindows, WaitsForTheReleaseThenForTheDriver) {
  StubRig rig;
  rig.put_driver(rig.setup);
  Env e = rig.env();
  e.push_back({"FAKE_RELEASE", "1"});
  e.push_back({"FAKE_WAIT_FOR", rig.dir.path() + "\\go"});
  auto stub = rig.start(e);
  // The stub drops the semaphore once the driver released it, and stays for the driver.
  EXPECT_TRUE(wait_until([&] { return rig.driver_started() && !semaphore_exists(); }, 20s));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(stub->running());
  rig.go();
  EXPECT_EQ(stub->wait(20s), 7);
}

TEST(StubWindows, ADriverThatEndsWithoutReleasingEndsTheWait) {
  StubRig rig;
  rig.put_driver(rig.setup);
  Env e = rig.env();
  e.push_back({"FAKE_WAIT_FOR", rig.dir.path() + "\\go"});
  auto stub = rig.start(e);
  EXPECT_TRUE(wait_until([&] { return rig.driver_started(); }, 20s));
  std::this_thread::sleep_for(300ms);
  // Still waiting for the release: the semaphore is there and the stub runs.
  EXPECT_TRUE(semaphore_exists());
  EXPECT_TRUE(stub->running());
  rig.go();
  EXPECT_EQ(stub->wait(20s), 7);
  EXPECT_FALSE(semaphore_exists());
}

TEST(StubWindows, ACountAlreadyThereIsNotTakenForARelease) {
  StubRig rig;
  // Another holder of the name (say a second installation executable) has a count in it.
  HANDLE held = ::CreateSemaphoreW(nullptr, 1, 1, kSemaphore);
  ASSERT_NE(held, nullptr);
  rig.put_driver(rig.setup);
  Env e = rig.env();
  e.push_back({"FAKE_WAIT_FOR", rig.dir.path() + "\\go"});
  auto stub = rig.start(e);
  EXPECT_TRUE(wait_until([&] { return rig.driver_started(); }, 20s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(semaphore_count(held), 0) << "the stub emptied it";
  // Had it taken that count for a release, it would no longer wait: a real release now would
  // stay unconsumed.
  ASSERT_TRUE(::ReleaseSemaphore(held, 1, nullptr));
  EXPECT_TRUE(wait_until([&] { return semaphore_count(held) == 0; }, 10s)) << "the waiting stub took the release";
  EXPECT_TRUE(stub->running());
  rig.go();
  EXPECT_EQ(stub->wait(20s), 7);
  ::CloseHandle(held);
}

TEST(StubWindows, ExitCodesPassThroughWhole) {
  StubRig rig;
  rig.put_driver(rig.setup);
  for (const char* status : {"0", "3", "255", "-1073741819"}) {  // the last: 0xC0000005, a crash
    Env e = rig.env();
    e[2].second = status;
    auto stub = rig.start(e);
    EXPECT_EQ(stub->wait(20s), std::stol(status)) << status;
  }
}

}  // namespace
