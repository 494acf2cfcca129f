#pragma once
// Opening a web address, a file or a folder with whatever the desktop uses for it. Only
// windows call it (the log folder, the readme, the application's page, the help page).
#include <string>

namespace tv {

class ShellOpen {
 public:
  virtual ~ShellOpen() = default;
  // False when nothing could be started for it.
  virtual bool open(const std::string& target) = 0;
};

// The desktop's opener ("xdg-open"; on Windows the shell's "open" verb, ShellExecuteW), started
// without a shell and not waited for. A target that could be read as an option, or that holds a
// line break, is refused.
class DesktopShellOpen : public ShellOpen {
 public:
  bool open(const std::string& target) override;
};

// The opener in use: the desktop's unless a test set its own (nullptr restores it).
ShellOpen& shell_open();
void set_shell_open(ShellOpen* opener);

}  // namespace tv
