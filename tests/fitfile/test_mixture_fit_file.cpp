// A binary mixture described in a fit file: the components from their
// values or from a pure fit's results, the k_ij the mixture layer fits from
// the same data, its documents; every mistake one error naming where.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/run_vlefit.hpp"
#include "common/svg_legend.hpp"
#include "data/binary_table.hpp"
#include "data/thermoml_mixture.hpp"
#include "format/number_text.hpp"
#include "driver/command_line.hpp"
#include "driver/run_fit.hpp"
#include "eos/segment.hpp"
#include "mixture/kij_fit.hpp"

using namespace vlefit;
using Outcome = testing_support::RunResult;
namespace fs = std::filesystem;

namespace {

const std::string methane = R"([[component]]
name = "methane"
dispersion = "PC"
m = 1.0
sigma_A = 3.7039
u0_K = 150.03
)";
const std::string ethane = R"(
[[component]]
name = "ethane"
dispersion = "PC"
m = 1.6069
sigma_A = 3.5206
u0_K = 191.42
)";
const std::string data = "\n[[data]]\nfile = \"data.csv\"\n";

TEST(MixtureFitFile, FitsTheMixtureLayersKijAndWritesItsDocuments) {
    // mkdtemp writes the chosen suffix over the X characters, so the template has to be a writable
    // array and not a pointer to a literal.
    char name[] = "/tmp/vlefit-mixture-XXXXXX";
    const fs::path dir = mkdtemp(name);
    fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "mixtures/Methane+Ethane-200K.csv", dir / "data.csv");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the command reads it. The other one-statement writes in these tests depend on
    // the same thing. A plain number for kij is a start value that is still fitted, unlike the
    // fixed form further down.
    std::ofstream(dir / "mix.toml") << methane << ethane << "\n[mixture]\nkij = 0.0\n" << data;
    const Outcome r = testing_support::run_vlefit(dir, {"fit", "mix.toml", "--json", "mix.json", "--csv", "mix.csv", "--plot", "figures"});
    ASSERT_EQ(r.status, exit_ok) << r.errors;
    EXPECT_NE(r.console.find("Mixture fit file mix.toml: methane + ethane"), std::string::npos);

    // The same fit made directly in the mixture layer.
    const MixtureBuild build = make_binary_mixture(
        {"methane", EosModel(ModelSpec{}, {segment_volume_cc_per_mol(3.7039), 150.03, 1.0, 0.0, 0.0})},
        {"ethane", EosModel(ModelSpec{}, {segment_volume_cc_per_mol(3.5206), 191.42, 1.6069, 0.0, 0.0})});
    // The fit below dereferences the mixture, so the test has to stop here if the build gave none.
    // The components repeat the numbers of the two text tables, with sigma_A turned into a segment
    // volume and zeros for the values the text leaves out.
    ASSERT_TRUE(build.mixture);
    std::vector<BinaryPoint> points;
    for (const data::BinaryVlePoint& p : data::read_binary_table((dir / "data.csv").string()).points) {
        BinaryPoint b;
        b.T_K = p.T_K, b.x1 = p.x1, b.y1 = p.y1, b.p_kPa = p.p_kPa, b.line = p.line;
        points.push_back(b);
    }
    const KijFitResult direct = fit_interaction(*build.mixture, points);
    std::ifstream in(dir / "mix.json");
    const nlohmann::json doc = nlohmann::json::parse(in);
    // The comparison is exact on purpose. It holds only if the command passes the same points,
    // parameters and start to the layer as the direct call, and if the document keeps enough
    // digits to read back to the same double.
    EXPECT_EQ(doc["kij"]["parameters"][0]["value"].get<double>(), direct.parameters[0].value);
    EXPECT_TRUE(fs::exists(dir / "mix.csv"));
    // The figure carries the temperature of the table's isotherm in its name, here 200 K.
    EXPECT_TRUE(fs::exists(dir / "figures/pxy_200K.svg"));
    {
        std::ifstream figure(dir / "figures/pxy_200K.svg");
        EXPECT_EQ(test_figures::legend_covers({std::istreambuf_iterator<char>(figure), std::istreambuf_iterator<char>()}),
                  "");
    }

    // Fixed, the data are only evaluated at that k_ij.
    std::ofstream(dir / "fixed.toml") << methane << ethane << "\n[mixture]\nkij = { start = 0.01, fixed = true }\n" << data;
    // The start of 0.01 has to come back unchanged and exactly, with "fitted" false. A fit that
    // ignored the fixed flag would move it towards the value found above.
    const Outcome fixed = testing_support::run_vlefit(dir, {"fit", "fixed.toml", "--json", "fixed.json"});
    ASSERT_EQ(fixed.status, exit_ok) << fixed.errors;
    std::ifstream fin(dir / "fixed.json");
    const nlohmann::json f = nlohmann::json::parse(fin);
    EXPECT_FALSE(f["kij"]["fitted"].get<bool>());
    EXPECT_EQ(f["kij"]["parameters"][0]["value"].get<double>(), 0.01);

    // A component from its pure fit's results document.
    fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "Methane.csv", dir / "Methane.csv");
    // The parameters here are start values of a pure fit to methane's own table, so the document
    // it writes may hold values that differ from the methane text above.
    std::ofstream(dir / "pure.toml") << "[model]\ndispersion = \"PC\"\n[parameters]\nm = 1.0\nsigma_A = 3.7039\n"
                                        "u0_K = 150.03\n[[data]]\nfile = \"Methane.csv\"\n";
    // The next fit file reads methane.json, so a failure here has to end the test rather than show
    // up later as a missing document.
    ASSERT_EQ(testing_support::run_vlefit(dir, {"fit", "pure.toml", "--json", "methane.json"}).status, exit_ok);
    // The component keeps its own name and takes its parameters from the document. There is also
    // no [mixture] table, so this run covers a binary fit whose k_ij settings are left to their
    // defaults.
    std::ofstream(dir / "from_result.toml") << "[[component]]\nname = \"methane\"\nresult = \"methane.json\"\n"
                                            << ethane << data;
    const Outcome from_result = testing_support::run_vlefit(dir, {"fit", "from_result.toml", "--json", "from_result.json"});
    EXPECT_EQ(from_result.status, exit_ok) << from_result.errors;
    std::ifstream rin(dir / "from_result.json");
    const nlohmann::json fr = nlohmann::json::parse(rin);
    std::ifstream pin(dir / "methane.json");
    const nlohmann::json pure = nlohmann::json::parse(pin);
    // Exact equality shows that the fitted u0 passes from the pure fit's document into the mixture
    // at full precision, not through a rounded text.
    EXPECT_EQ(fr["components"][0]["u0_K"].get<double>(), pure["parameters"]["u0"]["value"].get<double>());

    // The text is a whole fit file and the options are added to the command line after it. The
    // message needs to be just a part of the error output, so an entry can leave out the folder or
    // the rest of the sentence.
    struct Bad {
        std::string text;
        std::vector<std::string> options;
        int status;
        std::string message;
    };
    const std::vector<Bad> bad = {
        {methane + data, {}, exit_deck_error, "line 1: [[component]]: a mixture has two or more [[component]] tables"},
        {methane + ethane + "\n[mixture]\nkij = 0\nkij_a = 0\n" + data, {}, exit_deck_error, "give one form"},
        {methane + ethane + "\n[mixture]\nkij_b = 10\n" + data, {}, exit_deck_error, "kij_b needs kij_a"},
        // The constant form's table keeps its own checks.
        {methane + ethane + "\n[mixture]\nkij = { start = 0, fixd = true }\n" + data, {}, exit_deck_error,
         "[mixture] kij: unknown key \"fixd\" (known: start, fixed)"},
        {methane + ethane + data, {"--starts", "3"}, exit_usage_error, "--starts is an option of pure-fluid fits"},
        {methane + "\n[[component]]\nname = \"hexane\"\ndispersion = \"HR\"\ne_ii_K = 10\nm = 3\nv00_cc_per_mol = 20\nu0_K = 200\n" + data,
         {}, exit_deck_error, "HR"},
        {methane + "\n[[component]]\ndispersion = \"PC\"\nm = 1\nsigma_A = 3\nu0_K = 150\n" + data, {}, exit_deck_error,
         "line 8: [[component]]: name is missing"},
        {methane + ethane + "\n[[data]]\nfile = \"Methane.csv\"\n", {}, exit_deck_error, "Methane.csv"},
        {methane + "[model]\ndispersion = \"PC\"\n" + ethane + data, {}, exit_deck_error, "no [model] or [parameters] beside them"},
        // A component's parameters within the ranges of a pure fit's starts.
        {"[[component]]\nname = \"methane\"\ndispersion = \"PC\"\nm = 5e-324\nsigma_A = 3.7\nu0_K = 150\n" + ethane + data,
         {}, exit_deck_error, "line 4: [[component]] methane m: 5e-324 is outside the accepted range 0.001 to 1000"},
        {"[[component]]\nname = \"methane\"\ndispersion = \"PC\"\nm = 1\nsigma_A = 0.1\nu0_K = 150\n" + ethane + data,
         {}, exit_deck_error, "line 5: [[component]] methane sigma_A: 0.00042585675486549456 (as v00, cm3/mol) is outside the accepted range 0.1 to 1000"},
        {"[[component]]\nname = \"methane\"\ndispersion = \"PC\"\nm = 1\nsigma_A = 3.7\nu0_K = 0\n" + ethane + data,
         {}, exit_deck_error, "line 6: [[component]] methane u0_K: 0 is outside the accepted range 0 to 10000"},
        {"[[component]]\nname = \"m\"\ndispersion = \"PC\"\nassociation = \"2B\"\nm = 1\nsigma_A = 3.7\nu0_K = 150\nkappa = -0.01\n"
         "epsilon_K = 2000\n" + ethane + data,
         {}, exit_deck_error, "line 8: [[component]] m kappa: -0.01 is outside the accepted range 0 to 1e+300"},
        {methane + ethane + "\n[mixture]\nvapour_weight = 5e-324\n" + data, {}, exit_deck_error,
         "[mixture] vapour_weight: 5e-324 is outside the accepted range 1e-06 to 1e+06 (or 0: no vapour compositions)"},
        {methane + "molar_mass_g_per_mol = -16\n" + ethane + data, {}, exit_deck_error,
         "line 7: [[component]] methane molar_mass_g_per_mol: must be > 0 (finite)"},
        // What the file names: regular files only, and nothing quoted of a
        // file that is not of its kind.
        {"[[component]]\nname = \"methane\"\nresult = \"/dev/zero\"\n" + ethane + data, {}, exit_deck_error,
         "/dev/zero (the [[component]] of line 1): is a character device, not a regular file: a results document"},
        {"[[component]]\nname = \"methane\"\nresult = \"secret.txt\"\n" + ethane + data, {}, exit_deck_error,
         "secret.txt (the [[component]] of line 1): not a results document of a pure fit (not JSON: byte 1)"},
        {methane + ethane + "\n[[data]]\nfile = \"/dev/zero\"\n", {}, exit_deck_error,
         "/dev/zero: is a character device, not a regular file: a data table named in another file"},
        {methane + ethane + "\n[[data]]\nfile = \"secret.txt\"\n", {}, exit_deck_error,
         "secret.txt, line 1: not a binary table"},
    };
    // Two of the entries name this file, once as a results document and once as a data table. It
    // has to exist before the loop, or they would report a missing file instead of a wrong kind of
    // file.
    std::ofstream(dir / "secret.txt") << "SECRET line\n";
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.message);
        // Opening the stream truncates the file, so each entry replaces the text of the one
        // before.
        std::ofstream(dir / "bad.toml") << b.text;
        std::vector<std::string> args{"fit", "bad.toml"};
        args.insert(args.end(), b.options.begin(), b.options.end());
        const Outcome o = testing_support::run_vlefit(dir, args);
        EXPECT_EQ(o.status, b.status);
        EXPECT_NE(o.errors.find(b.message), std::string::npos) << o.errors;
        // The search is case-sensitive. The errors may name secret.txt, in lower case, but a
        // quoted piece of its content would bring in the upper-case word and fail here.
        EXPECT_EQ(o.errors.find("SECRET"), std::string::npos) << o.errors;
    }
    fs::remove_all(dir);
}

// A pure fit's results document as a component: every value it gives is
// checked, an unknown or invalid one an error naming the document and key.
TEST(MixtureFitFile, AResultsDocumentWithUnknownValuesIsRefused) {
    char name[] = "/tmp/vlefit-mixture-XXXXXX";
    const fs::path dir = mkdtemp(name);
    fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "mixtures/Methane+Ethane-200K.csv", dir / "data.csv");
    // The fit file stays the same for the whole test. What changes between runs is methane.json,
    // the document it names.
    std::ofstream(dir / "mix.toml") << "[[component]]\nname = \"methane\"\nresult = \"methane.json\"\n" << ethane << data;
    // A small document holding the keys this test relies on. In the nested braces, a list whose
    // items are all pairs starting with a string becomes a JSON object, so {{"value", 150.03}} is
    // an object with one key and not an array. The volume comes from the same sigma as the methane
    // text.
    const nlohmann::json good = {
        {"deck", "methane.toml"},
        {"model", {{"dispersion", "PC"}, {"polar_term", "none"}, {"association_sites", 0}, {"moment", 0.0},
                   {"xp", 0.0}, {"e_ii_K", 0.0}}},
        {"parameters", {{"v00", {{"value", segment_volume_cc_per_mol(3.7039)}}}, {"u0", {{"value", 150.03}}},
                        {"m", {{"value", 1.0}}}, {"kappa", {{"value", 0.0}}}, {"epsilon", {{"value", 0.0}}}}}};
    struct Case {
        const char* pointer;  // the value changed, as a JSON pointer
        nlohmann::json value;
        std::string message;
    };
    // Each entry replaces one value of the good document. The 2.9 entry makes sure that a fraction
    // is refused and not cut down to 2, which would be a legal number of sites. The "150" entry
    // does the same for a number written as a string. The last one puts null in place of the whole
    // kappa object, so the value below it is reported as missing.
    const std::vector<Case> cases = {
        {"/model/dispersion", "banana", "model.dispersion: \"banana\" is not one of \"PC\", \"HR\""},
        {"/model/association_sites", 7, "model.association_sites: 7 is not one of 0, 2, 3, 4"},
        {"/model/association_sites", 2.9, "model.association_sites: must be one of the integers 0, 2, 3, 4"},
        {"/model/polar_term", "dipole", "model.polar_term: \"dipole\" is not one of"},
        {"/model/dispersion", 1, "model.dispersion: must be a string"},
        {"/parameters/m/value", 5e-324, "parameters: m = 5e-324 is outside the accepted range 0.001 to 1000"},
        {"/parameters/u0/value", "150", "parameters.u0.value: must be a number"},
        {"/parameters/kappa", nullptr, "parameters.kappa.value: missing"},
    };
    // The stream's own state is the condition, so an unsuccessful write stops the test here.
    ASSERT_TRUE(std::ofstream(dir / "methane.json") << good.dump());
    // The unchanged document has to be accepted first. Otherwise the refusals below could come
    // from something else in the document or the fit file, not from the one value changed.
    const Outcome ok = testing_support::run_vlefit(dir, {"fit", "mix.toml"});
    EXPECT_EQ(ok.status, exit_ok) << ok.errors;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case starts from a fresh copy, so one bad value does not stay in the document for
        // the next case.
        nlohmann::json doc = good;
        doc[nlohmann::json::json_pointer(c.pointer)] = c.value;
        std::ofstream(dir / "methane.json", std::ios::trunc) << doc.dump();
        const Outcome o = testing_support::run_vlefit(dir, {"fit", "mix.toml"});
        EXPECT_EQ(o.status, exit_deck_error);
        EXPECT_NE(o.errors.find("methane.json (the [[component]] of line 1): " + c.message), std::string::npos) << o.errors;
    }
    fs::remove_all(dir);
}

// A fit file whose data no point of the model reaches: the fit failed (exit
// 5, "failed" in its document), no AAD of 0, no standard error.
TEST(MixtureFitFile, AFitWithoutASolvedPointFails) {
    char name[] = "/tmp/vlefit-mixture-XXXXXX";
    const fs::path dir = mkdtemp(name);
    // 600 K lies far above the critical temperatures of methane (about 191 K) and ethane (about
    // 305 K), so no bubble point can be found there at either composition.
    std::ofstream(dir / "data.csv") << "T_K,x1,y1,p_kPa\n600,0.3,0.5,1000\n600,0.6,0.8,2000\n";
    // The JSON path comes from [output] here and not from an option. The document read below
    // therefore also shows that this table works in a run that fails.
    std::ofstream(dir / "mix.toml") << methane << ethane << data << "\n[output]\njson = \"mix.json\"\n";
    const Outcome o = testing_support::run_vlefit(dir, {"fit", "mix.toml"});
    EXPECT_EQ(o.status, exit_result_unusable);
    // With nothing solved there is nothing to move the parameter, so k_ij is reported at its start
    // of 0. The AAD is given as n/a because an average over no points is not a deviation of 0.
    EXPECT_NE(o.console.find("Failed (no point solved) at k_ij: kij = 0\n AAD p n/a; 0 of 2 points solved"),
              std::string::npos) << o.console;
    EXPECT_NE(o.errors.find("no bubble point of the data could be solved at the fitted parameter: the fit failed"),
              std::string::npos) << o.errors;
    std::ifstream in(dir / "mix.json");
    const nlohmann::json doc = nlohmann::json::parse(in);
    // The document is written although the exit status reports a failure. A program that reads
    // only the JSON can still tell, from "failed" and the null AAD, that the k_ij in it is no
    // result.
    EXPECT_EQ(doc["status"], "failed");
    EXPECT_EQ(doc["fit"]["outcome"], "failed");
    EXPECT_TRUE(doc["statistics"]["aad_p_percent"].is_null());
    fs::remove_all(dir);
}

// The name itself contains a hyphen, the same sign that joins two names in a pair. A key such as
// "methane-n-hexane" therefore can't be split at just any hyphen: it has to be matched against the
// component names.
const std::string hexane = R"(
[[component]]
name = "n-hexane"
dispersion = "PC"
m = 3.0576
sigma_A = 3.7983
u0_K = 236.77
)";
// The first two pairs use the table form and the third a plain number. Both forms give a start
// value that is fitted, as the test shows by asking for a standard error on all three.
const std::string ternary_pairs = R"(
[mixture.kij]
"methane-ethane" = { start = 0 }
"methane-n-hexane" = { start = 0 }
"ethane-n-hexane" = 0.0
)";
// The two pressure tables leave out kind and still have to come back as bubble_pressure and
// dew_pressure. The two temperature tables name theirs.
const std::string ternary_data = R"(
[[data]]
file = "bubble.csv"

[[data]]
file = "dew.csv"

[[data]]
file = "bubble_T.csv"
kind = "bubble_temperature"

[[data]]
file = "dew_T.csv"
kind = "dew_temperature"
)";

// Makes a new folder with the four ternary tables under the short names that ternary_data uses.
// The caller owns the folder and removes it at the end. The local path called data hides the text
// constant of the same name inside this function.
fs::path ternary_folder() {
    char name[] = "/tmp/vlefit-ternary-XXXXXX";
    const fs::path dir = mkdtemp(name);
    const fs::path data = fs::path(VLEFIT_DATA_DIR) / "mixtures";
    fs::copy_file(data / "Methane+Ethane+n-Hexane-bubble-p.csv", dir / "bubble.csv");
    fs::copy_file(data / "Methane+Ethane+n-Hexane-dew-p.csv", dir / "dew.csv");
    fs::copy_file(data / "Methane+Ethane+n-Hexane-bubble-T.csv", dir / "bubble_T.csv");
    fs::copy_file(data / "Methane+Ethane+n-Hexane-dew-T.csv", dir / "dew_T.csv");
    return dir;
}

TEST(MixtureFitFile, ATernaryKijMatrixIsFittedBackFromTheModelsOwnData) {
    const fs::path dir = ternary_folder();
    std::ofstream(dir / "ternary.toml") << methane << ethane << hexane << ternary_pairs << ternary_data;
    const Outcome r = testing_support::run_vlefit(dir, {"fit", "ternary.toml", "--json", "t.json", "--csv", "t.csv"});
    ASSERT_EQ(r.status, exit_ok) << r.errors << r.console;
    EXPECT_NE(r.console.find("methane + ethane + n-hexane, 16 points"), std::string::npos) << r.console;
    std::ifstream in(dir / "t.json");
    const nlohmann::json doc = nlohmann::json::parse(in);
    EXPECT_EQ(doc["status"], "converged");
    const nlohmann::json& pairs = doc["kij"]["pairs"];
    // The loop below indexes three entries, so a different count has to stop the test first.
    ASSERT_EQ(pairs.size(), 3u);
    // The k_ij values the fit should give back, in the order of ternary_pairs. The starts are all
    // 0, so agreement within 1e-6 has to come from the data and not from the start values.
    const std::pair<const char*, double> truth[] = {{"methane-ethane", 0.012}, {"methane-n-hexane", 0.025},
                                                    {"ethane-n-hexane", -0.008}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(pairs[k]["pair"], truth[k].first);  // in the file's order
        EXPECT_NEAR(pairs[k]["parameters"][0]["value"].get<double>(), truth[k].second, 1e-6);
        EXPECT_TRUE(pairs[k]["parameters"][0]["standard_error"].is_number());
    }
    EXPECT_EQ(pairs[1]["components"], nlohmann::json::array({"methane", "n-hexane"}));
    ASSERT_EQ(doc["kij"]["correlations"]["matrix"].size(), 3u);
    // Each parameter correlates perfectly with itself, so a diagonal element has to be exactly 1.
    EXPECT_EQ(doc["kij"]["correlations"]["matrix"][1][1].get<double>(), 1.0);
    EXPECT_EQ(doc["statistics"]["points"], 16);
    // Every kind among the points, the vapour compositions of the bubble points too.
    std::set<std::string> sets;
    // A set collapses repeated names, so the check asks which kinds of residual occur and not how
    // many there are of each.
    for (const nlohmann::json& p : doc["points"]) sets.insert(p["set"].get<std::string>());
    EXPECT_EQ(sets, (std::set<std::string>{"bubble_pressure", "vapour_composition", "dew_pressure", "bubble_temperature",
                                           "dew_temperature", "liquid_composition"}));
    std::ifstream csv(dir / "t.csv");
    std::string header;
    std::getline(csv, header);
    // rfind with position 0 can match only at the start, so this is a prefix test. Columns after
    // the listed ones may change without failing it.
    EXPECT_EQ(header.rfind("kind,file,line,T_K,p_kPa,T_model_K,p_model_kPa,deviation_percent,x_methane,x_methane_model,", 0), 0u);
    int lines = 0;
    for (std::string line; std::getline(csv, line);) ++lines;
    // The header was already read, so this counts data rows. There is one row per point: the
    // composition residuals are extra columns of a row, not rows of their own.
    EXPECT_EQ(lines, 16);

    // [mixture] without a k_ij of a binary: its vapour_weight alone (0: no
    // composition residuals, fewer observations).
    std::ofstream(dir / "weight.toml") << methane << ethane << hexane << "\n[mixture]\nvapour_weight = 0\n"
                                       << ternary_pairs << ternary_data;
    const Outcome w = testing_support::run_vlefit(dir, {"fit", "weight.toml", "--json", "w.json"});
    ASSERT_EQ(w.status, exit_ok) << w.errors;
    std::ifstream win(dir / "w.json");
    // 16 observations for 16 points leaves room for one each, the pressure or the temperature,
    // with the compositions dropped.
    EXPECT_EQ(nlohmann::json::parse(win)["statistics"]["observations"], 16);

    // The file's own [output]: a second run replaces the documents the first wrote.
    std::ofstream(dir / "out.toml") << methane << ethane << hexane << ternary_pairs << ternary_data
                                    << "\n[output]\njson = \"o.json\"\ncsv = \"o.csv\"\n";
    // The first run creates o.json and o.csv, and the second finds them in place. Success in both
    // shows that existing outputs are not treated as an error.
    for (int run = 0; run < 2; ++run) {
        const Outcome o = testing_support::run_vlefit(dir, {"fit", "out.toml"});
        EXPECT_EQ(o.status, exit_ok) << run << ": " << o.errors;
    }
    EXPECT_TRUE(fs::exists(dir / "o.json"));
    EXPECT_TRUE(fs::exists(dir / "o.csv"));
    fs::remove_all(dir);
}

TEST(MixtureFitFile, LiquidLiquidTieLinesGiveBackTheirKij) {
    char name[] = "/tmp/vlefit-lle-XXXXXX";
    const fs::path dir = mkdtemp(name);
    fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "mixtures/Methanol+Cyclohexane-LLE.csv", dir / "lle.csv");
    // The [[data]] table gives no kind, yet the points have to come back as liquid-liquid ones.
    // The start of 0.05 is close to the expected 0.051 but 0.001 away, a thousand times the
    // tolerance, so a fit that stayed at its start would fail.
    std::ofstream(dir / "lle.toml") << R"([[component]]
name = "methanol"
dispersion = "PC"
association = "2B"
m = 1.5255
sigma_A = 3.23
u0_K = 188.9
kappa = 0.035176
epsilon_K = 2899.5

[[component]]
name = "cyclohexane"
dispersion = "PC"
m = 2.5303
sigma_A = 3.8499
u0_K = 278.11

[mixture.kij]
"methanol-cyclohexane" = { start = 0.05 }

[[data]]
file = "lle.csv"
)";
    const Outcome r = testing_support::run_vlefit(dir, {"fit", "lle.toml", "--json", "lle.json"});
    ASSERT_EQ(r.status, exit_ok) << r.errors << r.console;
    std::ifstream in(dir / "lle.json");
    const nlohmann::json doc = nlohmann::json::parse(in);
    EXPECT_NEAR(doc["kij"]["pairs"][0]["parameters"][0]["value"].get<double>(), 0.051, 1e-6);
    EXPECT_EQ(doc["points"][0]["set"], "liquid_liquid");
    // One tie line gives two entries in a row, one for each liquid phase, so the second entry
    // belongs to the same tie line as the first.
    EXPECT_EQ(doc["points"][1]["set"], "liquid_liquid_second");
    EXPECT_NEAR(doc["points"][0]["T_K"].get<double>(), 295.0, 1e-9);
    fs::remove_all(dir);
}

// The reference tables fitted as a pair named in [mixture.kij]: the k_ij of
// today's binary fit (docs/mixtures.md).
TEST(MixtureFitFile, TheSharedBinaryTablesKeepTheirKijAsANamedPair) {
    // Methanol is placed first in its fit file and has no leading newline. Water follows it and
    // brings its own blank line.
    const std::string methanol = "[[component]]\nname = \"methanol\"\ndispersion = \"PC\"\nassociation = \"2B\"\n"
                                 "m = 1.5255\nsigma_A = 3.23\nu0_K = 188.9\nkappa = 0.035176\nepsilon_K = 2899.5\n";
    const std::string water = "\n[[component]]\nname = \"water\"\ndispersion = \"PC\"\nassociation = \"2B\"\n"
                              "m = 1.0656\nsigma_A = 3.0007\nu0_K = 366.51\nkappa = 0.034868\nepsilon_K = 2500.7\n";
    struct Case {
        const char* file;
        std::string components, pair;
        double kij, tolerance;
    };
    // The tolerance is two units in the last digit given: 0.00381 accepts 0.00379 to 0.00383, and
    // -0.0668 accepts -0.0670 to -0.0666. The 250 K entry names the pair as ethane-methane
    // although methane is the first component, so the order of the names in a key must not matter.
    const Case cases[] = {{"Methane+Ethane-200K.csv", methane + ethane, "methane-ethane", -0.00098, 2e-5},
                          {"Methane+Ethane-250K.csv", methane + ethane, "ethane-methane", 0.00381, 2e-5},
                          {"Methanol+Water-323K.csv", methanol + water, "methanol-water", -0.0668, 2e-4},
                          {"Methanol+Water-373K.csv", methanol + water, "methanol-water", -0.0684, 2e-4}};
    char name[] = "/tmp/vlefit-pairs-XXXXXX";
    const fs::path dir = mkdtemp(name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fs::copy_file(fs::path(VLEFIT_DATA_DIR) / "mixtures" / c.file, dir / c.file, fs::copy_options::overwrite_existing);
        // The pair's key and the table's file name are put into the text for each case, and
        // pair.toml is rewritten each time.
        std::ofstream(dir / "pair.toml") << c.components << "\n[mixture.kij]\n\"" << c.pair << "\" = { start = 0 }\n"
                                         << "\n[[data]]\nfile = \"" << c.file << "\"\n";
        const Outcome r = testing_support::run_vlefit(dir, {"fit", "pair.toml", "--json", "pair.json"});
        ASSERT_EQ(r.status, exit_ok) << r.errors;
        std::ifstream in(dir / "pair.json");
        const nlohmann::json doc = nlohmann::json::parse(in);
        EXPECT_NEAR(doc["kij"]["pairs"][0]["parameters"][0]["value"].get<double>(), c.kij, c.tolerance);
    }
    fs::remove_all(dir);
}

// Each mistake of a fit of named pairs: one error that names the file, the
// line and the key or column.
TEST(MixtureFitFile, MistakesOfNamedPairsAndTheirDataAreEachOneClearError) {
    const fs::path dir = ternary_folder();
    // Each of these tables has one mistake in its header or its size. Here the fourth column names
    // a substance that is not in the mixture.
    std::ofstream(dir / "unknown.csv") << "T_K,p_kPa,x_methane,x_propane\n230,1000,0.2,0.3\n";
    // Of three mole fractions at most one may be left out, because it follows from the sum of 1.
    // With methane alone, two are unknown.
    std::ofstream(dir / "two_missing.csv") << "T_K,p_kPa,x_methane\n230,1000,0.2\n";
    std::ofstream(dir / "no_p.csv") << "T_K,x_1,x_2\n230,0.2,0.3\n";
    // This table is valid: the columns go by component number, and the third fraction follows as 1
    // - 0.1 - 0.3 = 0.6. It has a single point, though, which gives 1 residual for the 3
    // parameters of ternary_pairs.
    std::ofstream(dir / "one.csv") << "T_K,p_kPa,x_1,x_2\n230,1459.7,0.1,0.3\n";
    const std::string three = methane + ethane + hexane;
    const auto with_data = [](const std::string& file, const std::string& extra = "") {
        return "\n[[data]]\nfile = \"" + file + "\"\n" + extra;
    };
    struct Bad {
        std::string text;
        int status;
        std::string message;
    };
    // A pair is the same in either order, so "ethane-methane" after "methane-ethane" is a repeat,
    // and its message points to both lines. The keys of the two forms don't mix: start is refused
    // beside b_K, and c is unknown beside a. Too few residuals has an exit status of its own,
    // because that fit file is well formed and only its data fall short.
    const std::vector<Bad> bad = {
        {three + ternary_pairs + with_data("unknown.csv"), exit_deck_error,
         "unknown.csv, line 1, column 4: the column \"x_propane\" names no component of the mixture (methane, ethane, "
         "n-hexane, or their numbers 1 to 3) (the [[data]] of "},
        {three + ternary_pairs + with_data("two_missing.csv"), exit_deck_error,
         "two_missing.csv, line 1: the x_ columns give 1 of the 3 components: give every one or all but one"},
        {three + ternary_pairs + with_data("no_p.csv"), exit_deck_error,
         "no_p.csv, line 1: the header has no pressure column p_<unit> (a table of bubble_pressure)"},
        {three + "\n[mixture.kij]\n\"methane-propane\" = 0.0\n" + with_data("bubble.csv"), exit_deck_error,
         "bad.toml, line 23: [mixture.kij] \"methane-propane\": names no pair of the components (methane, ethane, "
         "n-hexane): a pair is two names joined by \"-\", such as \"methane-ethane\""},
        {three + "\n[mixture.kij]\n\"methane-methane\" = 0.0\n" + with_data("bubble.csv"), exit_deck_error,
         "line 23: [mixture.kij] \"methane-methane\": names one component twice"},
        {three + "\n[mixture.kij]\n\"methane-ethane\" = 0.0\n\"ethane-methane\" = 0.1\n" + with_data("bubble.csv"),
         exit_deck_error, "line 24: [mixture.kij] \"ethane-methane\": is the pair \"methane-ethane\" of line 23 again"},
        {three + "\n[mixture.kij]\n\"methane-ethane\" = { start = 0, b_K = 3 }\n" + with_data("bubble.csv"),
         exit_deck_error, "line 23: [mixture.kij] \"methane-ethane\": start is a constant k_ij's"},
        {three + "\n[mixture.kij]\n\"methane-ethane\" = { a = 0, c = 3 }\n" + with_data("bubble.csv"), exit_deck_error,
         "line 23: [mixture.kij] \"methane-ethane\": unknown key \"c\""},
        {three + "\n[mixture]\nkij = 0.01\n" + with_data("bubble.csv"), exit_deck_error,
         "line 22: [mixture]: kij, kij_a and kij_b are the k_ij of a binary: a mixture of 3 components names each pair "
         "in [mixture.kij]"},
        {three + ternary_pairs + with_data("one.csv"), exit_too_few_points,
         "bad.toml, line 22: [mixture.kij]: fewer residuals (1) than fitted parameters (3): give more points (1 point in the [[data]] files)"},
        {three + ternary_pairs + with_data("bubble.csv", "kind = \"bubble\"\n"), exit_deck_error,
         "line 29: [[data]] kind: \"bubble\" is not a kind of mixture data (known: bubble_pressure, bubble_temperature, "
         "dew_pressure, dew_temperature, liquid_liquid)"},
        {three + ternary_pairs + with_data("bubble.csv") + "\n[output]\nplot = \"figures\"\n", exit_deck_error,
         "[output] plot: the figures are drawn for a binary fit"},
        // A component of another family: the mixture model is the first family's.
        {methane + "family = \"SAFT-VR Mie\"\n" + ethane + hexane + ternary_pairs + with_data("bubble.csv"),
         exit_deck_error, "line 7: [[component]] family: the mixture model is PC-SAFT: a component of the SAFT-VR Mie "
                          "family has no mixture form here"},
        {"[[component]]\nname = \"methane\"\nresult = \"vr.json\"\n" + ethane + hexane + ternary_pairs +
             with_data("bubble.csv"),
         exit_deck_error, "vr.json (the [[component]] of line 1): model.family: the mixture model is PC-SAFT: a "
                          "component of the SAFT-VR Mie family has no mixture form here"},
    };
    // The parameters are left empty on purpose. The error has to be about the family, so the
    // family must be checked before any missing parameter is reported.
    std::ofstream(dir / "vr.json") << R"({"model": {"family": "SAFT-VR Mie"}, "parameters": {}})";
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.message);
        std::ofstream(dir / "bad.toml") << b.text;
        const Outcome o = testing_support::run_vlefit(dir, {"fit", "bad.toml"});
        EXPECT_EQ(o.status, b.status);
        EXPECT_NE(o.errors.find(b.message), std::string::npos) << o.errors;
        // One error, one line.
        EXPECT_EQ(std::count(o.errors.begin(), o.errors.end(), '\n'), 1) << o.errors;
    }
    fs::remove_all(dir);
}

}  // namespace

// A binary's ThermoML file in a mixture's fit file: its bubble points with
// their stated uncertainties fit k_ij exactly as the same points in a CSV
// table with u_ columns do (Wu, Du, Zheng, Int. J. Thermophys. 31 (2010) 308,
// doi:10.1007/s10765-010-0718-8: dimethyl ether + diisopropyl ether).
TEST(MixtureFitFile, AThermoMLFileFitsAsTheSameTableWithItsUncertainties) {
    const fs::path dir = testing_support::temporary_folder("mixthermoml");
    const fs::path source = fs::path(VLEFIT_SOURCE_DIR) / "tests/data/thermoml/s10765-010-0718-8.xml";
    fs::copy_file(source, dir / "wu2010.xml");
    // Rough PC-SAFT sets of both ethers: what matters is that both files give one fit.
    const std::string components = R"([[component]]
name = "dme"
dispersion = "PC"
m = 2.26
sigma_A = 3.27
u0_K = 210.3

[[component]]
name = "dipe"
dispersion = "PC"
m = 3.35
sigma_A = 3.82
u0_K = 245.0
)";
    // The compounds are listed in the order of the components, dme first and dipe second. That
    // order decides which substance x1 and y1 refer to.
    testing_support::write_file(dir / "xml.toml", components + "\n[[data]]\nfile = \"wu2010.xml\"\n"
                                                               "compounds = [\"methoxymethane\", \"isopropyl ether\"]\n");
    // The test reads the XML itself with the same compound order, to obtain the points that the
    // CSV copy is written from.
    const data::BinaryVleTable table =
        data::binary_vle_table(data::read_thermoml_vle((dir / "wu2010.xml").string(), {"methoxymethane", "isopropyl ether"}));
    ASSERT_EQ(table.points.size(), 20u);
    std::string csv = "T_K,x1,y1,p_kPa,u_p_kPa,u_y1\n";
    // Vapour composition and both uncertainties are optional values, dereferenced here without a
    // test because this source states them for its points. The numbers are written with shortest,
    // and the two fits can agree this closely only if that text reads back to the same doubles.
    for (const data::BinaryVlePoint& p : table.points)
        csv += shortest(p.T_K) + "," + shortest(p.x1) + "," + shortest(*p.y1) + "," + shortest(p.p_kPa) + "," +
               shortest(*p.u_p_kPa) + "," + shortest(*p.u_y1) + "\n";
    testing_support::write_file(dir / "table.csv", csv);
    testing_support::write_file(dir / "csv.toml", components + "\n[[data]]\nfile = \"table.csv\"\n");
    const Outcome from_xml = testing_support::run_vlefit(dir, {"fit", "xml.toml", "--json", "xml.json"});
    const Outcome from_csv = testing_support::run_vlefit(dir, {"fit", "csv.toml", "--json", "csv.json"});
    // Checked first, so that a file that was not read as 20 bubble points stops the test with the
    // command's own output.
    ASSERT_NE(from_xml.console.find("20 bubble points"), std::string::npos) << from_xml.console << from_xml.errors;
    // The statuses are compared with each other and not with exit_ok. The parameter sets are
    // rough, so what counts is that both files lead to the same outcome, whatever it is.
    EXPECT_EQ(from_xml.status, from_csv.status) << from_xml.errors << from_csv.errors;
    std::ifstream xml_in(dir / "xml.json"), csv_in(dir / "csv.json");
    const nlohmann::json a = nlohmann::json::parse(xml_in), b = nlohmann::json::parse(csv_in);
    // The document is const, and reading a missing key of a const object with [] is not allowed,
    // so the key is confirmed before it is used.
    ASSERT_TRUE(a.contains("kij")) << a.dump();
    const double k_xml = a["kij"]["parameters"][0]["value"].get<double>(),
                 k_csv = b["kij"]["parameters"][0]["value"].get<double>();
    // The larger of 1 and |k_ij| sets the scale. For a k_ij of 0.02 the limit is therefore an
    // absolute 1e-12 and doesn't shrink towards zero with a small value.
    EXPECT_LE(std::fabs(k_xml - k_csv), 1e-12 * std::max(1.0, std::fabs(k_csv)));
    EXPECT_EQ(a["points"].size(), b["points"].size());
    // Comparing the dumped text asks for the same keys and the same printed digits throughout the
    // statistics, which is stricter than the limit on k_ij above.
    EXPECT_EQ(a["statistics"].dump(), b["statistics"].dump());

    // A mixture's ThermoML file names one compound per component.
    testing_support::write_file(dir / "bad.toml", components + "\n[[data]]\nfile = \"wu2010.xml\"\ncompounds = [\"methoxymethane\"]\n");
    // The XML is the same valid file as before, so the refusal comes from the list alone: one
    // compound for two components.
    const Outcome bad = testing_support::run_vlefit(dir, {"fit", "bad.toml"});
    EXPECT_NE(bad.errors.find("[[data]] compounds: must name 2 compounds, one per [[component]]"), std::string::npos)
        << bad.errors;
}
