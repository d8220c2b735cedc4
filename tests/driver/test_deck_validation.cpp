// Bad decks: every value outside its accepted range is refused with one line
// naming the deck, the line, the value and the range; values whose meaning
// stands give a warning; nothing is computed from a refused deck.
#include "common/first_family.hpp"
#include "deck/deck_validation.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "format/free_format.hpp"
#include "driver/run_fit.hpp"

namespace vlefit {
namespace {

namespace fs = std::filesystem;

// Methane, PC dispersion, three vapour pressures and two liquid densities:
// 18 lines, every value inside its range.
std::vector<std::string> methane_lines() {
    return {"1",          "0",     "0",        "21.6392 150.03",   "1.0",
            "0 0",        "0 0",   "0",        "16.04",            "1e-10",
            "200",        "3",     "2",        "102.7531 45.4285", "123.4862 243.2504",
            "144.2193 792.5985",   "123.4862 0.0252137", "164.9523 0.0202096"};
}

// The methane deck with some lines (numbered from 1) replaced; a replacement
// may hold several lines.
std::string deck_with(std::vector<std::pair<int, std::string>> changes) {
    std::vector<std::string> lines = methane_lines();
    for (const auto& [line, text] : changes) lines[static_cast<std::size_t>(line - 1)] = text;
    std::string deck;
    for (const std::string& line : lines) deck += line + "\n";
    return deck;
}

struct Outcome {
    std::string error;  // of the reader or, when it read the deck, of the check
    std::vector<std::string> warnings;
};

Outcome read_and_check(const std::string& text) {
    std::istringstream deck(text);
    std::ostringstream console;
    auto contents = std::make_unique<DeckContents>();
    const DeckReadResult read = read_input_deck(deck, deck_file_name, console, *contents);
    Outcome outcome;
    for (const Warning& w : read.warnings) outcome.warnings.push_back(w.line);
    if (!read.ok) {
        outcome.error = read.error;
        return outcome;
    }
    const DeckCheck check = check_deck(*contents, deck_file_name);
    if (check.error) outcome.error = *check.error;
    for (const Warning& w : check.warnings) outcome.warnings.push_back(w.line);
    return outcome;
}

TEST(DeckValidation, MethaneDeckPasses) {
    const Outcome o = read_and_check(deck_with({}));
    EXPECT_EQ(o.error, "");
    EXPECT_TRUE(o.warnings.empty());
}

TEST(DeckValidation, ValuesOutsideTheirRangeAreRefused) {
    const std::string prefix = "vlefit: input.TXT, line ";
    const std::string vapour_step = " (step 13 \"Enter number of data points for vapor pressure\")";
    const std::string density_step = " (step 14 \"Enter number of data points for density\")";
    // 24 pressures announced and 25 given: the 25th is read as a density.
    std::string long_count_deck;
    {
        std::vector<std::string> lines = methane_lines();
        lines.resize(13);
        lines[11] = "24";
        lines[12] = "1";
        for (int i = 0; i < 24; ++i) lines.push_back(std::to_string(100 + 4 * i) + " " + std::to_string(50 * i + 7));
        lines.push_back("196 2807");
        for (const std::string& line : lines) long_count_deck += line + "\n";
    }
    struct Case {
        std::string deck;
        std::string error;
    };
    const Case cases[] = {
        // Counts.
        {deck_with({{12, "-1"}}), prefix + "12: number of vapour-pressure points = -1 is negative; the accepted "
                                           "range is 0 to 500, 0 meaning no points" + vapour_step},
        {deck_with({{13, "-2147483648"}}), prefix + "13: number of density points = -2147483648 is negative; the "
                                                    "accepted range is 0 to 500, 0 meaning no points" + density_step},
        {long_count_deck, prefix + "38: rho_l_exp of density point 1 = 2807 is outside the accepted range "
                                   "0 < rho_l_exp <= 1 mol/cm3 (a pressure, or a density in kg/m3?)"},
        // Association sites.
        {deck_with({{3, "1\n1"}}), prefix + "4: site_count = 1 is not one of the accepted values 2, 3 or 4 "
                                            "(1 site is not modelled)"},
        {deck_with({{3, "1\n0"}}), prefix + "4: site_count = 0 is not one of the accepted values 2, 3 or 4"},
        {deck_with({{3, "1\n5"}}), prefix + "4: site_count = 5 is not one of the accepted values 2, 3 or 4"},
        {deck_with({{3, "1\n-1"}}), prefix + "4: site_count = -1 is not one of the accepted values 2, 3 or 4"},
        // Segment volume, energy and number.
        {deck_with({{4, "0 150"}}), prefix + "4: v00 = 0 is outside the accepted range 0.1 <= v00 <= 1000 cm3/mol"},
        {deck_with({{4, "-21.6 150"}}),
         prefix + "4: v00 = -21.6 is outside the accepted range 0.1 <= v00 <= 1000 cm3/mol"},
        {deck_with({{4, "2.2e-308 150"}}),
         prefix + "4: v00 = 2.2e-308 is outside the accepted range 0.1 <= v00 <= 1000 cm3/mol"},
        {deck_with({{4, "1000.0001 150"}}),
         prefix + "4: v00 = 1000.0001 is outside the accepted range 0.1 <= v00 <= 1000 cm3/mol"},
        {deck_with({{4, "21.6 -1"}}), prefix + "4: u0 = -1 is outside the accepted range 0 <= u0 <= 10000 K"},
        {deck_with({{4, "21.6\n10000.5"}}),
         prefix + "5: u0 = 10000.5 is outside the accepted range 0 <= u0 <= 10000 K"},
        {deck_with({{5, "0"}}), prefix + "5: m = 0 is outside the accepted range 0.001 <= m <= 1000"},
        {deck_with({{5, "-1"}}), prefix + "5: m = -1 is outside the accepted range 0.001 <= m <= 1000"},
        {deck_with({{5, "1e-310"}}), prefix + "5: m = 1e-310 is outside the accepted range 0.001 <= m <= 1000"},
        {deck_with({{5, "1.797e308"}}),
         prefix + "5: m = 1.797e+308 is outside the accepted range 0.001 <= m <= 1000"},
        // Polar and association inputs, only when their term is on.
        {deck_with({{2, "2"}, {6, "-4.4 0.05"}}),
         prefix + "6: moment = -4.4 is outside the accepted range moment >= 0 (finite) with a polar term"},
        {deck_with({{3, "1\n2"}, {7, "-0.03 2000"}}),
         prefix + "8: kappa = -0.03 is outside the accepted range kappa >= 0 (finite) with association"},
        {deck_with({{3, "1\n2"}, {7, "0.03 -2000"}}),
         prefix + "8: epsilon = -2000 is outside the accepted range epsilon >= 0 K (finite) with association"},
        // Settings of the saturation solve.
        {deck_with({{10, "0"}}), prefix + "10: tolerance = 0 is outside the accepted range 0 < tolerance < 1"},
        {deck_with({{10, "-1e-8"}}), prefix + "10: tolerance = -1e-08 is outside the accepted range 0 < tolerance < 1"},
        {deck_with({{10, "1"}}), prefix + "10: tolerance = 1 is outside the accepted range 0 < tolerance < 1"},
        {deck_with({{10, "1.5"}}), prefix + "10: tolerance = 1.5 is outside the accepted range 0 < tolerance < 1"},
        {deck_with({{11, "0"}}),
         prefix + "11: max_iterations = 0 is outside the accepted range 1 <= max_iterations <= 10000"},
        {deck_with({{11, "-5"}}),
         prefix + "11: max_iterations = -5 is outside the accepted range 1 <= max_iterations <= 10000"},
        {deck_with({{11, "10001"}}),
         prefix + "11: max_iterations = 10001 is outside the accepted range 1 <= max_iterations <= 10000"},
        {deck_with({{11, "2147483647"}}),
         prefix + "11: max_iterations = 2147483647 is outside the accepted range 1 <= max_iterations <= 10000"},
        // Data points.
        {deck_with({{14, "0 45.4285"}}),
         prefix + "14: T of vapour-pressure point 1 = 0 is outside the accepted range 0 < T <= 10000 K"},
        {deck_with({{15, "-123.5 243.25"}}),
         prefix + "15: T of vapour-pressure point 2 = -123.5 is outside the accepted range 0 < T <= 10000 K"},
        {deck_with({{16, "10000.01 792.6"}}),
         prefix + "16: T of vapour-pressure point 3 = 10000.01 is outside the accepted range 0 < T <= 10000 K"},
        {deck_with({{14, "102.75 0"}}),
         prefix + "14: P_exp of vapour-pressure point 1 = 0 is outside the accepted range 0 < P_exp (kPa, finite)"},
        {deck_with({{16, "144.2\n-792.6"}}),
         prefix + "17: P_exp of vapour-pressure point 3 = -792.6 is outside the accepted range 0 < P_exp (kPa, "
                  "finite)"},
        {deck_with({{18, "0 0.0202"}}),
         prefix + "18: T of density point 2 = 0 is outside the accepted range 0 < T <= 10000 K"},
        {deck_with({{17, "123.49 0"}}),
         prefix + "17: rho_l_exp of density point 1 = 0 is outside the accepted range 0 < rho_l_exp <= 1 mol/cm3"},
        {deck_with({{18, "164.95 -0.0202"}}),
         prefix + "18: rho_l_exp of density point 2 = -0.0202 is outside the accepted range 0 < rho_l_exp <= 1 "
                  "mol/cm3"},
        {deck_with({{18, "164.95 20.2"}}),
         prefix + "18: rho_l_exp of density point 2 = 20.2 is outside the accepted range 0 < rho_l_exp <= 1 "
                  "mol/cm3 (a density in mol/L? In mol/cm3 it is 1000 times smaller)"},
        {deck_with({{18, "164.95 420.5"}}),
         prefix + "18: rho_l_exp of density point 2 = 420.5 is outside the accepted range 0 < rho_l_exp <= 1 "
                  "mol/cm3 (a pressure, or a density in kg/m3?)"},
        {deck_with({{18, "0.0202 164.95"}}),
         prefix + "18: rho_l_exp of density point 2 = 164.95 is outside the accepted range 0 < rho_l_exp <= 1 "
                  "mol/cm3 (are the T and rho_l columns swapped?)"},
        // The reader never yields a non-finite value: "nan", "inf" and an
        // overflowing exponent are read errors.
        {deck_with({{5, "nan"}}), prefix + "5: \"nan\" is not a real number (m, step 6 \"enter the chain length m\")"},
        {deck_with({{5, "inf"}}), prefix + "5: \"inf\" is not a real number (m, step 6 \"enter the chain length m\")"},
        {deck_with({{5, "1e999"}}), prefix + "5: \"1e999\" is out of the range of a double-precision real (m, "
                                             "step 6 \"enter the chain length m\")"},
        // Over-long lines, within the reads and after them.
        {deck_with({{5, std::string(max_input_line_length + 1, ' ')}}),
         prefix + "5: the line is longer than 1048576 characters (while reading m, step 6 \"enter the chain "
                  "length m\")"},
        {deck_with({{18, "164.95 0.0202\n\n" + std::string(max_input_line_length + 1, '1')}}),
         prefix + "20: the line is longer than 1048576 characters (after the last data point)"},
    };
    for (const Case& c : cases) {
        const Outcome o = read_and_check(c.deck);
        EXPECT_EQ(o.error, c.error) << c.deck.substr(0, 200);
    }
}

TEST(DeckValidation, ValuesAtTheLimitsAreAccepted) {
    const std::vector<std::pair<int, std::string>> cases[] = {
        {{4, "0.1 0"}},
        {{4, "1000 10000"}},
        {{5, "0.001"}},
        {{5, "1000"}},
        {{3, "1\n2"}, {7, "0 0"}},
        {{3, "1\n3"}},
        {{3, "1\n4"}},
        {{2, "1"}, {6, "0 0"}},
        {{2, "2"}, {6, "1e-300 1"}},
        {{10, "1e-300"}, {11, "1"}},
        {{10, "0.999999"}, {11, "10000"}},
        {{14, "10000 1e-300"}, {17, "1e-300 1"}},
        // A line of exactly the longest length.
        {{5, "1.0" + std::string(max_input_line_length - 3, ' ')}},
    };
    for (const auto& changes : cases) {
        const Outcome o = read_and_check(deck_with(changes));
        EXPECT_EQ(o.error, "") << changes.front().second.substr(0, 40);
        EXPECT_TRUE(o.warnings.empty()) << changes.front().second.substr(0, 40);
    }
}

TEST(DeckValidation, DefinedOddValuesStandWithAWarning) {
    const std::string prefix = "vlefit: input.TXT, line ";
    struct Case {
        std::vector<std::pair<int, std::string>> changes;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {{{1, "2"}}, {prefix + "1: warning: dispersion_kind = 2 is neither 0 (HR) nor 1 (PC): the PC dispersion "
                               "term is used"}},
        {{{2, "3"}, {6, "-1 0"}},
         {prefix + "2: warning: polar_kind = 3 is not 0, 1 (dipolar) or 2 (quadrupolar): no polar term is added"}},
        {{{3, "2"}, {7, "-1 -1"}},
         {prefix + "3: warning: association = 2 is neither 0 nor 1: no association term is added and no site count "
                   "is read"}},
        {{{6, "0 1.5"}}, {prefix + "6: warning: xp = 1.5 is outside 0 to 1: every residual is the penalty 100000, "
                                   "the fit cannot move and both average deviations are 100 %"}},
        {{{6, "0 -0.1"}}, {prefix + "6: warning: xp = -0.1 is outside 0 to 1: every residual is the penalty 100000, "
                                    "the fit cannot move and both average deviations are 100 %"}},
        {{{18, "164.9523 0.0202096\n\n  \t\n144.2193 792.5985\n   remark"}},
         {prefix + "21: warning: 2 non-blank lines after the last data point, from this line on, are not read; do "
                   "the point counts of lines 12 and 13 match the data?"}},
        {{{1, "-1"}, {18, "164.9523 0.0202096\nx"}},
         {prefix + "19: warning: 1 non-blank line after the last data point, from this line on, is not read; do "
                   "the point counts of lines 12 and 13 match the data?",
          prefix + "1: warning: dispersion_kind = -1 is neither 0 (HR) nor 1 (PC): the PC dispersion term is used"}},
    };
    for (const Case& c : cases) {
        const Outcome o = read_and_check(deck_with(c.changes));
        EXPECT_EQ(o.error, "") << c.changes.front().second;
        EXPECT_EQ(o.warnings, c.warnings) << c.changes.front().second;
    }
}

TEST(DeckValidation, ByteOrderMarkIsSkipped) {
    const Outcome o = read_and_check("\xEF\xBB\xBF" + deck_with({}));
    EXPECT_EQ(o.error, "");
    EXPECT_TRUE(o.warnings.empty());
    // Only at the very start: elsewhere it is not a number.
    EXPECT_NE(read_and_check(deck_with({{2, "\xEF\xBB\xBF" "0"}})).error.find("line 2: \"???0\" is not an integer"),
              std::string::npos);
}

TEST(DeckValidation, DirectoryAndEndlessFileAsDeck) {
    char name[] = "/tmp/vlefit-deck-XXXXXX";
    const fs::path dir = mkdtemp(name);
    auto contents = std::make_unique<DeckContents>();
    std::ostringstream console;
    const DeckReadResult folder = read_input_deck_file(dir.string(), console, *contents);
    EXPECT_FALSE(folder.ok);
    EXPECT_EQ(folder.error, "vlefit: cannot open the input deck \"" + dir.string() + "\": Is a directory");
    // A deck over the limit of the input files' reader is not read.
    const fs::path big = dir / "big.txt";
    std::ofstream(big).close();
    fs::resize_file(big, (16u << 20) + 1);  // sparse: no disk written
    const DeckReadResult too_large = read_input_deck_file(big.string(), console, *contents);
    EXPECT_FALSE(too_large.ok);
    EXPECT_EQ(too_large.error, "vlefit: cannot open the input deck \"" + big.string() +
                                   "\": is 16777217 bytes, over the limit of 16777216 bytes (16 MiB) for a deck");
    fs::remove_all(dir);

    // A read stops at the longest line instead of growing without bound.
    const DeckReadResult zeros = read_input_deck_file("/dev/zero", console, *contents);
    EXPECT_FALSE(zeros.ok);
    EXPECT_EQ(zeros.error,
              "vlefit: /dev/zero, line 1: the line is longer than 1048576 characters (while reading "
              "dispersion_kind, step 1 \"Enter 1 for PC dispersion and 0 for HR dispersion term\")");
}

TEST(DeckValidation, ExampleDecksPassWithoutWarnings) {
    for (const char* example : {"methane_pc.txt", "hexane_hr.txt", "methanol_pc_2b.txt", "co2_pc_quadrupolar.txt"}) {
        auto contents = std::make_unique<DeckContents>();
        std::ostringstream console;
        const std::string path = std::string(VLEFIT_SOURCE_DIR) + "/examples/" + example;
        const DeckReadResult read = read_input_deck_file(path, console, *contents);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_TRUE(read.warnings.empty()) << example;
        const DeckCheck check = check_deck(*contents, path);
        EXPECT_TRUE(check.ok()) << *check.error;
        EXPECT_TRUE(check.warnings.empty()) << example;
    }
}

// The whole run: a refused deck computes nothing, a warning leaves the run
// going with the result the value defines.
struct Scratch {
    fs::path dir;
    explicit Scratch(const std::string& deck) {
        char name[] = "/tmp/vlefit-check-XXXXXX";
        dir = mkdtemp(name);
        std::ofstream(dir / deck_file_name) << deck;
    }
    ~Scratch() { fs::remove_all(dir); }
};

struct RunOutcome {
    int status;
    std::string console, errors;
};

RunOutcome run_in(const Scratch& scratch) {
    std::ostringstream console, errors;
    std::istringstream keyboard;
    const RunEnvironment env{scratch.dir.string(), console, errors, keyboard};
    const int status = run_fit(env);
    return {status, console.str(), errors.str()};
}

TEST(DeckValidation, RefusedDeckEndsTheRunBeforeAnyReport) {
    Scratch scratch(deck_with({{17, "123.4862 25.2137"}}));
    const RunOutcome r = run_in(scratch);
    EXPECT_EQ(r.status, exit_deck_error);
    EXPECT_EQ(r.errors, "vlefit: " + (scratch.dir / deck_file_name).string() +
                            ", line 17: rho_l_exp of density point 1 = 25.2137 is outside the accepted range 0 < "
                            "rho_l_exp <= 1 mol/cm3 (a density in mol/L? In mol/cm3 it is 1000 times smaller)\n");
    EXPECT_EQ(r.console.find("Press Enter"), std::string::npos);
    EXPECT_FALSE(fs::exists(scratch.dir / initial_report_name));
    EXPECT_FALSE(fs::exists(scratch.dir / final_report_name));
}

TEST(DeckValidation, PolarFractionAboveOneWarnsAndGivesThePenaltyResult) {
    Scratch scratch(deck_with({{6, "0 1.5"}, {18, "164.9523 0.0202096\nend of data"}}));
    const RunOutcome r = run_in(scratch);
    ASSERT_EQ(r.status, exit_ok) << r.errors;
    const std::string deck = (scratch.dir / deck_file_name).string();
    // The deck's warnings first; the fit's own diagnosis follows them.
    EXPECT_EQ(r.errors.rfind(
                  "vlefit: " + deck + ", line 19: warning: 1 non-blank line after the last data point, from this line "
                  "on, is not read; do the point counts of lines 12 and 13 match the data?\n"
                  "vlefit: " + deck + ", line 6: warning: xp = 1.5 is outside 0 to 1: every residual is the penalty "
                  "100000, the fit cannot move and both average deviations are 100 %\n",
                  0),
              0u)
        << r.errors;
    EXPECT_NE(r.errors.find("the model cannot be evaluated at the fitted parameters"), std::string::npos);
    EXPECT_NE(r.console.find("Average absolute deviation in vap. pr.(%):  100.0000\n"), std::string::npos);
    EXPECT_NE(r.console.find("Average absolute deviation in liq. density(%):  100.0000\n"), std::string::npos);
}

}  // namespace
}  // namespace vlefit
