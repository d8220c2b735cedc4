#include "common/first_family.hpp"
#include "format/free_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace vlefit {
namespace {

// --- output --------------------------------------------------------------

TEST(FreeFormatReal, GoldenFields) {
    struct Case {
        double value;
        const char* field;
    };
    const Case cases[] = {
        {1.5, "   1.50000000000000     "},
        {0.5, "  0.500000000000000     "},
        {123.456, "   123.456000000000     "},
        {-2.5, "  -2.50000000000000     "},
        {-0.25, " -0.250000000000000     "},
        {190.0, "   190.000000000000     "},
        // Lower edge of fixed notation, also when reached by rounding.
        {0.1, "  0.100000000000000     "},
        {0.09999999999999999, "  0.100000000000000     "},
        {0.099999999999999, "  0.999999999999990E-001"},
        // Rounding that crosses a decade gains an integer digit.
        {9.9999999999999999, "   10.0000000000000     "},
        // Upper edge: the largest fixed value ends with its point.
        {1e14, "   100000000000000.     "},
        {999999999999999.0, "   999999999999999.     "},
        {999999999999999.9, "  0.100000000000000E+016"},
        {1e15, "  0.100000000000000E+016"},
        {-1.0e20, " -0.100000000000000E+021"},
        {1e-4, "  0.100000000000000E-003"},
        {0.0245, "  0.245000000000000E-001"},
        {-1e-300, " -0.100000000000000E-299"},
        {1.7976931348623157e308, "  0.179769313486232E+309"},
        {0.0, "  0.000000000000000E+000"},
        {std::numeric_limits<double>::quiet_NaN(), "                     NaN"},
        {std::numeric_limits<double>::infinity(), "                Infinity"},
        {-std::numeric_limits<double>::infinity(), "               -Infinity"},
    };
    for (const Case& c : cases) EXPECT_EQ(free_format_real(c.value), c.field) << "value " << c.value;
}

TEST(FreeFormatInteger, RightAlignedInTwelve) {
    EXPECT_EQ(free_format_integer(0), "           0");
    EXPECT_EQ(free_format_integer(100), "         100");
    EXPECT_EQ(free_format_integer(-7), "          -7");
    EXPECT_EQ(free_format_integer(std::numeric_limits<int32_t>::min()), " -2147483648");
}

std::string written(std::initializer_list<FreeItem> items) {
    std::ostringstream out;
    free_format_write(out, items);
    return out.str();
}

TEST(FreeFormatWrite, ItemsOnOneLineAfterABlank) {
    EXPECT_EQ(written({"Enter the vapor pressure data as T(K)", " P(KPa)"}),
              " Enter the vapor pressure data as T(K) P(KPa)\n");
    EXPECT_EQ(written({"code", int32_t{3}}), " code           3\n");
    EXPECT_EQ(written({150.0, 1000.5}), "    150.000000000000        1000.50000000000     \n");
    EXPECT_EQ(written({}), " \n");
}

TEST(FreeFormatWrite, WrapsAtSeventyNineCharacters) {
    // 58 characters of text, then six reals: the first real does not fit
    // after the text, three reals fill 73 characters, a fourth would not fit.
    const std::string text = "Final fitted parameters m,v00,u0,kappa,epsilon,xp, lambda:";
    const std::string r = free_format_real(1.5);
    EXPECT_EQ(written({text, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5}),
              " " + text + "\n " + r + r + r + "\n " + r + r + r + "\n");

    // Exactly 79 characters stay on one line; one more starts a new one.
    const std::string t54(54, 'x');
    EXPECT_EQ(written({t54, 2.0}), " " + t54 + free_format_real(2.0) + "\n");
    const std::string t55(55, 'x');
    EXPECT_EQ(written({t55, 2.0}), " " + t55 + "\n " + free_format_real(2.0) + "\n");

    // Text longer than a line is written as it is, on its own line.
    const std::string t100(100, 'y');
    EXPECT_EQ(written({"a", t100, int32_t{1}}), " a\n " + t100 + "\n" + "            1\n");
}

// --- input ---------------------------------------------------------------

// Reads `input` with one read per entry of `reads`, each entry giving the
// kinds of its values ('i' integer, 'r' real); returns the values read, or
// the status of the first read that fails.
struct Values {
    FreeReadResult failure;
    std::vector<double> values;  // integers widened
};

Values read_all(const std::string& input, const std::vector<std::string>& reads, double initial = -99.0) {
    std::istringstream in(input);
    FreeFormatReader reader(in);
    Values out;
    for (const std::string& kinds : reads) {
        std::vector<int32_t> ints(kinds.size(), static_cast<int32_t>(initial));
        std::vector<double> reals(kinds.size(), initial);
        std::vector<FreeTarget> targets;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            if (kinds[i] == 'i')
                targets.emplace_back(ints[i]);
            else
                targets.emplace_back(reals[i]);
        }
        const FreeReadResult result = reader.read(targets.data(), targets.size());
        if (result.status != FreeReadStatus::ok) {
            out.failure = result;
            return out;
        }
        for (std::size_t i = 0; i < kinds.size(); ++i)
            out.values.push_back(kinds[i] == 'i' ? ints[i] : reals[i]);
    }
    return out;
}

TEST(FreeFormatReader, AcceptedForms) {
    struct Case {
        const char* input;
        std::vector<std::string> reads;
        std::vector<double> values;
    };
    const Case cases[] = {
        // Separators: blanks, tabs, one comma with or without blanks, line ends.
        {"1 2\t3,4 , 5\n", {"iiiii"}, {1, 2, 3, 4, 5}},
        {"\n   \n 7\r\n8\n", {"i", "i"}, {7, 8}},
        {"1.5,\n2.5\n", {"rr"}, {1.5, 2.5}},
        // Integers: optional sign and digits.
        {"+12 -3 -2147483648 2147483647\n", {"iiii"}, {12, -3, -2147483648.0, 2147483647}},
        // Reals: E or D exponents in either case, with or without a point.
        {"1.5D-3 1.5d-3 2E2 2e+2 5 -.5 +3. 1D0\n", {"rrrrrrrr"}, {1.5e-3, 1.5e-3, 200, 200, 5, -0.5, 3, 1}},
        // A read spans lines; the rest of its last line is discarded.
        {"33.0\n190.0 remark\n1.5 extra 9\n", {"rr", "r"}, {33, 190, 1.5}},
        {"1 2 3\n4\n", {"ii", "i"}, {1, 2, 4}},
        // Repeat counts and nulls (a null keeps the target's contents, -99).
        {"3*2.5\n", {"rrr"}, {2.5, 2.5, 2.5}},
        {"2*7 1\n", {"iii"}, {7, 7, 1}},
        {"2* 4\n", {"rrr"}, {-99, -99, 4}},
        {"1,,3\n", {"iii"}, {1, -99, 3}},
        {", 2\n", {"ii"}, {-99, 2}},
        {"1 , , 3\n", {"iii"}, {1, -99, 3}},
        // A repeat longer than the read is cut short with the line.
        {"5*1 \n2\n", {"ii", "i"}, {1, 1, 2}},
        // A slash ends the read; the rest keep their contents.
        {"1 / 2 3\n4\n", {"iii", "i"}, {1, -99, -99, 4}},
        {"1.0/\n2\n", {"rr", "i"}, {1.0, -99, 2}},
        // Whatever follows the last value is not looked at.
        {"1 abc 1.0.0 *\n", {"i"}, {1}},
    };
    for (const Case& c : cases) {
        const Values got = read_all(c.input, c.reads);
        EXPECT_EQ(got.failure.status, FreeReadStatus::ok) << c.input << ": " << got.failure.problem;
        EXPECT_EQ(got.values, c.values) << c.input;
    }
}

TEST(FreeFormatReader, RefusedValues) {
    struct Case {
        const char* input;
        const char* kinds;
        int32_t line;
        std::size_t target;
        const char* problem;
    };
    const Case cases[] = {
        {"1.0\n", "i", 1, 0, "\"1.0\" is not an integer"},
        {"1e3\n", "i", 1, 0, "\"1e3\" is not an integer"},
        {"\n7 x\n", "ii", 2, 1, "\"x\" is not an integer"},
        {"2147483648\n", "i", 1, 0, "\"2147483648\" is out of the range of a 32-bit integer"},
        {"-2147483649\n", "i", 1, 0, "\"-2147483649\" is out of the range of a 32-bit integer"},
        {"99999999999999999999999\n", "i", 1, 0,
         "\"99999999999999999999999\" is out of the range of a 32-bit integer"},
        {"abc\n", "r", 1, 0, "\"abc\" is not a real number"},
        {"1.5E\n", "r", 1, 0, "\"1.5E\" is not a real number"},
        {"1.5.3\n", "r", 1, 0, "\"1.5.3\" is not a real number"},
        {"--1\n", "r", 1, 0, "\"--1\" is not a real number"},
        {"1.5+3\n", "r", 1, 0, "\"1.5+3\" is not a real number"},
        {"nan\n", "r", 1, 0, "\"nan\" is not a real number"},
        {"1e400\n", "r", 1, 0, "\"1e400\" is out of the range of a double-precision real"},
        {"2*1.5\n", "ii", 1, 0, "\"1.5\" is not an integer"},
        {"1 0*3\n", "ii", 1, 1, "\"0*3\" has no valid repeat count (r*value with r a positive integer)"},
        {"x*3\n", "i", 1, 0, "\"x*3\" has no valid repeat count (r*value with r a positive integer)"},
    };
    for (const Case& c : cases) {
        const Values got = read_all(c.input, {c.kinds});
        EXPECT_EQ(got.failure.status, FreeReadStatus::bad_value) << c.input;
        EXPECT_EQ(got.failure.line, c.line) << c.input;
        EXPECT_EQ(got.failure.target, c.target) << c.input;
        EXPECT_EQ(got.failure.problem, c.problem) << c.input;
    }
}

TEST(FreeFormatReader, EndOfInput) {
    struct Case {
        const char* input;
        std::vector<std::string> reads;
        int32_t line;  // where the end was met
        std::size_t target;
    };
    const Case cases[] = {
        {"", {"i"}, 1, 0},
        {"1\n", {"i", "i"}, 2, 0},
        {"1 2 3\n", {"i", "i"}, 2, 0},  // the rest of a read's line is not reused
        {"1\n\n  \n", {"ii"}, 4, 1},
        {"1.5", {"rr"}, 2, 1},  // last line without a newline
    };
    for (const Case& c : cases) {
        const Values got = read_all(c.input, c.reads);
        EXPECT_EQ(got.failure.status, FreeReadStatus::end_of_file) << c.input;
        EXPECT_EQ(got.failure.line, c.line) << c.input;
        EXPECT_EQ(got.failure.target, c.target) << c.input;
    }
}

}  // namespace
}  // namespace vlefit
