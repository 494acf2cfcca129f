/*
 * Checks the name typed for the package folder and chooses the texts that tell where the files
 * will go. The name is cleaned first and judged afterwards, and the caller's name changes only
 * when the result is accepted. An empty name is valid and selects the texts without an install
 * folder.
 */
#include "engine/dialogs/package_folder.h"

#include "engine/pages/page_helpers.h"
#include "package/package_info.h"
#include "platform/translate.h"

namespace tv {

namespace {

bool separator(char c) { return c == '/' || c == '\\'; }

// Control characters are refused too: the name travels in FTP commands and web addresses.
bool refused_char(unsigned char c) {
  // Bytes from 0x80 up pass, so names with accented letters in UTF-8 are accepted.
  static const std::string refused = " \"'*/:<>?\\|";
  return c < ' ' || c == 0x7f || refused.find(static_cast<char>(c)) != std::string::npos;
}

}  // namespace

bool clean_package_folder_name(const std::string& typed, std::string& name) {
  std::string n = trim_text(typed);
  // Only one separator goes at each end: "/shop/" becomes "shop", while "//shop" becomes "/shop"
  // and is refused below. A lone "/" becomes the empty name.
  if (!n.empty() && separator(n.front())) n.erase(0, 1);
  if (!n.empty() && separator(n.back())) n.pop_back();
  // Tested after the separators are gone, so "../" is caught too.
  if (n == "." || n == "..") return false;
  for (unsigned char c : n)
    if (refused_char(c)) return false;
  name = n;
  return true;
}

std::string package_folder_name_refusal() {
  return tr("Please enter a valid name for the package folder.\n") +
         tr("The name can be empty or a short string like 'my_folder'.");
}

std::string choose_package_folder(const PackageInfo& package, const std::string& typed,
                                  std::string& name) {
  std::string cleaned;
  const bool valid = clean_package_folder_name(typed, cleaned);
  // Comes before the validity message, because another valid name would not help here.
  if (!package.allow_folder_rename && (!valid || cleaned != package.archive_folder_name))
    return tr("This package does not allow its folder to be renamed.");
  if (!valid) return package_folder_name_refusal();
  name = cleaned;
  return {};
}

LocationTexts location_texts(const PackageInfo& package, const std::string& name, bool remote) {
  LocationTexts t;
  if (!name.empty()) {
    t.information = tr_fill("This installer will create an install folder called '%s'", name);
    t.folder_label = tr("Create install folder in:");
  } else {
    t.information = remote
        ? tr("This installer will upload files and folders to the location specified below.")
        : tr("This installer will save files and folders into the location specified below.");
    t.folder_label = remote ? tr("Upload files into folder:") : tr("Save files into folder:");
    // Nothing to rename back to.
    t.change_shown = !package.archive_folder_name.empty();
  }
  // Comes last so that it overrides both branches.
  if (!package.allow_folder_rename) t.change_shown = false;
  return t;
}

}  // namespace tv
