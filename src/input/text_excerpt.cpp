/*
 * Decodes UTF-8 one sequence at a time and turns a file's bytes into one-line text for messages.
 * Both public text functions walk their input through append_escaped, which asks utf8_sequence for
 * the length of the sequence at the current byte and reports how many bytes it took. A byte that
 * begins no well-formed sequence is written as hex and counts as one character, so the walk
 * advances over broken input too.
 */
#include "input/text_excerpt.hpp"

#include <cstdio>

namespace vlefit {

std::size_t utf8_sequence(std::string_view text, std::size_t i, unsigned& code_point) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned b0 = byte(i);
    if (b0 < 0x80) {
        code_point = b0;
        return 1;
    }
    std::size_t n = 0;
    unsigned low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        code_point = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        code_point = b0 & 0x0F;
        // The narrower range for the second byte rejects what the lead byte alone lets through:
        // after E0 a byte below A0 would be an overlong form, after ED a byte above 9F a
        // surrogate.
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        code_point = b0 & 0x07;
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned b = byte(i + k);
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return 0;
        // The bytes E2 82 AC give 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364, which is
        // U+20AC.
        code_point = (code_point << 6) | (b & 0x3F);
    }
    return n;
}

namespace {

void append_hex(std::string& out, unsigned char b) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    out += hex;
}

// Appends the character at text[i] escaped; returns the bytes it took.
std::size_t append_escaped(std::string& out, std::string_view text, std::size_t i, bool quote) {
    unsigned cp = 0;
    const std::size_t n = utf8_sequence(text, i, cp);
    if (n == 0) {
        append_hex(out, static_cast<unsigned char>(text[i]));
        return 1;
    }
    if (n == 1) {
        const char c = text[i];
        switch (c) {
            case '\t': out += "\\t"; return 1;
            case '\n': out += "\\n"; return 1;
            case '\r': out += "\\r"; return 1;
            case '\\': out += quote ? "\\\\" : "\\"; return 1;
            case '"': out += quote ? "\\\"" : "\""; return 1;
            default: break;
        }
        if (cp < 0x20 || cp == 0x7F)
            append_hex(out, static_cast<unsigned char>(c));
        else
            out += c;
        return 1;
    }
    // The C1 controls, and the line and paragraph separators, which would
    // break a message's line as well.
    if (cp <= 0x9F || cp == 0x2028 || cp == 0x2029) {
        // The hex is that of the bytes, not of the code point: U+2028 becomes \xE2\x80\xA8.
        for (std::size_t k = 0; k < n; ++k) append_hex(out, static_cast<unsigned char>(text[i + k]));
        return n;
    }
    out.append(text.substr(i, n));
    return n;
}

}  // namespace

std::string quoted_excerpt(std::string_view text, std::size_t length) {
    std::string out = "\"";
    std::size_t characters = 0;
    std::size_t i = 0;
    // The length counts characters of the input, not of the output: a zero byte adds the four
    // characters \x00 but counts once.
    while (i < text.size() && characters < length) {
        i += append_escaped(out, text, i, true);
        ++characters;
    }
    out += '"';
    if (i < text.size()) out += "...";
    return out;
}

std::string escaped_text(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) i += append_escaped(out, text, i, false);
    return out;
}

}  // namespace vlefit
