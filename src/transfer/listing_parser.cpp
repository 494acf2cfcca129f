// Written after the rules of D. J. Bernstein's public-domain ftpparse: one line
// at a time, the format told apart by its first character.
#include "transfer/listing_parser.h"

#include <cctype>

namespace tv {
namespace {

struct ParsedLine {
    std::string_view name;
    bool try_cwd = false;   // may be entered as a folder
    bool try_retr = false;  // may be fetched as a file
    char unix_type = 0;     // first letter of a UNIX line, else 0
};

bool is_month(std::string_view t) {
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    if (t.size() != 3) return false;
    for (const char* m : months) {
        bool same = true;
        for (int i = 0; i < 3; ++i)
            same = same && std::tolower(static_cast<unsigned char>(t[i])) == m[i];
        if (same) return true;
    }
    return false;
}

// "+fact,fact,...,\tname": facts end with a comma; "/" enterable, "r" fetchable.
bool parse_eplf(std::string_view line, ParsedLine& p) {
    size_t fact = 1;
    for (size_t j = 1; j < line.size(); ++j) {
        if (line[j] == '\t') {
            p.name = line.substr(j + 1);
            return true;
        }
        if (line[j] == ',') {
            if (line[fact] == '/') p.try_cwd = true;
            if (line[fact] == 'r') p.try_retr = true;
            fact = j + 1;
        }
    }
    return false;
}

// "drwxr-xr-x  2 owner group  4096 Jan  1 12:00 name": permissions, links, owner,
// [group], size, month, day, time or year, then the name (the rest of the line).
bool parse_unix(std::string_view line, ParsedLine& p) {
    p.unix_type = line[0];
    p.try_cwd = line[0] == 'd' || line[0] == 'l';
    p.try_retr = line[0] == '-' || line[0] == 'l';
    int state = 1;
    size_t i = 0;
    for (size_t j = 1; j < line.size(); ++j) {
        if (line[j] != ' ' || line[j - 1] == ' ') continue;
        std::string_view token = line.substr(i, j - i);
        switch (state) {
        case 1: state = 2; break;  // permissions
        case 2:                    // link count; NetPresenz writes "folder" here
            state = (token.size() == 6 && token[0] == 'f') ? 4 : 3;
            break;
        case 3: state = 4; break;  // owner
        case 4: state = 5; break;  // size (tentative)
        case 5:                    // month, or the size after a group column
            if (is_month(token)) state = 6;
            break;
        case 6: state = 7; break;  // day of month
        case 7:                    // "h:mm", "hh:mm" or a year
            if (token.size() >= 4) {
                p.name = line.substr(j + 1);
                state = 8;
            } else {
                return false;
            }
            break;
        default: break;
        }
        i = j + 1;
        while (i < line.size() && line[i] == ' ') ++i;
    }
    if (state != 8) return false;
    if (line[0] == 'l') {
        auto arrow = p.name.find(" -> ");
        if (arrow != std::string_view::npos) p.name = p.name.substr(0, arrow);
    }
    // NetWare pads names with three blanks.
    if ((line[1] == ' ' || line[1] == '[') && p.name.size() > 3 && p.name.substr(0, 3) == "   ")
        p.name.remove_prefix(3);
    return true;
}

// "CORE.DIR;1   1  8-SEP-1996 16:09 [SYSTEM] (RWE,RWE,RE,RE)": the name ends at ";",
// and the extension DIR marks a folder.
bool parse_vms(std::string_view line, ParsedLine& p) {
    auto semi = line.find(';');
    if (semi == std::string_view::npos) return false;
    p.name = line.substr(0, semi);
    if (semi > 4 && p.name.substr(semi - 4) == ".DIR") {
        p.name.remove_suffix(4);
        p.try_cwd = true;
    } else {
        p.try_retr = true;
    }
    return true;
}

// "04-27-00  09:09PM       <DIR>          licensed" or "... 589 readme.htm".
bool parse_msdos(std::string_view line, ParsedLine& p) {
    size_t j = 0;
    auto skip_word = [&] { while (j < line.size() && line[j] != ' ') ++j; };
    auto skip_blanks = [&] { while (j < line.size() && line[j] == ' ') ++j; };
    skip_word();  // date
    skip_blanks();
    if (j == line.size()) return false;
    skip_word();  // time
    skip_blanks();
    if (j == line.size()) return false;
    if (line[j] == '<') {
        p.try_cwd = true;
    } else {
        p.try_retr = true;  // a size
    }
    skip_word();
    skip_blanks();
    if (j == line.size()) return false;
    p.name = line.substr(j);
    return true;
}

bool parse_line(std::string_view line, ParsedLine& p) {
    if (line.size() < 2) return false;
    switch (line[0]) {
    case '+': return parse_eplf(line, p);
    case 'b': case 'c': case 'd': case 'l': case 'p': case 's': case '-':
        return parse_unix(line, p);
    default: break;
    }
    if (parse_vms(line, p)) return true;
    if (line[0] >= '0' && line[0] <= '9') return parse_msdos(line, p);
    return false;
}

std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

bool parse_listing(std::string_view text, std::vector<ListingEntry>& out) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trim(text.substr(start, end - start));
        start = end + 1;
        ParsedLine p;
        if (line.empty() || !parse_line(line, p)) continue;
        int kind;
        if (p.unix_type == 'd') {
            kind = ListingEntry::kFolder;
        } else if (p.unix_type != 0 && p.unix_type != '-') {
            kind = ListingEntry::kSpecial;
        } else if (p.unix_type == 0 && p.try_cwd && !p.try_retr) {
            kind = ListingEntry::kFolder;
        } else {
            continue;  // plain files, and entries that may be either
        }
        std::string_view name = trim(p.name);
        if (name.empty()) continue;
        out.push_back({std::string(name), kind});
    }
    return true;
}

}  // namespace tv
