// Names that come from the file system (deck paths, folder names) are bytes,
// not necessarily UTF-8 text; every document (JSON, CSV, SVG, HTML) is
// UTF-8. These make such a name valid, and printable, text.
#pragma once

#include <string>
#include <string_view>

namespace vlefit {

// The Unicode replacement character U+FFFD in UTF-8.
inline constexpr const char* replacement_character = "\xEF\xBF\xBD";

// `text` with every byte that is not part of a well-formed UTF-8 sequence
// (stray continuation bytes, truncated or overlong sequences, surrogates,
// code points above U+10FFFF) replaced by U+FFFD; valid text is unchanged.
std::string valid_utf8(std::string_view text);

// valid_utf8(text) with the control characters (U+0000 to U+001F, U+007F
// and U+0080 to U+009F) also replaced by U+FFFD: a name as a page or a
// figure shows it.
std::string printable_text(std::string_view text);

}  // namespace vlefit
