// install_local over an in-memory section: names, renaming, refusals, resuming through the journal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/model/entry_path.h"
#include "engine/local/local_install.h"
#include "state/installer_log.h"
#include "support/recording_listener.h"

namespace fs = std::filesystem;

namespace tv {
namespace {

// A name ending in a slash stands for a folder. For a special entry such as a link, the data holds
// what it points to.
struct MemEntry {
  std::string name, data;
  bool special = false;
};

// Plays the part of the archive reader: open() goes back to the start, next() moves to an entry
// and read() hands out its bytes piece by piece.
class MemSource : public EntrySource {
 public:
  MemSource(std::initializer_list<MemEntry> entries) : entries_(entries) {}
  bool open() override {
    // Stands before the first entry, since next() advances before it reads. Rewinding here lets a
    // test run the same source a second time, as resuming needs.
    pos_ = -1;
    return !fail_open;
  }
  Next next(SourceEntry& e) override {
    if (++pos_ >= static_cast<long>(entries_.size())) return Next::end;
    const auto& m = entries_[pos_];
    e.name = m.name;
    e.size = static_cast<int64_t>(m.data.size());
    e.is_special = m.special;
    // Each entry is read from its own beginning, however much of the previous one was taken.
    offset_ = 0;
    return Next::entry;
  }
  // Nothing has to be passed over, because next() moves on whether or not the data was read.
  bool skip() override { return true; }
  std::ptrdiff_t read(char* buf, std::size_t size) override {
    const std::string& d = entries_[pos_].data;
    // Never more than what is left, and 0 at the end of the entry. With a buffer of 8192 bytes,
    // 20000 bytes come as 8192, 8192 and 3616.
    const size_t n = std::min(size, d.size() - offset_);
    std::copy_n(d.data() + offset_, n, buf);
    offset_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }
  void close() override {}
  bool fail_open = false;

 private:
  std::vector<MemEntry> entries_;
  long pos_ = -1;
  size_t offset_ = 0;
};

class Control : public TaskControl {
 public:
  // A negative limit lets the task run on without counting. A limit of 5 answers true five times
  // and false from the sixth call on. The count is not reset between runs.
  bool keep_going() override { return stop_after < 0 || calls++ < stop_after; }
  // Answers at once with the preset value, so a question to the user never blocks the test.
  int wait_answer() override { return answer; }
  void log(const std::string& text) override { lines += text; }
  const SettingsSnapshot& settings() const override { return snapshot; }
  TaskState& state() override { return task_state; }
  SettingsSnapshot snapshot;  // unpacking takes its settings from the job
  TaskState task_state;
  long stop_after = -1, calls = 0;
  int answer = 0;
  std::string lines;
};

// The local listener's calls as the engine listener would see them.
struct LocalRecorder : LocalInstallListener, test::RecordingEngineListener {
  // Status and completion are left out, so the expected lists hold progress and errors only.
  void OnStatus(Status) override {}
  void OnProgress(int64_t fd, int64_t od, int64_t fs, int64_t ot, const std::string& n, int i,
                  int c) override {
    // The overall bytes done are passed a second time as the figure for this run, which is why the
    // two match in every expected line.
    RecordingEngineListener::OnProgress(ProgressCategory::local, fd, od, fs, ot, od, n, i, c);
  }
  void OnDone() override {}
  void OnError(const std::string& text, bool q) override {
    // The flag of a question lands in the third figure: "error 2 0 1 -1" asks something, "error 2
    // 0 0 -1" only reports.
    RecordingEngineListener::OnError(error::local_install, text, false, q, -1);
  }
  using RecordingEngineListener::OnError;
  using RecordingEngineListener::OnProgress;
  using RecordingEngineListener::OnStatus;
};

// A file that cannot be opened gives an empty string just like an empty file, so a test for an
// empty file has to check separately that it exists.
std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class LocalInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process number and test name keep tests apart that run at the same time.
    root = fs::temp_directory_path() /
           ("tv_local_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "target");
    // Lies beside the target and not in it: any change to it means that something was written
    // outside.
    std::ofstream(root / "sentinel") << "keep";
    settings.local_dir = (root / "target").string();
    settings.package_folder_name = "shop";
  }
  void TearDown() override {
    fs::remove_all(root);
  }
  bool run(MemSource& src) {
    // The settings are copied anew for each run, so a test may change them in between. The journal
    // belongs to the fixture and lives on, which is what lets a second run know what the first one
    // did.
    LocalInstallJob job{src, log.journal(), make_snapshot(settings, "", ""), listener, control,
                        &total};
    return install_local(job);
  }

  fs::path root;
  InstallSettings settings;
  InstallerLog log;
  LocalRecorder listener;
  Control control;
  int64_t total = 0;
};

const std::string big(20000, 'x');  // three chunks

TEST_F(LocalInstall, RenamesTheTopFolderAndReportsChunks) {
  // All five entries count in the last figure, but the file number counts files alone: x.php is 0,
  // empty is 1 and top.txt is 2. The empty file has no progress report of its own.
  MemSource src({{"app/", ""}, {"app/lib/", ""}, {"app/lib/x.php", big}, {"app/empty", ""},
                 {"top.txt", "t"}});
  ASSERT_TRUE(run(src));
  EXPECT_EQ(slurp(root / "target/shop/lib/x.php"), big);
  EXPECT_TRUE(fs::is_regular_file(root / "target/shop/empty"));
  EXPECT_EQ(fs::file_size(root / "target/shop/empty"), 0u);
  // A file without a folder has no top folder to rename and stays directly in the target.
  EXPECT_EQ(slurp(root / "target/top.txt"), "t");
  EXPECT_EQ(total, 20001);
  EXPECT_EQ(listener.calls(), (std::vector<std::string>{
                                  "progress 2 8192 8192 20000 20001 8192 x.php 0 5",
                                  "progress 2 16384 16384 20000 20001 16384 x.php 0 5",
                                  "progress 2 20000 20000 20000 20001 20000 x.php 0 5",
                                  "progress 2 1 20001 1 20001 20001 top.txt 2 5",
                              }));
}

TEST_F(LocalInstall, EmptyPackageFolderDropsTheTopFolder) {
  settings.package_folder_name = "";
  // The slash at the end checks that the target is joined correctly when it already has one.
  settings.local_dir = (root / "target").string() + "/";
  MemSource src({{"app/lib/x.php", "x"}});
  ASSERT_TRUE(run(src));
  EXPECT_EQ(slurp(root / "target/lib/x.php"), "x");
}

TEST_F(LocalInstall, RefusesNamesThatLeaveTheTarget) {
  // Besides parent folders and absolute paths, the list holds Windows forms with backslashes and
  // drive letters. Backslashes count as separators in entry names, so these are refused on other
  // systems too.
  const char* hostile[] = {"../x",  "a/../../x", "dir/..", "/abs",   "//abs",
                           "..\\x", "C:\\x",     "C:../x", "a\\..\\..\\x"};
  for (const char* name : hostile) {
    MemSource src({{"app/ok.txt", "ok"}, {name, "evil"}});
    // Emptied for each name, so the refusal found in the log belongs to this one.
    control.lines.clear();
    EXPECT_FALSE(run(src)) << name;
    EXPECT_TRUE(listener.has("error 2 0 0 -1 Unable to read the package archive.")) << name;
    EXPECT_NE(control.lines.find("Refusing package entry"), std::string::npos) << name;
  }
  // The name itself is harmless here. Only the mark as a special entry can cause the refusal.
  MemSource link({{"app/l", "/etc/passwd", true}});
  EXPECT_FALSE(run(link));
  EXPECT_FALSE(fs::exists(root / "target/shop/l"));
  // This is where "../x" would end up, seen from the target folder.
  EXPECT_FALSE(fs::exists(root / "x"));
  EXPECT_FALSE(fs::exists(root / "abs"));
  EXPECT_EQ(slurp(root / "sentinel"), "keep");
}

TEST_F(LocalInstall, DoesNotWriteThroughAPlantedLink) {
  fs::create_directories(root / "target/shop");
  // The second link is tried only if the first was made, so the error kept is that of the first
  // failure and the test is skipped with its reason.
  std::error_code ec;
  fs::create_symlink(root / "sentinel", root / "target/shop/f.txt", ec);
  if (!ec) fs::create_directory_symlink(root, root / "target/shop/sub", ec);
  if (ec) GTEST_SKIP() << "this system makes no links here: " << ec.message();
  MemSource file({{"app/f.txt", "evil"}});
  EXPECT_FALSE(run(file));
  // Through the folder link this name would lead to the sentinel itself, which would then read
  // "evil".
  MemSource folder({{"app/sub/sentinel", "evil"}});
  EXPECT_FALSE(run(folder));
  EXPECT_EQ(slurp(root / "sentinel"), "keep");
}

TEST_F(LocalInstall, SecondRunWritesOnlyWhatTheFirstDidNotFinish) {
  MemSource src({{"app/a.bin", big}, {"app/b.bin", big}, {"app/c.bin", "c"}});
  control.stop_after = 5;  // folder, three chunks of a, then one chunk of b
  EXPECT_FALSE(run(src));
  EXPECT_EQ(slurp(root / "target/shop/a.bin"), big);
  EXPECT_FALSE(fs::exists(root / "target/shop/c.bin"));

  // Tamper with the finished file: a resumed run must not rewrite it.
  std::ofstream(root / "target/shop/a.bin") << "first run";
  control.stop_after = -1;
  listener.clear();
  ASSERT_TRUE(run(src));
  EXPECT_EQ(slurp(root / "target/shop/a.bin"), "first run");
  // This file was cut off after its first chunk and is written again from the start, not
  // continued.
  EXPECT_EQ(slurp(root / "target/shop/b.bin"), big);
  EXPECT_EQ(slurp(root / "target/shop/c.bin"), "c");
  const auto calls = listener.calls();
  ASSERT_FALSE(calls.empty());
  // Skipped bytes count as done from the first report on.
  EXPECT_EQ(calls.front(), "progress 2 8192 28192 20000 40001 28192 b.bin 0 3");
  EXPECT_EQ(calls.back(), "progress 2 1 40001 1 40001 40001 c.bin 1 3");
}

TEST_F(LocalInstall, ChangedTargetAsksThroughTheListener) {
  MemSource src({{"app/a.txt", "a"}});
  ASSERT_TRUE(run(src));
  // Cancel (2) keeps the files made under the previous settings; anything else deletes them.
  for (int answer : {2, 0}) {
    // Taken before the settings change. In the second round it is the folder of the first round,
    // not the original target.
    const fs::path previous = fs::path(settings.local_dir) / "shop";
    listener.clear();
    control.answer = answer;
    settings.local_dir = (root / ("other" + std::to_string(answer))).string();
    fs::create_directories(settings.local_dir);
    ASSERT_TRUE(run(src));
    // The question has to be the first report, before any progress of the new installation.
    EXPECT_EQ(listener.calls().front(),
              "error 2 0 1 -1 Settings changed.\nDelete installation files created with "
              "previous settings?");
    EXPECT_EQ(fs::exists(previous / "a.txt"), answer == 2);
    EXPECT_EQ(fs::exists(previous), answer == 2);
    EXPECT_TRUE(fs::exists(fs::path(settings.local_dir) / "shop/a.txt"));
  }
}

TEST_F(LocalInstall, UnwritableTargetAndUnreadableSectionAreReported) {
  // A file where the target folder should be: refused even for root.
  std::ofstream(root / "plainfile") << "f";
  // With a package folder name the failure comes when that folder is made. With the empty name
  // further down no folder is needed, so it comes when the file is written, under another message.
  settings.local_dir = (root / "plainfile").string();
  MemSource src({{"app/a.txt", "a"}});
  EXPECT_FALSE(run(src));
  // The reason is the system's own words (on Windows not those of POSIX).
  const auto with_reason = [&](const std::string& prefix) {
    // The text must go on after the prefix: a message without a reason does not count.
    for (const auto& c : listener.calls())
      if (c.rfind(prefix, 0) == 0 && c.size() > prefix.size()) return true;
    return false;
  };
  EXPECT_TRUE(with_reason("error 2 0 0 -1 The following error occured when creating a package "
                          "folder:\n"));
  settings.package_folder_name = "";
  EXPECT_FALSE(run(src));
  EXPECT_TRUE(with_reason("error 2 0 0 -1 The following error occured while trying to write a "
                          "package file to disk:\n"));
  EXPECT_EQ(slurp(root / "plainfile"), "f");

  MemSource broken{};
  broken.fail_open = true;
  EXPECT_FALSE(run(broken));
  // Why the section could not be opened goes to the log.
  EXPECT_NE(control.lines.find("Error in archive::OpenSection \n"), std::string::npos);
}

TEST(EntryPath, TargetAndRelativeNames) {
  EXPECT_EQ(target_folder("C:\\www"), "C:/www/");
  EXPECT_EQ(target_folder("/srv/www/"), "/srv/www/");
  EXPECT_EQ(relative_entry_name("app/lib/x.php", "shop"), "shop/lib/x.php");
  EXPECT_EQ(relative_entry_name("app/lib/x.php", ""), "lib/x.php");
  EXPECT_EQ(relative_entry_name("app\\lib\\x.php", "shop"), "shop/lib/x.php");
  EXPECT_EQ(relative_entry_name("x.php", "shop"), "x.php");
  // Only a part that is exactly ".." is refused. "..x" is an ordinary name, and an empty reason
  // means that the entry is accepted.
  EXPECT_EQ(refuse_reason("app/..x/y"), "");
}

}  // namespace
}  // namespace tv
