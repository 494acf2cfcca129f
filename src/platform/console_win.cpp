#include "platform/console.h"

#include <windows.h>

#include <cstring>

#include "platform/windows_support.h"

namespace tv {

namespace {

// A real console only: _isatty also says yes for NUL, which is a character device as well.
bool is_console(DWORD which) {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

HANDLE open_console(const wchar_t* name) {
  return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

}  // namespace

bool stdin_is_terminal() { return is_console(STD_INPUT_HANDLE); }
bool stdout_is_terminal() { return is_console(STD_OUTPUT_HANDLE); }

int terminal_width() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

bool terminal_controls() {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (!::GetConsoleMode(out, &mode)) return false;
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  // Consoles before Windows 10 refuse it.
  return ::SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool read_hidden_line(const std::string& prompt, std::string& line) {
  HANDLE in = open_console(L"CONIN$");
  if (in == INVALID_HANDLE_VALUE) return false;
  DWORD old = 0;
  if (!::GetConsoleMode(in, &old)) {
    ::CloseHandle(in);
    return false;
  }
  ::SetConsoleMode(in, (old | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~DWORD(ENABLE_ECHO_INPUT));
  HANDLE out = open_console(L"CONOUT$");
  DWORD written = 0;
  const std::wstring wide_prompt = to_wide(prompt);
  if (out != INVALID_HANDLE_VALUE)
    ::WriteConsoleW(out, wide_prompt.data(), static_cast<DWORD>(wide_prompt.size()), &written, nullptr);
  std::wstring got;
  bool ended = false;
  // A line longer than one read arrives over several; Ctrl-C ends the read with nothing.
  while (!ended && got.size() < 4096) {
    wchar_t buf[256];
    DWORD n = 0;
    if (!::ReadConsoleW(in, buf, 256, &n, nullptr) || n == 0) break;
    got.append(buf, n);
    ended = got.find(L'\n') != std::wstring::npos;
  }
  ::SetConsoleMode(in, old);
  ::CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE) {
    ::WriteConsoleW(out, L"\r\n", 2, &written, nullptr);
    ::CloseHandle(out);
  }
  if (!ended) return false;
  got.erase(got.find(L'\n'));
  while (!got.empty() && got.back() == L'\r') got.pop_back();
  line = from_wide(got);
  return true;
}

namespace {

std::atomic<int>* interrupt_count = nullptr;
int interrupt_exit_code = 1;
const char* interrupt_message = "";
DWORD interrupt_message_size = 0;

// Windows calls this on a thread of its own.
BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (interrupt_count->fetch_add(1) >= 1) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), interrupt_message, interrupt_message_size, &written,
                nullptr);
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(interrupt_exit_code));
  }
  // Windows ends a closed console's process as soon as this returns, and a few seconds later
  // if it does not: until then the program may wind down by itself.
  if (event == CTRL_CLOSE_EVENT) ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void handle_interrupts(std::atomic<int>& interrupts, int exit_code, const char* message) {
  interrupt_count = &interrupts;
  interrupt_exit_code = exit_code;
  interrupt_message = message;
  interrupt_message_size = static_cast<DWORD>(std::strlen(message));
  ::SetConsoleCtrlHandler(&on_console_event, TRUE);
}

}  // namespace tv
