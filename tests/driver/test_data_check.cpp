// The data against the model at the start: real data from published and
// perturbed starts pass; each newcomer's mistake on real methane data is
// named by its finding.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/first_family.hpp"
#include "common/real_fluids.hpp"
#include "common/run_vlefit.hpp"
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
            set_start(in, s);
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
    set_start(in, test_data::real_fluid_cases[0].start());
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
    {"all_above_critical", [](RunInputs& in) { in.start[u0_index] = 40.0; }, "data-above-critical", "u0 = 40"},
    // One value mistyped among good ones: 6 decades off the model, within
    // the 10 of any pressure, but 6 from where the others lie.
    {"P_typo_1e6", [](RunInputs& in) { in.vapour()[12].value *= 1e-6; }, "data-implausible-value",
     "P_exp of vapour-pressure point 13 = "},
};

INSTANTIATE_TEST_SUITE_P(Methane, DataMistake, testing::ValuesIn(mistakes),
                         [](const testing::TestParamInfo<Mistake>& info) { return std::string(info.param.name); });

namespace {

// Methane with its vapour densities, each point placed at line 2, 3, ... of
// "fluid.csv", as a fit file's data.
RunInputs methane_with_vapour_densities(DataSources& sources) {
    RunInputs in = test_data::load_real_fluid(test_data::real_fluid_cases[0]);
    set_start(in, test_data::real_fluid_cases[0].start());
    for (const test_data::SaturationDataPoint& p : test_data::load_saturation_data("Methane.csv"))
        in.sets[2].points.push_back({p.T_K, p.rhoV});
    for (size_t k = 0; k < 3; ++k)
        for (size_t i = 0; i < in.sets[k].points.size(); ++i) sources[k].push_back({"fluid.csv", static_cast<int>(i) + 2, "", ""});
    return in;
}

}  // namespace

// A fit file's values one by one against the model: the real data from their
// published and perturbed starts pass; a single mistyped or denormal value of
// any kind is named by its file, line and temperature.
TEST(ValueCheck, SingleValuesOfAFitFilesDataAreNamed) {
    unsigned long long state = 20270104;
    for (const test_data::RealFluidCase& c : test_data::real_fluid_cases) {
        RunInputs in = test_data::load_real_fluid(c);
        DataSources sources;
        for (size_t k = 0; k < 2; ++k) sources[k].resize(in.sets[k].points.size(), {"fluid.csv", 2, "", ""});
        for (int k = 0; k < 20; ++k) {
            const ParameterVector s = k == 0 ? c.start() : test_data::perturbed_start(c, state);
            set_start(in, s);
            const DataCheck check = check_values_against_model(in, evaluate_points(in, in.start), sources);
            EXPECT_TRUE(check.findings.empty()) << c.name << " start " << k << "\n" << codes(check);
        }
    }
    const struct {
        const char* name;
        size_t set, point;
        double factor;  // the value times this; 0: the smallest denormal
        const char* named;
    } cases[] = {
        {"vapour pressure 1e6 too small", 0, 12, 1e-6, "fluid.csv, line 14: the vapour pressure at "},
        {"vapour pressure denormal", 0, 12, 0.0, "below 1e-30 kPa"},
        {"liquid density 1e5 too large", 1, 3, 1e5, "fluid.csv, line 5: the liquid density at "},
        {"vapour density 1e-5 too small", 2, 20, 1e-5, "fluid.csv, line 22: the vapour density at "},
    };
    for (const auto& c : cases) {
        DataSources sources;
        RunInputs in = methane_with_vapour_densities(sources);
        double& value = in.sets[c.set].points[c.point].value;
        value = c.factor == 0.0 ? 4.9406564584124654e-324 : value * c.factor;
        const DataCheck check = check_values_against_model(in, evaluate_points(in, in.start), sources);
        ASSERT_EQ(check.findings.size(), 1u) << c.name << "\n" << codes(check);
        EXPECT_TRUE(check.refused);
        EXPECT_EQ(check.findings[0].code, "data-implausible-value");
        EXPECT_EQ(check.findings[0].severity, Severity::warning);
        EXPECT_NE(check.findings[0].message.find(c.named), std::string::npos) << c.name << "\n" << codes(check);
    }
}

// The fit file of one mistyped vapour pressure (1e6 times too small) is
// refused before the fit, naming the data file's line; it used to be fitted,
// frozen at its start, and reported converged with exit status 0.
TEST(ValueCheck, FitFileWithAMistypedValueIsRefused) {
    namespace fs = std::filesystem;
    using namespace testing_support;
    const fs::path dir = temporary_folder("typo");
    std::ifstream in(fs::path(VLEFIT_SOURCE_DIR) / "tests/data/Methane_webbook.txt");
    std::string text, line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (n == 14) {
            const size_t tab = line.find('\t'), next = line.find('\t', tab + 1);
            line = line.substr(0, tab + 1) + "0.000000459786425683" + line.substr(next);
        }
        text += line + "\n";
    }
    write_file(dir / "webbook_typo.txt", text);
    write_file(dir / "fit.toml", "[model]\ndispersion = \"PC\"\nmolar_mass_g_per_mol = 16.043\n[parameters]\nm = 1.0\n"
                                 "sigma_A = 3.7\nu0_K = 150.0\n[[data]]\nfile = \"webbook_typo.txt\"\n[output]\n"
                                 "json = \"results.json\"\n");
    const RunResult r = run_vlefit(dir, {"fit", (dir / "fit.toml").string()});
    EXPECT_EQ(r.status, exit_deck_error) << r.errors;
    EXPECT_NE(r.errors.find("webbook_typo.txt, line 14: the vapour pressure at 133.8527378 K = "), std::string::npos)
        << r.errors;
    EXPECT_NE(r.errors.find("1e6 times below the model's 460.8 kPa"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find(nothing_fitted_values), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists(dir / "results.json"));
    fs::remove_all(dir);
}
