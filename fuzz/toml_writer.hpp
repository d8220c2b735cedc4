// A TOML document as text, for the fuzz targets that change a fit file as a
// document. toml++'s own formatter is not used: in 3.3.0 it converts the
// logarithm of a float below 1 (or of inf) to size_t while it lays out an
// array (undefined behaviour). Tables of the root are [headers], arrays of
// tables there [[headers]]; anything deeper is written inline.
#pragma once

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#ifndef TOML_HEADER_ONLY
#define TOML_HEADER_ONLY 1
#endif
// As in the program's reader (src/fitfile/fit_file.cpp): toml++'s assertions
// compiled out in every build, so that both read a document alike.
#ifndef TOML_ASSERT
#define TOML_ASSERT(expr) static_assert(true)
#endif
#include <toml++/toml.h>

namespace vlefit_fuzz {

inline std::string toml_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

inline std::string toml_key(std::string_view key) {
    bool bare = !key.empty();
    for (const char c : key)
        bare = bare && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-');
    return bare ? std::string(key) : toml_string(key);
}

inline std::string toml_number(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", x);
    std::string out = text;
    if (out.find_first_of(".eE") == std::string::npos) out += ".0";
    return out;
}

inline std::string toml_inline(const toml::node& node) {
    if (const toml::table* t = node.as_table()) {
        std::string out = "{";
        bool first = true;
        for (auto&& [k, v] : *t) {
            out += (first ? " " : ", ") + toml_key(k.str()) + " = " + toml_inline(v);
            first = false;
        }
        return out + (first ? "}" : " }");
    }
    if (const toml::array* a = node.as_array()) {
        std::string out = "[";
        for (size_t i = 0; i < a->size(); ++i) out += (i == 0 ? " " : ", ") + toml_inline(*a->get(i));
        return out + (a->empty() ? "]" : " ]");
    }
    if (const auto* s = node.as_string()) return toml_string(s->get());
    if (const auto* i = node.as_integer()) return std::to_string(i->get());
    if (const auto* f = node.as_floating_point()) return toml_number(f->get());
    if (const auto* b = node.as_boolean()) return b->get() ? "true" : "false";
    std::ostringstream out;  // dates and times
    if (const auto* d = node.as_date()) out << d->get();
    else if (const auto* tm = node.as_time()) out << tm->get();
    else if (const auto* dt = node.as_date_time()) out << dt->get();
    return out.str();
}

inline bool array_of_tables(const toml::node& node) {
    const toml::array* a = node.as_array();
    if (a == nullptr || a->empty()) return false;
    for (const toml::node& n : *a)
        if (!n.is_table()) return false;
    return true;
}

inline std::string toml_text(const toml::table& root) {
    std::string out;
    for (auto&& [k, v] : root)
        if (!v.is_table() && !array_of_tables(v)) out += toml_key(k.str()) + " = " + toml_inline(v) + "\n";
    for (auto&& [k, v] : root) {
        const auto body = [&](const toml::table& t) {
            for (auto&& [key, value] : t) out += toml_key(key.str()) + " = " + toml_inline(value) + "\n";
        };
        if (const toml::table* t = v.as_table()) {
            out += "\n[" + toml_key(k.str()) + "]\n";
            body(*t);
        } else if (array_of_tables(v)) {
            for (const toml::node& n : *v.as_array()) {
                out += "\n[[" + toml_key(k.str()) + "]]\n";
                body(*n.as_table());
            }
        }
    }
    return out;
}

}  // namespace vlefit_fuzz
