/*
 * Parses JSON text into a tree of Json nodes by recursive descent and quotes strings for JSON
 * output. Json::parse gives the text to a Parser whose methods share one cursor, `i`: value()
 * recurses into containers, while string() and lit() consume single tokens. A failure records its
 * message once and travels up as false through the callers. After the root value only whitespace
 * may follow. json_quote works on its own and shares nothing with the parser.
 */
#include "json.h"

#include <cstdio>
#include <cstdlib>

namespace tvpack {

// Linear search; a position in `keys` belongs to the same position in `values`, and of duplicate
// keys the first wins. Nodes that are not objects have no keys and give null. The pointer leads
// into `values`, so it ends with the node or the next change to it.
const Json* Json::get(const std::string& key) const {
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return &values[i];
    return nullptr;
}

namespace {
// `s` is a reference, so the text must outlive the parser.
struct Parser {
    const std::string& s;
    size_t i = 0;
    std::string error;
    int depth = 0;

    void ws() { while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t')) ++i; }
    // Keeps the first message, the one nearest the cause, and returns false so that callers can
    // return it directly.
    bool fail(const char* what) {
        if (error.empty()) error = std::string(what) + " at byte " + std::to_string(i);
        return false;
    }
    // compare() clips at the end of the text, so a cut-off "tru" is a mismatch and not a read past
    // the end.
    bool lit(const char* w) {
        size_t n = std::char_traits<char>::length(w);
        if (s.compare(i, n, w) != 0) return fail("unexpected token");
        i += n;
        return true;
    }
    // Four hex digits reach at most 0xFFFF, so three bytes are enough. Example: 0xE9 becomes
    // 0xC0|3 and 0x80|0x29, the bytes C3 A9.
    static void utf8(std::string& o, unsigned c) {
        if (c < 0x80) o.push_back(char(c));
        else if (c < 0x800) { o.push_back(char(0xC0 | c >> 6)); o.push_back(char(0x80 | (c & 63))); }
        else { o.push_back(char(0xE0 | c >> 12)); o.push_back(char(0x80 | ((c >> 6) & 63))); o.push_back(char(0x80 | (c & 63))); }
    }
    // Appends to `o` without clearing it and leaves the cursor behind the closing quote.
    bool string(std::string& o) {
        if (i >= s.size() || s[i] != '"') return fail("expected string");
        ++i;
        while (i < s.size() && s[i] != '"') {
            char c = s[i++];
            if (c != '\\') { o.push_back(c); continue; }
            if (i >= s.size()) return fail("bad escape");
            char e = s[i++];
            switch (e) {
            case 'n': o.push_back('\n'); break;
            case 't': o.push_back('\t'); break;
            case 'r': o.push_back('\r'); break;
            case 'b': o.push_back('\b'); break;
            case 'f': o.push_back('\f'); break;
            case 'u': {
                if (i + 4 > s.size()) return fail("bad escape");
                utf8(o, unsigned(std::strtoul(s.substr(i, 4).c_str(), nullptr, 16)));
                i += 4;
                break;
            }
            // An escaped quote, backslash or slash stands for itself.
            default: o.push_back(e);
            }
        }
        if (i >= s.size()) return fail("unterminated string");
        ++i;
        return true;
    }
    bool value(Json& v) {
        // Bounds the recursion: 200 nested values pass, the next one fails. Error returns may
        // leave `depth` raised, which is harmless because a failure ends the whole parse.
        if (++depth > 200) return fail("nesting too deep");
        ws();
        if (i >= s.size()) return fail("unexpected end");
        char c = s[i];
        bool ok = true;
        if (c == '{') {
            v.kind = Json::Object;
            ++i; ws();
            // The empty object is settled here because the loop demands a member on each pass;
            // that is also why {"a":1,} fails after its comma.
            if (i < s.size() && s[i] == '}') { ++i; --depth; return true; }
            for (;;) {
                ws();
                std::string key;
                Json m;
                if (!string(key)) return false;
                ws();
                if (i >= s.size() || s[i] != ':') return fail("expected ':'");
                ++i;
                if (!value(m)) return false;
                v.keys.push_back(std::move(key));
                v.values.push_back(std::move(m));
                ws();
                if (i < s.size() && s[i] == ',') { ++i; continue; }
                if (i < s.size() && s[i] == '}') { ++i; break; }
                return fail("expected ',' or '}'");
            }
        } else if (c == '[') {
            v.kind = Json::Array;
            ++i; ws();
            if (i < s.size() && s[i] == ']') { ++i; --depth; return true; }
            for (;;) {
                Json m;
                if (!value(m)) return false;
                v.items.push_back(std::move(m));
                ws();
                if (i < s.size() && s[i] == ',') { ++i; continue; }
                if (i < s.size() && s[i] == ']') { ++i; break; }
                return fail("expected ',' or ']'");
            }
        } else if (c == '"') {
            v.kind = Json::String;
            ok = string(v.str);
        } else if (c == 't') { v.kind = Json::Bool; v.b = true; ok = lit("true"); }
        else if (c == 'f') { v.kind = Json::Bool; ok = lit("false"); }
        else if (c == 'n') { ok = lit("null"); }
        else {
            char* end = nullptr;
            v.kind = Json::Number;
            v.num = std::strtod(s.c_str() + i, &end);
            // strtod did not move, so no number starts here.
            if (end == s.c_str() + i) return fail("unexpected character");
            i = size_t(end - s.c_str());
        }
        --depth;
        return ok;
    }
};
}  // namespace

bool Json::parse(const std::string& text, Json& out, std::string& error) {
    Parser p{text, 0, {}, 0};
    // The parser appends to its node, so leftovers of an earlier parse have to go first.
    out = Json();
    if (!p.value(out)) { error = p.error; return false; }
    p.ws();
    if (p.i != text.size()) { error = "trailing bytes at byte " + std::to_string(p.i); return false; }
    return true;
}

std::string json_quote(const std::string& s) {
    std::string o = "\"";
    // Unsigned matters: as a signed char, a byte such as 0xC3 would be negative and fall under the
    // control-byte test below.
    for (unsigned char c : s) {
        switch (c) {
        case '"': o += "\\\""; break;
        case '\\': o += "\\\\"; break;
        case '\n': o += "\\n"; break;
        case '\r': o += "\\r"; break;
        case '\t': o += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                o += buf;
            } else {
                o.push_back(char(c));
            }
        }
    }
    return o + "\"";
}

}  // namespace tvpack
