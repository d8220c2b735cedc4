// The model inputs of a fit file fitted like the five: `moment`,
// `polar_fraction` and `e_ii_K` as tables in [parameters], with their
// default bounds; every mistake one clear error; the documents of such a run
// list them beside the five, and a run that fits none has today's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/first_family.hpp"
#include "common/run_vlefit.hpp"
#include "driver/batch.hpp"
#include "driver/command_line.hpp"
#include "driver/run_fit.hpp"
#include "fit/fit.hpp"
#include "fit/residuals.hpp"
#include "format/number_text.hpp"

using namespace vlefit;
using testing_support::run_vlefit;
using testing_support::RunResult;
namespace fs = std::filesystem;

namespace {

fs::path temporary_folder() { return testing_support::temporary_folder("modelinputs"); }

void write(const fs::path& path, const std::string& text) { testing_support::write_file(path, text); }

// Opens in binary so that line ends arrive unchanged: the batch test looks for "\r\n" in
// summary.csv, which a text-mode read could alter on some platforms.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sorted because a directory iterator promises no order; two listings of the same folder then
// compare equal. Names are relative to the folder and include those in subfolders.
std::vector<std::string> file_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().lexically_relative(dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// The vapour pressures and liquid densities of a model at 20 temperatures,
// as a data file (T_K, psat_kPa, rhoL_mol_per_cc), solved to 1e-13.
std::string synthetic_data(const ModelSpec& model, const ParameterVector& X, double T_low, double T_high) {
    // The data are solved as tightly as data_entry asks the fit to solve, so the noise in them
    // stays far below the 1e-6 that the tests allow on a fitted value.
    RunInputs in;
    set_model(in, model);
    in.solve.tolerance = 1e-13;
    for (int i = 0; i < 20; ++i) {
        // Both ends are included: from 200 to 440 K the step is 240 / 19, about 12.63 K, and i =
        // 19 gives 440 K.
        const double T = T_low + (T_high - T_low) * i / 19.0;
        // The 1.0 stands where a measured value would; only T is taken from these points, and the
        // pressures and densities written below come from the evaluation. Both sets get the same
        // temperatures in the same order, so one index serves for both in the loop that writes the
        // rows.
        in.vapour().emplace_back(T, 1.0, std::nullopt);
        in.density().emplace_back(T, 1.0, std::nullopt);
    }
    const Evaluation ev = evaluate_points(in, from_vector(X.data()));
    std::string text = "T_K,psat_kPa,rhoL_mol_per_cc\n";
    for (size_t i = 0; i < in.vapour().size(); ++i) {
        // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that
        // returns void. A state that was not solved fails the test, but its row is still written.
        EXPECT_TRUE(is_physical(ev.vapour()[i].status));
        text += shortest(in.vapour()[i].T) + "," + shortest(ev.vapour()[i].p_kPa) + "," +
                shortest(ev.density()[i].rho_liquid) + "\n";
    }
    return text;
}

// An acetone-like dipolar PC fluid: v00 14.5 cm3/mol, u0 240 K, m 2.8,
// 2.8 debye on 35 % of the segments.
ModelSpec dipolar_model() {
    ModelSpec m;
    m.polar = PolarTerm::dipolar;
    m.moment = 2.8;
    m.xp = 0.35;
    return m;
}
// In order v00, u0, m, two zeros, then moment, xp and e_ii/k. The two 2.8 are different things:
// the third value is m, the sixth the moment. The last three must agree with dipolar_model().
const ParameterVector dipolar_truth = {14.5, 240.0, 2.8, 0.0, 0.0, 2.8, 0.35, 0.0};

// HR hexane (Huang and Radosz) with e/k = 10 K.
ModelSpec hr_model() {
    ModelSpec m;
    m.dispersion = Dispersion::hr;
    m.e_ii_K = 10.0;
    return m;
}
// The same order as dipolar_truth; here the polar slots are zero and the last one repeats the 10 K
// of hr_model().
const ParameterVector hr_truth = {12.475, 202.72, 4.724, 0.0, 0.0, 0.0, 0.0, 10.0};

const std::string dipolar_head = R"([model]
name = "dipolar"
dispersion = "PC"
polar = "dipolar"
)";
// Starts 5 % off the truth.
const std::string dipolar_parameters = R"(
[parameters]
m = 2.66
v00_cc_per_mol = 15.2
u0_K = 228.0
)";
// Opens a new table, so any further line for [parameters] must be joined before it. The file name
// is the one folder_with_data() writes.
const std::string data_entry = "\n[[data]]\nfile = \"data.csv\"\n\n[fit]\ntolerance = 1e-13\n";

// The caller owns the folder and removes it after its last read.
fs::path folder_with_data(const std::string& data) {
    const fs::path dir = temporary_folder();
    write(dir / "data.csv", data);
    return dir;
}

// Relative to b, the reference value, which must not be zero.
double relative(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

// The form in which the console is expected to print a fitted value, so that the test can search
// for it as text.
std::string six_digits(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// As a set, the comparison ignores order but fails on an extra key as well as on a missing one.
std::set<std::string> keys_of(const nlohmann::json& object) {
    std::set<std::string> keys;
    for (const auto& item : object.items()) keys.insert(item.key());
    return keys;
}

}  // namespace

// Each case is run with --json and must end with the deck error status, one line on the error
// stream and an unchanged folder, so a refused fit file leaves no r.json behind.
TEST(FitFileModelInputs, EveryMistakeIsOneErrorNamingFileLineAndKey) {
    struct Case {
        std::string text;
        std::string message;  // part of the one error line
    };
    // Has no `polar` line, yet the expected message reports polar = "none": that is the default.
    const std::string pc_none = "[model]\ndispersion = \"PC\"\n";
    // With one polar input held in [model], a case can put the other in [parameters] without a
    // second mistake. Using both pieces together makes the "held and fitted at once" case.
    const std::string fraction = "polar_fraction = 0.35\n";
    const std::string moment = "moment = 2.8\n";
    const std::vector<Case> cases = {
        // A model without the input.
        {pc_none + dipolar_parameters + "moment = { start = 1.7 }\n" + data_entry,
         "line 8: [parameters] moment: the model has no polar term (polar = \"none\"): there is no moment to fit"},
        {pc_none + dipolar_parameters + "polar_fraction = { start = 0.5 }\n" + data_entry,
         "[parameters] polar_fraction: the model has no polar term"},
        {dipolar_head + fraction + dipolar_parameters + "moment = { start = 2 }\ne_ii_K = { start = 10 }\n" + data_entry,
         "line 12: [parameters] e_ii_K: is the HR dispersion's temperature parameter: a PC model has none to fit"},
        // Bounds and starts outside the accepted range.
        {dipolar_head + fraction + dipolar_parameters + "moment = { start = 2, lower = -1 }\n" + data_entry,
         "line 11: [parameters] moment lower: -1 is outside the accepted range 0 to 100"},
        {dipolar_head + moment + dipolar_parameters + "polar_fraction = { start = 0.3, upper = 1.5 }\n" + data_entry,
         "[parameters] polar_fraction upper: 1.5 is outside the accepted range 0 to 1"},
        {dipolar_head + moment + dipolar_parameters + "polar_fraction = { start = 1.2 }\n" + data_entry,
         "[parameters] polar_fraction: 1.2 is outside the accepted range 0 to 1"},
        {"[model]\ndispersion = \"HR\"\n" + dipolar_parameters + "e_ii_K = { start = 10, upper = 20000 }\n" + data_entry,
         "[parameters] e_ii_K upper: 20000 is outside the accepted range -1000 to 10000"},
        {dipolar_head + fraction + dipolar_parameters + "moment = { start = 2, lower = 3, upper = 1 }\n" + data_entry,
         "[parameters] moment: lower must be below upper"},
        // Fixed, or fitted, without a start; a number where a table fits it.
        {dipolar_head + fraction + dipolar_parameters + "moment = { fixed = true }\n" + data_entry,
         "line 11: [parameters] moment: needs a start value"},
        {dipolar_head + fraction + dipolar_parameters + "moment = { lower = 1, upper = 3 }\n" + data_entry,
         "[parameters] moment: needs a start value"},
        {dipolar_head + fraction + dipolar_parameters + "moment = { start = \"auto\" }\n" + data_entry,
         "[parameters] moment start: must be a number"},
        {dipolar_head + fraction + dipolar_parameters + "moment = 2.8\n" + data_entry,
         "line 11: [parameters] moment: a number here is held: give it in [model]"},
        // Held and fitted at once; held by neither.
        {dipolar_head + moment + fraction + dipolar_parameters + "moment = { start = 2 }\n" + data_entry,
         "line 5: [model] moment: is also in [parameters]"},
        {dipolar_head + fraction + dipolar_parameters + data_entry, "[model]: moment is missing"},
        {dipolar_head + fraction + dipolar_parameters + "moment = { start = 2, upper = 12 }\n" + data_entry + "\n[unknown]\n",
         "unknown key \"unknown\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const fs::path dir = folder_with_data("T_K,psat_kPa\n300,30\n310,40\n320,50\n330,60\n340,70\n350,80\n");
        write(dir / "fit.toml", c.text + "\n");
        // Listed after fit.toml is written and before the run, so that any difference later is the
        // command's doing.
        const std::vector<std::string> before = file_names(dir);
        const RunResult r = run_vlefit(dir, {"fit", "fit.toml", "--json", "r.json"});
        EXPECT_EQ(r.status, exit_deck_error);
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        // Counts line ends, so a second message, or one broken over two lines, fails here.
        EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
        EXPECT_EQ(file_names(dir), before);
        fs::remove_all(dir);
    }
}

TEST(FitFileModelInputs, FittedMomentIsReportedWhereverTheFiveAre) {
    const fs::path dir = folder_with_data(synthetic_data(dipolar_model(), dipolar_truth, 200.0, 440.0));
    write(dir / "fit.toml", dipolar_head + "polar_fraction = 0.35\n" + dipolar_parameters +
                                "moment = { start = 2.1, lower = 0.5, upper = 4 }\n" + data_entry);
    // The bootstrap option is what gives the document the part checked below under "bootstrap".
    const RunResult r = run_vlefit(dir, {"fit", "fit.toml", "--json", "r.json", "--html", "r.html", "--export",
                                     "json:record.json", "--bootstrap", "20", "--starts", "2"});
    // Fatal, because the lines below parse files that a failed run may not have written.
    ASSERT_EQ(r.status, exit_ok) << r.errors;

    const nlohmann::json doc = nlohmann::json::parse(read(dir / "r.json"));
    const nlohmann::json& p = doc["parameters"];
    // xp is absent although the model uses it: it is held in [model], so it is no parameter of
    // this run.
    EXPECT_EQ(keys_of(p), (std::set<std::string>{"v00", "u0", "m", "kappa", "epsilon", "sigma_A", "moment"}));
    // The moment's entry must have the same fields as v00's, whatever those are.
    EXPECT_EQ(keys_of(p["moment"]), keys_of(p["v00"]));
    const double moment = p["moment"]["value"];
    // The start of 2.1 is 25 % below the truth, so this cannot pass on an unmoved start.
    EXPECT_LT(relative(moment, 2.8), 1e-6);
    EXPECT_LT(relative(p["u0"]["value"], 240.0), 1e-6);
    EXPECT_EQ(p["moment"]["unit"], "debye");
    EXPECT_EQ(p["moment"]["start"], 2.1);
    EXPECT_TRUE(p["moment"]["fitted"]);
    EXPECT_FALSE(p["moment"]["fixed"]);
    EXPECT_TRUE(p["moment"]["determined"]);
    EXPECT_TRUE(p["moment"]["standard_error"].is_number());
    // Compared exactly: the model section must carry the very number reported as the parameter,
    // not a rounded copy.
    EXPECT_EQ(doc["model"]["moment"], moment);  // the model of the answer
    EXPECT_EQ(doc["model"]["xp"], 0.35);
    // Only the fitted parameters, in this order; kappa and epsilon are not given in the fit file
    // and have no row.
    EXPECT_EQ(doc["correlation"]["names"], (nlohmann::json{"v00", "u0", "m", "moment"}));
    // The five and the moment: parameters that are not fitted count here too, as the run below
    // with three fitted ones still has 5.
    EXPECT_EQ(doc["starts"]["lowest"].size(), 6u);
    EXPECT_EQ(doc["fit"]["bounds"]["moment"], (nlohmann::json{0.5, 4.0}));
    EXPECT_TRUE(doc["bootstrap"]["parameters"].contains("moment"));

    // The console's uncertainty block, the page, the parameter record.
    EXPECT_NE(r.console.find("   moment  = " + six_digits(moment) + " +- "), std::string::npos) << r.console;
    EXPECT_NE(r.console.find(" Correlations:\n                 v00       u0        m   moment\n"), std::string::npos);
    EXPECT_NE(read(dir / "r.html").find("moment"), std::string::npos);
    const nlohmann::json record = nlohmann::json::parse(read(dir / "record.json"));
    EXPECT_EQ(record["model"]["moment"], moment);
    fs::remove_all(dir);
}

TEST(FitFileModelInputs, FittedEiiAndFixedInputs) {
    // HR: e_ii/k fitted within its default bounds 0 .. 500 K.
    {
        const fs::path dir = folder_with_data(synthetic_data(hr_model(), hr_truth, 200.0, 460.0));
        write(dir / "fit.toml", "[model]\ndispersion = \"HR\"\n\n[parameters]\nm = 4.5\nv00_cc_per_mol = 13\nu0_K = 195\n"
                                "e_ii_K = { start = 7 }\n" + data_entry);
        const RunResult r = run_vlefit(dir, {"fit", "fit.toml", "--json", "r.json", "--export", "json:record.json",
                                         "--export", "clapeyron:hexane.csv"});
        ASSERT_EQ(r.status, exit_ok) << r.errors;
        const nlohmann::json doc = nlohmann::json::parse(read(dir / "r.json"));
        const double e_ii = doc["parameters"]["e_ii"]["value"];
        // The fit starts at 7 K, 30 % below the 10 K that made the data.
        EXPECT_LT(relative(e_ii, 10.0), 1e-6);
        // The exports take the fitted value.
        EXPECT_EQ(nlohmann::json::parse(read(dir / "record.json"))["model"]["e_ii_K"], e_ii);
        EXPECT_NE(read(dir / "hexane.csv").find(shortest(e_ii)), std::string::npos) << read(dir / "hexane.csv");
        EXPECT_EQ(doc["parameters"]["e_ii"]["unit"], "K");
        EXPECT_EQ(doc["fit"]["bounds"]["e_ii"], (nlohmann::json{0.0, 500.0}));
        fs::remove_all(dir);
    }
    // A fixed input is a parameter of the run held at its start; with every
    // input held in [model] the run's parameters are the five (and sigma_A).
    for (const bool fixed : {true, false}) {
        const fs::path dir = folder_with_data(synthetic_data(dipolar_model(), dipolar_truth, 200.0, 440.0));
        // The two files describe the same model and differ only in where 0.35 is held: as a fixed
        // table in [parameters], or in [model]. Both must therefore return the same u0.
        write(dir / "fit.toml", fixed ? dipolar_head + "moment = 2.8\n" + dipolar_parameters +
                                            "polar_fraction = { start = 0.35, fixed = true }\n" + data_entry
                                      : dipolar_head + "moment = 2.8\npolar_fraction = 0.35\n" + dipolar_parameters +
                                            data_entry);
        const RunResult r = run_vlefit(dir, {"fit", "fit.toml", "--json", "r.json"});
        ASSERT_EQ(r.status, exit_ok) << r.errors;
        const nlohmann::json doc = nlohmann::json::parse(read(dir / "r.json"));
        const nlohmann::json& p = doc["parameters"];
        if (fixed) {
            EXPECT_TRUE(p.contains("xp"));
            EXPECT_TRUE(p["xp"]["fixed"]);
            EXPECT_FALSE(p["xp"]["fitted"]);
            // Exact, since a fixed input must come out as it was written.
            EXPECT_EQ(p["xp"]["value"], 0.35);
            EXPECT_NE(r.console.find("   xp      = 0.35  (fixed)\n"), std::string::npos) << r.console;
        } else {
            EXPECT_EQ(keys_of(p), (std::set<std::string>{"v00", "u0", "m", "kappa", "epsilon", "sigma_A"}));
            EXPECT_EQ(doc["starts"]["lowest"].size(), 5u);
            EXPECT_EQ(keys_of(doc["fit"]["bounds"]), (std::set<std::string>{"v00", "u0", "m", "kappa", "epsilon"}));
        }
        EXPECT_LT(relative(p["u0"]["value"], 240.0), 1e-6);
        fs::remove_all(dir);
    }
}

TEST(FitFileModelInputs, BatchSummariesListAFittedInputAfterTheOtherColumns) {
    const fs::path dir = folder_with_data(synthetic_data(dipolar_model(), dipolar_truth, 200.0, 440.0));
    write(dir / "fitted.toml", dipolar_head + "polar_fraction = 0.35\n" + dipolar_parameters +
                                   "moment = { start = 2.1 }\n" + data_entry);
    write(dir / "held.toml", dipolar_head + "moment = 2.8\npolar_fraction = 0.35\n" + dipolar_parameters + data_entry);
    // Held alone: the columns of the five.
    ASSERT_EQ(run_vlefit(dir, {"batch", "--out", "held_only", "held.toml"}).status, exit_ok);
    // The header of a run without fitted inputs is the reference for the next batch, so the test
    // need not spell out the ordinary columns.
    const std::string held_header = read(dir / "held_only" / "summary.csv").substr(0, read(dir / "held_only" / "summary.csv").find("\r\n"));
    EXPECT_EQ(held_header.find("moment"), std::string::npos);

    const RunResult r = run_vlefit(dir, {"batch", "--out", "both", "fitted.toml", "held.toml"});
    ASSERT_EQ(r.status, exit_ok) << r.errors;
    const std::string csv = read(dir / "both" / "summary.csv");
    const std::string header = csv.substr(0, csv.find("\r\n"));
    // The new columns come last, so the ordinary ones keep their places whether or not an input is
    // fitted.
    EXPECT_EQ(header, held_header + ",moment,moment_se");
    const nlohmann::json summary = nlohmann::json::parse(read(dir / "both" / "summary.json"));
    const nlohmann::json& runs = summary["runs"];
    ASSERT_EQ(runs.size(), 2u);
    for (const nlohmann::json& run : runs) {
        const bool fitted = run["deck"].get<std::string>().find("fitted") != std::string::npos;
        EXPECT_EQ(run["parameters"].contains("moment"), fitted) << run["deck"];
        if (fitted) {
            EXPECT_LT(relative(run["parameters"]["moment"]["value"], 2.8), 1e-6);
            EXPECT_EQ(run["parameters"]["moment"]["unit"], "debye");
        }
    }
    // The held run's row leaves the moment's fields empty.
    const size_t held_row = csv.find("held.toml");
    ASSERT_NE(held_row, std::string::npos);
    // Takes the last two characters before the row's line end. A row ending in ",," has nothing
    // after either comma, so both moment and moment_se are empty; a zero or a held 2.8 written
    // there would fail.
    EXPECT_EQ(csv.substr(csv.find("\r\n", held_row) - 2, 2), ",,");
    fs::remove_all(dir);
}
