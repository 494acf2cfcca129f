#pragma once
// The driver's program folder, from the path it was started with.
#include <string>

namespace tv {

// The text up to and including the last separator ("/" or "\"), or "./" when there is none.
std::string program_folder(const std::string& driver_path);

}  // namespace tv
