// The data against the model at the start: real data from published and
// perturbed starts pass; each newcomer's mistake on real methane data is
// named by its finding.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/real_fluids.hpp"
#include "deck/data_check.hpp"

using namespace vlefit;

namespace {

// g/mol, for the density unit check.
double molecular_weight(const std::string& data_file) {
    if (data_file == "Methane.csv") return 16.0428;
    if (data_file == "n-Hexane.csv") return 86.17536;
    if (data_file == "CarbonDioxide.csv") return 44.0098;
    if (data_file == "Acetone.csv") return 58.07914;
    if (data_file == "Methanol.csv") return 32.04186;
    return 18.015268;  // water
}

DeckLines lines_for(const RunInputs& in) {
    DeckLines lines;
    lines.u0 = 4;
    int32_t line = 14;
    for (size_t i = 0; i < in.vapour().size(); ++i, ++line) lines.vapour.push_back({line, line});
    for (size_t i = 0; i < in.density().size(); ++i, ++line) lines.density.push_back({line, line});
    return lines;
}

DataCheck check_at_start(const RunInputs& in) {
    return check_data_against_model(in, evaluate_points(in, in.start), "input.TXT", lines_for(in));
}

std::string codes(const DataCheck& check) {
    std::string all;
    for (const Warning& w : check.findings) all += w.code + " | " + w.message + "\n";
    return all;
}

}  // namespace

// Every fluid and model of the real data, from the published set and from
// starts 30 % off it: no finding (the thresholds leave room to spare).
TEST(DataCheck, RealDataFromPublishedAndPerturbedStartsPass) {
    unsigned long long state = 20261221;
    for (const test_data::RealFluidCase& c : test_data::real_fluid_cases) {
        RunInputs in = test_data::load_real_fluid(c);
        in.molecular_weight = molecular_weight(c.data_file);
        for (int k = 0; k < 20; ++k) {
            const ParameterVector s = k == 0 ? c.start() : test_data::perturbed_start(c, state);
            in.start = from_vector(s.data());
            const DataCheck check = check_at_start(in);
            EXPECT_FALSE(check.refused) << c.name << " start " << k << "\n" << codes(check);
        }
    }
}

struct Mistake {
    const char* name;
    std::function<void(RunInputs&)> make;
    const char* code;   // of the first finding
    const char* named;  // in its message
};

void PrintTo(const Mistake& m, std::ostream* out) { *out << m.name; }

class DataMistake : public testing::TestWithParam<Mistake> {};

TEST_P(DataMistake, IsNamed) {
    const Mistake& m = GetParam();
    RunInputs in = test_data::load_real_fluid(test_data::real_fluid_cases[0]);  // methane, PC, published
    in.molecular_weight = 16.0428;
    in.start = from_vector(test_data::real_fluid_cases[0].start().data());
    m.make(in);
    const DataCheck check = check_at_start(in);
    ASSERT_FALSE(check.findings.empty()) << m.name;
    EXPECT_EQ(check.refused, std::strcmp(m.code, "data-above-critical") != 0);
    EXPECT_EQ(check.findings.front().code, m.code) << codes(check);
    EXPECT_NE(check.findings.front().message.find(m.named), std::string::npos) << codes(check);
    EXPECT_EQ(check.findings.front().line.rfind("vlefit: input.TXT", 0), 0u) << check.findings.front().line;
    EXPECT_NE(check.findings.front().line.find("warning: "), std::string::npos);
}

const Mistake mistakes[] = {
    {"MPa", [](RunInputs& in) { for (auto& p : in.vapour()) p.value /= 1000; }, "data-pressure-unit", "MPa"},
    {"bar", [](RunInputs& in) { for (auto& p : in.vapour()) p.value /= 100; }, "data-pressure-unit", "bar"},
    {"Pa", [](RunInputs& in) { for (auto& p : in.vapour()) p.value *= 1000; }, "data-pressure-unit", "Pa,"},
    {"g_per_cm3", [](RunInputs& in) { for (auto& p : in.density()) p.value *= 16.0428; },
     "data-density-unit", "g/cm3"},
    {"swapped", [](RunInputs& in) { for (auto& p : in.vapour()) std::swap(p.T, p.value); },
     "data-swapped-columns", "swapped"},
    {"T_half_kelvin", [](RunInputs& in) { in.vapour()[0].T = 0.5; }, "data-implausible-temperature", "0.5 K"},
    {"T_4K", [](RunInputs& in) { in.density()[3].T = 4.0; }, "data-implausible-temperature", "density point 4"},
    {"T_1e_minus_300", [](RunInputs& in) { in.vapour()[0].T = 1e-300; }, "data-implausible-temperature", "1e-300"},
    {"T_2433K", [](RunInputs& in) { in.vapour()[5].T = 2433.0; }, "data-implausible-temperature", "2433 K"},
    {"P_1e_minus_300", [](RunInputs& in) { in.vapour()[2].value = 1e-300; }, "data-implausible-value", "1e-300 kPa"},
    {"rho_1e_minus_300", [](RunInputs& in) { in.density()[0].value = 1e-300; }, "data-implausible-value",
     "rho_l_exp of density point 1"},
    {"all_above_critical", [](RunInputs& in) { in.start.u0 = 40.0; }, "data-above-critical", "u0 = 40"},
};

INSTANTIATE_TEST_SUITE_P(Methane, DataMistake, testing::ValuesIn(mistakes),
                         [](const testing::TestParamInfo<Mistake>& info) { return std::string(info.param.name); });
