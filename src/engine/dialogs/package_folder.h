#pragma once
// The package folder: the folder the installer makes inside the target folder. Its dialog
// checks a new name; the two target pages say where the files will go.
#include <string>

namespace tv {

class PackageInfo;

// The dialog's OK: the typed name trimmed, one leading and one trailing "/" or "\" dropped.
// An empty name is accepted (the files go straight into the target folder); "." and "..", and
// names holding a blank, a control character or any of " ' * / : < > ? \ | are refused
// (false; `name` is then left as it was).
bool clean_package_folder_name(const std::string& typed, std::string& name);
// What the dialog says to a refused name.
std::string package_folder_name_refusal();

// A front end without the dialog: the name it was given, checked as the dialog checks it. A
// package that does not allow renaming accepts only its own folder name. Empty when accepted
// (`name` holds the cleaned name), else the message.
std::string choose_package_folder(const PackageInfo& package, const std::string& typed,
                                  std::string& name);

// The install-location texts of the FTP account and install location pages.
struct LocationTexts {
  std::string information;   // above the folder
  std::string folder_label;  // before the folder field
  bool change_shown = true;  // the Change button that opens the dialog
};
LocationTexts location_texts(const PackageInfo& package, const std::string& package_folder_name,
                             bool remote);

}  // namespace tv
