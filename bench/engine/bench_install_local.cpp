// install_local against `tar -xzf` on the same package-files section (see README.md).
//   bench_install_local gen DIR      writes DIR/setup.exe and DIR/files.tar.gz (its section 2)
//   bench_install_local install EXE TARGET
#include <chrono>
#include <cstring>
#include <cstdio>
#include <random>
#include <string>

#include "engine/local/archive_entry_source.h"
#include "engine/local/local_install.h"
#include "pack.h"
#include "state/installer_log.h"

namespace {

constexpr int kFiles = 5000;
constexpr int64_t kTotal = 200LL * 1024 * 1024;

// Half random bytes (incompressible), half repeated source-like text, as PHP packages with
// images and scripts are.
std::string content(std::mt19937_64& rng, size_t size, bool text) {
  std::string s(size, '\0');
  if (text) {
    static const std::string line = "<?php echo htmlspecialchars($row['name']); // $i\n";
    for (size_t i = 0; i < size; ++i) s[i] = line[(i + rng() % 3) % line.size()];
  } else {
    for (size_t i = 0; i + 8 <= size; i += 8) {
      const uint64_t v = rng();
      std::memcpy(&s[i], &v, 8);
    }
  }
  return s;
}

int gen(const std::string& dir) {
  std::mt19937_64 rng(42);
  std::vector<tvpack::ArchiveFile> files;
  const size_t avg = kTotal / kFiles;
  for (int i = 0; i < kFiles; ++i) {
    const std::string folder = "app/d" + std::to_string(i / 100) + "/";
    if (i % 100 == 0) {
      tvpack::ArchiveFile d;
      d.name = folder;
      d.mode = 0755;
      files.push_back(d);
    }
    tvpack::ArchiveFile f;
    f.name = folder + "f" + std::to_string(i) + ".bin";
    f.data = content(rng, avg / 2 + rng() % avg, i % 2 == 0);
    files.push_back(std::move(f));
  }
  tvpack::Sections s;
  s.info = tvpack::zlib_compress(tvpack::encode_item_store({}));
  s.files = tvpack::make_tar_gz(files);
  s.locale = tvpack::make_tar_gz({});
  if (!tvpack::write_file(dir + "/files.tar.gz", s.files) ||
      !tvpack::write_file(dir + "/setup.exe", tvpack::assemble_installer(s)))
    return 1;
  std::printf("section 2: %zu bytes compressed\n", s.files.size());
  return 0;
}

struct Quiet : tv::LocalInstallListener {
  void OnStatus(tv::Status) override {}
  void OnProgress(int64_t, int64_t, int64_t, int64_t, const std::string&, int, int) override {}
  void OnDone() override {}
  void OnError(const std::string& text, bool) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

struct Always : tv::TaskControl {
  bool keep_going() override { return true; }
  int wait_answer() override { return 2; }
  void log(const std::string& text) override { std::fputs(text.c_str(), stderr); }
  const tv::SettingsSnapshot& settings() const override { return snapshot; }
  tv::TaskState& state() override { return task_state; }
  tv::SettingsSnapshot snapshot;  // the job carries the settings
  tv::TaskState task_state;
};

int install(const std::string& exe, const std::string& target) {
  tv::SectionTable table(exe);
  if (!table.open()) return 1;
  tv::ArchiveEntrySource source(table, tv::probe_files_format(table));
  tv::InstallerLog log;  // not opened: the journal works, lines go nowhere
  tv::InstallSettings settings;
  settings.local_dir = target;
  settings.package_folder_name = "app";
  Quiet listener;
  Always control;
  int64_t total = 0;
  tv::LocalInstallJob job{source, log.journal(), tv::make_snapshot(settings, "", ""), listener,
                          control, &total};
  const auto t0 = std::chrono::steady_clock::now();
  const bool ok = tv::install_local(job);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("install_local: %s, %lld bytes, %.3f s\n", ok ? "ok" : "FAILED",
              static_cast<long long>(total), s);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "gen" && argc == 3) return gen(argv[2]);
  if (mode == "install" && argc == 4) return install(argv[2], argv[3]);
  std::fprintf(stderr, "usage: %s gen DIR | install EXE TARGET\n", argv[0]);
  return 2;
}
