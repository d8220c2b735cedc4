// Decks that once crashed, tripped a sanitizer or hung a run (found by the
// fuzz targets of fuzz/ or reported by hand). Each runs a whole run and must
// end with one of the program's exit statuses, every error line its own
// "vlefit: " message, and no temporary report file left behind. Sanitizer
// reports are caught by the sanitizer build (make asan).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_fit.hpp"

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
