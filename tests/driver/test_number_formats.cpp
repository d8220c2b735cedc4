// The fast number texts of the console and the reports against the library's
// conversions they replace: every double must come out as before, character
// for character. The reference implementations below are the earlier ones,
// kept here only as the reference.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/first_family.hpp"
#include "deck/reports.hpp"
#include "format/free_format.hpp"
#include "format/number_text.hpp"

namespace vlefit {
namespace {

// free_format_real as it was: scientific with 15 digits, then fixed notation
// from a second conversion.
std::string reference_free_format_real(double value) {
    constexpr std::size_t real_width = 24;
    constexpr std::size_t fixed_number_width = 19;
    constexpr int significant_digits = 15;
    const auto right_aligned = [](std::string_view text, std::size_t width) {
        std::string field;
        if (text.size() < width) field.assign(width - text.size(), ' ');
        field.append(text);
        return field;
    };
    if (std::isnan(value)) return right_aligned("NaN", real_width);
    if (std::isinf(value)) return right_aligned(value < 0 ? "-Infinity" : "Infinity", real_width);
    char scientific[40];
    const auto sci = std::to_chars(scientific, scientific + sizeof scientific, value,
                                   std::chars_format::scientific, significant_digits - 1);
    const std::string_view sci_text(scientific, static_cast<std::size_t>(sci.ptr - scientific));
    const bool negative = sci_text.front() == '-';
    const std::size_t lead = negative ? 1 : 0;
    const std::size_t e_pos = sci_text.find('e');
    int exponent = 0;
    std::from_chars(sci_text.data() + e_pos + (sci_text[e_pos + 1] == '+' ? 2 : 1),
                    sci_text.data() + sci_text.size(), exponent);
    const bool zero = value == 0.0;
    if (!zero && exponent >= -1 && exponent < significant_digits) {
        char fixed[40];
        const int decimals = significant_digits - 1 - exponent;
        const auto fix = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed, decimals);
        std::string number(fixed, static_cast<std::size_t>(fix.ptr - fixed));
        if (decimals == 0) number.push_back('.');
        return right_aligned(number, fixed_number_width) + std::string(real_width - fixed_number_width, ' ');
    }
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

std::string library_fixed(double value, int decimals) {
    char buffer[400];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr);
}

std::string fast_fixed(double value, int decimals) {
    char buffer[400];
    return std::string(buffer, fixed_chars(buffer, buffer + sizeof buffer, value, decimals));
}

double from_bits(std::uint64_t bits) {
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Values where a rounding is decided: 0, -0, the limits, denormals, powers
// of ten and their neighbours, the edges of fixed notation (0.1 and 1e15)
// and of the fast range (1e-8, 2^52), ties of fixed decimals.
std::vector<double> edge_values() {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0,
                                  -0.0,
                                  std::numeric_limits<double>::quiet_NaN(),
                                  inf,
                                  -inf,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  from_bits(0x000FFFFFFFFFFFFF),
                                  from_bits(0x0000000000012345),
                                  std::numeric_limits<double>::epsilon(),
                                  0.125, 0.375, 2.5, 2.675, 1.005, 0.045, 1e-9, 5e-9, 0.5e-8,
                                  0.09999999999999999, 0.099999999999999, 0.0999999999999995, 0.09999999999999950,
                                  9.9999999999999999, 9.99999999999999, 99999999999999.95,
                                  999999999999999.0, 999999999999999.4, 999999999999999.5, 999999999999999.9,
                                  4503599627370495.5, 4503599627370496.0, 9007199254740991.0, 9007199254740993.0,
                                  1e23, 123.456, 190.0, 92.3865956, 0.0280012414885, 1.90209915993e-05};
    for (int k = -330; k <= 310; ++k) {
        const double p = std::pow(10.0, k);
        for (double v = p, i = 0; i < 3; ++i, v = std::nextafter(v, inf)) values.push_back(v);
        for (double v = p, i = 0; i < 3; ++i, v = std::nextafter(v, 0.0)) values.push_back(v);
        // Halfway at the 15th digit: 9.999999999999995 * 10^k and its neighbours.
        const double h = 9.999999999999995 * p;
        values.insert(values.end(), {h, std::nextafter(h, inf), std::nextafter(h, 0.0)});
    }
    for (int b = -1074; b <= 1023; ++b) values.push_back(std::ldexp(1.0, b));
    std::vector<double> signed_values;
    for (double v : values) signed_values.insert(signed_values.end(), {v, -v});
    return signed_values;
}

// A seeded sweep: doubles of every bit pattern, of magnitudes spread
// log-uniformly over the fast range and beyond, and 15-digit decimals with a
// 5 after them (the ties of the rounding) and their neighbours.
std::vector<double> random_values(std::size_t count) {
    std::mt19937_64 random(20261221);
    std::uniform_real_distribution<double> decades(-12.0, 17.0);
    std::uniform_int_distribution<std::uint64_t> digits(100000000000000, 999999999999999);
    std::uniform_int_distribution<int> exponents(-10, 16);
    std::vector<double> values;
    values.reserve(count);
    while (values.size() < count) {
        switch (values.size() % 4) {
            case 0: values.push_back(from_bits(random())); break;
            case 1: values.push_back((random() & 1 ? -1.0 : 1.0) * std::pow(10.0, decades(random))); break;
            case 2: {
                const std::string text = std::to_string(digits(random)) + "5e" + std::to_string(exponents(random) - 15);
                double v = 0.0;
                std::from_chars(text.data(), text.data() + text.size(), v);
                values.push_back(random() & 1 ? std::nextafter(v, 0.0) : v);
                break;
            }
            default: {
                // Short decimals as decks hold them (temperatures, pressures).
                const double v = static_cast<double>(random() % 10000000) / std::pow(10.0, static_cast<int>(random() % 9));
                values.push_back(random() & 1 ? -v : v);
            }
        }
    }
    return values;
}

TEST(NumberFormats, FreeFormatRealAsTheTwoConversionsForEdgeValues) {
    for (double v : edge_values()) ASSERT_EQ(free_format_real(v), reference_free_format_real(v)) << v;
}

TEST(NumberFormats, FreeFormatRealAsTheTwoConversionsOverASeededSweep) {
    for (double v : random_values(400000))
        ASSERT_EQ(free_format_real(v), reference_free_format_real(v)) << v;
}

TEST(NumberFormats, FixedCharsAsTheLibraryForEveryDecimalCount) {
    const std::vector<double> edges = edge_values();
    const std::vector<double> sweep = random_values(100000);
    for (int decimals = 0; decimals <= 24; ++decimals) {
        for (double v : edges) ASSERT_EQ(fast_fixed(v, decimals), library_fixed(v, decimals)) << v << " " << decimals;
        for (double v : sweep) ASSERT_EQ(fast_fixed(v, decimals), library_fixed(v, decimals)) << v << " " << decimals;
        // Ties and near-ties at the last decimal: k + 0.5 units and its neighbours.
        for (int k = 0; k < 2000; ++k) {
            const double tie = (k + 0.5) / std::pow(10.0, decimals);
            for (double v : {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300), -tie})
                ASSERT_EQ(fast_fixed(v, decimals), library_fixed(v, decimals)) << v << " " << decimals;
        }
    }
}

TEST(NumberFormats, FixedFieldsOfTheReportsAsTheLibrary) {
    // The report columns' widths and decimals, values around their ranges.
    const struct {
        int width, decimals;
    } columns[] = {{7, 2}, {10, 8}, {11, 4}, {10, 4}, {15, 5}};
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> decades(-12.0, 8.0);
    for (const auto& c : columns)
        for (int i = 0; i < 50000; ++i) {
            const double v = (i % 2 ? -1.0 : 1.0) * std::pow(10.0, decades(random));
            std::string expected = library_fixed(v, c.decimals);
            if (static_cast<int>(expected.size()) > c.width) {
                if (expected.compare(0, 2, "0.") == 0) expected.erase(0, 1);
                else if (expected.compare(0, 3, "-0.") == 0) expected.erase(1, 1);
            }
            if (static_cast<int>(expected.size()) > c.width) expected.assign(static_cast<std::size_t>(c.width), '*');
            else expected.insert(0, static_cast<std::size_t>(c.width) - expected.size(), ' ');
            ASSERT_EQ(fixed_field(v, c.width, c.decimals), expected) << v;
        }
}

TEST(NumberFormats, RoundScaledIsExactWithTiesToEven) {
    const struct {
        double magnitude;
        int power;
        std::uint64_t rounded;
    } cases[] = {
        {0.0, 5, 0},         {2.5, 0, 2},          {3.5, 0, 4},
        {0.125, 2, 12},      {0.375, 2, 38},       {2.675, 2, 267},  // 2.675 is 2.67499999...
        {1e-300, 22, 0},     {4503599627370495.5, 0, 4503599627370496},
        {123.456, 3, 123456}, {0.1, 17, 10000000000000001},  // 0.1000000000000000055511...
    };
    for (const auto& c : cases) {
        std::uint64_t rounded = 99;
        ASSERT_TRUE(round_scaled(c.magnitude, c.power, rounded)) << c.magnitude;
        EXPECT_EQ(rounded, c.rounded) << c.magnitude << " " << c.power;
    }
    std::uint64_t untouched = 99;
    EXPECT_FALSE(round_scaled(0.1, 22, untouched));  // 1000000000000000055511 needs 70 bits
    EXPECT_FALSE(round_scaled(4503599627370496.0, 0, untouched));  // 2^52
    EXPECT_FALSE(round_scaled(std::numeric_limits<double>::denorm_min(), 0, untouched));
    EXPECT_FALSE(round_scaled(-1.0, 0, untouched));
    EXPECT_FALSE(round_scaled(1.0, 23, untouched));
    EXPECT_FALSE(round_scaled(std::numeric_limits<double>::quiet_NaN(), 0, untouched));
    EXPECT_EQ(untouched, 99u);
}

}  // namespace
}  // namespace vlefit
