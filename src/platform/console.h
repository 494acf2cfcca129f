#pragma once
// The terminal a command-line program runs in: whether the standard streams are one, its width,
// a prompt that does not echo, and what Ctrl-C does.
#include <atomic>
#include <string>

namespace tv {

bool stdin_is_terminal();
bool stdout_is_terminal();
// Columns of the terminal standard output writes to; 0 when unknown.
int terminal_width();
// Whether the terminal on standard output redraws a line with "\r" and "\033[K". On Windows the
// console has to be asked to; false when it cannot (output then goes line by line).
bool terminal_controls();

// Prompts on the terminal itself (even with the standard streams redirected) and reads a line
// without echo, without its line end; false when there is no terminal or nothing was read.
bool read_hidden_line(const std::string& prompt, std::string& line);

// Ctrl-C (and SIGTERM; on Windows also Ctrl-Break and closing the console) counts up
// `interrupts`: the program notices the first and winds down by itself. The second writes
// `message` to standard error and ends the process at once with `exit_code`. A prompt waiting
// for input gives up at the first. `interrupts` and `message` must live as long as the process.
void handle_interrupts(std::atomic<int>& interrupts, int exit_code, const char* message);

}  // namespace tv
