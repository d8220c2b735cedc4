#include "format/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vlefit {

std::string shortest(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

namespace {

// GCC's and Clang's 128-bit integer (an extension, hence the marker for -Wpedantic).
__extension__ typedef unsigned __int128 uint128;

constexpr int largest_power = 22;  // 10^22 * (2^53 - 1) < 2^128

constexpr uint128 power_of_ten(int n) {
    uint128 p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

struct PowersOfTen {
    uint128 value[largest_power + 1];
    constexpr PowersOfTen() : value() {
        for (int n = 0; n <= largest_power; ++n) value[n] = power_of_ten(n);
    }
};
constexpr PowersOfTen powers_of_ten;

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

bool round_scaled(double magnitude, int power, std::uint64_t& rounded) {
    if (power < 0 || power > largest_power || !(magnitude >= 0.0)) return false;
    if (magnitude == 0.0) {
        rounded = 0;
        return true;
    }
    std::uint64_t bits = 0;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const int biased_exponent = static_cast<int>(bits >> 52);
    // Denormals, infinities and NaN, and magnitudes of 2^52 and above.
    if (biased_exponent == 0 || biased_exponent >= 1023 + 52) return false;
    // magnitude = significand * 2^-shift exactly, shift from 1 to 1074.
    const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int shift = 1075 - biased_exponent;
    const uint128 product = uint128{significand} * powers_of_ten.value[power];  // below 2^127
    if (shift >= 128) {  // below 2^127 <= half of 2^shift: rounds to 0
        rounded = 0;
        return true;
    }
    uint128 quotient = product >> shift;
    const uint128 remainder = product - (quotient << shift);
    const uint128 half = uint128{1} << (shift - 1);
    if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
    if (quotient > uint128{UINT64_MAX}) return false;
    rounded = static_cast<std::uint64_t>(quotient);
    return true;
}

char* fixed_chars(char* first, char* last, double value, int decimals) {
    std::uint64_t scaled = 0;
    if (!std::isfinite(value) || !round_scaled(std::fabs(value), decimals, scaled))
        return std::to_chars(first, last, value, std::chars_format::fixed, decimals).ptr;
    // The digits of `scaled` (at least decimals + 1), written from the end.
    char digits[24];
    char* begin = digits + sizeof digits;
    const auto count = [&] { return static_cast<int>(digits + sizeof digits - begin); };
    while (scaled >= 100) {
        const std::size_t pair = 2 * static_cast<std::size_t>(scaled % 100);
        scaled /= 100;
        *--begin = digit_pairs[pair + 1];
        *--begin = digit_pairs[pair];
    }
    if (scaled >= 10) {
        *--begin = digit_pairs[2 * scaled + 1];
        *--begin = digit_pairs[2 * scaled];
    } else {
        *--begin = static_cast<char>('0' + scaled);
    }
    while (count() <= decimals) *--begin = '0';
    const bool negative = std::signbit(value);
    const int integer_digits = count() - decimals;
    const std::size_t length = static_cast<std::size_t>(count() + (decimals > 0 ? 1 : 0) + (negative ? 1 : 0));
    if (static_cast<std::size_t>(last - first) < length)
        return std::to_chars(first, last, value, std::chars_format::fixed, decimals).ptr;
    char* out = first;
    if (negative) *out++ = '-';
    std::memcpy(out, begin, static_cast<std::size_t>(integer_digits));
    out += integer_digits;
    if (decimals > 0) {
        *out++ = '.';
        std::memcpy(out, begin + integer_digits, static_cast<std::size_t>(decimals));
        out += decimals;
    }
    return out;
}

}  // namespace vlefit
