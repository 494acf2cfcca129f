// The launcher run for real as an installation executable, with a stand-in driver: where it
// finds the driver, the command line it passes, the semaphore it creates and drops, and the
// status it returns.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "pack.h"
#include "package/section_table.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kSemFile = "/dev/shm/sem.tarvolo_semaphore";

class StubRig {
 public:
  StubRig() : dir("tarvolo-stub") {
    ::sem_unlink("/tarvolo_semaphore");  // nothing of an earlier run may linger
    dir.write("app/index.php", "<?php echo 1;");
    dir.write("PACKAGE.json", R"({"package_name": "Shop", "archive_folder_name": "shop"})");
    tvpack::BuildOptions o;
    o.from_dir = dir.file("app");
    o.info_json = dir.file("PACKAGE.json");
    o.stub_file = TV_STUB;
    o.out = dir.file("setup/shop-setup");
    fs::create_directories(dir.file("setup"));
    std::string error;
    EXPECT_TRUE(tvpack::build_package(o, error)) << error;
    installer = o.out;
  }

  // The stand-in driver, copied to `folder` under the driver's name.
  void put_driver(const std::string& folder) {
    fs::create_directories(folder);
    fs::copy_file(TV_FAKE_DRIVER, folder + "/tarvolo-driver", fs::copy_options::overwrite_existing);
  }

  tvtest::ChildProcess::Options options(const std::string& path = "/usr/bin:/bin") {
    tvtest::ChildProcess::Options o;
    o.env = {{"PATH", path}, {"FAKE_LOG", dir.file("args")}, {"FAKE_STATUS", "7"}};
    o.stderr_file = dir.file("stderr");
    return o;
  }

  std::vector<std::string> driver_args() const {
    std::vector<std::string> lines;
    std::string text = dir.read("args"), line;
    for (char c : text) {
      if (c != '\n') {
        line += c;
      } else {
        lines.push_back(line);
        line.clear();
      }
    }
    return lines;
  }

  tvtest::TempDir dir;
  std::string installer;
};

bool semaphore_exists() { return fs::exists(kSemFile); }

}  // namespace

TEST(Stub, BuiltPackageIsAProgramAndStillAPackage) {
  StubRig rig;
  struct stat st {};
  ASSERT_EQ(::stat(rig.installer.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  tv::SectionTable table(rig.installer);
  EXPECT_TRUE(table.open());
  EXPECT_GT(table.info_offset, 20000) << "the stub's bytes come first";
}

TEST(Stub, StartsTheDriverBesideItWithItsOwnCommandLine) {
  StubRig rig;
  rig.put_driver(rig.dir.file("setup"));
  rig.put_driver(rig.dir.file("on-path"));  // beside wins
  tvtest::ChildProcess stub({rig.installer}, rig.options(rig.dir.file("on-path") + ":/usr/bin"));
  EXPECT_EQ(stub.wait(20s), 7);
  EXPECT_EQ(rig.driver_args(), (std::vector<std::string>{rig.dir.file("setup/tarvolo-driver"),
                                                         rig.installer, "1", "0"}));
  EXPECT_FALSE(semaphore_exists());
}

TEST(Stub, FindsTheDriverOnPathButNeverInTheWorkingFolder) {
  StubRig rig;
  rig.put_driver(rig.dir.file("bin"));
  tvtest::ChildProcess found({rig.installer}, rig.options("/nonexistent:" + rig.dir.file("bin")));
  EXPECT_EQ(found.wait(20s), 7);
  EXPECT_EQ(rig.driver_args().at(0), rig.dir.file("bin/tarvolo-driver"));

  auto o = rig.options(".::bin");
  o.working_dir = rig.dir.path();
  tvtest::ChildProcess relative({rig.installer}, o);
  EXPECT_EQ(relative.wait(20s), 127);
}

TEST(Stub, MissingDriverIsToldAndFails) {
  StubRig rig;
  tvtest::ChildProcess stub({rig.installer}, rig.options("/nonexistent"));
  EXPECT_EQ(stub.wait(20s), 127);
  const std::string err = rig.dir.read("stderr");
  EXPECT_NE(err.find("tarvolo-driver"), std::string::npos) << err;
  EXPECT_NE(err.find("PATH"), std::string::npos) << err;
  EXPECT_FALSE(semaphore_exists());
}

TEST(Stub, WaitsForTheReleaseThenForTheDriver) {
  StubRig rig;
  rig.put_driver(rig.dir.file("setup"));
  auto o = rig.options();
  o.env.push_back({"FAKE_RELEASE", "1"});
  o.env.push_back({"FAKE_WAIT_FOR", rig.dir.file("go")});
  tvtest::ChildProcess stub({rig.installer}, o);
  // The stub drops the semaphore once the driver released it, and stays for the driver.
  EXPECT_TRUE(tvtest::wait_until([&] { return rig.dir.read("args").size() > 0 && !semaphore_exists(); }, 20s));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(stub.running());
  rig.dir.write("go", "");
  EXPECT_EQ(stub.wait(20s), 7);
}

// The stub with a driver that has started, releases nothing and ends once "go" exists.
std::unique_ptr<tvtest::ChildProcess> start_unreleased(StubRig& rig) {
  rig.put_driver(rig.dir.file("setup"));
  auto o = rig.options();
  o.env.push_back({"FAKE_WAIT_FOR", rig.dir.file("go")});
  auto stub = std::make_unique<tvtest::ChildProcess>(std::vector<std::string>{rig.installer}, o);
  EXPECT_TRUE(tvtest::wait_until([&] { return rig.dir.read("args").size() > 0; }, 20s));
  std::this_thread::sleep_for(300ms);
  return stub;
}

TEST(Stub, ADriverThatEndsWithoutReleasingEndsTheWait) {
  StubRig rig;
  auto stub = start_unreleased(rig);
  // Still waiting for the release: the semaphore is there and the stub runs.
  EXPECT_TRUE(semaphore_exists());
  EXPECT_TRUE(stub->running());
  rig.dir.write("go", "");
  EXPECT_EQ(stub->wait(20s), 7);
  EXPECT_FALSE(semaphore_exists());
}

TEST(Stub, AStaleSemaphoreIsNotTakenForARelease) {
  StubRig rig;
  sem_t* stale = ::sem_open("/tarvolo_semaphore", O_CREAT, 0600, 1);
  ASSERT_NE(stale, SEM_FAILED);
  ::sem_close(stale);
  auto stub = start_unreleased(rig);
  // Had it taken the stale count for a release, it would have dropped the semaphore.
  EXPECT_TRUE(semaphore_exists());
  rig.dir.write("go", "");
  EXPECT_EQ(stub->wait(20s), 7);
}
