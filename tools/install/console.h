#pragma once
// The console side of tarvolo-install: questions, password prompts, messages and the progress
// display (one redrawn line on a terminal, plain lines otherwise).
#include <chrono>
#include <iostream>
#include <map>
#include <string>

#include "engine/chain/installation_chain_progress.h"
#include "options.h"

namespace tvinstall {

class Console {
 public:
  explicit Console(Answers answers);

  // A Yes/No question. --yes answers Yes, but never more than `max_auto_yes` times for the
  // same text, so a fault that persists cannot retry for ever; --no answers No; without
  // either a terminal is asked and anything else answers No.
  bool ask(const std::string& question);
  // Reads a line without echo from the terminal; false when there is none.
  bool read_password(const std::string& prompt, std::string& out);

  void info(const std::string& text);
  void warn(const std::string& text);
  void error(const std::string& text);
  // Redraws the progress display from the view (throttled unless the task changed).
  void progress(const tv::ProgressView& view, bool force = false);
  void step(const std::string& text);
  // A passing state shown only on a terminal, overwritten by the next output.
  void transient(const std::string& text);
  // Ends a progress line in the middle of the terminal line, before other output.
  void end_line();

  static constexpr int max_auto_yes = 3;

  // Messages, questions and progress on stderr: stdout is then the program's data alone.
  void messages_to_stderr() { out_ = &std::cerr; }

 private:
  void progress_tty(const tv::ProgressView& v);
  void progress_plain(const tv::ProgressView& v);

  std::ostream& out() { return *out_; }

  std::ostream* out_ = &std::cout;
  Answers answers_;
  bool tty_out_;
  bool tty_in_;
  bool line_open_ = false;
  std::string last_task_, last_remaining_;
  int last_decile_ = -1;
  std::chrono::steady_clock::time_point last_draw_{};
  std::map<std::string, int> auto_yes_;
};

// "[#####-----]" of the given width for a per-mille value.
std::string progress_bar(int per_mille, int width);

}  // namespace tvinstall
