#pragma once
// Our own look at a ZIP section before zziplib sees it: the end-of-central-directory record
// and every entry must lie inside the section, entries must not overlap.
#include <cstdint>
#include <string>

namespace tv {

// Empty when the section is sound, else the reason it is refused.
std::string check_zip_section(int fd, int64_t offset, int64_t length);

}  // namespace tv
