// A check of a TOML file's bytes before toml++ reads it. toml++ 3.3.0 (the
// Debian package) asks whether a character is non-ASCII whitespace through a
// generated table that reaches __builtin_unreachable() for the code points
// U+00A1-U+0499, U+2C5E-U+2FFF, U+3001-U+3057 and U+FB26-U+FEFE, in UTF-8
// the sequences C2 A1 to D2 99, E2 B1 9E to E2 BF BF, E3 80 81 to E3 81 97
// and EF AC A6 to EF BB BE (undefined behaviour: the Release build happens to
// give an error, a sanitizer build stops; its other non-ASCII code points
// are answered and give toml++'s own error). It asks for every character
// outside strings and comments (a value that begins with a digit or a sign
// is scanned to its end, quotes included: 0"..." is no string), and in a
// multi-line basic string for the first
// character after a backslash that is not a space, a tab or a line break (the
// escape, or the text after a line-ending backslash). The check keeps every
// such character from it:
//
// - outside strings and comments every non-ASCII character is an error (TOML
//   allows none there; only a byte-order mark at the very start is allowed);
//   a quote opens a string only where a key or a value begins (in a key, a
//   table header, or after '=', '[' or an array's ','), as toml++ reads it;
// - a value of ten characters with '-' as the fifth and eighth, a space, one
//   digit and the value's end ("x = 1979-05-27 0#...") is an error: toml++
//   takes it for a date-time and scans on past its end;
// - a backslash followed (after spaces and tabs) by a non-ASCII character on
//   its line is an error (no escape or line-ending backslash is one);
// - after a line-ending backslash of a multi-line basic string, the first
//   character of the text that follows, when it is one of those code points,
//   is written as its escape \uXXXX, which is the same string.
//
// Text that is not UTF-8 is an error as well. Strings, comments and quoted
// keys are otherwise left as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vlefit {

struct TomlCheck {
    std::string text;   // what toml++ may read (the input, or it with the escapes above)
    int line = 0;       // 1-based line of the fault; 0: none
    int column = 0;     // 1-based column (in characters) of the fault
    std::string error;  // the fault, e.g. "the character U+00E9 outside a quoted string: ..."
    bool ok() const { return line == 0; }
};

TomlCheck check_toml_text(std::string_view text);

// Whether toml++ 3.3.0's whitespace table is undefined for the code point.
bool toml_whitespace_table_undefined(unsigned code_point);

}  // namespace vlefit
