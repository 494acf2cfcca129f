// tarvolo-stub for Windows: the launcher at the front of an installation executable, the
// counterpart of stub.cpp. Run as the installation executable itself, it starts the installer
// program (tarvolo-driver.exe, beside this file, else on PATH) with the command line naming this
// file, waits until the driver says its window is up (the named semaphore) or ends, and then
// exits with the driver's exit code.
//
// A program of the GUI subsystem, so that double-clicking it opens no console window. What the
// POSIX stub prints to stderr goes to stderr here too when that is a file, pipe or console
// (someone redirected it); otherwise it is shown in a message box.
#include <windows.h>

#include <string>
#include <vector>

namespace {

// The version of this stub, passed to the driver as two arguments.
constexpr const wchar_t* kVersionMajor = L"1";
constexpr const wchar_t* kVersionMinor = L"0";
constexpr const wchar_t* kDriverName = L"tarvolo-driver.exe";
// In this session's namespace, where the driver's release_semaphore() opens it.
constexpr const wchar_t* kSemaphore = L"tarvolo_semaphore";
constexpr int kDriverMissing = 127;

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

std::wstring own_path() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return std::wstring(buf.data(), n);
    if (buf.size() >= 32768) return {};
    buf.resize(buf.size() * 2);  // cut short: a long path
  }
}

std::wstring environment(const wchar_t* name) {
  std::vector<wchar_t> buf(1024);
  for (;;) {
    const DWORD n = ::GetEnvironmentVariableW(name, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return std::wstring(buf.data(), n);
    buf.resize(n);
  }
}

bool runnable(const std::wstring& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// "C:\folder" or "\\server\share": never a folder relative to the working folder or drive.
bool absolute(const std::wstring& dir) {
  if (dir.size() >= 3 && ((dir[0] >= L'A' && dir[0] <= L'Z') || (dir[0] >= L'a' && dir[0] <= L'z')) &&
      dir[1] == L':' && is_separator(dir[2]))
    return true;
  return dir.size() >= 3 && is_separator(dir[0]) && is_separator(dir[1]) && !is_separator(dir[2]);
}

// Beside this file first (a package unpacked with its driver), else the first on PATH.
std::wstring find_driver(const std::wstring& self) {
  const size_t sep = self.find_last_of(L"\\/");
  if (sep != std::wstring::npos) {
    const std::wstring beside = self.substr(0, sep + 1) + kDriverName;
    if (runnable(beside)) return beside;
  }
  const std::wstring dirs = environment(L"PATH");
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(L';', start);
    if (end == std::wstring::npos) end = dirs.size();
    std::wstring dir = dirs.substr(start, end - start);
    start = end + 1;
    // PATH entries may be quoted ("C:\Program Files\x").
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
    // An empty or relative entry would mean the working folder: never run a driver from there.
    if (!absolute(dir)) continue;
    if (!is_separator(dir.back())) dir += L'\\';
    if (runnable(dir + kDriverName)) return dir + kDriverName;
  }
  return {};
}

// One argument as the C runtime and CommandLineToArgvW read it back: in quotes when it holds
// a space, a tab or a quote (or is empty), with backslashes doubled where a quote follows them.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++backslashes;
      ++i;
    }
    if (i == arg.size()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out += arg[i];
  }
  return out + L"\"";
}

std::wstring system_message(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring out = n && text ? std::wstring(text, n) : L"error " + std::to_wstring(code);
  if (text) ::LocalFree(text);
  while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L'.')) out.pop_back();
  return out;
}

// To stderr when someone made it a file, a pipe or a console; else in a message box, so that a
// user who double-clicked the file sees it.
void tell(const std::wstring& title, const std::wstring& text) {
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  const DWORD type = err && err != INVALID_HANDLE_VALUE ? ::GetFileType(err) : FILE_TYPE_UNKNOWN;
  if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr,
                            nullptr);
    DWORD written = 0;
    if (::WriteFile(err, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size())
      return;
  }
  ::MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// Created here and only here. A Windows semaphore ends with its last handle, so one left by a
// stub that died cannot linger; one that is still open (another installation executable that
// runs now) may hold a count its driver gave, which must not be taken for our release.
HANDLE create_semaphore() {
  HANDLE sem = ::CreateSemaphoreW(nullptr, 0, 1, kSemaphore);
  if (sem && ::GetLastError() == ERROR_ALREADY_EXISTS)
    while (::WaitForSingleObject(sem, 0) == WAIT_OBJECT_0) {
    }
  return sem;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Libraries loaded later (by the message box, say) come from the system folder only, never
  // from the Downloads folder this file was probably started from. Looked up, not imported:
  // Windows 7 has it only with an update, and the stub must start everywhere.
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  if (const auto set_directories = reinterpret_cast<SetDirectories>(reinterpret_cast<void*>(
          ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories"))))
    set_directories(LOAD_LIBRARY_SEARCH_SYSTEM32);

  const std::wstring shown_name = argc > 0 && argv[0] && *argv[0] ? argv[0] : L"setup";
  const std::wstring self = own_path();
  if (self.empty()) {
    tell(shown_name, shown_name + L": cannot find the path of this installation file.\n");
    return kDriverMissing;
  }
  const std::wstring driver = find_driver(self);
  if (driver.empty()) {
    tell(shown_name, shown_name + L": the installer program " + kDriverName +
                         L" was found neither beside this file nor on PATH.\nInstall it, or put it beside " +
                         self + L", and run this file again.\n");
    return kDriverMissing;
  }

  HANDLE sem = create_semaphore();
  std::wstring command = quoted(driver) + L" " + quoted(self) + L" " + kVersionMajor + L" " + kVersionMinor;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!::CreateProcessW(driver.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &child)) {
    const DWORD code = ::GetLastError();
    tell(shown_name, shown_name + L": cannot start " + driver + L": " + system_message(code) + L"\n");
    if (sem) ::CloseHandle(sem);
    return kDriverMissing;
  }
  ::CloseHandle(child.hThread);

  // Until the driver's window is up, or the driver has ended without one; then for the driver.
  if (sem) {
    const HANDLE both[] = {sem, child.hProcess};
    ::WaitForMultipleObjects(2, both, FALSE, INFINITE);
    ::CloseHandle(sem);
  }
  ::WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 1;
  if (!::GetExitCodeProcess(child.hProcess, &status)) status = 1;
  ::CloseHandle(child.hProcess);
  // Passed on as it is: a crash's NTSTATUS (0xC0000005) stays what it is.
  return static_cast<int>(status);
}
