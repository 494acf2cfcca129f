#pragma once
// Text encoders for addresses and form data sent to FTP and web servers.
#include <string>
#include <string_view>

namespace tv {

// Every byte except ASCII letters and digits becomes "%XX" (upper-case hex).
std::string url_escape(std::string_view text);

// A path for the path part of an address: every byte except ASCII letters, digits,
// "-._~" and "/" becomes "%XX", so that names holding "#", "?", "%" or blanks reach the
// server as they are.
std::string url_path_escape(std::string_view path);

// Each blank becomes "%20"; nothing else changes.
std::string spaces_to_20(std::string_view text);

// Blank -> "+"; letters, digits and ":/.?=_-$(){}~&" stay; any other byte -> "%XX".
std::string form_encode(std::string_view text);

// Replaces the password of a "scheme://user:password@host" address with "****",
// for every such address inside `text`, so that a login never reaches a log.
std::string redact_logins(std::string_view text);

}  // namespace tv
