// Golden runs: the console transcript, "init_guess" and "output.txt" of whole
// runs compared byte for byte with stored files. The stored files were made by
// the program itself; any change to them must be deliberate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/first_family.hpp"
#include "driver/run_fit.hpp"

using namespace vlefit;
namespace fs = std::filesystem;

namespace {

struct GoldenCase {
    const char* name;  // folder under tests/golden
    const char* deck;  // relative to the source tree
};

std::ostream& operator<<(std::ostream& os, const GoldenCase& c) { return os << c.name; }

const GoldenCase golden_cases[] = {
    {"methane_pc", "examples/methane_pc.txt"},
    {"hexane_hr", "examples/hexane_hr.txt"},
    {"methanol_pc_2b", "examples/methanol_pc_2b.txt"},
    {"co2_pc_quadrupolar", "examples/co2_pc_quadrupolar.txt"},
    // 3 + 2 points near the published methane set
    {"methane_small", "tests/golden/decks/methane_small.txt"},
    // xp just above 1: every evaluation inadmissible
    {"methane_xp_out", "tests/golden/decks/methane_xp_out.txt"},
    // PC n-hexane from a rough start: failed, supercritical and unstable
    // points during the fit, each with its console lines
    {"hexane_pc_rough", "tests/golden/decks/hexane_pc_rough.txt"},
    // density points only: the density loop starts from the fixed pair; the
    // fit ends on its Jacobian limit, which the error stream says
    {"methanol_density_only", "tests/golden/decks/methanol_density_only.txt"},
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class GoldenRun : public ::testing::TestWithParam<GoldenCase> {};

}  // namespace

TEST_P(GoldenRun, TranscriptAndReportsMatchByteForByte) {
    const GoldenCase& c = GetParam();
    const fs::path source(VLEFIT_SOURCE_DIR);
    const fs::path expected = source / "tests/golden" / c.name;

    char name[] = "/tmp/vlefit-golden-XXXXXX";
    const fs::path dir = mkdtemp(name);
    fs::copy_file(source / c.deck, dir / "input.TXT");

    std::ostringstream console, errors;
    std::istringstream keyboard("");
    const int status = run_fit(RunEnvironment{dir.string(), console, errors, keyboard});

    EXPECT_EQ(status, 0) << errors.str();
    // Messages name the deck by its path; compared as if run in its folder.
    std::string error_text = errors.str();
    const std::string prefix = dir.string() + "/";
    for (size_t at; (at = error_text.find(prefix)) != std::string::npos;) error_text.erase(at, prefix.size());
    EXPECT_EQ(error_text, slurp(expected / "stderr.txt"));
    EXPECT_EQ(console.str(), slurp(expected / "console.txt"));
    EXPECT_EQ(slurp(dir / "init_guess"), slurp(expected / "init_guess"));
    EXPECT_EQ(slurp(dir / "output.txt"), slurp(expected / "output.txt"));
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Decks, GoldenRun, ::testing::ValuesIn(golden_cases),
                         [](const auto& info) { return std::string(info.param.name); });
