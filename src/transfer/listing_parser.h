#pragma once
// The folder-like entries of a raw FTP listing (as FTPList returns it), for the
// clash test and the folder browser. Files are never part of the result.
#include <string>
#include <string_view>
#include <vector>

namespace tv {

struct ListingEntry {
    enum Kind : int { kFolder = 1, kSpecial = 3 };  // kSpecial: links, devices, pipes, sockets
    std::string name;
    int kind = kFolder;
};

// Appends the folders and special entries of `text`, in listing order; always true.
// Understands EPLF, UNIX long listings (links named before " -> "), MultiNet/VMS
// and MS-DOS lines; other lines are skipped. "." and ".." are returned like any
// other name.
bool parse_listing(std::string_view text, std::vector<ListingEntry>& out);

}  // namespace tv
