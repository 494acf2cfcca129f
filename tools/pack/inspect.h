#pragma once
// `tarvolo-pack inspect`: what the driver's own readers see in an installation executable.
#include <iosfwd>
#include <string>

namespace tvpack {

// Writes the JSON report to out; on a file that is no valid installation executable writes
// the driver's message to err and returns 2.
int inspect(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace tvpack
