#pragma once
// The intro-file page: the package's installation notes, either inline or, when the package
// offers them, opened outside the wizard so that they can stay open while it installs.
#include <string>

namespace tv {

class InstallContext;
class ShellOpen;

class IntroFilePage {
 public:
  explicit IntroFilePage(InstallContext& ctx) : ctx_(ctx) {}

  struct View {
    std::string information;  // the text above the notes or the View button
    std::string notes;        // shown inline; empty when the View button shows them
    bool view_button = false;
  };
  View view() const;

  // The View button: a web address is opened as it is; otherwise the notes in the user's
  // language are written into the driver's private program folder and that file is opened.
  // False when there is nothing to open or the file could not be written whole.
  bool open_notes(ShellOpen& opener) const;

 private:
  InstallContext& ctx_;
};

// The notes file's name inside the program folder: the last component of the package's name
// for it, so that a name with folders in it cannot write elsewhere; empty when nothing is left.
std::string notes_file_name(const std::string& document_name);

}  // namespace tv
