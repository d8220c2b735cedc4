// Decks that once crashed, tripped a sanitizer or hung a run (found by the
// fuzz targets of fuzz/ or reported by hand). Each runs a whole run and must
// end with one of the program's exit statuses, every error line its own
// "vlefit: " message, and no temporary report file left behind. Sanitizer
// reports are caught by the sanitizer build (make asan).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/first_family.hpp"
#include "driver/run_fit.hpp"
#include "targets.hpp"

using namespace vlefit;
namespace fs = std::filesystem;

namespace {

struct Regression {
    const char* deck;   // in tests/data/fuzz-regressions
    const char* fault;  // what the deck did before it was fixed
};

void PrintTo(const Regression& r, std::ostream* out) { *out << r.deck; }

// Fixed: these must pass. The deck checks now refuse all three decks; the
// saturation solve itself no longer converts log10(inf) to int either (see
// the scale-exponent tests of the saturation solve).
const std::vector<Regression> fixed_faults = {
    {"known-tiny-segment-number.txt",
     "m = 1e-310 on line 6: the start density overflowed and scale_exponent converted "
     "log10(inf) to int (undefined behaviour)"},
    {"known-huge-iteration-limit.txt",
     "v00 = 2.2e-308 with an iteration limit of 2147483647 on line 12: the run took days"},
    {"slow-corrupted-points.txt",
     "the methane example with mangled point lines (a pressure of -60280012, a T of 9929.76 K, "
     "deck lines read as points): 6,079 non-convergence lines, 5.8 s in a Release build and "
     "25 s under the sanitizers"},
    {"known-rho-1e-300.txt",
     "a liquid density of 1e-300 mol/cm3: the squared residual overflowed, NaN parameters on the command "
     "line, v00 = -33.9 and u0 = -51.6 in the classic run, exit status 0"},
    {"known-p-1e-300.txt", "a vapour pressure of 1e-300 kPa: NaN parameters, exit status 0"},
    {"known-T-1e-300.txt", "a temperature of 1e-300 K: -Inf pressures and an infinite deviation, exit status 0"},
    {"known-decimal-commas.txt", "decimal commas read as separators without a word"},
    {"known-pressures-in-MPa.txt", "pressures in MPa: \"the fit failed\" with exit status 0 and no hint"},
    {"known-swapped-columns.txt", "T and P columns swapped: \"the fit failed\" with exit status 0 and no hint"},
    {"slow-one-point-at-4-K.txt", "one carbon-dioxide point at 4 K: 4 s in a Release build, a libFuzzer timeout"},
    {"slow-co2-point-at-2433-K.txt", "one carbon-dioxide point at 2433 K: a libFuzzer timeout"},
    {"slow-half-kelvin-iteration-limit-10000.txt",
     "one methane point at 0.5 K with an iteration limit of 10000: 3.3 s on the command line"},
};

// The decks above that are a newcomer's mistake or an implausible value: on
// the command line a deck error naming it before any fit, in the classic run
// a warning naming it, and a result that is no NaN and no parameter out of
// its range.
struct Refused {
    const char* deck;
    const char* finding;  // in the error line of the command line and the warning of the classic run
};

const Refused refused_decks[] = {
    {"known-rho-1e-300.txt", "line 63: rho_l_exp of density point 25 = 1e-300 mol/cm3 is implausible"},
    {"known-p-1e-300.txt", "line 14: P_exp of vapour-pressure point 1 = 1e-300 kPa is implausible"},
    {"known-T-1e-300.txt", "line 14: T of vapour-pressure point 1 = 1e-300 K is implausible"},
    {"known-pressures-in-MPa.txt", "line 14: the vapour pressures look like MPa, not kPa"},
    {"known-swapped-columns.txt", "line 14: the vapour-pressure points look like P(kPa) T(K)"},
    {"slow-one-point-at-4-K.txt", "line 14: T of vapour-pressure point 1 = 4 K is implausible"},
    {"slow-co2-point-at-2433-K.txt", "line 14: T of vapour-pressure point 1 = 2433 K is implausible"},
};

std::string test_name(const testing::TestParamInfo<Regression>& info) {
    std::string name;
    for (const char* c = info.param.deck; *c != '\0' && *c != '.'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

class FuzzRegression : public testing::TestWithParam<Regression> {};

}  // namespace

TEST_P(FuzzRegression, EndsWithAClearStatus) {
    const Regression& regression = GetParam();
    char name[] = "/tmp/vlefit-regression-XXXXXX";
    const fs::path dir = mkdtemp(name);
    fs::copy_file(fs::path(VLEFIT_SOURCE_DIR) / "tests/data/fuzz-regressions" / regression.deck,
                  dir / "input.TXT");
    std::ostringstream console, errors;
    std::istringstream keyboard("");
    const int status = run_fit({dir.string(), console, errors, keyboard});

    EXPECT_GE(status, exit_ok) << regression.fault;
    EXPECT_LE(status, exit_solver_stopped) << regression.fault;
    if (status != exit_ok) {
        EXPECT_FALSE(errors.str().empty()) << regression.fault;
    }
    std::istringstream lines(errors.str());
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("vlefit: ", 0), 0u) << line;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string file = entry.path().filename();
        EXPECT_TRUE(file == "input.TXT" || file == "init_guess" || file == "output.txt") << file;
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Fixed, FuzzRegression, testing::ValuesIn(fixed_faults), test_name);

TEST(FuzzRegression, ImplausibleDataAreADeckErrorOnTheCommandLineAndAWarningInTheClassicRun) {
    for (const Refused& r : refused_decks) {
        char name[] = "/tmp/vlefit-regression-XXXXXX";
        const fs::path dir = mkdtemp(name);
        fs::copy_file(fs::path(VLEFIT_SOURCE_DIR) / "tests/data/fuzz-regressions" / r.deck, dir / "input.TXT");
        const std::string deck = (dir / "input.TXT").string();
        for (const bool extended : {true, false}) {
            std::ostringstream console, errors;
            std::istringstream keyboard("");
            CommandLine options;
            options.extended = options.no_pause = extended;
            const RunOutcome outcome = run_fit_outcome({dir.string(), console, errors, keyboard, options});
            const std::string finding = "vlefit: " + deck + ", " + r.finding;
            if (extended) {
                EXPECT_EQ(outcome.status, exit_deck_error) << r.deck;
                EXPECT_FALSE(outcome.fitted) << r.deck;
                EXPECT_EQ(errors.str().rfind(finding, 0), 0u) << errors.str();
                EXPECT_FALSE(fs::exists(dir / "init_guess")) << r.deck;
            } else {
                EXPECT_EQ(outcome.status, exit_ok) << r.deck;
                EXPECT_NE(errors.str().find(std::string(finding).insert(finding.find(": ", 8) + 2, "warning: ")),
                          std::string::npos)
                    << errors.str();
                ASSERT_TRUE(outcome.fitted) << r.deck;
                for (double x : outcome.X) EXPECT_TRUE(std::isfinite(x)) << r.deck;
                // v00, u0 and m in range, or a warning that they are no result.
                if (!(outcome.X[0] > 0.0 && outcome.X[1] >= 0.0 && outcome.X[2] > 0.0)) {
                    EXPECT_NE(errors.str().find("vlefit: warning: the fitted "), std::string::npos) << errors.str();
                }
            }
        }
        fs::remove_all(dir);
    }
}

// The inputs of the other fuzz targets (fuzz/targets.hpp) that once failed:
// every file of tests/data/fuzz-regressions/<target>/ replayed as the
// target runs it, which must end as the program should (its exit statuses,
// its error lines) with no crash; the sanitizer build (make asan) catches
// what a sanitizer would report.
TEST(FuzzRegression, InputsOfEveryTargetRunAsTheTargetRunsThem) {
    using vlefit_fuzz::Target;
    int replayed = 0;
    for (const Target t : {Target::fit_file, Target::data_table, Target::binary_table, Target::states, Target::record,
                           Target::mixture_result, Target::thermoml}) {
        const fs::path folder = fs::path(VLEFIT_SOURCE_DIR) / "tests/data/fuzz-regressions" / vlefit_fuzz::target_name(t);
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            const vlefit_fuzz::RunFolder run;
            std::string fault;
            EXPECT_NO_THROW(fault = vlefit_fuzz::run_target(t, text.str(), run.path())) << entry.path();
            EXPECT_EQ(fault, "") << entry.path();
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}

// What keeps the fit-file target inside its folder and its work bounded:
// every path that leaves the folder is replaced, whatever key holds it, a
// mixture's interaction parameter is fixed, starts and bootstrap replicas
// are capped; a file that needs none of it is passed on byte for byte.
TEST(FuzzTargets, FitFilesAreConfinedToTheirFolder) {
    struct Case {
        const char* text;
        const char* confined;  // nullptr: unchanged
    };
    const Case cases[] = {
        {"[output]\njson = \"out.json\"\nplot = \"sub/figures\"\n", nullptr},
        {"# kept as written\n[[data]]\nfile = 'webbook.txt'\n", nullptr},
        {"[output]\njson = \"/tmp/x.json\"\n", "\n[output]\njson = \"outside\"\n"},
        {"[output]\ncsv = \"../x.csv\"\n", "\n[output]\ncsv = \"outside\"\n"},
        {"[output]\nhtml = \"a/../../x.html\"\n", "\n[output]\nhtml = \"outside\"\n"},
        {"[output]\nexport = [\"feos:/tmp/x.json\", \"json:in.json\"]\n",
         "\n[output]\nexport = [ \"feos:outside\", \"json:in.json\" ]\n"},
        {"[[data]]\nfile = \"\\u002fetc/passwd\"\n", "\n[[data]]\nfile = \"outside\"\n"},
        {"[parameters]\nstart_from = \"/dev/zero\"\n", "\n[parameters]\nstart_from = \"outside\"\n"},
        {"[[component]]\nname = \"a\"\n[mixture]\nkij = 0.02\n",
         "\n[[component]]\nname = \"a\"\n\n[mixture]\nkij = { fixed = true, start = 0.02 }\n"},
        {"[[component]]\nname = \"a\"\n", "\n[[component]]\nname = \"a\"\n\n[mixture]\nkij = { fixed = true, start = 0.0 }\n"},
        {"[[component]]\nresult = \"r.json\"\n[mixture]\nkij_a = { start = 0.1, fixed = false }\n",
         "\n[[component]]\nresult = \"r.json\"\n\n[mixture]\nkij_a = { fixed = true, start = 0.10000000000000001 }\n"},
        {"[fit]\nstarts = 2\nbootstrap = 20\n", nullptr},
        {"[fit]\nstarts = 1000\nbootstrap = 100000\nseed = 3\n", "\n[fit]\nbootstrap = 20\nseed = 3\nstarts = 2\n"},
        {"not = [TOML\n", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vlefit_fuzz::confined_fit_file(c.text), c.confined ? c.confined : c.text) << c.text;
}

