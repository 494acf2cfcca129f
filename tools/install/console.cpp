/*
 * Writes messages, answers questions and draws progress for a terminal or for plain output. Text
 * goes through out(), which can be switched to standard error, while error() writes there
 * directly. A redrawn line is left without a line end and line_open_ remembers this, so messages
 * and questions call end_line() first to start on a fresh line. progress() chooses the redrawn or
 * the plain form by tty_out_, and both forms use last_task_ to notice a new task.
 */
#include "console.h"

#include <iostream>

#include "engine/model/engine_codes.h"
#include "platform/console.h"
#include "platform/translate.h"

namespace tvinstall {

using tv::tr;

std::string progress_bar(int per_mille, int width) {
  // Without the clamp a value above 1000 would make width - full negative, which turns into a huge
  // length for std::string.
  if (per_mille < 0) per_mille = 0;
  if (per_mille > 1000) per_mille = 1000;
  // Rounds down, so the bar is full only at 1000: with width 20, 999 gives 19 marks and 50 gives
  // 1.
  const int full = per_mille * width / 1000;
  return "[" + std::string(full, '#') + std::string(width - full, '-') + "]";
}

Console::Console(Answers answers)
    // A terminal that cannot redraw a line gets the plain lines a file gets.
    : answers_(answers), tty_out_(tv::stdout_is_terminal() && tv::terminal_controls()),
      tty_in_(tv::stdin_is_terminal()) {}

void Console::end_line() {
  if (line_open_) out() << "\n" << std::flush;
  line_open_ = false;
}

void Console::info(const std::string& text) {
  end_line();
  // Empty text prints a bare line end; back() is reached only after the empty test.
  out() << text << (text.empty() || text.back() != '\n' ? "\n" : "") << std::flush;
}

void Console::warn(const std::string& text) {
  end_line();
  out() << tr("Warning: ") << text << (text.empty() || text.back() != '\n' ? "\n" : "")
            << std::flush;
}

void Console::error(const std::string& text) {
  end_line();
  std::cerr << text << (text.empty() || text.back() != '\n' ? "\n" : "") << std::flush;
}

void Console::step(const std::string& text) { info("  " + text); }

bool Console::ask(const std::string& question) {
  end_line();
  out() << question << (question.back() == '\n' ? "" : "\n");
  if (answers_ == Answers::yes) {
    // Counted for each exact text: the fourth time the same question comes, the answer is No,
    // while other questions keep their own count.
    const int n = ++auto_yes_[question];
    const bool yes = n <= max_auto_yes;
    out() << tr(yes ? "> yes (--yes)\n" : "> no (asked too often)\n") << std::flush;
    return yes;
  }
  // What matters here is whether the input is a terminal; redirected output alone still lets the
  // user answer.
  if (answers_ == Answers::no || !tty_in_) {
    out() << tr("> no") << tr(answers_ == Answers::no ? " (--no)\n" : " (no terminal)\n")
              << std::flush;
    return false;
  }
  // The keys are fixed, so the prompt that names them is too.
  out() << "[y/N] " << std::flush;
  std::string line;
  // End of input counts as No.
  if (!std::getline(std::cin, line)) return false;
  // Only the first character counts: "yes" and "Y" agree, " y" with a leading space does not.
  return !line.empty() && (line[0] == 'y' || line[0] == 'Y');
}

bool Console::read_password(const std::string& prompt, std::string& out) {
  return tv::read_hidden_line(prompt, out);
}

void Console::progress(const tv::ProgressView& v, bool force) {
  // Plain output writes only on a change of task or tenth, so it needs no throttle.
  if (!tty_out_) return progress_plain(v);
  const auto now = std::chrono::steady_clock::now();
  const bool task_changed = v.task != last_task_;
  // A new task or a forced call is drawn at once. last_task_ is left alone here, because
  // progress_tty still needs the old name to close the old line.
  if (!force && !task_changed && now - last_draw_ < std::chrono::milliseconds(150)) return;
  last_draw_ = now;
  progress_tty(v);
}

void Console::transient(const std::string& text) {
  if (!tty_out_) return;
  out() << "\r" << text << "\033[K" << std::flush;
  line_open_ = true;
}

void Console::progress_tty(const tv::ProgressView& v) {
  if (v.task != last_task_) {
    // Leaves the finished task's last state on the screen and starts the new task below it.
    end_line();
    last_task_ = v.task;
  }
  const int columns = tv::terminal_width();
  // A width of 20 columns or fewer, or an unusable one, is taken as 80.
  const int width = columns > 20 ? columns : 80;
  std::string text = v.task;
  if (!v.step.empty()) text += ": " + v.step;
  // A step without figures (the clean-up, folder creation at its start) shows no bar.
  const bool figures_shown = v.overall_gauge > 0 || !v.overall_line.empty() ||
                             v.status == tv::status::folder_structure;
  std::string figures;
  if (figures_shown)
    figures = " " + progress_bar(v.overall_gauge, 20) + " " + std::to_string(v.overall_gauge / 10) + "%";
  if (figures_shown && !v.speed.empty()) figures += " " + v.speed;
  if (figures_shown && !v.elapsed.empty()) figures += " " + v.elapsed;
  if (figures_shown && !v.remaining.empty()) figures += tr(" left ") + v.remaining;
  const size_t room = width - 1 > static_cast<int>(figures.size())
                          ? width - 1 - figures.size() : 0;
  if (text.size() > room) text.resize(room);
  text += std::string(room - text.size(), ' ');
  out() << "\r" << text << figures << "\033[K" << std::flush;
  line_open_ = true;
}

void Console::progress_plain(const tv::ProgressView& v) {
  if (v.task != last_task_) {
    last_task_ = v.task;
    // With -1 a task's first value above 0 is printed even below ten percent: a gauge of 5 has
    // decile 0.
    last_decile_ = -1;
    if (!v.task.empty()) out() << v.task << "\n";
  }
  const int decile = v.overall_gauge / 100;
  // The view's texts are translated: compare with the translation.
  const bool stalled = v.remaining == tr("Transfer stalled...") && last_remaining_ != v.remaining;
  // Updated only after the comparison above, so a stall is printed once when it begins and not
  // again at each call while it lasts.
  last_remaining_ = v.remaining;
  // Only forward: the gauges drop to 0 when a task completes.
  if ((decile > last_decile_ && v.overall_gauge > 0) || stalled) {
    last_decile_ = decile;
    std::string line = "  " + std::to_string(v.overall_gauge / 10) + "%";
    if (!v.overall_line.empty()) line += "  " + v.overall_line;
    if (!v.speed.empty()) line += "  " + v.speed;
    if (!v.elapsed.empty()) line += tr("  elapsed ") + v.elapsed;
    if (!v.remaining.empty()) line += tr("  remaining ") + v.remaining;
    out() << line << "\n";
  }
  out() << std::flush;
}

}  // namespace tvinstall
