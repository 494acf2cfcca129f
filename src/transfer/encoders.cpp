#include "transfer/encoders.h"

#include <cstring>

namespace tv {
namespace {

bool is_alnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void append_percent(std::string& out, unsigned char c) {
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
}

}  // namespace

std::string url_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (is_alnum(c))
            out += static_cast<char>(c);
        else
            append_percent(out, c);
    }
    return out;
}

std::string url_path_escape(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        if (is_alnum(c) || (c != 0 && std::strchr("-._~/", c)))
            out += static_cast<char>(c);
        else
            append_percent(out, c);
    }
    return out;
}

std::string spaces_to_20(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ' ')
            out += "%20";
        else
            out += c;
    }
    return out;
}

std::string form_encode(std::string_view text) {
    static const char kept[] = ":/.?=_-$(){}~&";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (c == ' ')
            out += '+';
        else if (is_alnum(c) || (c != 0 && std::strchr(kept, c)))
            out += static_cast<char>(c);
        else
            append_percent(out, c);
    }
    return out;
}

std::string redact_logins(std::string_view text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t scheme = text.find("://", pos);
        if (scheme == std::string_view::npos) break;
        std::size_t start = scheme + 3;
        // The authority part ends at the first "/", blank or line end.
        std::size_t end = start;
        while (end < text.size() && text[end] != '/' && text[end] != ' ' && text[end] != '\t' &&
               text[end] != '\n' && text[end] != '\r')
            ++end;
        std::string_view authority = text.substr(start, end - start);
        std::size_t at = authority.rfind('@');
        std::size_t colon = at == std::string_view::npos ? at : authority.find(':');
        out.append(text.substr(pos, start - pos));
        if (colon != std::string_view::npos && colon < at) {
            out.append(authority.substr(0, colon + 1));
            out.append("****");
            out.append(authority.substr(at));
        } else {
            out.append(authority);
        }
        pos = end;
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace tv
