#pragma once
// A package whose helper scripts are the PHP fixture's, an InstallContext on it, and listeners
// that record what the check tasks report.
#include <memory>
#include <string>

#include "engine/run/install_context.h"
#include "support/context_fixture.h"
#include "support/recording_listener.h"
#include "support/helper_scripts.h"
#include "transfer/transfer_switches.h"

namespace tv::test {

// The tests' short notation of a check failure: "CAPS:CLASH" for the clash, "CAPS:" and the
// reply for a missing capability, the text alone for a connection problem.
inline std::string failure_notation(CheckFailure kind, const std::string& text) {
  if (kind == CheckFailure::clash) return "CAPS:CLASH";
  return kind == CheckFailure::capability ? "CAPS:" + text : text;
}
inline std::pair<CheckFailure, std::string> parse_failure_notation(const std::string& n) {
  if (n == "CAPS:CLASH") return {CheckFailure::clash, ""};
  if (n.rfind("CAPS:", 0) == 0) return {CheckFailure::capability, n.substr(5)};
  return {CheckFailure::connection, n};
}

class RecordingCheckListener : public CheckListener, public Recorder {
 public:
  void OnCheckStep(CheckStep code) override { add("step " + std::to_string(code_number(code))); }
  void OnWebResult(bool ok) override { add("web " + std::to_string(ok)); }
  void OnCheckFailed(long response, TransferResult result, CheckFailure kind,
                     const std::string& text) override {
    add("failed " + std::to_string(response) + " " + std::to_string(result.number()) + " " +
        failure_notation(kind, text));
  }
  void OnPrepared() override { add("prepared"); }
};

inline const char* const kUtility1 = "tv-util.php";
inline const char* const kUtility2 = "tv-util2.php";
inline const char* const kSetup = "tv-setup.php";
inline const char* const kEncoded = "tv-encoded.php";

class CheckRig {
 public:
  explicit CheckRig(const std::string& tag, const std::string& extra_json = "") : pkg(tag) {
    // Process-wide switches start as a fresh run has them.
    SetActiveMode(false);
    SetChmodQuoting(true);
    put_file(pkg.root / "helpers/util.php", tvtest::helper_stub("utility", &values));
    put_file(pkg.root / "helpers/util2.php", tvtest::helper_stub("utility2", &values));
    put_file(pkg.root / "helpers/setup.php", tvtest::helper_stub("setup", &values));
    put_file(pkg.root / "helpers/encoded.php", tvtest::helper_stub("encoded", &values));
    const std::string json = std::string(R"({"package_name": "Shop", "packager_version": "3.0",
      "archive_folder_name": "shop", "package_id": 5,
      "utility_file_1": {"name": ")") + kUtility1 + R"(", "file": "helpers/util.php"},
      "utility_file_2": {"name": ")" + kUtility2 + R"(", "file": "helpers/util2.php"},
      "setup_script": {"name": ")" + kSetup + R"(", "file": "helpers/setup.php"},
      "encoded_test_file": {"name": ")" + kEncoded + R"(", "file": "helpers/encoded.php"})" +
                             extra_json + "}";
    pkg.add("shop/index.php", "<?php echo 'shop';");
    std::string error;
    if (!pkg.build(json, false, error)) throw std::runtime_error(error);
    if (!open_context(pkg, info, table, ctx)) throw std::runtime_error("the section table does not open");
    ctx->tasks().set_listener(&engine);
  }
  ~CheckRig() {
    SetActiveMode(false);
    SetChmodQuoting(true);
  }

  void remote(const std::string& host, int port, const std::string& dir,
              const std::string& user = "tester", const std::string& password = "secret") {
    ctx->set_remote(true);
    ctx->set_ftp_account(host, port, user, password, dir);
  }

  // Runs a check task to its end and applies what it found, as a front end does on the
  // task's "ended" report; false when it did not end in time.
  bool run(EngineTask task) {
    if (!ctx->tasks().start_check(task, check)) return false;
    const bool ended = wait_until([&] { return ctx->tasks().running_tasks() == 0; }, 60);
    engine.apply_to(*ctx);
    return ended;
  }

  std::string log() const {
    std::string text;
    ctx->log().read_all(text);
    return text;
  }
  bool logged(const std::string& line) const { return log().find(line) != std::string::npos; }

  // The check steps, in order, as "step N" lines plus the other calls.
  std::vector<std::string> check_calls() const { return check.calls(); }

  PackageDir pkg;
  tvtest::HelperValues values;
  PackageInfo info;
  std::unique_ptr<SectionTable> table;
  std::unique_ptr<InstallContext> ctx;
  RecordingCheckListener check;
  RecordingEngineListener engine;
};

}  // namespace tv::test
