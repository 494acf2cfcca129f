#pragma once
// Writing outside input below a folder we chose: names are checked, every folder on the way
// must be a real folder (never a link), files are opened without following links, and
// nothing gets set-user, set-group or sticky bits.
#include <string>

#include "platform/file_io.h"

namespace tv {

// Empty when `name` ("/"-separated, relative) is acceptable, else why not: empty, absolute,
// a drive letter, a backslash, a "." or ".." component, an empty component inside.
std::string unsafe_name_reason(const std::string& name);

// A single path component (plug-in name, file name, language code): unsafe_name_reason plus no "/".
bool is_plain_component(const std::string& name);

// Creates base/relative's folders one by one (existing real folders are fine); false when a
// component is a link or not a folder, or cannot be made.
bool make_folders_below(const std::string& base, const std::string& relative);

// Opens base/relative for writing (created 0644 or truncated) after make_folders_below of its
// folder; -1 when the name is unsafe, a component is a link, or the file is not regular.
int open_file_below(const std::string& base, const std::string& relative);

// Removes the file base/relative, walking the same checked folders; false when it is not there.
bool remove_file_below(const std::string& base, const std::string& relative);

// Replaces base/relative with `data` as a whole: written to a new temporary file beside it,
// then renamed over it, so the file holds either its old or its new bytes, never a part. The
// file keeps its permission bits (0644 when new). False with the reason in `error`; the old
// file is then untouched and the temporary file gone.
bool replace_file_below(const std::string& base, const std::string& relative, const std::string& data,
                        std::string& error);

// write_all, then closes fd.
bool write_all_and_close(int fd, const char* data, size_t size);

// base + "/" + relative without doubling the separator.
std::string join_path(const std::string& base, const std::string& relative);

}  // namespace tv
