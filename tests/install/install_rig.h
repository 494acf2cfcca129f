#pragma once
// End-to-end rig for tarvolo-install: a package built with the package tool from a small tree
// (random file contents, the helper stubs of tests/fixtures/php, a post-install script), the
// program run as a child process, and checks on what it left behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pack.h"
#include "support/helper_scripts.h"
#include "support/test_support.h"

namespace tvtest {

namespace fs = std::filesystem;

inline std::string install_program() {
  return std::string(TARVOLO_BINARY_DIR) + "/tools/install/tarvolo-install";
}

// The loader controller of the vendor's download host, on its own PHP server.
class LoaderHost {
 public:
  LoaderHost() : root_("tarvolo-install-dl") {
    root_.write("loader-controller-3.php",
                "<?php require '" + fixture_path("php/loader/loader-controller-3.php") + "';\n");
    server_ = std::make_unique<PhpServer>(root_.path());
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(server_->port()); }

 private:
  TempDir root_;
  std::unique_ptr<PhpServer> server_;
};

struct Package {
  TempDir dir{"tarvolo-install-pkg"};
  HelperValues values;
  std::map<std::string, std::string> files;  // "app/..." -> bytes

  // `count` files of growing size; `encoded` makes the package ask for the loader.
  // `extra_files` ("app/...") and `extra_json` (members added to PACKAGE.json) shape a package
  // of a test's own.
  explicit Package(int count = 8, int size = 20000, bool encoded = true, bool zip = false,
                   const std::map<std::string, std::string>& extra_files = {},
                   const std::string& extra_json = "") {
    for (const auto& [name, data] : extra_files) add(name, data);
    std::mt19937 rng(11);
    for (int i = 0; i < count; ++i) {
      std::string data(size + i * 1013, '\0');
      for (auto& c : data) c = static_cast<char>(rng());
      add("app/" + std::string(i % 2 ? "lib/" : "") + "f" + std::to_string(i) + ".bin", data);
    }
    add("app/post-install.php", "<?php echo \"POST-INSTALL-RAN\";\n");
    dir.write("helpers/util.php", helper_stub("utility", &values));
    dir.write("helpers/util2.php", helper_stub("utility2", &values));
    dir.write("helpers/setup.php", helper_stub("setup", &values));
    dir.write("helpers/encoded.php", helper_stub("encoded", &values));
    dir.write("PACKAGE.json", std::string(R"({"package_name": "Shop", "product_version": "1.0",
      "packager_version": "3.0", "package_id": 77, "archive_folder_name": "app",
      "post_install_script_path": "post-install.php", "encoded_files": )") +
                                  (encoded ? "true" : "false") + R"(,
      "utility_file_1": {"name": "tv-util.php", "file": "helpers/util.php"},
      "utility_file_2": {"name": "tv-util2.php", "file": "helpers/util2.php"},
      "setup_script": {"name": "tv-setup.php", "file": "helpers/setup.php"},
      "encoded_test_file": {"name": "tv-encoded.php", "file": "helpers/encoded.php"},
      "offer_local_install": true, "allow_folder_rename": true)" + extra_json + "}");
    tvpack::BuildOptions o;
    o.from_dir = dir.file("src");
    o.info_json = dir.file("PACKAGE.json");
    o.out = installer();
    o.zip = zip;
    std::string error;
    EXPECT_TRUE(tvpack::build_package(o, error)) << error;
  }
  void add(const std::string& name, const std::string& data) {
    dir.write("src/" + name, data);
    files[name] = data;
  }
  std::string installer() const { return dir.file("setup.exe"); }
};

struct RunResult {
  int status = -1;
  std::string out, err;
};

class Installer {
 public:
  Installer(const std::vector<std::string>& args, std::vector<std::pair<std::string, std::string>> env)
      : scratch_("tarvolo-install-run") {
    std::vector<std::string> argv{install_program()};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildProcess::Options o;
    o.env = std::move(env);
    o.capture_stdout = true;
    o.stderr_file = scratch_.file("stderr");
    process_ = std::make_unique<ChildProcess>(argv, o);
  }
  ChildProcess& process() { return *process_; }
  // Reads stdout to the end (or the time limit) and waits for the exit.
  RunResult finish(std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    RunResult r;
    const auto end = std::chrono::steady_clock::now() + limit;
    std::string line;
    while (std::chrono::steady_clock::now() < end &&
           process_->read_line(line, std::chrono::milliseconds(200)))
      out_ += line + "\n";
    r.status = process_->wait(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(end - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration(std::chrono::seconds(1)))));
    while (process_->read_line(line, std::chrono::milliseconds(50))) out_ += line + "\n";
    r.out = out_;
    r.err = scratch_.read("stderr");
    return r;
  }
  // Reads stdout until a line contains `text`; false on end or time-out.
  bool wait_for_output(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::string line;
    while (std::chrono::steady_clock::now() < end) {
      if (!process_->read_line(line, std::chrono::milliseconds(200))) {
        if (!process_->running()) return false;
        continue;
      }
      out_ += line + "\n";
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  void signal(int sig) { ::kill(process_->pid(), sig); }

 private:
  TempDir scratch_;
  std::unique_ptr<ChildProcess> process_;
  std::string out_;
};

// Every file of the package under `folder` with the package's bytes.
inline void expect_installed(const Package& pkg, const std::string& folder) {
  for (const auto& [name, data] : pkg.files) {
    const std::string p = folder + "/" + name;
    ASSERT_TRUE(fs::is_regular_file(p)) << p;
    EXPECT_TRUE(TempDir::read_file(p) == data) << p;
  }
}

inline std::vector<std::string> work_folders(const std::string& package_folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(package_folder, ec))
    if (e.path().filename().string().rfind("tarvolo-work-dir-", 0) == 0) out.push_back(e.path());
  return out;
}

inline std::vector<std::string> regular_files_below(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) out.push_back(it->path().string());
  return out;
}

// Every log below `dir`, one after another.
inline std::string read_logs(const std::string& dir) {
  std::string all;
  for (const std::string& f : regular_files_below(dir)) all += TempDir::read_file(f);
  return all;
}

}  // namespace tvtest
