#include "format/free_format.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <istream>
#include <ostream>
#include <string>
#include <system_error>

namespace vlefit {

namespace {

constexpr std::size_t integer_width = 12;
constexpr std::size_t real_width = 24;
// Fixed notation: the number right-aligned in 19, then 5 blanks.
constexpr std::size_t fixed_number_width = 19;
constexpr int significant_digits = 15;

std::string right_aligned(std::string_view text, std::size_t width) {
    std::string field;
    if (text.size() < width) field.assign(width - text.size(), ' ');
    field.append(text);
    return field;
}

std::string format_item(const FreeItem& item) {
    switch (item.kind()) {
        case FreeItem::Kind::integer: return free_format_integer(item.integer());
        case FreeItem::Kind::real: return free_format_real(item.real());
        case FreeItem::Kind::text: break;
    }
    return std::string(item.text());
}

// --- input ---------------------------------------------------------------

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

enum class Conversion { ok, malformed, out_of_range };

// An optional sign followed by decimal digits, within 32 bits.
Conversion parse_integer(std::string_view text, int32_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return Conversion::malformed;
    int64_t magnitude = 0;
    constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    bool too_large = false;
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i])) return Conversion::malformed;
        if (!too_large) {
            magnitude = magnitude * 10 + (text[i] - '0');
            too_large = magnitude > limit;
        }
    }
    if (too_large || (!negative && magnitude == limit)) return Conversion::out_of_range;
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return Conversion::ok;
}

// An optional sign, digits with or without a decimal point, and an optional
// exponent introduced by E or D in either case.
Conversion parse_real(std::string_view text, double& value) {
    std::string normalised;
    normalised.reserve(text.size());
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') normalised.push_back('-');
        ++i;
    }
    std::size_t mantissa_digits = 0;
    for (; i < text.size() && is_digit(text[i]); ++i, ++mantissa_digits) normalised.push_back(text[i]);
    if (i < text.size() && text[i] == '.') {
        normalised.push_back('.');
        for (++i; i < text.size() && is_digit(text[i]); ++i, ++mantissa_digits)
            normalised.push_back(text[i]);
    }
    if (mantissa_digits == 0) return Conversion::malformed;
    if (i < text.size()) {
        const char letter = text[i];
        if (letter != 'E' && letter != 'e' && letter != 'D' && letter != 'd') return Conversion::malformed;
        normalised.push_back('e');
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) normalised.push_back(text[i++]);
        std::size_t exponent_digits = 0;
        for (; i < text.size() && is_digit(text[i]); ++i, ++exponent_digits) normalised.push_back(text[i]);
        if (exponent_digits == 0 || i != text.size()) return Conversion::malformed;
    }
    double parsed = 0.0;
    const char* first = normalised.data();
    const char* last = first + normalised.size();
    const auto [end, error] = std::from_chars(first, last, parsed, std::chars_format::general);
    if (error == std::errc::result_out_of_range) return Conversion::out_of_range;
    if (error != std::errc() || end != last) return Conversion::malformed;
    value = parsed;
    return Conversion::ok;
}

// The value as it may be quoted in a one-line message.
std::string quoted(std::string_view text) {
    constexpr std::size_t longest = 40;
    std::string shown = "\"";
    for (std::size_t i = 0; i < text.size() && i < longest; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        shown.push_back(c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?');
    }
    if (text.size() > longest) shown += "...";
    shown += "\"";
    return shown;
}

// Stores `text` into `target`; on failure describes the problem.
bool convert_value(std::string_view text, const FreeTarget& target, std::string& problem);

bool convert(std::string_view text, const FreeTarget& target, std::string& problem) {
    if (convert_value(text, target, problem)) return true;
    if (text.find(';') != std::string_view::npos)
        problem += " (a semicolon does not separate values: use blanks or a comma)";
    return false;
}

bool convert_value(std::string_view text, const FreeTarget& target, std::string& problem) {
    if (target.kind() == FreeTarget::Kind::integer) {
        switch (parse_integer(text, target.integer())) {
            case Conversion::ok: return true;
            case Conversion::malformed: problem = quoted(text) + " is not an integer"; return false;
            case Conversion::out_of_range:
                problem = quoted(text) + " is out of the range of a 32-bit integer";
                return false;
        }
    } else {
        switch (parse_real(text, target.real())) {
            case Conversion::ok: return true;
            case Conversion::malformed: problem = quoted(text) + " is not a real number"; return false;
            case Conversion::out_of_range:
                problem = quoted(text) + " is out of the range of a double-precision real";
                return false;
        }
    }
    return false;
}

}  // namespace

// --- output --------------------------------------------------------------

std::string free_format_integer(int32_t value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return right_aligned(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)),
                         integer_width);
}

std::string free_format_real(double value) {
    if (std::isnan(value)) return right_aligned("NaN", real_width);
    if (std::isinf(value)) return right_aligned(value < 0 ? "-Infinity" : "Infinity", real_width);

    // Rounded to 15 significant digits: "d.dddddddddddddde[+-]xx".
    char scientific[40];
    const auto sci = std::to_chars(scientific, scientific + sizeof scientific, value,
                                   std::chars_format::scientific, significant_digits - 1);
    const std::string_view sci_text(scientific, static_cast<std::size_t>(sci.ptr - scientific));
    const bool negative = sci_text.front() == '-';
    const std::size_t lead = negative ? 1 : 0;
    const std::size_t e_pos = sci_text.find('e');
    int exponent = 0;  // of the form d.ddd
    std::from_chars(sci_text.data() + e_pos + (sci_text[e_pos + 1] == '+' ? 2 : 1),
                    sci_text.data() + sci_text.size(), exponent);
    const bool zero = value == 0.0;

    // Fixed notation for 0.1 <= |x| < 1e15, judged on the rounded value so that
    // a value rounding up to 0.1 or down from 1e15 is placed consistently.
    if (!zero && exponent >= -1 && exponent < significant_digits) {
        char fixed[40];
        const int decimals = significant_digits - 1 - exponent;
        const auto fix = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed, decimals);
        std::string number(fixed, static_cast<std::size_t>(fix.ptr - fixed));
        if (decimals == 0) number.push_back('.');
        return right_aligned(number, fixed_number_width) + std::string(real_width - fixed_number_width, ' ');
    }

    // Exponent notation 0.ddddddddddddddd E[+-]eee.
    std::string number = negative ? "-0." : "0.";
    number.push_back(sci_text[lead]);
    number.append(sci_text.substr(lead + 2, static_cast<std::size_t>(significant_digits - 1)));
    const int shown_exponent = zero ? 0 : exponent + 1;
    const int magnitude = shown_exponent < 0 ? -shown_exponent : shown_exponent;
    number.push_back('E');
    number.push_back(shown_exponent < 0 ? '-' : '+');
    number.push_back(static_cast<char>('0' + magnitude / 100 % 10));
    number.push_back(static_cast<char>('0' + magnitude / 10 % 10));
    number.push_back(static_cast<char>('0' + magnitude % 10));
    return right_aligned(number, real_width);
}

void free_format_write(std::ostream& out, std::initializer_list<FreeItem> items) {
    free_format_write(out, items.begin(), items.size());
}

void free_format_write(std::ostream& out, const FreeItem* items, std::size_t count) {
    std::string line = " ";
    for (std::size_t i = 0; i < count; ++i) {
        const std::string field = format_item(items[i]);
        // An item that does not fit starts a new line; on an empty line it is
        // written as it is, however long.
        if (line.size() > 1 && line.size() + field.size() > free_format_line_width) {
            out << line << '\n';
            line = " ";
        }
        line += field;
    }
    out << line << '\n';
}

// --- input ---------------------------------------------------------------

FreeFormatReader::LineStatus FreeFormatReader::next_line() {
    std::streambuf* buffer = in_.rdbuf();
    line_.clear();
    pos_ = 0;
    if (buffer == nullptr) return LineStatus::end;
    using traits = std::char_traits<char>;
    bool any = false;  // a character or an end of line was read
    for (;;) {
        const traits::int_type c = buffer->sbumpc();
        if (traits::eq_int_type(c, traits::eof())) break;
        any = true;
        if (traits::to_char_type(c) == '\n') break;
        if (line_.size() == max_input_line_length) {
            ++line_number_;
            return LineStatus::too_long;
        }
        line_.push_back(traits::to_char_type(c));
    }
    if (!any) return LineStatus::end;
    ++line_number_;
    // A UTF-8 byte-order mark, as some editors write it, opens the input.
    if (line_number_ == 1 && line_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
    return LineStatus::ok;
}

std::string FreeFormatReader::too_long_problem() const {
    return "the line is longer than " + std::to_string(max_input_line_length) + " characters";
}

FreeRestOfInput FreeFormatReader::read_rest() {
    FreeRestOfInput rest;
    for (;;) {
        const LineStatus status = next_line();
        if (status == LineStatus::end) return rest;
        if (status == LineStatus::too_long) {
            rest.status = FreeReadStatus::line_too_long;
            rest.problem = too_long_problem();
            if (rest.first_line == 0) rest.first_line = line_number_;
            return rest;
        }
        while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
        if (pos_ == line_.size()) continue;
        if (rest.lines == 0) rest.first_line = line_number_;
        ++rest.lines;
    }
}

FreeReadResult FreeFormatReader::read(std::initializer_list<FreeTarget> targets) {
    return read(targets.begin(), targets.size());
}

FreeReadResult FreeFormatReader::read(const FreeTarget* targets, std::size_t count) {
    FreeReadResult result;
    const auto fail = [&](FreeReadStatus status, std::size_t target, int32_t line, std::string problem) {
        result.status = status;
        result.target = target;
        result.line = line;
        result.problem = std::move(problem);
        return result;
    };

    // Every read starts on a line no earlier read has touched.
    const auto advance = [&](std::size_t target) {
        switch (next_line()) {
            case LineStatus::ok: return true;
            case LineStatus::end: fail(FreeReadStatus::end_of_file, target, line_number_ + 1, {}); break;
            case LineStatus::too_long:
                fail(FreeReadStatus::line_too_long, target, line_number_, too_long_problem());
                break;
        }
        return false;
    };
    // Text in UTF-16 or UTF-32 has a NUL byte beside every ASCII character.
    const auto not_plain_text = [&](std::size_t target) {
        if (line_.find('\0') == std::string::npos) return false;
        const bool utf16_mark = line_number_ == 1 && line_.size() >= 2 &&
                                ((line_[0] == '\xFF' && line_[1] == '\xFE') || (line_[0] == '\xFE' && line_[1] == '\xFF'));
        fail(FreeReadStatus::bad_value, target, line_number_,
             std::string("the line holds NUL bytes: the deck is not plain text") +
                 (utf16_mark ? " but UTF-16 (it starts with a UTF-16 byte-order mark)" : " (UTF-16 or UTF-32?)") +
                 "; save it as plain text (ASCII or UTF-8)");
        return true;
    };
    if (!advance(0) || not_plain_text(0)) return result;

    bool expect_value = true;  // no value since the start of the read or the last comma
    std::string repeated;      // value of a pending r*v (empty: r nulls)
    int32_t repeat_left = 0;
    int32_t repeat_line = 0;
    std::size_t next = 0;
    while (next < count) {
        if (repeat_left > 0) {
            --repeat_left;
            if (!repeated.empty() && !convert(repeated, targets[next], result.problem))
                return fail(FreeReadStatus::bad_value, next, repeat_line, result.problem);
            targets[next].set_line(repeat_line);
            ++next;
            continue;
        }
        while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
        if (pos_ == line_.size()) {
            if (!advance(next) || not_plain_text(next)) return result;
            continue;
        }
        const char c = line_[pos_];
        if (c == ',') {
            ++pos_;
            if (expect_value) targets[next++].set_line(line_number_);  // an empty value: the target keeps its contents
            expect_value = true;
            continue;
        }
        if (c == '/') {  // the remaining targets keep their contents
            for (; next < count; ++next) targets[next].set_line(line_number_);
            break;
        }

        const std::size_t start = pos_;
        while (pos_ < line_.size() && !ends_value(line_[pos_])) ++pos_;
        const std::string_view value(line_.data() + start, pos_ - start);
        expect_value = false;

        const std::size_t star = value.find('*');
        if (star != std::string_view::npos) {
            int32_t repeat = 0;
            const std::string_view count_text = value.substr(0, star);
            const bool digits_only = !count_text.empty() && is_digit(count_text.front());
            if (!digits_only || parse_integer(count_text, repeat) != Conversion::ok || repeat < 1)
                return fail(FreeReadStatus::bad_value, next, line_number_,
                            quoted(value) + " has no valid repeat count (r*value with r a positive integer)");
            repeated.assign(value.substr(star + 1));
            repeat_left = repeat;
            repeat_line = line_number_;
            continue;
        }
        if (!convert(value, targets[next], result.problem))
            return fail(FreeReadStatus::bad_value, next, line_number_, result.problem);
        targets[next++].set_line(line_number_);
        if (pos_ + 1 < line_.size() && line_[pos_] == ',' && is_digit(line_[pos_ + 1]) && is_digit(value.back()))
            result.comma_between_digits = true;
    }
    // The rest of the line is discarded: the next read starts on a fresh line.
    if (pos_ < line_.size()) result.rest = line_.substr(pos_);
    return result;
}

}  // namespace vlefit
