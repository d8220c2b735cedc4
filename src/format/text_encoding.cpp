#include "format/text_encoding.hpp"

#include <cstddef>
#include <cstdint>

namespace vlefit {

namespace {

// Length of the well-formed UTF-8 sequence at text[i] (1 to 4) and its code
// point, or 0 when the bytes there are not one (RFC 3629, section 4).
std::size_t sequence_at(std::string_view text, std::size_t i, std::uint32_t& code_point) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        code_point = lead;
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
    } else {
        return 0;  // a continuation byte, an overlong lead (C0, C1) or beyond F4
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
        value = (value << 6) | (byte(i + k) & 0x3Fu);
    }
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    if (overlong || surrogate || value > 0x10FFFF) return 0;
    code_point = value;
    return length;
}

std::string cleaned(std::string_view text, bool controls_too) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t code_point = 0;
        const std::size_t length = sequence_at(text, i, code_point);
        if (length == 0) {
            out += replacement_character;
            ++i;
            continue;
        }
        const bool control = code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
        if (controls_too && control)
            out += replacement_character;
        else
            out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace

std::string valid_utf8(std::string_view text) { return cleaned(text, false); }

std::string printable_text(std::string_view text) { return cleaned(text, true); }

}  // namespace vlefit
