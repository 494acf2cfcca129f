#pragma once
// The figures of the installation's progress display (task, step, speed, elapsed and remaining
// time, the file and overall lines and gauges), computed from the engine's status and progress
// reports without any window, so that the actions page and the console show the same thing.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/model/engine_codes.h"
#include "platform/translate.h"

namespace tv {

// What the display shows. Gauges are per mille (range 1000).
struct ProgressView {
  std::string task;
  std::string file_label = tr("File:");  // "File:", "Step:" or "File %i/%i:"
  std::string step;  // the file or step text beside the file label
  std::string speed = tr("0 KB/s");
  std::string elapsed = tr("0s");
  std::string remaining = tr("0s");
  std::string current_file_label = tr("Current File:");
  std::string overall_label = tr("Overall Progress:");
  std::string file_line;
  std::string overall_line;
  int file_gauge = 0;
  int overall_gauge = 0;
  bool time_rows_enabled = true;  // speed, elapsed and remaining
  bool file_row_enabled = true;
  bool cancel_enabled = false;    // set when a removal starts
  Status status{};  // the current status
};

// One OnProgress report.
struct ProgressReport {
  ProgressCategory category{};
  int64_t file_done = 0, overall_done = 0, file_size = 0, overall_total = 0, bytes_this_run = 0;
  std::string file_name;
  int file_index = 0, file_count = 0;
};

class ProgressFormatter {
 public:
  static constexpr int gauge_range = 1000;
  static constexpr int64_t stall_ms = 30000;
  static constexpr int64_t calculating_ms = 20000;
  static constexpr int64_t speed_hint_after_ms = 5000;

  void status(Status code, int64_t now_ms);
  void progress(const ProgressReport& r, int64_t now_ms);
  // A new stage: the gauges start again, and the amount lines beside them with them.
  void reset_gauges();
  // A step the chain starts that reports no figures of its own (the loader check, the
  // post-install script): its task text, and nothing left of the step before.
  void begin(const std::string& task);
  // The clean-up step: only the task text remains.
  void cleanup();

  const ProgressView& view() const { return view_; }
  // Kilobytes per second to pass on as the upload's speed hint, once per report that has one.
  std::optional<int> take_speed_hint();
  // When the overall gauge last moved (the loader progress poll waits for a quiet gauge).
  int64_t gauge_moved_ms() const { return gauge_moved_ms_; }

 private:
  void restore_labels();
  void disable_time_rows();

  ProgressView view_;
  int64_t last_status_ms_ = 0;
  int64_t previous_event_ms_ = 0;
  int64_t previous_overall_ = 0;
  int64_t gauge_moved_ms_ = 0;
  int loader_attempt_ = 0;
  std::optional<int> speed_hint_;
};

// "%i bytes of %i bytes (%i%%)" below 1024 bytes, else "%iKB of %iKB (%i%%)".
std::string amount_line(int64_t done, int64_t size, int gauge);
// "%02i:%02i" (minutes may run past 99).
std::string minutes_seconds(int64_t seconds);
// value * range / total without overflow; 0 when total is not positive.
int per_mille(int64_t value, int64_t total);

}  // namespace tv
