// Stands in for tarvolo-driver.exe behind the Windows stub: writes its command line to
// %FAKE_LOG% (one argument a line, UTF-8, as the C runtime split it), releases the stub's
// semaphore when %FAKE_RELEASE% is set, waits until the file %FAKE_WAIT_FOR% exists (20 s at
// most), and exits with %FAKE_STATUS%. A GUI-subsystem program like the real driver, so that
// no console window opens for it.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 1 ? n - 1 : 0), '\0');
  if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (const wchar_t* log = ::_wgetenv(L"FAKE_LOG")) {
    std::string lines;
    for (int i = 0; i < argc; ++i) lines += utf8(argv[i]) + "\n";
    HANDLE f = ::CreateFileW(log, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      ::WriteFile(f, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr);
      ::CloseHandle(f);
    }
  }
  if (::_wgetenv(L"FAKE_RELEASE")) {
    if (HANDLE sem = ::OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, L"tarvolo_semaphore")) {
      ::ReleaseSemaphore(sem, 1, nullptr);
      ::CloseHandle(sem);
    }
  }
  if (const wchar_t* file = ::_wgetenv(L"FAKE_WAIT_FOR"))
    for (int i = 0; i < 2000 && ::GetFileAttributesW(file) == INVALID_FILE_ATTRIBUTES; ++i) ::Sleep(10);
  const wchar_t* status = ::_wgetenv(L"FAKE_STATUS");
  return status ? ::_wtoi(status) : 0;
}
