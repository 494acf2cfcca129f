#pragma once
// Builds small installation executables with the package tool's library, in a fresh temp folder
// that also serves as the driver's home: <root>/prog/driver, so the log lands in <root>/.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "pack.h"

namespace tv::test {

namespace fs = std::filesystem;

inline void put_file(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

inline std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class PackageDir {
 public:
  explicit PackageDir(const std::string& tag) {
    root = fs::temp_directory_path() / ("tv_eng_" + tag + "_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "prog");
    driver = (root / "prog" / "driver").string();
  }
  ~PackageDir() { fs::remove_all(root); }

  // The application tree below src/ (its top folder is the package's archive folder).
  void add(const std::string& name, const std::string& data) { put_file(root / "src" / name, data); }
  void add_locale(const std::string& name, const std::string& data) {
    put_file(root / "locale" / name, data);
  }

  // Writes PACKAGE.json from `json` and builds <root>/setup.exe; false with the tool's reason.
  bool build(const std::string& json, bool zip, std::string& error) {
    put_file(root / "PACKAGE.json", json);
    fs::create_directories(root / "src");
    tvpack::BuildOptions o;
    o.from_dir = (root / "src").string();
    o.info_json = (root / "PACKAGE.json").string();
    o.out = installer();
    o.zip = zip;
    if (fs::exists(root / "locale")) o.locale_files_dir = (root / "locale").string();
    return tvpack::build_package(o, error);
  }
  std::string installer() const { return (root / "setup.exe").string(); }

  fs::path root;
  std::string driver;
};

}  // namespace tv::test
