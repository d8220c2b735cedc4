#include "deck/input_deck.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

namespace vlefit {
namespace {

struct DeckRun {
    DeckReadResult result;
    std::string console;
    std::unique_ptr<DeckContents> contents = std::make_unique<DeckContents>();
};

DeckRun run_deck(const std::string& text, int32_t capacity = max_points_per_set) {
    DeckRun run;
    std::istringstream deck(text);
    std::ostringstream console;
    run.result = read_input_deck(deck, deck_file_name, console, *run.contents, capacity);
    run.console = console.str();
    return run;
}

// Steps 5 to 14 of a deck without association sites, counts 0 and 0.
const char* const middle_of_deck =
    "33.0 190.0\n"
    "1.5\n"
    "0 0\n"
    "0 0\n"
    "0\n"
    "16.04\n"
    "1e-8\n"
    "100\n";

TEST(InputDeck, TranscriptAndStoredValues) {
    const DeckRun run = run_deck(
        "1                 PC dispersion\n"
        "0\n"
        "1\n"
        "2\n"
        "33.0, 190.0\n"
        "1.5\n"
        "0.0 0.0\n"
        "0.03 2000.0 1.0\n"
        "10.0\n"
        "16.04\n"
        "1.0D-8\n"
        "100\n"
        "2\n"
        "1\n"
        "150.0 1000.5  measured\n"
        "160.0\t1.5d3\n"
        "150.0 0.0245\n");
    ASSERT_TRUE(run.result.ok) << run.result.error;
    EXPECT_EQ(run.console,
              " Enter 1 for PC dispersion and 0 for HR dispersion term\n"
              "            1\n"
              " Enter 1 for dipolar molecule and 2 for Quadrupolar\n"
              "            0\n"
              " Enter 1 for associatiing fluids, 0 otherwise\n"
              "            1\n"
              " Enter the number of association sites (1 to 4)\n"
              "            2\n"
              " Enter v00, u0\n"
              "    33.0000000000000        190.000000000000     \n"
              " enter the chain length m\n"
              "    1.50000000000000     \n"
              "  Dipole/Quadrupole moment in debye/debye.A, mol fr.   of polar spheres\n"
              "   0.000000000000000E+000  0.000000000000000E+000\n"
              " Kappa_AB,epsilon_AB and lambda for associating fluids\n"
              "   0.300000000000000E-001   2000.00000000000     \n"
              " Enter e_ii\n"
              "    10.0000000000000     \n"
              "  Enter the molecular weight\n"
              "    16.0400000000000     \n"
              " Tolerance for convergence of the nonlinear equations:\n"
              "   0.100000000000000E-007\n"
              " Enter the maximum number of iterations    for solving nonlinear equations\n"
              "          100\n"
              " Enter number of data points for vapor pressure\n"
              "            2\n"
              " Enter number of data points for density\n"
              "            1\n"
              " Enter the vapor pressure data as T(K) P(KPa)\n"
              "    150.000000000000        1000.50000000000     \n"
              "    160.000000000000        1500.00000000000     \n"
              " Enter the saturated liquid density data as T(K) rho_l(mole/cc)\n"
              "    150.000000000000       0.245000000000000E-001\n");

    const DeckContents& c = *run.contents;
    EXPECT_EQ(c.config.dispersion_kind, 1);
    EXPECT_EQ(c.config.polar_kind, 0);
    EXPECT_EQ(c.config.association, 1);
    EXPECT_EQ(c.config.site_count, 2);
    EXPECT_EQ(c.config.moment, 0.0);
    EXPECT_EQ(c.config.xp, 0.0);
    EXPECT_EQ(c.config.e_ii, 10.0);
    EXPECT_EQ(c.config.molecular_weight, 16.04);
    EXPECT_EQ(c.config.tolerance, 1.0e-8);
    EXPECT_EQ(c.config.max_iterations, 100);
    EXPECT_EQ(c.start.v00, 33.0);
    EXPECT_EQ(c.start.u0, 190.0);
    EXPECT_EQ(c.start.m, 1.5);
    EXPECT_EQ(c.start.kappa, 0.03);  // the third number on the line is ignored
    EXPECT_EQ(c.start.epsilon, 2000.0);
    ASSERT_EQ(c.vapour.count, 2);
    EXPECT_EQ(c.vapour.points[0].T, 150.0);
    EXPECT_EQ(c.vapour.points[0].P_exp, 1000.5);
    EXPECT_EQ(c.vapour.points[1].T, 160.0);
    EXPECT_EQ(c.vapour.points[1].P_exp, 1500.0);
    ASSERT_EQ(c.density.count, 1);
    EXPECT_EQ(c.density.points[0].T, 150.0);
    EXPECT_EQ(c.density.points[0].rho_l_exp, 0.0245);
}

TEST(InputDeck, SiteStepOnlyWhenAssociationIsOne) {
    for (const char* association : {"0", "2", "-1"}) {
        const DeckRun run = run_deck(std::string("0\n3\n") + association + "\n" + middle_of_deck + "0\n0\n");
        ASSERT_TRUE(run.result.ok) << association << ": " << run.result.error;
        EXPECT_EQ(run.console.find("association sites"), std::string::npos) << association;
        EXPECT_EQ(run.contents->config.site_count, 0) << association;
        EXPECT_EQ(run.contents->config.polar_kind, 3);
        EXPECT_EQ(run.contents->start.v00, 33.0) << association;
        EXPECT_EQ(run.contents->start.u0, 190.0) << association;
        EXPECT_EQ(run.contents->config.max_iterations, 100) << association;
    }
}

TEST(InputDeck, ReadsSpanLinesAndIgnoreTheRestOfALine) {
    // v00 and u0 on two lines; m on the line after u0; an annotation after
    // each count; a step-8 line of three numbers.
    const DeckRun run = run_deck(
        "0 HR\n1 dipolar\n0\n"
        "33.0\n"
        "190.0 u0/k in K\n"
        "2.5\n"
        "1.2 0.5\n"
        "0.01 1500 0.7\n"
        "10\n16.04\n1.0d-8\n100\n"
        "1 vapour point\n"
        "0 no density points\n"
        "\n"
        "200 1.0E+3 from a fit\n");
    ASSERT_TRUE(run.result.ok) << run.result.error;
    const DeckContents& c = *run.contents;
    EXPECT_EQ(c.start.v00, 33.0);
    EXPECT_EQ(c.start.u0, 190.0);
    EXPECT_EQ(c.start.m, 2.5);
    EXPECT_EQ(c.config.moment, 1.2);
    EXPECT_EQ(c.config.xp, 0.5);
    EXPECT_EQ(c.start.kappa, 0.01);
    EXPECT_EQ(c.start.epsilon, 1500.0);
    EXPECT_EQ(c.config.e_ii, 10.0);
    EXPECT_EQ(c.config.tolerance, 1.0e-8);
    ASSERT_EQ(c.vapour.count, 1);
    EXPECT_EQ(c.vapour.points[0].T, 200.0);
    EXPECT_EQ(c.vapour.points[0].P_exp, 1000.0);
    EXPECT_EQ(c.density.count, 0);
}

TEST(InputDeck, CountsOfZeroReadNoPoint) {
    // The prompts of both data steps are written; the deck ends after the counts.
    const DeckRun run = run_deck(std::string("1\n0\n0\n") + middle_of_deck + "0\n0\n");
    ASSERT_TRUE(run.result.ok) << run.result.error;
    EXPECT_EQ(run.contents->vapour.count, 0);
    EXPECT_EQ(run.contents->density.count, 0);
    const std::string tail =
        " Enter number of data points for vapor pressure\n"
        "            0\n"
        " Enter number of data points for density\n"
        "            0\n"
        " Enter the vapor pressure data as T(K) P(KPa)\n"
        " Enter the saturated liquid density data as T(K) rho_l(mole/cc)\n";
    ASSERT_GE(run.console.size(), tail.size());
    EXPECT_EQ(run.console.substr(run.console.size() - tail.size()), tail);
}

TEST(InputDeck, CountAboveCapacityIsRefused) {
    const DeckRun vapour = run_deck(std::string("1\n0\n0\n") + middle_of_deck + "501\n0\n");
    EXPECT_FALSE(vapour.result.ok);
    EXPECT_EQ(vapour.result.error,
              "vlefit: input.TXT, line 12: a count of 501 exceeds the capacity of 500 vapour-pressure points "
              "(step 13 \"Enter number of data points for vapor pressure\")");

    const DeckRun density = run_deck(std::string("1\n0\n0\n") + middle_of_deck + "500\n2147483647\n");
    EXPECT_FALSE(density.result.ok);
    EXPECT_EQ(density.result.error,
              "vlefit: input.TXT, line 13: a count of 2147483647 exceeds the capacity of 500 density points "
              "(step 14 \"Enter number of data points for density\")");
}

// Beyond the classic run a deck holds up to a million points per set, read
// as they come: a count far above the lines given ends at the deck's end.
TEST(InputDeck, BeyondTheClassicRunTheCapacityIsAMillionPoints) {
    std::string points;
    for (int i = 0; i < 600; ++i) points += std::to_string(100.0 + 0.1 * i) + " 10.0\n";
    const DeckRun many = run_deck(std::string("1\n0\n0\n") + middle_of_deck + "600\n0\n" + points,
                                  max_points_per_set_beyond_classic);
    ASSERT_TRUE(many.result.ok) << many.result.error;
    EXPECT_EQ(many.contents->vapour.points.size(), 600u);
    EXPECT_EQ(many.contents->lines.vapour.size(), 600u);
    EXPECT_DOUBLE_EQ(many.contents->vapour.points[599].T, 159.9);
    EXPECT_EQ(many.contents->lines.vapour[599].T, 613);

    const DeckRun short_of_points = run_deck(std::string("1\n0\n0\n") + middle_of_deck + "10000\n0\n" + points,
                                             max_points_per_set_beyond_classic);
    EXPECT_FALSE(short_of_points.result.ok);
    EXPECT_NE(short_of_points.result.error.find("vapour-pressure point 601"), std::string::npos)
        << short_of_points.result.error;

    const DeckRun above = run_deck(std::string("1\n0\n0\n") + middle_of_deck + "0\n10001\n",
                                   max_points_per_set_beyond_classic);
    EXPECT_EQ(above.result.error,
              "vlefit: input.TXT, line 13: a count of 10001 exceeds the capacity of 10000 density points "
              "(step 14 \"Enter number of data points for density\")");
}

TEST(InputDeck, MalformedDeckGivesOneClearError) {
    struct Case {
        std::string deck;
        std::string error;
        std::string console_tail;  // the last echoed line before the error
    };
    const std::string head = std::string("1\n0\n0\n") + middle_of_deck;  // 11 lines
    const Case cases[] = {
        {"",
         "vlefit: input.TXT, line 1: end of file while reading dispersion_kind "
         "(step 1 \"Enter 1 for PC dispersion and 0 for HR dispersion term\"); the deck is empty",
         " Enter 1 for PC dispersion and 0 for HR dispersion term\n"},
        {"1.0\n",
         "vlefit: input.TXT, line 1: \"1.0\" is not an integer "
         "(dispersion_kind, step 1 \"Enter 1 for PC dispersion and 0 for HR dispersion term\")",
         " Enter 1 for PC dispersion and 0 for HR dispersion term\n"},
        {"1\n0\n1\n2.5E0\n",
         "vlefit: input.TXT, line 4: \"2.5E0\" is not an integer "
         "(site_count, step 4 \"Enter the number of association sites (1 to 4)\")",
         "            1\n Enter the number of association sites (1 to 4)\n"},
        {"1\n0\n0\n33.0 abc\n",
         "vlefit: input.TXT, line 4: \"abc\" is not a real number (u0, step 5 \"Enter v00, u0\")",
         " Enter v00, u0\n"},
        {"1\n0\n0\n33.0\n",
         "vlefit: input.TXT, line 5: end of file while reading u0 (step 5 \"Enter v00, u0\")", " Enter v00, u0\n"},
        {"1\n0\n0\n33.0 190.0\n1.5\n0 0\n0 0\n0\n16.04\n1e-8\n100.\n",
         "vlefit: input.TXT, line 11: \"100.\" is not an integer (max_iterations, step 12 \"Enter the maximum "
         "number of iterations    for solving nonlinear equations\")",
         "   0.100000000000000E-007\n Enter the maximum number of iterations    for solving nonlinear equations\n"},
        {head + "99999999999\n",
         "vlefit: input.TXT, line 12: \"99999999999\" is out of the range of a 32-bit integer (number of "
         "vapour-pressure points, step 13 \"Enter number of data points for vapor pressure\")",
         " Enter number of data points for vapor pressure\n"},
        {head + "2\n1\n150 1000\n160\n",
         "vlefit: input.TXT, line 16: end of file while reading P_exp of vapour-pressure point 2 "
         "(step 15 \"Enter the vapor pressure data as T(K) P(KPa)\")",
         "    150.000000000000        1000.00000000000     \n"},
        {head + "0\n1\nT=150 0.02\n",
         "vlefit: input.TXT, line 14: \"T=150\" is not a real number (T of density point 1, step 16 \"Enter "
         "the saturated liquid density data as T(K) rho_l(mole/cc)\")",
         " Enter the saturated liquid density data as T(K) rho_l(mole/cc)\n"},
    };
    for (const Case& c : cases) {
        const DeckRun run = run_deck(c.deck);
        EXPECT_FALSE(run.result.ok) << c.deck;
        EXPECT_EQ(run.result.error, c.error) << c.deck;
        ASSERT_GE(run.console.size(), c.console_tail.size()) << c.deck;
        EXPECT_EQ(run.console.substr(run.console.size() - c.console_tail.size()), c.console_tail) << c.deck;
    }
}

TEST(InputDeck, SuspiciousLinesAreWarnedAtTheirLine) {
    struct Case {
        std::string deck;
        std::string code;     // of the only warning; empty: none
        int32_t line;
        std::string message;  // part of it
    };
    const std::string tail = "1\n0\n150 1000\n";  // one vapour-pressure point on line 14
    const Case cases[] = {
        {std::string("1\n0\n0\n") + middle_of_deck + tail, "", 0, ""},
        // Values separated by a comma without a blank are values.
        {std::string("1\n0\n0\n33.0,190.0\n") + (std::strchr(middle_of_deck, '\n') + 1) + tail, "", 0, ""},
        {std::string("1\n0\n0\n21,6392 150,03 v00, u0\n") + (std::strchr(middle_of_deck, '\n') + 1) + tail,
         "deck-decimal-comma", 4, "this line gives v00 = 21 and u0 = 6392 and leaves \"150,03 v00, u0\""},
        {std::string("1\n0\n0\n") + middle_of_deck + "1\n0\n150,3 1000,5\n", "deck-decimal-comma", 14,
         "T = 150 and P_exp = 3"},
        {std::string("1\n0\n0\n33.0 190.0 1.5\n") + (std::strchr(middle_of_deck, '\n') + 1) + tail,
         "deck-numeric-remark", 4, "\"1.5\" after v00 = 33 and u0 = 190 is not read"},
        {std::string("1\n0\n0\n") + middle_of_deck + "2\n0\n150 1000 0.5\n160 2000 0.7\n",
         "deck-numeric-remark", 14, "(so do 1 more data lines)"},
        // A site-count line though association is off: v00 = 2, u0 from the next line.
        {std::string("1\n0\n0\n2\n") + middle_of_deck + tail, "deck-read-spans-lines", 4,
         "v00 = 2 is alone on this line and u0 is read from line 5: with association off (line 3)"},
        {std::string("1\n0\n0\n") + middle_of_deck + "2\n0\n150\n1000\n160 2000\n", "deck-read-spans-lines", 14,
         "T is alone on this line and P_exp is read from line 15"},
    };
    for (const Case& c : cases) {
        const DeckRun run = run_deck(c.deck);
        ASSERT_TRUE(run.result.ok) << c.deck << run.result.error;
        ASSERT_EQ(run.result.warnings.empty(), c.code.empty()) << c.deck;
        if (c.code.empty()) continue;
        const Warning& w = run.result.warnings.front();
        EXPECT_EQ(w.code, c.code) << c.deck;
        const std::string place = "input.TXT, line " + std::to_string(c.line) + ": ";
        EXPECT_EQ(w.message.rfind(place, 0), 0u) << w.message;
        EXPECT_EQ(w.line.rfind("vlefit: " + place + "warning: ", 0), 0u) << w.line;
        EXPECT_NE(w.message.find(c.message), std::string::npos) << w.message;
    }
}

TEST(InputDeck, SemicolonsAndUtf16AreNamed) {
    const DeckRun semicolons = run_deck("1\n0\n0\n33.0;190.0\n");
    EXPECT_EQ(semicolons.result.error,
              "vlefit: input.TXT, line 4: \"33.0;190.0\" is not a real number (a semicolon does not separate "
              "values: use blanks or a comma) (v00, step 5 \"Enter v00, u0\")");
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("1\n0\n0\n")) utf16 += std::string(1, c) + '\0';
    const DeckRun wide = run_deck(utf16);
    EXPECT_FALSE(wide.result.ok);
    EXPECT_NE(wide.result.error.find("line 1: the line holds NUL bytes: the deck is not plain text but UTF-16"),
              std::string::npos)
        << wide.result.error;
    EXPECT_NE(wide.result.error.find("save it as plain text (ASCII or UTF-8)"), std::string::npos);
    std::string no_mark;
    for (char c : std::string("1\n0\n0\n")) no_mark += std::string(1, c) + '\0';
    EXPECT_NE(run_deck(no_mark).result.error.find("(UTF-16 or UTF-32?)"), std::string::npos);
}

TEST(InputDeck, MissingDeckFileIsNamed) {
    DeckContents contents;
    std::ostringstream console;
    const std::string path = "no-such-directory/input.TXT";
    const DeckReadResult result = read_input_deck_file(path, console, contents);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.rfind("vlefit: cannot open the input deck \"" + path + "\"", 0), 0u) << result.error;
    EXPECT_TRUE(console.str().empty());
}

}  // namespace
}  // namespace vlefit
