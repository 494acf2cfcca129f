#pragma once
// Where the programs live and keep their files: the driver's program folder from the path it
// was started with, and the user's private state folder with one program folder per run.
#include <string>

namespace tv {

// The user's home folder as given ($HOME, else the user database; on Windows %USERPROFILE%, else
// the profile folder the system knows); empty when none is known.
std::string home_folder();

// The text up to and including the last separator ("/" or "\"), or "./" when there is none.
std::string program_folder(const std::string& driver_path);

// The folder above `folder` (which may end in a separator), up to and including the separator
// before its last name; `folder` + "../" when the text names nothing above (a root, one name).
std::string parent_folder(const std::string& folder);

// A path as the system's own programs show it to the user: "\" for every "/" on Windows,
// unchanged elsewhere.
std::string display_path(const std::string& path);

// The user's state folder for these programs, ending in a separator: "$XDG_STATE_HOME/tarvolo/"
// when that variable holds an absolute path, else "<home>/.local/state/tarvolo/" (home from $HOME,
// else the user database). On Windows "%LOCALAPPDATA%\tarvolo\" when that variable holds an
// absolute path ("C:\..." or "\\server\share\..."), else the same below the system's folder for
// local application data (SHGetKnownFolderPath). Empty when none is known. Nothing is created.
std::string state_folder();

// A program folder for this run (unpacked package information, catalogs, locale files,
// plug-ins): a new folder of a name no other run has ("run-" and random letters), private
// (mode 0700; on Windows an access list for this user alone), directly below `state_folder`.
// The state folder is made (private, as are missing folders above it) when missing and must be
// a real folder, not a link (nor, on Windows, a junction); on POSIX it must also belong to this
// user. Ends in the separator `state_folder` ends in ("/" on POSIX, "\" by default on
// Windows); empty with the reason in `error`. The caller removes it at the end of the run.
std::string make_program_folder(const std::string& state_folder, std::string& error);

}  // namespace tv
