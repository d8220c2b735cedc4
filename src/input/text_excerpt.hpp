// Text of an input file as a message quotes it: short, one line, printable.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vlefit {

// The length of the well-formed UTF-8 sequence at text[i] (1 to 4) with its
// code point, or 0 when the byte does not begin one (Unicode, table 3-7: no
// overlong forms, no surrogates, nothing above U+10FFFF).
std::size_t utf8_sequence(std::string_view text, std::size_t i, unsigned& code_point);

// The characters a message quotes of a line of a file.
inline constexpr std::size_t excerpt_length = 60;

// `text` between double quotes with every byte that is not printable UTF-8
// escaped: control characters as \t, \n, \r or \xNN, bytes that are not part
// of well-formed UTF-8 as \xNN, '"' and '\' with a backslash; cut after
// `length` characters with "..." after the closing quote.
std::string quoted_excerpt(std::string_view text, std::size_t length = excerpt_length);

// The same escapes without the quotes and without the cut: a message of a
// library that may carry a file's bytes (a parser's description).
std::string escaped_text(std::string_view text);

}  // namespace vlefit
