// A fit file of the second family, SAFT-VR Mie: fitted back from its own
// saturation data to the parameters that made them, from a rough start and
// from the data alone; its documents name the family and validate; its
// exports and records read back to the same model; a fit file's family,
// options and parameters are checked like the first family's.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/run_vlefit.hpp"
#include "equilibrium/critical_point.hpp"
#include "models/saft_vr_mie/family.hpp"
#include "fit/residuals.hpp"
#include "format/number_text.hpp"
#include "models/fluid_model.hpp"
#include "report/export.hpp"

using namespace vlefit;
using testing_support::run_vlefit;
using testing_support::RunResult;
namespace fs = std::filesystem;

namespace {

const int mie = family_index("SAFT-VR Mie");

double relative(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A run of the family's model at values X.
RunInputs mie_inputs(const ParameterValues& X, int association = 0) {
    RunInputs in;
    in.model.family = mie;
    in.model.options = in.family().default_options();
    in.model.options[0] = association;
    in.start = X;
    return in;
}

// Vapour pressures and liquid densities of the model at 20 temperatures,
// solved to 1e-13, as a data file (T_K, psat_kPa, rhoL_mol_per_cc).
std::string synthetic_data(const RunInputs& model, double T_low, double T_high) {
    RunInputs in = model;
    in.solve.tolerance = 1e-13;
    for (int i = 0; i < 20; ++i) {
        const double T = T_low + (T_high - T_low) * i / 19.0;
        in.vapour().emplace_back(T, 1.0, std::nullopt);
        in.density().emplace_back(T, 1.0, std::nullopt);
    }
    const Evaluation ev = evaluate_points(with_fast_evaluation(in), in.start);
    std::string text = "T_K,psat_kPa,rhoL_mol_per_cc\n";
    for (size_t i = 0; i < in.vapour().size(); ++i) {
        EXPECT_TRUE(is_physical(ev.vapour()[i].status)) << in.vapour()[i].T;
        text += shortest(in.vapour()[i].T) + "," + shortest(ev.vapour()[i].p_kPa) + "," +
                shortest(ev.density()[i].rho_liquid) + "\n";
    }
    return text;
}

// Lafitte et al. (2013): methane; Dufal et al. (2015): water, 4C.
const ParameterValues methane = {1.0, 3.7412, 153.36, 12.65, 6.0, 0.0, 0.0, 0.0};
const ParameterValues water = {1.0, 3.0063, 266.68, 17.02, 6.0, 1985.4, 101.69, 0.0};
const char* const names[] = {"m", "sigma_A", "epsilon_K", "lambda_r", "lambda_a", "epsilon_AB_K", "K_AB_A3"};

struct Case {
    const char* name;
    ParameterValues truth;
    int association;
    double T_low, T_high;
    const char* association_key;
    const char* start;  // [parameters], 4 to 8 % off the truth
};

const Case cases[] = {
    {"methane", methane, 0, 95.0, 175.0, "none",
     "m = 1.0\nsigma_A = 3.6\nepsilon_K = 160.0\nlambda_r = 12.0\n"},
    {"water", water, 3, 300.0, 580.0, "4C",
     "m = 1.0\nsigma_A = 3.1\nepsilon_K = 250.0\nlambda_r = 16.0\nepsilon_AB_K = 1900.0\nK_AB_A3 = 95.0\n"},
};

fs::path fitted_folder(const Case& c, const std::string& parameters, std::string& fit_file) {
    const fs::path dir = testing_support::temporary_folder(std::string("families_") + c.name);
    testing_support::write_file(dir / "data.csv", synthetic_data(mie_inputs(c.truth, c.association), c.T_low, c.T_high));
    fit_file = std::string("[model]\nname = \"") + c.name + "\"\nfamily = \"SAFT-VR Mie\"\nassociation = \"" +
               c.association_key + "\"\nmolar_mass_g_per_mol = 18.015\n\n" + parameters +
               "\n[[data]]\nfile = \"data.csv\"\n\n[fit]\ntolerance = 1e-13\n";
    testing_support::write_file(dir / "fit.toml", fit_file);
    return dir;
}

}  // namespace

// Data made by the model at known parameters give those parameters back,
// from a rough start; m is held where one segment is the truth (its bound).
TEST(ModelFamilies, SaftVrMieIsFittedBackFromItsOwnData) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string fit_file;
        const std::string held_m = std::string("[parameters]\nm = { start = 1.0, fixed = true }\n") +
                                   std::string(c.start).substr(std::string(c.start).find('\n') + 1);
        const fs::path dir = fitted_folder(c, held_m, fit_file);
        const RunResult r = run_vlefit(dir, {"fit", "fit.toml", "--json", "r.json", "--export", "json:own.json"});
        ASSERT_EQ(r.status, 0) << r.errors;
        const nlohmann::json doc = nlohmann::json::parse(read(dir / "r.json"));
        EXPECT_EQ(doc["model"]["family"], "SAFT-VR Mie");
        EXPECT_EQ(doc["model"]["association"], c.association_key);
        for (int j = 1; j < 7; ++j) {
            if (c.association == 0 && j >= 5) continue;
            if (j == 4) continue;  // lambda_a held at 6
            EXPECT_LT(relative(doc["parameters"][names[j]]["value"].get<double>(), c.truth[j]), 1e-6) << names[j];
        }
        EXPECT_EQ(doc["model"]["lambda_a"].get<double>(), 6.0);
        // The record reads back to the same model.
        const ParameterRecord own = read_parameter_record((dir / "own.json").string());
        EXPECT_EQ(own.model.family, mie);
        EXPECT_EQ(own.model.options[0], c.association);
        for (int j = 0; j < 7; ++j) {
            if (j == 0 || j == 4) {
                EXPECT_EQ(own.values[j], c.truth[j]);
            } else if (c.association != 0 || j < 5) {
                EXPECT_EQ(own.values[j], doc["parameters"][names[j]]["value"].get<double>()) << names[j];
            }
        }
    }
}

// The critical point of a SAFT-VR Mie model is found by the solve every
// family's model takes, where the family's own search puts it; and p(T, rho)
// of the generic model is the family's own pressure.
TEST(ModelFamilies, SaftVrMieCriticalPointAndPressureThroughTheBoundary) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunInputs in = mie_inputs(c.truth, c.association);
        const FluidModel model = make_fluid_model(in, in.start);
        const saft_vr_mie::ModelCriticalPoint own =
            saft_vr_mie::model_critical_point(saft_vr_mie::parameters_of(in.model.options, in.start));
        ASSERT_TRUE(own.found);
        const CriticalPoint found = model_critical_point(model, 0.9 * own.T_K);
        ASSERT_TRUE(found.found());
        EXPECT_LT(relative(found.T_K, own.T_K), 1e-6);
        EXPECT_LT(relative(found.p_kPa, own.p_Pa / 1000.0), 1e-4);
        const double rho = 0.01;  // mol/cm^3
        const saft_vr_mie::Model mie_model(saft_vr_mie::parameters_of(in.model.options, in.start));
        EXPECT_LT(relative(model_pressure_kPa(model, 300.0, rho * reduced_per_molar(model)),
                           saft_vr_mie::pressure_Pa(mie_model, 300.0, rho) / 1000.0),
                  1e-13);
    }
}

// From the data alone (no starts): the family's own starting sets reach the
// same optimum.
TEST(ModelFamilies, SaftVrMieStartsFromTheDataAlone) {
    const Case& c = cases[0];
    std::string fit_file;
    const fs::path dir = fitted_folder(c, "[parameters]\nm = { start = 1.0, fixed = true }\n", fit_file);
    const RunResult r = run_vlefit(dir, {"fit", "fit.toml", "--json", "r.json"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.console.find("Automatic start:"), std::string::npos) << r.console;
    const nlohmann::json doc = nlohmann::json::parse(read(dir / "r.json"));
    for (int j : {1, 2, 3})
        EXPECT_LT(relative(doc["parameters"][names[j]]["value"].get<double>(), c.truth[j]), 1e-6) << names[j];
}

// The fit file's family, options and parameters are the family's: every
// mistake one error naming the file, line and key.
TEST(ModelFamilies, AFitFileNamesItsFamilysOptionsAndParameters) {
    struct Mistake {
        std::string text;
        std::string message;
    };
    const std::string head = "[model]\nfamily = \"SAFT-VR Mie\"\n";
    const std::string data = "\n[[data]]\nfile = \"data.csv\"\n";
    const std::vector<Mistake> mistakes = {
        {"[model]\nfamily = \"SAFT-VR Miie\"\n" + data, "line 2: [model] family: \"SAFT-VR Miie\" is not a model family (known: \"SAFT\", \"SAFT-VR Mie\")"},
        {head + "dispersion = \"PC\"\n" + data, "line 3: [model]: unknown key \"dispersion\""},
        {head + "association = \"2C\"\n" + data, "line 3: [model] association: \"2C\" is not \"none\", \"2B\", \"3B\" or \"4C\""},
        {head + "\n[parameters]\nv00_cc_per_mol = 20\n" + data, "line 5: [parameters]: unknown key \"v00_cc_per_mol\" (known: m, sigma_A, epsilon_K, lambda_r, lambda_a, epsilon_AB_K, K_AB_A3, start_from)"},
        {head + "\n[parameters]\nlambda_a = 6\n" + data, "line 5: [parameters] lambda_a: a number here is held: give it in [model]"},
        {head + "lambda_a = 6.5\n\n[parameters]\nlambda_a = { start = 6 }\n" + data, "line 3: [model] lambda_a: is also in [parameters]"},
        {head + "lambda_a = 3\n" + data, "line 3: [model] lambda_a: 3 is outside the accepted range 4 to"},
    };
    const fs::path dir = testing_support::temporary_folder("families_mistakes");
    testing_support::write_file(dir / "data.csv", "T_K,psat_kPa\n120,190\n130,370\n140,640\n150,1040\n160,1590\n170,2320\n");
    for (const Mistake& m : mistakes) {
        SCOPED_TRACE(m.text);
        testing_support::write_file(dir / "fit.toml", m.text);
        const RunResult r = run_vlefit(dir, {"fit", "fit.toml"});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.errors.find(m.message), std::string::npos) << r.errors;
    }
    // --fix and --bounds take the family's names, and refuse another's.
    testing_support::write_file(dir / "fit.toml", head + "\n[parameters]\nm = 1.0\nsigma_A = 3.7\nepsilon_K = 150\nlambda_r = 12\n" + data);
    const RunResult wrong = run_vlefit(dir, {"fit", "fit.toml", "--fix", "v00"});
    EXPECT_NE(wrong.errors.find("--fix: \"v00\" is not a parameter of the SAFT-VR Mie model"), std::string::npos)
        << wrong.errors;
    const RunResult right = run_vlefit(dir, {"fit", "fit.toml", "--fix", "m", "--bounds", "lambda_r=10:20"});
    EXPECT_EQ(right.status, 0) << right.errors;
}

// A batch of both families: the first family's columns as always, then the
// family and the second family's parameters under columns of its own.
TEST(ModelFamilies, ABatchSummaryHoldsEachFamilysColumns) {
    const Case& c = cases[0];
    std::string fit_file;
    const std::string held_m = std::string("[parameters]\nm = { start = 1.0, fixed = true }\n") +
                               std::string(c.start).substr(std::string(c.start).find('\n') + 1);
    const fs::path dir = fitted_folder(c, held_m, fit_file);
    fs::copy_file(fs::path(VLEFIT_SOURCE_DIR) / "examples" / "methane_pc.txt", dir / "methane_pc.txt");
    const RunResult r = run_vlefit(dir, {"batch", "-j", "1", "--out", "out", "fit.toml", "methane_pc.txt"});
    ASSERT_EQ(r.status, 0) << r.errors;
    std::istringstream summary(read(dir / "out" / "summary.csv"));
    std::string header, first, second;
    std::getline(summary, header);
    std::getline(summary, first);
    std::getline(summary, second);
    EXPECT_EQ(header.rfind("deck,folder,status,message,dispersion,polar_term,association_sites,vapour_points,"
                           "liquid_density_points,v00_cm3_per_mol,v00_se_cm3_per_mol,u0_K,u0_se_K,",
                           0),
              0u)
        << header;
    EXPECT_NE(header.find(",family,saft_vr_mie_m,saft_vr_mie_m_se,saft_vr_mie_sigma_A,saft_vr_mie_sigma_se_A,"),
              std::string::npos)
        << header;
    EXPECT_NE(first.find(",SAFT-VR Mie,"), std::string::npos) << first;
    EXPECT_NE(second.find(",SAFT,"), std::string::npos) << second;
}
