#pragma once
// A pool over a real loopback FTP server and a tar.gz archive built in the test, with an
// archive wrapper that records who read which entry, and listeners that record reports.
#include <functional>
#include <future>
#include <memory>
#include "platform/counting_semaphore.h"
#include <string>
#include <thread>
#include <vector>

#include "support/recording_listener.h"
#include "pack.h"
#include "package/archive.h"
#include "state/installer_log.h"
#include "support/test_support.h"
#include "engine/pool/upload_pool.h"

namespace tv::test {

// Records each NextEntry with the reading thread, and lets a test hold a read.
class RecordingArchive : public archive {
 public:
  struct Read {
    std::string name;
    std::thread::id thread;
  };
  // Called before each data read with the entry's name and the bytes already read of it.
  std::function<void(const std::string&, int64_t)> before_read;

  explicit RecordingArchive(std::unique_ptr<archive> inner) : inner_(std::move(inner)) {}
  bool OpenSection(const std::string& p, int64_t o, int64_t l) override {
    return inner_->OpenSection(p, o, l);
  }
  bool CloseSection() override { return inner_->CloseSection(); }
  bool SkipEntry(ArchiveEntry& e) override { return inner_->SkipEntry(e); }
  bool NextEntry(ArchiveEntry& e) override {
    if (!inner_->NextEntry(e)) return false;
    lock_.acquire();
    reads_.push_back({e.name, std::this_thread::get_id()});
    lock_.release();
    name_ = e.name;
    consumed_ = 0;
    return true;
  }
  ArchiveStream* EntryStream() override {
    inner_stream_ = inner_->EntryStream();
    return inner_stream_ ? &stream_ : nullptr;
  }
  std::vector<Read> reads() {
    lock_.acquire();
    auto r = reads_;
    lock_.release();
    return r;
  }

 private:
  struct Stream : ArchiveStream {
    RecordingArchive* a;
    explicit Stream(RecordingArchive* a) : a(a) {}
    int Read(char* buffer, int max) override {
      if (a->before_read) a->before_read(a->name_, a->consumed_);
      const int k = a->inner_stream_->Read(buffer, max);
      if (k > 0) a->consumed_ += k;
      return k;
    }
  };
  std::unique_ptr<archive> inner_;
  ArchiveStream* inner_stream_ = nullptr;
  Stream stream_{this};
  std::string name_;
  int64_t consumed_ = 0;
  tv::counting_semaphore<1> lock_{1};
  std::vector<Read> reads_;
};

// Counts the reports and records each as "progress LABEL INDEX/COUNT UPLOADED/TOTAL", and
// each stage as "stage STATUS".
class CountingProgress : public PoolProgress {
 public:
  std::function<void(double uploaded)> hook;
  std::atomic<int> calls{0};
  Recorder reports;
  bool OnProgress(double, double, double total, double uploaded, const std::string& label,
                  int index, int count) override {
    ++calls;
    reports.add("progress " + label + " " + std::to_string(index) + "/" + std::to_string(count) +
                " " + std::to_string(static_cast<long long>(uploaded)) + "/" +
                std::to_string(static_cast<long long>(total)));
    if (hook) hook(uploaded);
    return false;
  }
  void OnStage(tv::Status status) override {
    reports.add("stage " + std::to_string(tv::code_number(status)));
  }
};

// Application files under "app/" (the archive's top folder).
inline std::vector<tvpack::ArchiveFile> numbered_files(int count, const std::string& prefix,
                                                       std::size_t size_base = 100) {
  std::vector<tvpack::ArchiveFile> files;
  for (int i = 0; i < count; ++i) {
    tvpack::ArchiveFile f;
    f.name = "app/" + prefix + std::to_string(i);
    f.data.assign(size_base + static_cast<std::size_t>(i), static_cast<char>('a' + i % 26));
    files.push_back(f);
  }
  return files;
}

class PoolHarness {
 public:
  explicit PoolHarness(std::vector<std::string> switches = {},
                       const std::string& base = "pkg")
      : ftp(std::move(switches)), base_path(base) {
    log.open(work.file("log.txt"));
    settings.remote = true;
    settings.ftp_host = "127.0.0.1";
    settings.ftp_port = ftp.port();
    settings.ftp_user = ftp.user();
    settings.ftp_password = ftp.password();
    settings.package_folder_name = base;
  }

  void set_archive(const std::vector<tvpack::ArchiveFile>& files) {
    archive_path = work.write("files.tgz", tvpack::make_tar_gz(files));
  }

  std::unique_ptr<RecordingArchive> open_reader() {
    auto r = std::make_unique<RecordingArchive>(make_tar_reader());
    r->OpenSection(archive_path, 0, static_cast<int64_t>(work.read("files.tgz").size()));
    return r;
  }

  std::unique_ptr<UploadPool> make_pool() {
    PoolSetup s;
    s.use_server_perms = use_server_perms;
    s.single_pass_permissions = single_pass;
    s.caps = caps;
    s.progress = &progress;
    s.listener = &listener;
    s.log = &log;
    s.base_path = base_path;
    auto pool = std::make_unique<UploadPool>(s);
    pool->error_time_limit = std::chrono::seconds(30);
    return pool;
  }

  // Builds the list with one reader pass, then uploads from a second one (as the task does).
  bool upload(UploadPool& pool, int connections, bool delete_first = false,
              RecordingArchive** reader_out = nullptr) {
    std::vector<WorkItem> items;
    {
      auto first = open_reader();
      if (!pool.BuildList(*first, settings, items)) return false;
      first->CloseSection();
    }
    reader = open_reader();
    reader->before_read = before_read;
    if (reader_out) *reader_out = reader.get();
    pool.SetReader(reader.get());
    const bool ok = pool.RunUpload(connections, make_snapshot(settings, "", ""), delete_first);
    reader->CloseSection();
    return ok;
  }

  std::string log_text() {
    std::string out;
    log.read_all(out);
    return out;
  }

  // The file names (last path part) of the STOR lines of the server log: a connection
  // names a file whole once it knows its login folder, and from inside its folder before.
  std::vector<std::string> stored() const {
    std::vector<std::string> out;
    for (const auto& c : ftp.commands())
      if (c.verb == "STOR") out.push_back(stored_name(c.line));
    return out;
  }

  static std::string stored_name(const std::string& stor_line) {
    return stor_line.substr(stor_line.find_last_of(" /") + 1);
  }

  tvtest::TempDir work;
  tvtest::FtpServer ftp;
  std::string base_path;
  InstallerLog log;
  InstallSettings settings;
  ServerCaps caps;
  bool use_server_perms = false;
  bool single_pass = false;
  CountingProgress progress;
  RecordingEngineListener listener;
  // Installed on the reader the upload streams from.
  std::function<void(const std::string&, int64_t)> before_read;
  std::string archive_path;
  std::unique_ptr<RecordingArchive> reader;
};

// Runs `job` on its own thread, as the engine's worker would, so the test can act as the page.
inline std::future<bool> run_async(std::function<bool()> job) {
  return std::async(std::launch::async, std::move(job));
}

}  // namespace tv::test
