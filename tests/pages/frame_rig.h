#pragma once
// A small package with an install context on it, the wizard frame's decisions over that
// context, and an installation record of the test's own.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/run/install_context.h"
#include "support/context_fixture.h"
#include "support/temp_record_roots.h"
#include "engine/pages/wizard_frame.h"
#include "transfer/transfer_switches.h"

namespace tv::test {

class FrameRig {
 public:
  // `extra_json`: more PACKAGE.json keys, each starting with a comma.
  // `locale_files`: the locale-files section by path ("de/LICENSE.txt").
  explicit FrameRig(const std::string& tag, const std::string& extra_json = "",
                    const std::map<std::string, std::string>& locale_files = {})
      : pkg(tag) {
    SetActiveMode(false);
    pkg.add("shop/index.php", "<?php echo 'shop';");
    for (const auto& [name, text] : locale_files) pkg.add_locale(name, text);
    std::string error;
    const std::string json = R"({"package_name": "Shop", "product_version": "2.1",
      "packager_version": "3.0 beta", "archive_folder_name": "shop", "package_id": 5,
      "default_language": "en")" +
                             extra_json + "}";
    if (!pkg.build(json, false, error)) throw std::runtime_error(error);
    if (!open_context(pkg, info, table, ctx)) throw std::runtime_error("the section table does not open");
    frame = std::make_unique<WizardFrame>(*ctx);
    roots = temp_roots.roots();
  }
  ~FrameRig() { SetActiveMode(false); }

  // A previous installation of this package in the test's record.
  void add_record(InstallSettings s, ProgressSteps steps, const std::string& version = "2.0",
                  bool passive = true) {
    InstallRecord record(s, steps, {info.package_id, info.package_name, info.packager_version, version},
                         roots);
    record.set_passive_mode(passive);
    record.save();
    record.store().flush();
  }

  PackageDir pkg;
  PackageInfo info;
  std::unique_ptr<SectionTable> table;
  std::unique_ptr<InstallContext> ctx;
  std::unique_ptr<WizardFrame> frame;
  tvtest::TempRecordRoots temp_roots;
  RecordRoots roots;
};

inline InstallSettings remote_target(const std::string& host, const std::string& user,
                                     const std::string& dir, const std::string& folder = "shop") {
  InstallSettings s;
  s.remote = true;
  s.ftp_host = host;
  s.ftp_user = user;
  s.ftp_dir = dir;
  s.ftp_port = 2121;
  s.package_folder_name = folder;
  s.http_url = "http://" + host + "/" + dir + "/";
  s.needs_web_address = true;
  return s;
}

inline InstallSettings local_target(const std::string& dir, const std::string& folder = "shop") {
  InstallSettings s;
  s.local_dir = dir;
  s.package_folder_name = folder;
  return s;
}

// Steps by letter: u uploaded, v verified, p post-install run, c configured.
inline ProgressSteps steps(const std::string& letters) {
  ProgressSteps s{};
  s[0] = letters.find('u') != std::string::npos;
  s[2] = letters.find('v') != std::string::npos;
  s[3] = letters.find('p') != std::string::npos;
  s[4] = letters.find('c') != std::string::npos;
  return s;
}

}  // namespace tv::test
