// A fit described in a TOML file: every mistake one clear error naming the
// file, line and key, with nothing written; a converted deck fits to the
// deck's parameters; a WebBook table in MPa and mol/L fits as the CSV in kPa
// and mol/cm3; the file's settings give way to the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/run_vlefit.hpp"
#include "data/thermoml.hpp"
#include "driver/batch.hpp"
#include "driver/command_line.hpp"
#include "driver/convert.hpp"
#include "driver/run_fit.hpp"
#include "eos/segment.hpp"
#include "fitfile/fit_file.hpp"

using namespace vlefit;
using testing_support::run_vlefit;
using testing_support::RunResult;
namespace fs = std::filesystem;

namespace {

fs::path temporary_folder() { return testing_support::temporary_folder("fitfile"); }

void write(const fs::path& path, const std::string& text) { testing_support::write_file(path, text); }

nlohmann::json read_json(const fs::path& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in);
}

std::vector<std::string> file_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().lexically_relative(dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Published PC-SAFT methane (Gross and Sadowski 2001) as a start.
const std::string methane_model = R"([model]
name = "methane"
dispersion = "PC"
molar_mass_g_per_mol = 16.043
)";

const std::string methane_parameters = R"(
[parameters]
m = 1.0
sigma_A = 3.7039
u0_K = 150.03
)";

TEST(FitFile, EveryMistakeIsOneErrorNamingFileLineAndKeyAndNothingIsWritten) {
    struct Case {
        std::string text;
        std::string message;  // part of the one error line
    };
    const std::string data = "\n[[data]]\nfile = \"Methane.csv\"\n";
    const std::string fine = methane_model + methane_parameters + data;
    const std::vector<Case> cases = {
        {"[model\n", "fit.toml, line 1: not a TOML file"},
        {fine + "[modle]\n", "line 13: the file: unknown key \"modle\""},
        {"[model]\ndispersion = \"SAFT\"\n" + methane_parameters + data, "line 2: [model] dispersion: \"SAFT\" is not \"PC\" or \"HR\""},
        {"[model]\ndispersion = 1\n" + methane_parameters + data, "line 2: [model] dispersion: must be a string, not a whole number"},
        {"[model]\nname = \"x\"\n" + methane_parameters + data, "line 1: [model]: dispersion is missing"},
        {"[model]\ndispersion = \"HR\"\n[parameters]\nm = 1\nv00_cc_per_mol = 20\nu0_K = 150\n" + data,
         "[model]: e_ii_K is missing"},
        {"[model]\ndispersion = \"PC\"\nassociation = \"2C\"\n" + methane_parameters + data,
         "line 3: [model] association: \"2C\" is not"},
        {"[model]\ndispersion = \"PC\"\npolar = \"dipolar\"\nmoment = 1.7\n" + methane_parameters + data,
         "[model]: polar_fraction is missing"},
        {methane_model + "\n[parameters]\nm = \"three\"\nsigma_A = 3.7\nu0_K = 150\n" + data,
         "line 7: [parameters] m: \"three\" is not a number or \"auto\""},
        {methane_model + "\n[parameters]\nm = 1\nsigma = 3.7\nu0_K = 150\n" + data, "line 8: [parameters]: unknown key \"sigma\""},
        {methane_model + "\n[parameters]\nm = 1\nsigma_A = 3.7\nv00_cc_per_mol = 20\nu0_K = 150\n" + data,
         "sigma_A and v00_cc_per_mol are the same parameter"},
        {methane_model + methane_parameters + "moment = { start = 1.0 }\n" + data,
         "line 10: [parameters] moment: the model has no polar term"},
        {methane_model + "\n[parameters]\nm = 1\nv00_cc_per_mol = 5000\nu0_K = 150\n" + data,
         "line 8: [parameters] v00_cc_per_mol: 5000 is outside the accepted range 0.1 to 1000"},
        {methane_model + "\n[parameters]\nm = { fixed = true }\nsigma_A = 3.7\nu0_K = 150\n" + data,
         "line 7: [parameters] m: a fixed parameter needs a start value"},
        {methane_model + "\n[parameters]\nm = { start = 1, lower = 2, upper = 1 }\nsigma_A = 3.7\nu0_K = 150\n" + data,
         "lower must be below upper"},
        {methane_model + "\n[parameters]\nm = { start = 1, low = 0.5 }\nsigma_A = 3.7\nu0_K = 150\n" + data,
         "line 7: [parameters] m: unknown key \"low\""},
        {methane_model + methane_parameters, "no [[data]] entry"},
        {methane_model + methane_parameters + "\n[[data]]\nweight = 2\n", "line 11: [[data]]: file is missing"},
        {methane_model + methane_parameters + "\n[[data]]\nfile = \"none.csv\"\n", "none.csv"},
        {methane_model + methane_parameters + "\n[[data]]\nfile = \"bad.csv\"\n", "bad.csv, line 1, column 2: column \"psat_kpa\": unknown unit \"kpa\""},
        {methane_model + methane_parameters + "\n[[data]]\nfile = \"Methane.csv\"\nT_min_K = 300\n",
         "no data point within T_min_K to T_max_K"},
        {fine + "\n[[data]]\nfile = \"Methane.csv\"\nweight = 2\n", "differs from the weight"},
        // The further kinds of data, the targets and the losses.
        {methane_model + methane_parameters + "\n[[data]]\nfile = \"wl.csv\"\n",
         "wl.csv, line 1, column 2 (\"wL_m_per_s\"): speeds of sound of the saturated liquid need the ideal-gas heat "
         "capacity and the molar mass: give [model] cp0"},
        {methane_model + methane_parameters + "\n[[data]]\nfile = \"w.csv\"\n",
         "w.csv, line 1, column 2 (\"w_m_per_s\"): single-phase speeds of sound need the ideal-gas heat capacity"},
        {methane_model + methane_parameters + "\n[[data]]\nfile = \"rho.csv\"\n",
         "rho.csv, line 1, column 2: column \"rho_mol_per_cc\" is a single-phase property at the row's T and p"},
        {methane_model + methane_parameters + "\n[[data]]\nfile = \"u0.csv\"\n",
         "u0.csv, line 2, column 3: the uncertainty 0 of \"psat_kPa\" at 100 K must be > 0"},
        {fine + "sets = [\"hvp\"]\n", "line 13: [[data]] sets: \"hvp\" is not a kind of data (known: vapour_pressure,"},
        {fine + "sets = [\"hvap\"]\n", "line 13: [[data]] sets: Methane.csv has no column of enthalpy_of_vaporization"},
        {fine + "sets = [\"enthalpy_of_vaporization\"]\n",
         "line 13: [[data]] sets: Methane.csv has no column of enthalpy_of_vaporization"},
        {fine + "sets = []\n", "line 13: [[data]] sets: must be a list of set names"},
        {fine + "sets = [1]\n", "line 13: [[data]] sets: must be set names, not a whole number"},
        {fine + "\n[fit]\nloss = \"bogus\"\n", "[fit] loss: \"bogus\": must be \"linear\" (least squares), \"soft_l1\""},
        {fine + "\n[fit]\nloss_scale = 2\n", "[fit] loss_scale: is the scale of a robust loss"},
        {fine + "\n[fit]\nloss = \"huber\"\nloss_scale = 0\n", "[fit] loss_scale: must be > 0"},
        {fine + "uncertainty = { B = 0 }\n", "line 13: [[data]] uncertainty B: must be > 0"},
        {fine + "uncertainty = { Bx = 1 }\n", "line 13: [[data]] uncertainty: \"Bx\" is not a kind of data"},
        {fine + "uncertainty = 2\n", "line 13: [[data]] uncertainty: must be a table of set names"},
        {fine + "\n[fit]\nloss = \"cauchy\"\nloss_scale = 5e-324\n",
         "line 16: [fit] loss_scale: 5e-324 is below 1e-150: the squares of the rescaled residuals would underflow"},
        {fine + "\n[fit]\nloss = \"soft_l1\"\nloss_scale = inf\n", "line 16: [fit] loss_scale: must be a finite number"},
        {fine + "\n[targets]\nTc_K = 190\n", "[targets] Tc_K: must be a table"},
        {fine + "\n[targets]\nTc_K = { value = 190 }\n", "[targets] Tc_K: uncertainty is missing"},
        {fine + "\n[targets]\npc_kPa = { uncertainty = 10 }\n", "[targets] pc_kPa: value is missing"},
        {fine + "\n[targets]\nTc_K = { value = 190, uncertainty = 0 }\n", "[targets] Tc_K uncertainty: must be > 0"},
        {fine + "\n[targets]\nTc_K = { value = -1, uncertainty = 1 }\n", "[targets] Tc_K value: must be > 0"},
        {fine + "\n[targets]\nZc = { value = 0.3, uncertainty = 0.01 }\n", "[targets]: unknown key \"Zc\" (known: Tc_K, pc_kPa)"},
        {fine + "\n[targets]\npc_kPa = { value = 4600, uncertainty = 10, unit = \"kPa\" }\n",
         "[targets] pc_kPa: unknown key \"unit\""},
        {fine + "\n[fit]\nstarts = 0\n", "[fit] starts: must be within 1 to 1000"},
        // Extremes that would leave the fit at its start as "converged".
        {fine + "weight = 5e-324\n", "line 13: [[data]] weight: 5e-324 is outside the accepted range 1e-06 to 1e+06"},
        {fine + "weight = 1e300\n", "line 13: [[data]] weight: 1e+300 is outside the accepted range"},
        {methane_model + methane_parameters + "\n[[data]]\nfile = \"utiny.csv\"\n",
         "utiny.csv, line 2, column 3: the uncertainty 1e-300 of \"psat_kPa\" = 34 at 100 K is outside the accepted "
         "range of 1e-10 to 1e10 times the value"},
        {fine + "\n[targets]\nTc_K = { value = 1e300, uncertainty = 1 }\n",
         "[targets] Tc_K value: 1e+300 is outside the accepted range 0 to 10000 K"},
        {fine + "\n[targets]\nTc_K = { value = 190, uncertainty = 1e-300 }\n",
         "[targets] Tc_K uncertainty: 1e-300 for the value 190 is outside the accepted range of 1e-10 to 1e10"},
        {fine + "\n[targets]\npc_kPa = { value = 1e-300, uncertainty = 1e300 }\n",
         "[targets] pc_kPa uncertainty: 1e+300 for the value 1e-300 is outside"},
        // A fixed parameter outside its bounds (the file's or the default box's).
        {methane_model + "\n[parameters]\nm = 1\nsigma_A = { start = 3.7, fixed = true, lower = 5.0 }\nu0_K = 150\n" + data,
         "line 8: [parameters] sigma_A: fixed at 21.57092220420189 (as v00, cm3/mol), outside its bounds "
         "[53.2320943581868, 60]"},
        {methane_model + "\n[parameters]\nm = { start = 0.5, fixed = true }\nsigma_A = 3.7\nu0_K = 150\n" + data,
         "line 7: [parameters] m: fixed at 0.5, outside its bounds [0.8, 20]"},
        {fine + "\n[fit]\ntolerance = \"tight\"\n", "[fit] tolerance: must be a number, not a string"},
        {fine + "\n[output]\nexport = [\"bogus:x.json\"]\n", "unknown format \"bogus\""},
        {fine + "\n[output]\npdf = \"x.pdf\"\n", "[output]: unknown key \"pdf\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const fs::path dir = temporary_folder();
        fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "Methane.csv", dir / "Methane.csv");
        write(dir / "bad.csv", "T_K,psat_kpa\n100,34\n");
        write(dir / "wl.csv", "T_K,wL_m_per_s,psat_kPa\n100,1500,34\n");
        write(dir / "w.csv", "T_K,w_m_per_s,p_kPa\n100,1500,1000\n");
        write(dir / "rho.csv", "T_K,rho_mol_per_cc\n100,0.02\n");
        write(dir / "u0.csv", "T_K,psat_kPa,u_psat_kPa\n100,34,0\n");
        write(dir / "utiny.csv", "T_K,psat_kPa,u_psat_kPa\n100,34,1e-300\n");
        // Documents asked for that must not appear.
        write(dir / "fit.toml", c.text + (c.text.find("[output]") == std::string::npos ? "\n[output]\njson = \"r.json\"\n" : ""));
        const std::vector<std::string> before = file_names(dir);
        const RunResult r = run_vlefit(dir, {"fit", "fit.toml", "--csv", "points.csv"});
        EXPECT_EQ(r.status, exit_deck_error);
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
        EXPECT_EQ(file_names(dir), before);
        fs::remove_all(dir);
    }
}

// Options of the command line that the fit cannot hold to: a fixed
// parameter outside the bounds given, weights beyond the accepted range.
// Refused before the fit (exit 64), nothing written.
TEST(FitFile, CommandLineOptionsThatCannotHoldAreRefused) {
    const fs::path dir = temporary_folder();
    fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "Methane.csv", dir / "Methane.csv");
    write(dir / "fit.toml", methane_model + methane_parameters + "\n[[data]]\nfile = \"Methane.csv\"\n");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--fix", "m", "--bounds", "m=1.5:2"}, "vlefit: m is fixed at 1, outside its bounds [1.5, 2]"},
        {{"--fix", "u0", "--bounds", "u0=20:100"}, "vlefit: u0 is fixed at 150.03, outside its bounds [20, 100]"},
        {{"--weights", "1e-300,1"}, "vlefit: the weights must lie within 1e-06 to 1e+06 (got 1e-300, 1)"},
    };
    for (const auto& [options, message] : cases) {
        SCOPED_TRACE(message);
        std::vector<std::string> args{"fit", "fit.toml", "--json", "r.json"};
        args.insert(args.end(), options.begin(), options.end());
        const RunResult r = run_vlefit(dir, args);
        EXPECT_EQ(r.status, exit_usage_error);
        EXPECT_NE(r.errors.find(message), std::string::npos) << r.errors;
        EXPECT_FALSE(fs::exists(dir / "r.json"));
    }
    // kappa and epsilon without association are held whatever their bounds.
    EXPECT_EQ(run_vlefit(dir, {"fit", "fit.toml", "--fix", "kappa,epsilon"}).status, exit_ok);
    fs::remove_all(dir);
}

// Every example deck, converted, fits from its fit file to the deck's own
// parameters.
TEST(FitFile, ConvertedDecksFitToTheDecksParameters) {
    for (const char* deck : {"methane_pc.txt", "hexane_hr.txt", "methanol_pc_2b.txt", "co2_pc_quadrupolar.txt"}) {
        SCOPED_TRACE(deck);
        const fs::path dir = temporary_folder();
        fs::copy_file(fs::path(VLEFIT_SOURCE_DIR) / "examples" / deck, dir / deck);
        const RunResult converted = run_vlefit(dir, {"convert", deck, "converted"});
        ASSERT_EQ(converted.status, exit_ok) << converted.errors;
        EXPECT_NE(converted.console.find("wrote converted/fit.toml"), std::string::npos);
        const RunResult from_deck = run_vlefit(dir, {deck, "--json", "deck.json"});
        const RunResult from_file = run_vlefit(dir, {"fit", "converted/fit.toml", "--json", "file.json"});
        ASSERT_EQ(from_file.status, from_deck.status) << from_file.errors;
        const nlohmann::json a = read_json(dir / "deck.json");
        const nlohmann::json b = read_json(dir / "file.json");
        for (const char* p : {"v00", "u0", "m", "kappa", "epsilon"}) {
            const double x = a["parameters"][p]["value"].get<double>();
            const double y = b["parameters"][p]["value"].get<double>();
            EXPECT_LE(std::fabs(x - y), 1e-10 * std::fabs(x)) << p;
        }
        // The same documents but for the input's name and the points'
        // sources (a deck's points have none; a fit file's name their file).
        nlohmann::json points = b["points"];
        for (nlohmann::json& point : points) {
            EXPECT_TRUE(point.contains("source"));
            point.erase("source");
        }
        EXPECT_EQ(a["points"], points);
        fs::remove_all(dir);
    }
}

// The same methane states as a WebBook page in MPa and mol/L and as the CSV
// in kPa and mol/cm3; sigma given in the file is v00 of the deck's relation,
// and the result reports it back with its propagated standard error.
TEST(FitFile, WebBookTableFitsAsTheCsvAndSigmaIsReportedBesideV00) {
    const fs::path dir = temporary_folder();
    fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "Methane.csv", dir / "Methane.csv");
    fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "Methane_webbook.txt", dir / "Methane_webbook.txt");
    write(dir / "csv.toml", methane_model + methane_parameters + "\n[[data]]\nfile = \"Methane.csv\"\n");
    write(dir / "webbook.toml", methane_model + methane_parameters + "\n[[data]]\nfile = \"Methane_webbook.txt\"\n");
    const RunResult csv = run_vlefit(dir, {"fit", "csv.toml", "--json", "csv.json"});
    const RunResult webbook = run_vlefit(dir, {"fit", "webbook.toml", "--json", "webbook.json"});
    ASSERT_EQ(csv.status, exit_ok) << csv.errors;
    ASSERT_EQ(webbook.status, exit_ok) << webbook.errors;
    EXPECT_NE(csv.console.find("Data: 25 vapour pressures, 25 liquid densities, 25 vapour densities"), std::string::npos)
        << csv.console;
    const nlohmann::json a = read_json(dir / "csv.json");
    const nlohmann::json b = read_json(dir / "webbook.json");
    for (const char* p : {"v00", "u0", "m"}) {
        const double x = a["parameters"][p]["value"].get<double>();
        EXPECT_NEAR(b["parameters"][p]["value"].get<double>(), x, 1e-8 * std::fabs(x)) << p;
    }
    EXPECT_EQ(a["parameters"]["v00"]["start"].get<double>(), segment_volume_cc_per_mol(3.7039));
    const nlohmann::json& sigma = a["parameters"]["sigma_A"];
    const double v00 = a["parameters"]["v00"]["value"].get<double>();
    const double se_v00 = a["parameters"]["v00"]["standard_error"].get<double>();
    EXPECT_TRUE(sigma["derived"].get<bool>());
    EXPECT_EQ(sigma["value"].get<double>(), segment_diameter_A(v00));
    // Linear propagation checked by a difference of the map.
    const double h = 1e-6 * v00;
    const double slope = (segment_diameter_A(v00 + h) - segment_diameter_A(v00 - h)) / (2.0 * h);
    EXPECT_NEAR(sigma["standard_error"].get<double>(), slope * se_v00, 1e-8 * slope * se_v00);
    EXPECT_NE(csv.console.find("(derived from v00)"), std::string::npos);
    for (double v : {0.1, 2.0, 21.6392, 1000.0}) EXPECT_NEAR(segment_volume_cc_per_mol(segment_diameter_A(v)), v, 1e-13 * v);

    // Without starting values, or with "auto", the starts come from the data
    // and the fit reaches the optimum of the literature start.
    write(dir / "auto.toml", methane_model + "\n[[data]]\nfile = \"Methane.csv\"\n");
    write(dir / "auto_u0.toml", methane_model + "[parameters]\nm = 1.0\nsigma_A = 3.7\nu0_K = \"auto\"\n" +
                                    "\n[[data]]\nfile = \"Methane.csv\"\n");
    for (const char* file : {"auto.toml", "auto_u0.toml"}) {
        SCOPED_TRACE(file);
        const RunResult automatic = run_vlefit(dir, {"fit", file, "--json", "auto.json"});
        ASSERT_EQ(automatic.status, exit_ok) << automatic.errors;
        EXPECT_NE(automatic.console.find("Automatic start: "), std::string::npos);
        const nlohmann::json d = read_json(dir / "auto.json");
        for (const char* p : {"v00", "u0", "m"}) {
            const double x = a["parameters"][p]["value"].get<double>();
            EXPECT_NEAR(d["parameters"][p]["value"].get<double>(), x, 1e-6 * std::fabs(x)) << p;
        }
    }
    const nlohmann::json given = read_json(dir / "auto.json");
    EXPECT_EQ(given["parameters"]["m"]["start"].get<double>(), 1.0);  // a given start is kept

    // The parameter record written by one fit starts the next at its answer;
    // a record of another model is refused.
    ASSERT_EQ(run_vlefit(dir, {"fit", "csv.toml", "--export", "json:record.json"}).status, exit_ok);
    write(dir / "again.toml", "[model]\ndispersion = \"PC\"\n[parameters]\nstart_from = \"record.json\"\n"
                              "[[data]]\nfile = \"Methane.csv\"\n");
    ASSERT_EQ(run_vlefit(dir, {"fit", "again.toml", "--json", "again.json"}).status, exit_ok);
    const nlohmann::json c = read_json(dir / "again.json");
    for (const char* p : {"v00", "u0", "m"}) {
        EXPECT_EQ(c["parameters"][p]["start"], a["parameters"][p]["value"]) << p;
        const double x = a["parameters"][p]["value"].get<double>();
        EXPECT_NEAR(c["parameters"][p]["value"].get<double>(), x, 1e-8 * std::fabs(x)) << p;
    }
    write(dir / "other.toml", "[model]\ndispersion = \"PC\"\nassociation = \"2B\"\n[parameters]\n"
                              "start_from = \"record.json\"\n[[data]]\nfile = \"Methane.csv\"\n");
    const RunResult other = run_vlefit(dir, {"fit", "other.toml"});
    EXPECT_EQ(other.status, exit_deck_error);
    EXPECT_NE(other.errors.find("other.toml, line 5: [parameters] start_from: the record is of another model"),
              std::string::npos)
        << other.errors;
    fs::remove_all(dir);
}

// Second virial coefficients cross zero near the Boyle temperature: their
// residuals are absolute, (model - datum)/u with u = 50 cm3/mol unless the
// data give one, and their deviations are in cm3/mol in every document.
// With relative residuals twelve B points of methane from 0.6 to 3 Tc (B =
// -2.3 and 2.2 cm3/mol among them) pulled its vapour-pressure AAD from
// 0.33 % to 4.4 %; now it stays within 0.05 % of the fit without them.
TEST(FitFile, SecondVirialCoefficientsHaveAbsoluteResidualsAndDeviationsInTheirUnit) {
    const fs::path dir = temporary_folder();
    fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "Methane.csv", dir / "Methane.csv");
    fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "extended" / "Methane-virial.csv", dir / "virial.csv");
    const std::string saturation = methane_model + methane_parameters + "\n[[data]]\nfile = \"Methane.csv\"\n";
    write(dir / "without.toml", saturation);
    write(dir / "with.toml", saturation + "\n[[data]]\nfile = \"virial.csv\"\n");
    ASSERT_EQ(run_vlefit(dir, {"fit", "without.toml", "--json", "without.json"}).status, exit_ok);
    const RunResult with =
        run_vlefit(dir, {"fit", "with.toml", "--json", "with.json", "--csv", "with.csv", "--html", "with.html"});
    ASSERT_EQ(with.status, exit_ok) << with.errors;
    const nlohmann::json a = read_json(dir / "without.json"), b = read_json(dir / "with.json");
    const double p_without = a["aad_percent"]["vapour_pressure"].get<double>();
    const double p_with = b["aad_percent"]["vapour_pressure"].get<double>();
    EXPECT_NEAR(p_with, p_without, 0.05) << p_without << " " << p_with;
    EXPECT_FALSE(a.contains("aad_absolute"));
    EXPECT_TRUE(b["aad_percent"]["second_virial"].is_null());
    const nlohmann::json& B = b["aad_absolute"]["second_virial"];
    EXPECT_EQ(B["unit"], "cm3/mol");
    EXPECT_GT(B["value"].get<double>(), 0.5);
    EXPECT_LT(B["value"].get<double>(), 10.0);
    double sum = 0.0;
    int count = 0;
    for (const nlohmann::json& p : b["points"]) {
        if (p["set"] != "second_virial") continue;
        EXPECT_TRUE(p["deviation_percent"].is_null());
        EXPECT_EQ(p["deviation"].get<double>(), p["model"].get<double>() - p["experimental"].get<double>());
        EXPECT_EQ(p["deviation_unit"], "cm3/mol");
        EXPECT_EQ(p["uncertainty"].get<double>(), 50.0);
        sum += p["absolute_deviation"].get<double>();
        ++count;
    }
    EXPECT_EQ(count, 12);
    EXPECT_NEAR(B["value"].get<double>(), sum / count, 1e-12 * sum);
    // The console's block and the CSV in cm3/mol; a default uncertainty is no
    // per-point one: no warning of mixed residuals.
    EXPECT_NE(with.console.find("deviation/cm3/mol"), std::string::npos) << with.console;
    EXPECT_NE(with.console.find("Average absolute deviation in second virial coefficients (cm3/mol):"),
              std::string::npos);
    EXPECT_EQ(with.errors.find("mixed-residuals"), std::string::npos);
    EXPECT_EQ(with.errors.find("weighed by their uncertainties"), std::string::npos) << with.errors;
    std::ifstream csv(dir / "with.csv");
    std::string header, line, B_row;
    std::getline(csv, header);
    EXPECT_NE(header.find(",deviation_percent,deviation,deviation_unit,status"), std::string::npos) << header;
    while (std::getline(csv, line))
        if (line.rfind("second_virial,", 0) == 0 && B_row.empty()) B_row = line;
    EXPECT_NE(B_row.find(",,"), std::string::npos);
    EXPECT_NE(B_row.find(",cm3/mol,solved"), std::string::npos) << B_row;
    std::ifstream html(dir / "with.html");
    const std::string page((std::istreambuf_iterator<char>(html)), std::istreambuf_iterator<char>());
    EXPECT_NE(page.find("<th>deviation / (cm\u00B3/mol)</th>"), std::string::npos);

    // [[data]] uncertainty sets B's: a tighter one pulls the fit towards B,
    // and per-point uncertainties beside relative residuals are named.
    write(dir / "tight.toml", saturation + "\n[[data]]\nfile = \"virial.csv\"\nuncertainty = { B = 2.0 }\n");
    const RunResult tight = run_vlefit(dir, {"fit", "tight.toml", "--json", "tight.json"});
    ASSERT_NE(tight.status, exit_deck_error) << tight.errors;
    const nlohmann::json t = read_json(dir / "tight.json");
    EXPECT_LT(t["aad_absolute"]["second_virial"]["value"].get<double>(), B["value"].get<double>());
    for (const nlohmann::json& p : t["points"]) {
        if (p["set"] != "second_virial") continue;
        EXPECT_EQ(p["uncertainty"].get<double>(), 2.0);
    }
    EXPECT_NE(tight.errors.find("vlefit: warning: points of the second virial coefficients are weighed by their "
                                "uncertainties, (model - datum)/u, points of the vapour pressures, liquid "
                                "densities and vapour densities have relative residuals"),
              std::string::npos)
        << tight.errors;
    bool named = false;
    for (const nlohmann::json& w : t["warnings"]) named = named || w["code"] == "mixed-residuals";
    EXPECT_TRUE(named);
    // A key for a kind the file does not have, or not a positive number, is an error.
    write(dir / "wrong.toml", saturation + "\n[[data]]\nfile = \"virial.csv\"\nuncertainty = { psat = 2.0 }\n");
    const RunResult wrong = run_vlefit(dir, {"fit", "wrong.toml"});
    EXPECT_EQ(wrong.status, exit_deck_error);
    EXPECT_NE(wrong.errors.find("wrong.toml, line 16: [[data]] uncertainty: virial.csv has no fitted column of "
                                "vapour_pressure"),
              std::string::npos)
        << wrong.errors;
    fs::remove_all(dir);
}

// On clean data (the WebBook methane table) every robust loss with a scale
// far above the residuals (relative deviations of 1e-3) reaches the least
// squares optimum, up to 1e300: soft_l1 at 1e4 once ended at m = 1.01006
// instead of 1.01648 and at 1e6 never left its start, its
// 2 (sqrt(1 + z) - 1) cancelling to nothing.
TEST(FitFile, RobustLossesAtLargeScalesReachTheLeastSquaresOptimum) {
    const fs::path dir = temporary_folder();
    fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "Methane_webbook.txt", dir / "webbook.txt");
    const std::string start = "[model]\ndispersion = \"PC\"\n[parameters]\nm = 1.0\nsigma_A = 3.7\nu0_K = 150.0\n"
                              "[[data]]\nfile = \"webbook.txt\"\n";
    write(dir / "linear.toml", start);
    ASSERT_EQ(run_vlefit(dir, {"fit", "linear.toml", "--json", "linear.json"}).status, exit_ok);
    const nlohmann::json linear = read_json(dir / "linear.json");
    EXPECT_NEAR(linear["parameters"]["m"]["value"].get<double>(), 1.01648, 1e-5);
    for (const char* loss : {"soft_l1", "huber", "cauchy"}) {
        for (const char* scale : {"1e2", "1e4", "1e6", "1e300"}) {
            SCOPED_TRACE(std::string(loss) + " at " + scale);
            write(dir / "robust.toml", start + "[fit]\nloss = \"" + loss + "\"\nloss_scale = " + scale + "\n");
            const RunResult run = run_vlefit(dir, {"fit", "robust.toml", "--json", "robust.json"});
            ASSERT_EQ(run.status, exit_ok) << run.errors;
            const nlohmann::json robust = read_json(dir / "robust.json");
            for (const char* p : {"v00", "u0", "m"}) {
                const double x = linear["parameters"][p]["value"].get<double>();
                EXPECT_NEAR(robust["parameters"][p]["value"].get<double>(), x, 1e-6 * std::fabs(x)) << p;
            }
        }
    }
    fs::remove_all(dir);
}

// The file's settings hold (a fixed parameter keeps its start bit for bit,
// a bound is kept, the documents it names are written beside it) and give
// way to the command line's.
TEST(FitFile, SettingsHoldAndTheCommandLineOverridesThem) {
    const fs::path dir = temporary_folder();
    fs::create_directory(dir / "project");
    fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "Methane.csv", dir / "project/Methane.csv");
    write(dir / "project/fit.toml", methane_model +
                                        "\n[parameters]\nm = { start = 1.0, fixed = true }\nsigma_A = 3.7039\n"
                                        "u0_K = { start = 150.03, lower = 100, upper = 140 }\n"
                                        "\n[[data]]\nfile = \"Methane.csv\"\nT_max_K = 150\n"
                                        "\n[fit]\nstarts = 2\n"
                                        "\n[output]\njson = \"results.json\"\nexport = [\"feos:methane.json\"]\n");
    const RunResult r = run_vlefit(dir, {"fit", "project/fit.toml"});
    ASSERT_TRUE(r.status == exit_ok || r.status == exit_result_unusable) << r.errors;
    const nlohmann::json a = read_json(dir / "project/results.json");
    EXPECT_EQ(a["parameters"]["m"]["value"].get<double>(), 1.0);
    EXPECT_TRUE(a["parameters"]["m"]["fixed"].get<bool>());
    EXPECT_EQ(a["parameters"]["u0"]["at_bound"], "upper");
    EXPECT_LE(a["parameters"]["u0"]["value"].get<double>(), 140.0);
    EXPECT_EQ(a["counts"]["vapour_pressure"].get<int>(), 17);
    EXPECT_TRUE(fs::exists(dir / "project/methane.json"));
    // No init_guess or output.txt without --out.
    EXPECT_FALSE(fs::exists(dir / "init_guess"));
    EXPECT_FALSE(fs::exists(dir / "output.txt"));

    const RunResult o = run_vlefit(dir, {"fit", "project/fit.toml", "--json", "mine.json", "--fix", "v00", "--bounds", "none",
                               "--export", "json:mine_params.json", "--out", "reports"});
    ASSERT_TRUE(o.status == exit_ok || o.status == exit_result_unusable) << o.errors;
    const nlohmann::json b = read_json(dir / "mine.json");
    EXPECT_TRUE(b["parameters"]["v00"]["fixed"].get<bool>());
    EXPECT_FALSE(b["parameters"]["m"]["fixed"].get<bool>());
    EXPECT_TRUE(b["parameters"]["u0"]["at_bound"].is_null());
    EXPECT_TRUE(fs::exists(dir / "mine_params.json"));
    EXPECT_TRUE(fs::exists(dir / "reports/init_guess"));
    EXPECT_TRUE(fs::exists(dir / "reports/output.txt"));

    // In a batch the batch's options hold (one start, no bound on u0 here)
    // and its folders take every document: the file's own [output] is not
    // written.
    fs::remove(dir / "project/results.json");
    fs::remove(dir / "project/methane.json");
    const RunResult batch = run_vlefit(dir, {"batch", "project/fit.toml", "--json", "--out", "batch", "--bounds", "none"});
    EXPECT_EQ(batch.status, exit_ok) << batch.errors;
    const nlohmann::json in_batch = read_json(dir / "batch/fit/results.json");
    EXPECT_TRUE(in_batch["parameters"]["u0"]["at_bound"].is_null());
    EXPECT_TRUE(in_batch["parameters"]["m"]["fixed"].get<bool>());
    EXPECT_FALSE(fs::exists(dir / "project/results.json"));
    EXPECT_FALSE(fs::exists(dir / "project/methane.json"));
    fs::remove_all(dir);
}

}  // namespace

// The further kinds from a fit file: the sets a [[data]] entry names (the
// others of its file passed over), uncertainties, single-phase states with
// their pressure, the critical targets, the loss and cp0 in the inputs.
TEST(FitFile, FurtherKindsTargetsAndLossReachTheInputs) {
    const fs::path dir = temporary_folder();
    fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "extended" / "Methanol.csv", dir / "Methanol.csv");
    write(dir / "states.csv", "T_K,p_MPa,rho_mol_per_l,u_rho_mol_per_l,w_m_per_s\n300,5,24.7,0.01,1140\n");
    write(dir / "fit.toml", R"([model]
dispersion = "PC"
association = "2B"
molar_mass_g_per_mol = 32.04186
cp0 = { form = "DIPPR107", coefficients = [38.34982691, 59.85499814, 972.8897818, 4.893984824, 466.6521066] }

[parameters]
v00_cc_per_mol = 14.35063
u0_K = 188.9
m = 1.5255
kappa = 0.035176
epsilon_K = 2899.5

[[data]]
file = "Methanol.csv"
sets = ["vapour_pressure", "enthalpy_of_vaporization"]
T_max_K = 400

[[data]]
file = "states.csv"
weight = 3

[targets]
Tc_K = { value = 512.5, uncertainty = 0.5 }
pc_kPa = { value = 8103.5, uncertainty = 50 }

[fit]
loss = "huber"
loss_scale = 0.02
)");
    const FitFileInputs made = make_fit_file_inputs(read_fit_file((dir / "fit.toml").string()));
    const RunInputs& in = made.inputs;
    const auto set = [&](const DataKind& kind) -> const DataSet& { return in.sets[kind_position(kind)]; };
    EXPECT_EQ(set(vapour_pressure_kind).points.size(), set(enthalpy_of_vaporization_kind).points.size());
    EXPECT_FALSE(set(vapour_pressure_kind).points.empty());
    EXPECT_TRUE(set(liquid_density_kind).points.empty());  // in the file, not named
    EXPECT_TRUE(set(liquid_speed_of_sound_kind).points.empty());
    EXPECT_TRUE(set(liquid_heat_capacity_kind).points.empty());
    for (const DataPoint& p : set(enthalpy_of_vaporization_kind).points) EXPECT_LE(p.T, 400.0);
    ASSERT_EQ(set(density_kind).points.size(), 1u);
    const DataPoint& rho = set(density_kind).points[0];
    EXPECT_EQ(rho.p_kPa, 5000.0);
    EXPECT_DOUBLE_EQ(rho.value, 0.0247);
    ASSERT_TRUE(rho.uncertainty.has_value());
    EXPECT_DOUBLE_EQ(*rho.uncertainty, 1e-5);
    EXPECT_EQ(set(density_kind).weight, 3.0);
    EXPECT_EQ(set(speed_of_sound_kind).weight, 3.0);
    EXPECT_EQ(set(speed_of_sound_kind).points[0].p_kPa, 5000.0);
    EXPECT_FALSE(set(speed_of_sound_kind).points[0].uncertainty.has_value());
    ASSERT_EQ(set(critical_temperature_kind).points.size(), 1u);
    EXPECT_EQ(set(critical_temperature_kind).points[0].value, 512.5);
    EXPECT_EQ(set(critical_temperature_kind).points[0].uncertainty, 0.5);
    EXPECT_EQ(set(critical_pressure_kind).points[0].value, 8103.5);
    EXPECT_EQ(set(critical_pressure_kind).points[0].uncertainty, 50.0);
    EXPECT_EQ(in.loss.form, LossForm::huber);
    EXPECT_EQ(in.loss.scale, 0.02);
    EXPECT_TRUE(in.cp0.given());
    EXPECT_EQ(in.fluid().molar_mass_g_per_mol, 32.04186);
    EXPECT_LT(in.highest_T(), 500.0);  // the targets are no data temperature

    // The fit from the command line of the reference data and the targets
    // (without the made-up states): exit 0, every set in the document.
    std::ostringstream file;
    file << std::ifstream(dir / "fit.toml").rdbuf();
    std::string text = file.str();
    text = text.substr(0, text.find("[[data]]\nfile = \"states.csv\"")) + "[targets]" +
           text.substr(text.find("[targets]") + 9);
    write(dir / "fit.toml", text.substr(0, text.find("[fit]")));
    const RunResult r = run_vlefit(dir, {"fit", "fit.toml", "--json", "r.json"});
    ASSERT_EQ(r.status, exit_ok) << r.errors;
    const nlohmann::json doc = read_json(dir / "r.json");
    for (const char* name : {"vapour_pressure", "enthalpy_of_vaporization", "critical_temperature", "critical_pressure"})
        EXPECT_TRUE(doc["aad_percent"][name].is_number()) << name;
    EXPECT_FALSE(doc["counts"].contains("liquid_heat_capacity"));
    EXPECT_NE(r.console.find(" SET 10: critical temperatures (K)"), std::string::npos) << r.console;
    fs::remove_all(dir);
}

// Two ThermoML files of methane (from two journals, each with its DOI) fit
// as the equivalent CSV tables with u_ columns: the same parameters to
// 1e-12, every point of the results document naming its file, line and DOI.
// An uncertainty floor above the stated uncertainties weighs every point
// alike; the keys of a ThermoML entry are checked.
TEST(FitFile, ThermoMLFilesFitAsTheCsvWithUncertaintyColumnsAndNameTheirSources) {
    const fs::path dir = temporary_folder();
    const fs::path fixtures = fs::path(VLEFIT_DATA_DIR) / "thermoml";
    for (const char* f : {"methane_a.xml", "methane_b.xml"}) fs::copy_file(fixtures / f, dir / f);
    // The CSV of each file, from the values and uncertainties its reader gives.
    for (const char* f : {"methane_a", "methane_b"}) {
        const data::ThermoMLData d = data::read_thermoml((dir / (std::string(f) + ".xml")).string(), "methane", 16.043);
        std::ostringstream csv;
        csv.precision(17);
        csv << "T_K,psat_kPa,u_psat_kPa,rhoL_mol_per_cc,u_rhoL_mol_per_cc\n";
        std::vector<const data::ThermoMLPoint*> p, rho;
        for (const data::ThermoMLPoint& x : d.points) {
            if (x.quantity == data::Quantity::vapour_pressure) p.push_back(&x);
            if (x.quantity == data::Quantity::liquid_density) rho.push_back(&x);
        }
        ASSERT_EQ(p.size(), 15u);
        for (std::size_t i = 0; i < 15; ++i) {
            ASSERT_EQ(p[i]->T_K, rho[i]->T_K);
            csv << p[i]->T_K << ',' << p[i]->value << ',' << *p[i]->uncertainty << ',' << rho[i]->value << ','
                << *rho[i]->uncertainty << '\n';
        }
        write(dir / (std::string(f) + ".csv"), csv.str());
    }
    const std::string xml_data = "\n[[data]]\nfile = \"methane_a.xml\"\ncompound = \"74-82-8\"\n"
                                 "\n[[data]]\nfile = \"methane_b.xml\"\ncompound = \"Methane\"\nproperties = [\"psat\", \"rhoL\"]\n";
    write(dir / "xml.toml", methane_model + methane_parameters + xml_data);
    write(dir / "csv.toml", methane_model + methane_parameters +
                                "\n[[data]]\nfile = \"methane_a.csv\"\n\n[[data]]\nfile = \"methane_b.csv\"\n");
    const RunResult xml = run_vlefit(dir, {"fit", "xml.toml", "--json", "xml.json"});
    const RunResult csv = run_vlefit(dir, {"fit", "csv.toml", "--json", "csv.json"});
    ASSERT_EQ(xml.status, exit_ok) << xml.errors;
    ASSERT_EQ(csv.status, exit_ok) << csv.errors;
    EXPECT_NE(xml.console.find("Data: 30 vapour pressures, 30 liquid densities"), std::string::npos) << xml.console;
    const nlohmann::json a = read_json(dir / "xml.json");
    const nlohmann::json b = read_json(dir / "csv.json");
    for (const char* p : {"v00", "u0", "m"}) {
        const double x = b["parameters"][p]["value"].get<double>();
        EXPECT_NEAR(a["parameters"][p]["value"].get<double>(), x, 1e-12 * std::fabs(x)) << p;
    }
    ASSERT_EQ(a["points"].size(), 60u);
    std::size_t from_a = 0;
    for (const nlohmann::json& point : a["points"]) {
        const nlohmann::json& source = point["source"];
        const std::string file = source["file"].get<std::string>();
        const bool is_a = file.find("methane_a.xml") != std::string::npos;
        from_a += is_a;
        EXPECT_EQ(source["doi"], is_a ? "10.5555/vlefit.thermoml.a" : "10.5555/vlefit.thermoml.b");
        EXPECT_GT(source["line"].get<int>(), 20);
        EXPECT_GT(point["uncertainty"].get<double>(), 0.0);
    }
    EXPECT_EQ(from_a, 30u);
    EXPECT_FALSE(b["points"][0]["source"].contains("doi"));

    // A floor of 1 % over stated uncertainties of 0.05-0.2 %: every point
    // weighs alike, as the CSV without uncertainty columns would weigh them
    // (up to the common factor 1/0.01, which leaves the optimum).
    write(dir / "floor.toml", methane_model + methane_parameters +
                                  "\n[[data]]\nfile = \"methane_a.xml\"\ncompound = \"methane\"\nuncertainty_floor = 0.01\n"
                                  "\n[[data]]\nfile = \"methane_b.xml\"\ncompound = \"methane\"\nsets = [\"psat\", \"rhoL\"]\n"
                                  "uncertainty_floor = 0.01\n");
    const RunResult floor = run_vlefit(dir, {"fit", "floor.toml", "--json", "floor.json"});
    ASSERT_EQ(floor.status, exit_ok) << floor.errors;
    const nlohmann::json floored = read_json(dir / "floor.json");
    for (const nlohmann::json& point : floored["points"])
        EXPECT_NEAR(point["uncertainty"].get<double>(), 0.01 * point["experimental"].get<double>(),
                    1e-15 * point["experimental"].get<double>());

    // A scale of every stated uncertainty: the same optimum, each point's
    // uncertainty doubled.
    write(dir / "scale.toml", methane_model + methane_parameters +
                                  "\n[[data]]\nfile = \"methane_a.xml\"\ncompound = \"74-82-8\"\nuncertainty_scale = 2\n"
                                  "\n[[data]]\nfile = \"methane_b.xml\"\ncompound = \"Methane\"\nproperties = [\"psat\", \"rhoL\"]\n"
                                  "uncertainty_scale = 2\n");
    const RunResult scaled = run_vlefit(dir, {"fit", "scale.toml", "--json", "scale.json"});
    ASSERT_EQ(scaled.status, exit_ok) << scaled.errors;
    const nlohmann::json c = read_json(dir / "scale.json");
    for (const char* p : {"v00", "u0", "m"}) {
        const double x = a["parameters"][p]["value"].get<double>();
        EXPECT_NEAR(c["parameters"][p]["value"].get<double>(), x, 1e-8 * std::fabs(x)) << p;
    }
    for (std::size_t i = 0; i < a["points"].size(); ++i)
        EXPECT_EQ(c["points"][i]["uncertainty"].get<double>(), 2 * a["points"][i]["uncertainty"].get<double>());

    const struct {
        std::string data;
        std::string expected;
    } mistakes[] = {
        {"[[data]]\nfile = \"methane_a.xml\"\n", "xml.toml, line 11: [[data]]: compound is missing"},
        {"[[data]]\nfile = \"methane_a.csv\"\ncompound = \"methane\"\n",
         "xml.toml, line 13: [[data]] compound: is for a ThermoML file (a name ending in .xml)"},
        {"[[data]]\nfile = \"methane_a.xml\"\ncompound = \"propane\"\n",
         "methane_a.xml, line 2: no compound \"propane\" (by common name, CAS number, InChI or InChIKey); the file has "
         "\"methane\", \"ethane\" (the [[data]] of "},
        // Ethane is in the file, in a mixture's data set only.
        {"[[data]]\nfile = \"methane_a.xml\"\ncompound = \"ethane\"\n", "line 11: [[data]] methane_a.xml: no data point"},
        {"[[data]]\nfile = \"methane_a.xml\"\ncompound = \"methane\"\nuncertainty_floor = 2\n",
         "xml.toml, line 14: [[data]] uncertainty_floor: must be a relative uncertainty within 0 to 1"},
        {"[[data]]\nfile = \"methane_a.xml\"\ncompound = \"methane\"\nsets = [\"psat\"]\nproperties = [\"rhoL\"]\n",
         "[[data]] properties: is another name of sets"},
        {"[[data]]\nfile = \"methane_a.xml\"\ncompound = \"methane\"\nproperties = [\"hvap\"]\n",
         "methane_a.xml has no column of enthalpy_of_vaporization"},
    };
    for (const auto& m : mistakes) {
        SCOPED_TRACE(m.expected);
        write(dir / "xml.toml", methane_model + methane_parameters + "\n" + m.data);
        const RunResult r = run_vlefit(dir, {"fit", "xml.toml"});
        EXPECT_EQ(r.status, exit_deck_error);
        EXPECT_NE(r.errors.find(m.expected), std::string::npos) << r.errors;
    }
    fs::remove_all(dir);
}

// The example of two ThermoML files: the report page lists each set's
// sources with their DOIs and mean normalised residuals, and the liquid
// densities, whose two files' means differ by more than 2 (their stated
// uncertainties), are named in a warning; the vapour pressures are not.
TEST(FitFile, TheReportListsTheSourcesAndAWarningNamesASetWhoseSourcesDisagree) {
    const fs::path dir = temporary_folder();
    for (const char* f : {"fit.toml", "methane_a.xml", "methane_b.xml"})
        fs::copy_file(fs::path(VLEFIT_SOURCE_DIR) / "examples" / "thermoml" / f, dir / f);
    const RunResult r = run_vlefit(dir, {"fit", "fit.toml"});
    ASSERT_EQ(r.status, exit_ok) << r.errors;
    std::ifstream in(dir / "report.html");
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(page.find("<tr><td>liquid densities</td><td>methane_b.xml</td><td><a href=\"https://doi.org/"
                        "10.5555/vlefit.thermoml.b\">10.5555/vlefit.thermoml.b</a></td><td class=\"n\">15</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<tr><td>enthalpies of vaporization</td><td>methane_b.xml</td>"), std::string::npos);
    const nlohmann::json d = read_json(dir / "results.json");
    std::vector<std::string> disagreeing;
    for (const nlohmann::json& w : d["warnings"])
        if (w["code"] == "sources-disagree") disagreeing.push_back(w["message"].get<std::string>());
    ASSERT_EQ(disagreeing.size(), 1u) << r.errors;
    EXPECT_EQ(disagreeing[0].rfind("the liquid densities of two sources disagree beyond their stated uncertainties: "
                                   "the mean of (model - datum) / u is methane_b.xml (doi:10.5555/vlefit.thermoml.b) ",
                                   0),
              0u)
        << disagreeing[0];
    EXPECT_NE(disagreeing[0].find("against methane_a.xml (doi:10.5555/vlefit.thermoml.a) "), std::string::npos);
    EXPECT_NE(r.errors.find("vlefit: warning: the liquid densities of two sources disagree"), std::string::npos);
    // The floor of the second file: no uncertainty below 0.1 % of its value.
    for (const nlohmann::json& point : d["points"])
        if (point["source"]["file"] == "methane_b.xml") {
            EXPECT_GE(point["uncertainty"].get<double>(), 0.001 * point["experimental"].get<double>() * (1 - 1e-15));
        }
    fs::remove_all(dir);
}
