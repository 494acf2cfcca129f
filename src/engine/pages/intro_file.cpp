/*
 * Shows the installation notes inline or hands them to an external opener. view() picks between
 * the text and the button, and open_notes() opens a web address directly or first writes the
 * context's text to a file in the program folder, named by notes_file_name().
 */
#include "engine/pages/intro_file.h"
#include "platform/files.h"

#include "engine/run/install_context.h"
#include "platform/file_io.h"
#include "platform/shell_open.h"
#include "platform/translate.h"

namespace tv {

IntroFilePage::View IntroFilePage::view() const {
  View v;
  if (ctx_.package().intro_file_offered) {
    v.information = tr(
        "\n\nInstallation notes have been provided with this package.\n\nClicking the button "
        "below will allow the notes to be viewed\nand kept open as the installation proceeds.\n");
    v.view_button = true;
  } else {
    v.information =
        tr("Please review the following installation instructions,\nthen click Next to continue.");
    v.notes = ctx_.intro_file_text();
  }
  return v;
}

std::string notes_file_name(const std::string& document_name) {
  const size_t cut = document_name.find_last_of("/\\");
  std::string name = cut == std::string::npos ? document_name : document_name.substr(cut + 1);
  // "docs\notes.txt" gives "notes.txt" and "docs/" gives nothing. These two names would denote a
  // folder, so they count as nothing too.
  if (name == "." || name == "..") return {};
  return name;
}

bool IntroFilePage::open_notes(ShellOpen& opener) const {
  const std::string& name = ctx_.package().intro_file.name;
  if (name.empty()) return false;
  if (name.find("http://") != std::string::npos || name.find("https://") != std::string::npos)
    return opener.open(name);
  const std::string file = notes_file_name(name);
  if (file.empty()) return false;
  const std::string path = ctx_.program_folder() + file;
  const int fd = open_for_writing(path, WriteOpen::truncate, true);
  if (fd < 0) return false;
  const bool written = write_all(fd, ctx_.intro_file_text());
  // Closed even after a failed write, so the descriptor is not leaked. A close can report a late
  // write error, so the file is opened only when both succeeded.
  const bool closed = close_file(fd);
  return written && closed && opener.open(path);
}

}  // namespace tv
