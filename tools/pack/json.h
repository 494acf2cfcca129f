// A small JSON reader and writer for PACKAGE.json and the inspect report.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tvpack {

struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    double num = 0;
    std::string str;
    std::vector<Json> items;
    std::vector<std::string> keys;  // object members, in their order
    std::vector<Json> values;

    const Json* get(const std::string& key) const;
    bool is(Kind k) const { return kind == k; }

    static bool parse(const std::string& text, Json& out, std::string& error);
};

// Writer: keys in insertion order; bytes >= 0x80 pass through, control bytes are escaped.
std::string json_quote(const std::string& s);

}  // namespace tvpack
