/*
 * Terminal queries act on the standard streams, while the hidden prompt talks to /dev/tty. The
 * signal handler works from file-level variables that handle_interrupts fills; a signal also makes
 * a prompt's blocked read fail, so read_hidden_line restores echo and returns false.
 */
#include "platform/console.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace tv {

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }
bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

int terminal_width() {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

bool terminal_controls() { return stdout_is_terminal(); }

bool read_hidden_line(const std::string& prompt, std::string& line) {
  FILE* tty = std::fopen("/dev/tty", "r+");
  if (!tty) return false;
  const int fd = ::fileno(tty);
  termios old{};
  const bool can_hide = ::tcgetattr(fd, &old) == 0;
  if (can_hide) {
    termios quiet = old;
    // Only ECHO is cleared, so line editing and Ctrl-C keep working during the prompt.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  std::fputs(prompt.c_str(), tty);
  std::fflush(tty);
  char buf[1024];
  const bool got = std::fgets(buf, sizeof buf, tty) != nullptr;
  // Runs after a failed read too, or an interrupted prompt would leave the terminal without echo.
  if (can_hide) ::tcsetattr(fd, TCSAFLUSH, &old);
  std::fputs("\n", tty);
  std::fclose(tty);
  if (!got) return false;
  line = buf;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return true;
}

namespace {

std::atomic<int>* interrupt_count = nullptr;
int interrupt_exit_code = 1;
const char* interrupt_message = "";
std::size_t interrupt_message_size = 0;

void on_interrupt(int) {
  // fetch_add returns the count before this signal: 0 at the first, which only counts, 1 at the
  // second, which ends the process.
  if (interrupt_count->fetch_add(1) >= 1) {
    // Inside a signal handler: no lookup, only write().
    [[maybe_unused]] auto n = ::write(STDERR_FILENO, interrupt_message, interrupt_message_size);
    ::_exit(interrupt_exit_code);
  }
}

}  // namespace

void handle_interrupts(std::atomic<int>& interrupts, int exit_code, const char* message) {
  // Set before sigaction, since a signal may arrive at once and the handler dereferences the
  // pointer.
  interrupt_count = &interrupts;
  interrupt_exit_code = exit_code;
  interrupt_message = message;
  interrupt_message_size = std::strlen(message);
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a prompt waiting for input gives up
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace tv
