#include "format/free_format.hpp"

#include "format/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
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

namespace {

// A finite nonzero magnitude rounded to 15 significant digits: the digits as
// an integer from 10^14 to 10^15 - 1 and the decimal exponent of the first
// (the value is digits * 10^(exponent - 14)).
struct SignificantDigits {
    std::uint64_t digits = 0;
    int exponent = 0;
};

constexpr std::uint64_t lowest_digits = 100000000000000;  // 10^14
constexpr std::uint64_t digits_end = 10 * lowest_digits;   // 10^15

SignificantDigits significant_digits_of(double magnitude) {
    // From 1e-8 to 1e15 (nearly every number of a run) the digits are
    // magnitude * 10^(14 - exponent) rounded exactly in integers. The first
    // exponent tried is floor(log10(2^b)) for 2^b <= magnitude < 2^(b+1)
    // (78913 / 2^18 is log10(2) to 6 digits, exact in the floor for every
    // binary exponent of a double): the exponent or one below it, and one
    // more when the rounding carries into the next decade.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int binary_exponent = static_cast<int>(bits >> 52) - 1023;
    const int guess = binary_exponent >= 0 ? (binary_exponent * 78913) >> 18
                                           : -((-binary_exponent * 78913 + (1 << 18) - 1) >> 18);
    for (int exponent = guess; exponent <= guess + 2; ++exponent) {
        std::uint64_t digits = 0;
        if (!round_scaled(magnitude, significant_digits - 1 - exponent, digits) || digits < lowest_digits) break;
        if (digits < digits_end) return {digits, exponent};
    }
    // Elsewhere (and for denormals): the correctly rounded
    // "d.dddddddddddddde[+-]xx" of the library.
    char scientific[40];
    const auto sci = std::to_chars(scientific, scientific + sizeof scientific, magnitude,
                                   std::chars_format::scientific, significant_digits - 1);
    SignificantDigits result;
    result.digits = static_cast<std::uint64_t>(scientific[0] - '0');
    for (int i = 2; i < significant_digits + 1; ++i)
        result.digits = result.digits * 10 + static_cast<std::uint64_t>(scientific[i] - '0');
    const char* e = scientific + significant_digits + 1;  // 'e'
    std::from_chars(e + (e[1] == '+' ? 2 : 1), sci.ptr, result.exponent);
    return result;
}

// The 24 characters of free_format_real into `field`.
void write_real_field(double value, char* field) {
    const auto right_aligned_in = [](std::string_view text, char* target, std::size_t width) {
        std::memset(target, ' ', width - text.size());
        std::memcpy(target + (width - text.size()), text.data(), text.size());
    };
    if (std::isnan(value)) return right_aligned_in("NaN", field, real_width);
    if (std::isinf(value)) return right_aligned_in(value < 0 ? "-Infinity" : "Infinity", field, real_width);

    const bool negative = std::signbit(value);
    SignificantDigits rounded;  // 0 is written with the digits 0 and exponent 0
    if (value != 0.0) rounded = significant_digits_of(std::fabs(value));
    char digits[significant_digits];
    std::uint64_t rest = rounded.digits;
    for (int i = significant_digits - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }

    char number[real_width];
    std::size_t length = 0;
    if (negative) number[length++] = '-';
    // Fixed notation for 0.1 <= |x| < 1e15, judged on the rounded value so that
    // a value rounding up to 0.1 or down from 1e15 is placed consistently:
    // the 15 digits with the point after the integer ones (a leading zero
    // below 1), a point at the end when all are integer digits; then 5 blanks.
    if (value != 0.0 && rounded.exponent >= -1 && rounded.exponent < significant_digits) {
        if (rounded.exponent < 0) number[length++] = '0';
        const std::size_t integer_digits = static_cast<std::size_t>(rounded.exponent + 1);
        for (std::size_t i = 0; i < static_cast<std::size_t>(significant_digits); ++i) {
            if (i == integer_digits) number[length++] = '.';
            number[length++] = digits[i];
        }
        if (integer_digits == static_cast<std::size_t>(significant_digits)) number[length++] = '.';
        right_aligned_in(std::string_view(number, length), field, fixed_number_width);
        std::memset(field + fixed_number_width, ' ', real_width - fixed_number_width);
        return;
    }

    // Exponent notation 0.ddddddddddddddd E[+-]eee.
    number[length++] = '0';
    number[length++] = '.';
    std::memcpy(number + length, digits, significant_digits);
    length += significant_digits;
    const int shown_exponent = value == 0.0 ? 0 : rounded.exponent + 1;
    const int magnitude = shown_exponent < 0 ? -shown_exponent : shown_exponent;
    number[length++] = 'E';
    number[length++] = shown_exponent < 0 ? '-' : '+';
    number[length++] = static_cast<char>('0' + magnitude / 100 % 10);
    number[length++] = static_cast<char>('0' + magnitude / 10 % 10);
    number[length++] = static_cast<char>('0' + magnitude % 10);
    right_aligned_in(std::string_view(number, length), field, real_width);
}

}  // namespace

std::string free_format_real(double value) {
    char field[real_width];
    write_real_field(value, field);
    return std::string(field, real_width);
}

void free_format_write(std::ostream& out, std::initializer_list<FreeItem> items) {
    free_format_write(out, items.begin(), items.size());
}

void free_format_write(std::ostream& out, const FreeItem* items, std::size_t count) {
    std::string line = " ";
    line.reserve(free_format_line_width + 1);
    for (std::size_t i = 0; i < count; ++i) {
        char real_field[real_width];
        std::string integer_field;
        std::string_view field;
        switch (items[i].kind()) {
            case FreeItem::Kind::integer:
                integer_field = free_format_integer(items[i].integer());
                field = integer_field;
                break;
            case FreeItem::Kind::real:
                write_real_field(items[i].real(), real_field);
                field = std::string_view(real_field, real_width);
                break;
            case FreeItem::Kind::text: field = items[i].text(); break;
        }
        // An item that does not fit starts a new line; on an empty line it is
        // written as it is, however long.
        if (line.size() > 1 && line.size() + field.size() > free_format_line_width) {
            line += '\n';
            out << line;
            line.assign(1, ' ');
        }
        line += field;
    }
    line += '\n';
    out << line;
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
