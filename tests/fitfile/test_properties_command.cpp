// `vlefit properties`: the model of a fit file or a parameter record at the
// states given; each state's values are the properties layer's, a state
// without a solution says so and makes the status 5, and a file or states
// that cannot be used are one error with status 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/run_vlefit.hpp"
#include "driver/command_line.hpp"
#include "driver/properties_command.hpp"
#include "driver/run_fit.hpp"
#include "eos/segment.hpp"
#include "properties/properties.hpp"

using namespace vlefit;
namespace fs = std::filesystem;

namespace {

using Outcome = testing_support::RunResult;

// The argument list is taken by value, so the subcommand can be put in front of it without
// touching the caller's list; the error table below passes its rows through here unchanged.
Outcome properties_in(const fs::path& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "properties");
    return testing_support::run_vlefit(dir, args);
}

// Each parameter is a plain number, so the model is complete without a fit. The same numbers build
// the reference model in the test below, and the two must be changed together because the results
// are compared exactly.
const char* methane = R"([model]
name = "methane"
dispersion = "PC"
molar_mass_g_per_mol = 16.043
cp0 = { form = "polynomial", coefficients = [4.0] }

[parameters]
m = 1.0
sigma_A = 3.7039
u0_K = 150.03
)";

TEST(PropertiesCommand, StatesAreThePropertiesOfTheModel) {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char name[] = "/tmp/vlefit-properties-XXXXXX";
    const fs::path dir = mkdtemp(name);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the command reads it.
    std::ofstream(dir / "methane.toml") << methane;
    std::ofstream(dir / "states.csv") << "T_C,p_MPa\n26.85,1\n";
    // Two temperatures from --T and one row from the CSV make three states, in that order: 120 K
    // is states[0], 250 K is states[1] and the CSV row is states[2]. One unsolved state sets the
    // exit status, yet the document still holds the others.
    const Outcome r = properties_in(dir, {"methane.toml", "--T", "120,250", "--states", "states.csv", "--json", "p.json"});
    EXPECT_EQ(r.status, exit_result_unusable) << r.errors;  // 250 K is above the critical point
    EXPECT_NE(r.console.find("no equilibrium at this temperature"), std::string::npos);
    std::ifstream in(dir / "p.json");
    const nlohmann::json doc = nlohmann::json::parse(in);
    ASSERT_EQ(doc["states"].size(), 3u);

    ModelSpec terms;
    terms.dispersion = Dispersion::pc;
    // The file gives sigma_A, while the model takes a segment volume, so the diameter is converted
    // first. The two zeros belong to a fluid without association.
    const EosModel model(terms, {segment_volume_cc_per_mol(3.7039), 150.03, 1.0, 0.0, 0.0});
    FluidConstants fluid;
    fluid.cp0 = IdealGasHeatCapacity::polynomial(4.0, 0.0, 0.0, 0.0, 0.0);
    fluid.molar_mass_g_per_mol = 16.043;
    const SaturationProperties sat = saturation_properties(model, 120.0, fluid);
    const nlohmann::json& s = doc["states"][0];
    EXPECT_EQ(s["kind"], "saturation");
    // Exact equality holds only if the command does the same arithmetic as the direct call and the
    // JSON text reads back to the same double.
    EXPECT_EQ(s["p_kPa"].get<double>(), sat.p_kPa);
    EXPECT_EQ(s["hvap_kJ_per_mol"].get<double>(), sat.hvap_kJ_per_mol);
    EXPECT_EQ(s["liquid"]["speed_of_sound_m_per_s"].get<double>(), sat.liquid.speed_of_sound_m_per_s);
    EXPECT_EQ(s["second_virial_cm3_per_mol"].get<double>(), second_virial_cc_per_mol(model, 120.0));
    EXPECT_FALSE(doc["states"][1]["solved"].get<bool>());

    // 26.85 C and 1 MPa from the CSV: a gas at 300 K whose pressure is 1000 kPa.
    const nlohmann::json& g = doc["states"][2];
    EXPECT_EQ(g["kind"], "state");
    EXPECT_NEAR(g["T_K"].get<double>(), 300.0, 1e-12);
    // mol/L divided by 1000 is mol/cm^3, the unit state_properties takes. Putting the reported
    // density back into the model must return the 1 MPa that was asked for, which checks the
    // density solve without repeating it.
    const double rho = g["phase"]["rho_mol_per_L"].get<double>() / 1000.0;
    EXPECT_NEAR(state_properties(model, g["T_K"].get<double>(), rho).p_kPa, 1000.0, 1e-6);

    struct Bad {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Arguments that cannot be understood give the usage status, as "hot" does; well-formed ones
    // that cannot be used give the deck status, as -5 does.
    const std::vector<Bad> bad = {
        {{"methane.toml"}, exit_deck_error, "no states: give --T (and --p) or --states FILE"},
        {{"methane.toml", "--p", "100"}, exit_usage_error, "--p needs --T"},
        {{"methane.toml", "--T", "100,120", "--p", "1,2,3"}, exit_deck_error, "3 pressures for 2 temperatures"},
        {{"methane.toml", "--T", "-5"}, exit_deck_error, "is outside 0 < T <= 10000 K"},
        {{"methane.toml", "--T", "hot"}, exit_usage_error, "--T: \"hot\" is not a number"},
        {{"none.toml", "--T", "100"}, exit_deck_error, "none.toml: cannot open the file: No such file or directory"},
        {{"methane.toml", "--states", "none.csv"}, exit_deck_error, "none.csv: cannot open the file: No such file or directory"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.message);
        const Outcome o = properties_in(dir, b.args);
        EXPECT_EQ(o.status, b.status);
        EXPECT_NE(o.errors.find(b.message), std::string::npos) << o.errors;
    }
    // A fit file whose name is not UTF-8 (Latin-1): its stem, the fluid's
    // name, is written with U+FFFD.
    std::ofstream(dir / "M\xe9thane.toml") << "[model]\ndispersion = \"PC\"\n[parameters]\nm = 1.0\nsigma_A = 3.7\nu0_K = 150.0\n";
    const Outcome latin = properties_in(dir, {"M\xe9thane.toml", "--T", "100", "--json", "latin.json"});
    EXPECT_EQ(latin.status, exit_ok) << latin.errors;
    std::ifstream latin_json(dir / "latin.json");
    // The single byte E9 becomes the three bytes EF BF BD, which are U+FFFD in UTF-8. The parser
    // accepts only valid UTF-8, so a raw E9 in the document would make this parse throw.
    EXPECT_EQ(nlohmann::json::parse(latin_json)["fluid"], "M\xef\xbf\xbdthane");
    // Only m is given. The message names the missing parameter v00, although a file may supply it
    // through sigma_A as the methane one does.
    std::ofstream(dir / "partial.toml") << "[model]\ndispersion = \"PC\"\n[parameters]\nm = 1\n";
    const Outcome partial = properties_in(dir, {"partial.toml", "--T", "100"});
    EXPECT_EQ(partial.status, exit_deck_error);
    EXPECT_NE(partial.errors.find("the properties need every parameter's value; v00 has none"), std::string::npos)
        << partial.errors;
    fs::remove_all(dir);
}

}  // namespace
