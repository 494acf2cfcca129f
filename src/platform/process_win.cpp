#include "platform/process.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/windows_support.h"

namespace tv {

int run_program(const std::vector<std::string>& argv, std::string& error) {
  const std::string line = windows_command_line(argv);
  if (line.empty()) {
    error = argv.empty() ? "no program to start" : "no program name holds a quote: " + argv[0];
    return -1;
  }
  std::wstring command = to_wide(line);  // CreateProcessW may write into it
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  start.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  // Handles are inherited for the standard streams' sake; everything else here is opened
  // without inheritance.
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                        &child)) {
    error = argv[0] + ": " + std::strerror(errno_from_last_error());
    return -1;
  }
  ::CloseHandle(child.hThread);
  DWORD code = 0;
  const bool ended = ::WaitForSingleObject(child.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                     ::GetExitCodeProcess(child.hProcess, &code);
  ::CloseHandle(child.hProcess);
  if (!ended) {
    error = argv[0] + ": " + std::strerror(errno_from_last_error());
    return -1;
  }
  // Exception codes (0xC0000005 and the like) are what a signal is on POSIX.
  if (code >= 0x80000000u) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    error = argv[0] + ": ended by exception " + hex;
    return -1;
  }
  return static_cast<int>(code);
}

}  // namespace tv
