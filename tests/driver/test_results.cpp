// Results a user takes further: the command line, the parameter uncertainty
// checked against the spread of fits to noisy replicas, the results document
// and the per-point table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/first_family.hpp"
#include "common/deck_inputs.hpp"
#include "common/fluid_data.hpp"
#include "common/svg_legend.hpp"
#include "fit/bootstrap.hpp"
#include "driver/command_line.hpp"
#include "fit/fit.hpp"
#include "deck/deck_inputs.hpp"
#include "deck/input_deck.hpp"
#include "report/results.hpp"
#include "driver/run_fit.hpp"
#include "format/text_encoding.hpp"

using namespace vlefit;
using vlefit::testing_support::example_inputs;
namespace fs = std::filesystem;

namespace {

// argv of a command line.
ParsedCommandLine parse(std::vector<std::string> args, std::string* out_text = nullptr,
                        std::string* error_text = nullptr) {
    args.insert(args.begin(), "vlefit");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, errors;
    ParsedCommandLine parsed = parse_command_line(static_cast<int>(argv.size()), argv.data(), out, errors);
    if (out_text) *out_text = out.str();
    if (error_text) *error_text = errors.str();
    return parsed;
}

// PC propane (Gross and Sadowski's set) as the truth of synthetic data.
const ParameterVector propane = {test_data::v00_from_sigma(3.6184), 208.11, 2.002, 0.0, 0.0};

RunInputs propane_inputs(int points) {
    RunInputs in;
    { ModelSpec terms_ = model_spec(in); terms_.dispersion = Dispersion::pc; set_model(in, terms_); }
    in.solve = SolveSettings{1e-12, 200};
    for (int i = 0; i < points; ++i) {
        const double T = 120.0 + (330.0 - 120.0) * i / (points - 1.0);
        in.vapour().push_back({T, 1.0});
        in.density().push_back({T, 1.0});
    }
    const Evaluation exact = evaluate_points(in, from_vector(propane.data()));
    for (int i = 0; i < points; ++i) {
        in.vapour()[i].value = exact.vapour()[i].p_kPa;
        in.density()[i].value = exact.density()[i].rho_liquid;
    }
    return in;
}

// The inputs of an example deck.
}  // namespace

TEST(CommandLine, OptionsAndUsageErrors) {
    const ParsedCommandLine classic = parse({});
    EXPECT_EQ(classic.action, CommandAction::run);
    EXPECT_EQ(classic.options.deck, "input.TXT");
    EXPECT_FALSE(classic.options.extended);
    EXPECT_FALSE(classic.options.no_pause);

    const ParsedCommandLine full = parse({"deck.txt", "--out", "res", "--no-pause", "--json", "r.json", "--csv", "r.csv"});
    EXPECT_EQ(full.action, CommandAction::run);
    EXPECT_EQ(full.options.deck, "deck.txt");
    EXPECT_EQ(full.options.out_dir, "res");
    EXPECT_TRUE(full.options.no_pause);
    EXPECT_EQ(full.options.json_file, "r.json");
    EXPECT_EQ(full.options.csv_file, "r.csv");
    EXPECT_TRUE(full.options.extended);

    std::string out, errors;
    EXPECT_EQ(parse({"--help"}, &out).status, 0);
    for (const char* option : {"--out", "--no-pause", "--json", "--csv", "--version", "DECK", "Exit status"})
        EXPECT_NE(out.find(option), std::string::npos) << option;
    EXPECT_EQ(parse({"--version"}, &out).status, 0);
    EXPECT_EQ(out, version_text() + "\n");

    const ParsedCommandLine control =
        parse({"--fix", "m,u0", "--weights", "1,4", "--bounds", "m=1:5,v00=5:40", "--starts", "4"});
    ASSERT_EQ(control.action, CommandAction::run);
    EXPECT_EQ(control.options.fixed, (std::array<bool, 8>{false, true, true, false, false}));
    EXPECT_EQ(control.options.weight_p, 1.0);
    EXPECT_EQ(control.options.weight_rho, 4.0);
    ASSERT_EQ(control.options.bound_changes.size(), 2u);
    EXPECT_EQ(control.options.bound_changes[0].parameter, 2);
    EXPECT_EQ(control.options.bound_changes[1].upper, 40.0);
    EXPECT_EQ(control.options.starts, 4);
    EXPECT_TRUE(control.options.bounded);
    EXPECT_FALSE(parse({"--bounds", "none"}).options.bounded);
    // Only the classic run pauses unless asked.
    EXPECT_TRUE(parse({"deck.txt"}).options.no_pause);
    EXPECT_FALSE(parse({"deck.txt", "--pause"}).options.no_pause);
    EXPECT_EQ(control.options.bootstrap, 0);
    EXPECT_EQ(control.options.seed, default_bootstrap_seed);
    const ParsedCommandLine bootstrap = parse({"--bootstrap", "200", "--seed", "42"});
    ASSERT_EQ(bootstrap.action, CommandAction::run);
    EXPECT_EQ(bootstrap.options.bootstrap, 200);
    EXPECT_EQ(bootstrap.options.seed, 42u);
    const ParsedCommandLine batch_bootstrap = parse({"batch", "d.txt", "--bootstrap", "50"});
    ASSERT_EQ(batch_bootstrap.action, CommandAction::batch);
    EXPECT_EQ(batch_bootstrap.options.bootstrap, 50);

    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},          {"--out"},           {"a.txt", "b.txt"},   {"--json"},
        {"--fix", "sigma"},   {"--weights", "1"},  {"--weights", "1,x"}, {"--weights", "-1,1"},
        {"--bounds", "m=5:1"}, {"--bounds", "m=1"}, {"--starts", "0"},    {"--starts", "two"},
        {"--weights", "0,1"},  {"--pause", "--no-pause"},
        {"--bootstrap", "5"},  {"--bootstrap", "x"}, {"--bootstrap", "200000"}, {"--seed", "3"},
        {"--bootstrap", "100", "--seed", "-1"}, {"--bootstrap", "100", "--seed", "x"},
        {"--bootstrap", "100", "--seed", "99999999999999999999999"},
        {"--json", ""},       {"--out", ""},       {""},                 {"--fix", ""},
        {"--weights", "0x1,1"}, {"--weights", " 1,1"}};
    for (const auto& args : bad) {
        const ParsedCommandLine p = parse(args, &out, &errors);
        EXPECT_EQ(p.action, CommandAction::exit_now) << args[0] << " " << args.back();
        EXPECT_EQ(p.status, exit_usage_error) << args[0] << " " << args.back();
        EXPECT_EQ(errors.rfind("vlefit: ", 0), 0u) << errors;
        EXPECT_NE(errors.find("--help"), std::string::npos) << errors;
    }
}

// The standard errors from the Jacobian at the answer agree with the spread
// of the parameters fitted to 100 replicas of the data with known Gaussian
// noise, and the 95 % intervals hold the truth in about 95 % of them: with
// 0.3 % on every residual (the equal variance of the plain problem), with the
// same noise and weights that do not match it (0.2, 5: the covariance of the
// weighted estimate, which s^2 (J^T J)^-1 of the weighted problem is not),
// with 1 % / 0.1 % and inverse-variance weights 1, 100, and with that noise
// unweighted (a variance for each set).
TEST(ParameterUncertainty, StandardErrorsMatchTheSpreadOverNoisyReplicas) {
    struct Case {
        double noise_p, noise_rho;  // relative standard deviations
        double weight_p, weight_rho;
    };
    const Case cases[] = {{0.003, 0.003, 1.0, 1.0},
                          {0.003, 0.003, 0.2, 5.0},
                          {0.01, 0.001, 1.0, 100.0},
                          {0.01, 0.001, 1.0, 1.0}};
    const RunInputs exact = propane_inputs(15);
    constexpr int replicas = 100;
    const ParameterFlags fitted = {true, true, true, false, false};
    for (const Case& c : cases) {
        std::mt19937_64 random(20261221);
        std::normal_distribution<double> noise(0.0, 1.0);
        FitOptions options;
        options.weight_p = c.weight_p;
        options.weight_rho = c.weight_rho;
        std::array<double, 3> sum{}, sum2{}, reported{};
        std::array<int, 3> covered{};
        std::ostringstream console;
        for (int r = 0; r < replicas; ++r) {
            RunInputs in = exact;
            for (auto& p : in.vapour()) p.value *= 1.0 + c.noise_p * noise(random);
            for (auto& p : in.density()) p.value *= 1.0 + c.noise_rho * noise(random);
            const FitResult fit = fit_parameters(in, propane, options, console);
            ASSERT_EQ(fit.report.outcome, LeastSquaresStatus::converged);
            const FitAnalysis a = analyse_fit(in, fit.X, fitted, fit.at_X, analysis_options(fit, options));
            EXPECT_TRUE(a.uncertainty_valid);
            EXPECT_NEAR(a.sum_of_squares, fit.sum_of_squares, 1e-12 * fit.sum_of_squares);
            for (int j = 0; j < 3; ++j) {
                sum[j] += fit.X[j];
                sum2[j] += fit.X[j] * fit.X[j];
                const ParameterEstimate& e = a.uncertainty.parameters[j];
                reported[j] += *e.standard_error / replicas;
                if (e.ci95->low <= propane[j] && propane[j] <= e.ci95->high) ++covered[j];
            }
        }
        for (int j = 0; j < 3; ++j) {
            const double mean = sum[j] / replicas;
            const double spread = std::sqrt((sum2[j] - replicas * mean * mean) / (replicas - 1));
            std::cout << "noise " << c.noise_p << "/" << c.noise_rho << ", weights " << c.weight_p << ","
                      << c.weight_rho << ": " << parameter_names[j] << ": reported / spread = "
                      << reported[j] / spread << ", 95 % interval coverage " << covered[j] << " %\n";
            EXPECT_NEAR(reported[j] / spread, 1.0, 0.2) << parameter_names[j] << ": reported " << reported[j]
                                                        << ", spread " << spread;
            // 95 of 100, binomial standard deviation 2.2
            EXPECT_GE(covered[j], 88) << parameter_names[j];
            EXPECT_NEAR(mean / propane[j], 1.0, 3.0 * spread / propane[j] / std::sqrt(replicas) + 1e-9);
        }
    }
}

// Without association kappa and epsilon cannot change a residual: "not
// determined", never a huge or NaN error; the other three finite; the
// correlations symmetric with a unit diagonal.
TEST(ParameterUncertainty, NonAssociatingModelLeavesKappaAndEpsilonUndetermined) {
    const RunInputs in = propane_inputs(10);
    std::ostringstream console;
    ParameterVector start = propane;
    start[1] *= 1.02;
    const FitResult fit = fit_parameters(in, start, console);
    ParameterFlags fitted;
    fitted.fill(true);
    const FitAnalysis a = analyse_fit(in, fit.X, fitted, evaluate_points(in, from_vector(fit.X.data())));
    const ParameterUncertainty& u = a.uncertainty;
    for (int j = 0; j < 3; ++j) {
        ASSERT_TRUE(u.parameters[j].standard_error) << j;
        EXPECT_TRUE(std::isfinite(*u.parameters[j].standard_error));
    }
    for (int j = 3; j < 5; ++j) {
        EXPECT_FALSE(u.parameters[j].determined) << j;
        EXPECT_FALSE(u.parameters[j].standard_error) << j;
    }
    ASSERT_EQ(u.names.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(u.correlation_at(i, i), 1.0);
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(u.correlation_at(i, k), u.correlation_at(k, i));
    }
    EXPECT_TRUE(a.critical.found());
    EXPECT_GT(a.critical.T_K, 330.0);
}

// Every number of the table reads back to the same bits.
TEST(ResultsTable, CsvRoundTripsEveryNumberBitForBit) {
    const RunInputs in = propane_inputs(6);
    const Evaluation ev = evaluate_points(in, from_vector(propane.data()));
    const std::string csv = results_csv(in, ev);
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "set,T_K,rho_l_mol_per_cc,rho_v_mol_per_cc,p_kPa,p_exp_kPa,rho_l_exp_mol_per_cc,"
                    "deviation_percent,status\r");
    auto bits_equal = [](const std::string& text, double value) {
        const double read = std::strtod(text.c_str(), nullptr);
        return std::memcmp(&read, &value, sizeof read) == 0;
    };
    for (size_t row = 0; row < in.vapour().size() + in.density().size(); ++row) {
        ASSERT_TRUE(std::getline(lines, line));
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
        ASSERT_EQ(f.size(), 9u) << line;
        const bool vapour = row < in.vapour().size();
        const size_t i = vapour ? row : row - in.vapour().size();
        const PointResult& r = vapour ? ev.vapour()[i] : ev.density()[i];
        EXPECT_EQ(f[0], vapour ? "vapour_pressure" : "liquid_density");
        EXPECT_TRUE(bits_equal(f[1], vapour ? in.vapour()[i].T : in.density()[i].T)) << f[1];
        EXPECT_TRUE(bits_equal(f[2], r.rho_liquid)) << f[2];
        EXPECT_TRUE(bits_equal(f[3], r.rho_vapour)) << f[3];
        EXPECT_TRUE(bits_equal(f[4], r.p_kPa)) << f[4];
        EXPECT_TRUE(vapour ? bits_equal(f[5], in.vapour()[i].value) : f[5].empty()) << f[5];
        EXPECT_TRUE(vapour ? f[6].empty() : bits_equal(f[6], in.density()[i].value)) << f[6];
        EXPECT_TRUE(f[8] == "solved" || f[8] == "model search") << f[8];
    }
    EXPECT_FALSE(std::getline(lines, line));
}

// A value that does not exist is an empty field in the table where the
// document has null: one convention for both.
TEST(ResultsTable, MissingValuesAreEmptyFieldsAsTheyAreNullInTheDocument) {
    const RunInputs in = propane_inputs(3);
    Evaluation ev = evaluate_points(in, from_vector(propane.data()));
    ev.vapour()[1] = PointResult{};
    ev.vapour()[1].status = PointStatus::failed;
    ev.vapour()[1].rho_liquid = ev.vapour()[1].rho_vapour = ev.vapour()[1].p_kPa = NAN;
    std::istringstream lines(results_csv(in, ev));
    std::string line;
    for (int row = 0; row < 3; ++row) std::getline(lines, line);
    EXPECT_EQ(line, "vapour_pressure," + shortest(in.vapour()[1].T) + ",,,," + shortest(in.vapour()[1].value) +
                        ",,,failed\r");
    EXPECT_EQ(results_csv(in, ev).find("nan"), std::string::npos);
}

// A deck's name that is not UTF-8 (and holds a control character) is
// written with U+FFFD in every document: the JSON parses, the page and the
// figures are valid UTF-8 without the control character.
TEST(ResultsFiles, ADeckNameThatIsNotUtf8IsWrittenWithReplacements) {
    char name[] = "/tmp/vlefit-names-XXXXXX";
    const fs::path dir = mkdtemp(name);
    const std::string deck = "bad\xff\x01name.txt";
    fs::copy_file(fs::path(VLEFIT_SOURCE_DIR) / "examples/methane_pc.txt", dir / deck);
    CommandLine o;
    o.deck = deck;
    o.json_file = "r.json";
    o.csv_file = "r.csv";
    o.html_file = "r.html";
    o.plot_dir = "figures";
    o.no_pause = o.extended = true;
    std::ostringstream console, errors;
    std::istringstream keyboard;
    ASSERT_EQ(run_fit(RunEnvironment{dir.string(), console, errors, keyboard, o}), exit_ok) << errors.str();
    std::ifstream json_file(dir / "r.json");
    const nlohmann::json doc = nlohmann::json::parse(json_file);
    EXPECT_EQ(doc["deck"], dir.string() + "/bad\xEF\xBF\xBD\x01name.txt");
    // The figures write every character of a title as a reference.
    for (const char* file : {"r.html", "figures/vapour_pressure.svg", "figures/coexistence.svg"}) {
        std::ifstream in(dir / file);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const bool page = file[0] == 'r';
        EXPECT_EQ(valid_utf8(text), text) << file;
        EXPECT_EQ(text.find('\x01'), std::string::npos) << file;
        EXPECT_EQ(text.find("&#x1;"), std::string::npos) << file;
        EXPECT_NE(text.find(page ? "bad\xEF\xBF\xBD\xEF\xBF\xBDname.txt" : "&#xfffd;&#xfffd;&#x6e;"), std::string::npos)
            << file;
        if (!page) {
            EXPECT_EQ(test_figures::legend_covers(text), "") << file;
        }
    }
    fs::remove_all(dir);
}

// Values refused with their reason, exit status 64, before anything is
// read: bounds outside the ranges a deck accepts or with an infinite width,
// a parameter bounded twice, numbers that are not decimal, empty values,
// standard output ("-") for a document.
TEST(CommandLine, RefusedValuesSayWhy) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--bounds", "v00=-1e308:1e308"}, "\"v00=-1e308:1e308\" is outside the accepted range 0.1 <= v00 <= 1000 cm3/mol"},
        {{"--bounds", "m=1e-300:2e-300"}, "outside the accepted range 0.001 <= m <= 1000"},
        {{"--bounds", "m=1e6:1e7"}, "outside the accepted range 0.001 <= m <= 1000"},
        {{"--bounds", "v00=-10:-1"}, "outside the accepted range 0.1 <= v00"},
        {{"--bounds", "u0=-5:100"}, "outside the accepted range 0 <= u0 <= 10000 K"},
        {{"--bounds", "epsilon=-1:100"}, "outside the accepted range epsilon >= 0 K"},
        {{"--bounds", "kappa=1e308:1.7e308"}, "the bounds are too large (their centre or width overflows)"},
        {{"--bounds", "m=1:5,u0=50:900,m=2:3"}, "--bounds: m is given more than once"},
        {{"--bounds", "m=0x1:5"}, "--bounds: \"0x1\" is not a number"},
        {{"--bounds", "m=:5"}, "--bounds: \"\" is not a number"},
        {{"--bounds", "m=1:inf"}, "--bounds: \"inf\" is not a number"},
        {{"--starts", "0x10"}, "--starts: \"0x10\" is not a whole number"},
        {{"--starts", "+4"}, "--starts: \"+4\" is not a whole number"},
        {{"batch", "-j", "0x2", "d.txt"}, "--jobs: \"0x2\" is not a whole number"},
        {{"--json", ""}, "--json: an empty value"},
        {{"--plot", ""}, "--plot: an empty value"},
        {{"batch", "--out", "", "d.txt"}, "--out: an empty value"},
        {{"--json", "-"}, "--json -: standard output carries the console transcript; name a file"},
        {{"--csv", "-"}, "--csv -: standard output"},
        {{"--html", "-"}, "--html -: standard output"},
    };
    for (const auto& [args, message] : cases) {
        std::string out, errors;
        const ParsedCommandLine p = parse(args, &out, &errors);
        EXPECT_EQ(p.status, exit_usage_error) << args[0] << " " << args[1];
        EXPECT_EQ(errors.rfind("vlefit: ", 0), 0u) << errors;
        EXPECT_NE(errors.find(message), std::string::npos) << args[1] << ": " << errors;
    }
    // Accepted: the edges of the ranges, leading zeros of a count.
    const ParsedCommandLine edges = parse({"--bounds", "v00=0.1:1000,u0=0:10000,m=0.001:1000,kappa=0:1", "--starts", "008"});
    ASSERT_EQ(edges.status, 0);
    EXPECT_EQ(edges.options.bound_changes.size(), 4u);
    EXPECT_EQ(edges.options.starts, 8);
}

// Targets that cannot be written: one clear line, a non-zero status, and
// nothing written (the fit is not even started).
TEST(ResultsFiles, UnwritableTargetsFailBeforeTheRun) {
    char name[] = "/tmp/vlefit-results-XXXXXX";
    const fs::path dir = mkdtemp(name);
    fs::copy_file(fs::path(VLEFIT_SOURCE_DIR) / "examples/methane_pc.txt", dir / "input.TXT");
    std::ofstream(dir / "a_file") << "x";
    struct Case {
        CommandLine options;
        const char* message;
    };
    fs::create_directory(dir / "a_folder");
    const std::string long_name = std::string(300, 'n') + ".json";
    std::vector<Case> cases(8);
    cases[0].options.json_file = "missing/r.json";
    cases[0].message = "cannot write the results file \"missing/r.json\"";
    cases[1].options.csv_file = "missing/r.csv";
    cases[1].message = "cannot write the results file \"missing/r.csv\"";
    cases[2].options.out_dir = "a_file/out";
    cases[2].message = "cannot create the output folder \"a_file/out\"";
    // Checked before the run, not found out after the fit:
    cases[3].options.html_file = "missing/page.html";
    cases[3].message = "cannot write the results file \"missing/page.html\": the folder";
    cases[4].options.json_file = long_name;
    cases[4].message = "\": File name too long";
    cases[5].options.csv_file = "a_folder";
    cases[5].message = "cannot write the results file \"a_folder\": a folder has that name";
    cases[6].options.plot_dir = "a_file";
    cases[6].message = "cannot write the figure \"a_file/vapour_pressure.svg\": Not a directory";
    cases[7].options.html_file = "/proc/no-such-file.html";
    cases[7].message = "cannot write the results file \"/proc/no-such-file.html\": No such file or directory";
    for (Case& c : cases) {
        c.options.no_pause = c.options.extended = true;
        std::ostringstream console, errors;
        std::istringstream keyboard;
        const int status = run_fit(RunEnvironment{dir.string(), console, errors, keyboard, c.options});
        EXPECT_EQ(status, exit_report_error);
        EXPECT_NE(errors.str().find(c.message), std::string::npos) << errors.str();
        EXPECT_EQ(console.str(), "");
        EXPECT_FALSE(fs::exists(dir / "init_guess"));
    }

    // A run with fitting control: m kept bit for bit, several starts said so.
    {
        CommandLine control;
        control.no_pause = control.extended = true;
        control.fixed[2] = true;
        control.starts = 3;
        control.json_file = "control.json";
        std::ostringstream console, errors;
        std::istringstream keyboard;
        ASSERT_EQ(run_fit(RunEnvironment{dir.string(), console, errors, keyboard, control}), exit_ok)
            << errors.str();
        std::ifstream json_file(dir / "control.json");
        const nlohmann::json doc = nlohmann::json::parse(json_file);
        EXPECT_EQ(doc["parameters"]["m"]["value"].get<double>(), 1.0);  // the deck's m
        EXPECT_FALSE(doc["parameters"]["m"]["fitted"].get<bool>());
        EXPECT_EQ(doc["parameters"]["m"]["standard_error"], nullptr);
        EXPECT_GT(doc["parameters"]["u0"]["standard_error"].get<double>(), 0.0);
        EXPECT_EQ(doc["starts"]["count"], 3);
        EXPECT_NE(console.str().find(" Starts: "), std::string::npos);
        EXPECT_NE(console.str().find("   m       = 1  (fixed)"), std::string::npos);
        EXPECT_NE(console.str().find("   kappa   = 0  (fixed: no association term)"), std::string::npos);
        // Every setting of the fit is in the document.
        EXPECT_TRUE(doc["parameters"]["m"]["fixed"].get<bool>());
        EXPECT_FALSE(doc["parameters"]["kappa"]["fixed"].get<bool>());
        EXPECT_EQ(doc["fit"]["weights"]["liquid_density"].get<double>(), 1.0);
        EXPECT_EQ(doc["fit"]["bounds"]["m"], nlohmann::json({0.8, 20.0}));
        EXPECT_EQ(doc["bootstrap"], nullptr);
        EXPECT_TRUE(doc["uncertainty"]["valid"].get<bool>());
    }

    // Weights, a parameter at its bound and the bootstrap: the weighted sum,
    // no interval across the bound, the bootstrap's block, and the warnings
    // of the analysis after the fit's.
    {
        CommandLine control;
        control.no_pause = control.extended = true;
        control.weight_p = 0.5;
        control.weight_rho = 2.0;
        control.bound_changes.push_back({m_index, 1.01, 3.0, {}});
        control.bootstrap = 20;
        control.json_file = "bounded.json";
        std::ostringstream console, errors;
        std::istringstream keyboard;
        ASSERT_EQ(run_fit(RunEnvironment{dir.string(), console, errors, keyboard, control}), exit_ok)
            << errors.str();
        std::ifstream json_file(dir / "bounded.json");
        const nlohmann::json doc = nlohmann::json::parse(json_file);
        EXPECT_EQ(doc["parameters"]["m"]["at_bound"], "lower");
        EXPECT_EQ(doc["parameters"]["m"]["standard_error"], nullptr);
        EXPECT_EQ(doc["parameters"]["m"]["ci95"], nullptr);
        EXPECT_TRUE(doc["parameters"]["m"]["fitted"].get<bool>());
        EXPECT_EQ(doc["fit"]["weights"]["vapour_pressure"].get<double>(), 0.5);
        EXPECT_EQ(doc["fit"]["bounds"]["m"], nlohmann::json({1.01, 3.0}));
        EXPECT_EQ(doc["bootstrap"]["replicas"], 20);
        EXPECT_EQ(doc["bootstrap"]["seed"], default_bootstrap_seed);
        EXPECT_TRUE(doc["bootstrap"]["parameters"].contains("m"));
        EXPECT_FALSE(doc["bootstrap"]["parameters"].contains("kappa"));
        EXPECT_NE(console.str().find("   m       = 1.01  (at its lower bound: no standard error or interval)"),
                  std::string::npos);
        EXPECT_NE(console.str().find(" Bootstrap: 20 replicas"), std::string::npos);
        EXPECT_NE(console.str().find("; weighted sum of squares "), std::string::npos);
        const std::string e = errors.str();
        EXPECT_LT(e.find("m = 1.01 ended at its lower bound"), e.find("vlefit: warning: the residuals are strongly autocorrelated"))
            << e;
        EXPECT_EQ(e.find("not-valid"), std::string::npos);
    }

    // A good run with every option: the reports in --out, the documents
    // where asked, relative names taken from the working directory as for
    // any program (`--out d --json d/r.json` writes d/r.json).
    CommandLine o;
    o.out_dir = "out/deeper";
    o.json_file = "out/deeper/r.json";
    o.csv_file = (dir / "r.csv").string();
    o.plot_dir = "figures";
    o.html_file = "page.html";
    o.no_pause = o.extended = true;
    std::ostringstream console, errors;
    std::istringstream keyboard;
    ASSERT_EQ(run_fit(RunEnvironment{dir.string(), console, errors, keyboard, o}), exit_ok) << errors.str();
    EXPECT_TRUE(fs::exists(dir / "out/deeper/init_guess"));
    EXPECT_TRUE(fs::exists(dir / "out/deeper/output.txt"));
    EXPECT_TRUE(fs::exists(dir / "r.csv"));
    EXPECT_EQ(console.str().find("Press Enter"), std::string::npos);
    EXPECT_NE(console.str().find("   m       = "), std::string::npos);
    EXPECT_NE(console.str().find("Model critical point: T = "), std::string::npos);
    for (const char* figure : {"vapour_pressure.svg", "coexistence.svg", "deviations.svg"}) {
        EXPECT_TRUE(fs::exists(dir / "figures" / figure)) << figure;
        std::ifstream in(dir / "figures" / figure);
        EXPECT_EQ(test_figures::legend_covers({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}), "")
            << figure;
    }
    EXPECT_TRUE(fs::exists(dir / "page.html"));
    std::ifstream json_file(dir / "out/deeper/r.json");
    const nlohmann::json doc = nlohmann::json::parse(json_file);
    EXPECT_EQ(doc["points"].size(), 50u);
    EXPECT_EQ(doc["parameters"]["kappa"]["standard_error"], nullptr);
    EXPECT_GT(doc["parameters"]["m"]["standard_error"].get<double>(), 0.0);
    EXPECT_GT(doc["critical_point"]["T_K"].get<double>(), doc["critical_point"]["highest_data_T_K"].get<double>());
    // Smooth reference data leave serially correlated residuals; nothing else is suspicious.
    ASSERT_EQ(doc["warnings"].size(), 1u);
    EXPECT_EQ(doc["warnings"][0]["code"], "autocorrelated-residuals");

    fs::remove_all(dir);
}

// The lag-1 correlation and the runs test on small series with known values.
TEST(ResidualSerialCorrelation, LagOneAndRunsOfKnownSeries) {
    // Alternating signs: mean 0, lag-1 (-1 -1 -1) / 4, four runs where 3 are
    // expected (variance 2/3).
    const ResidualSerialCorrelation alternating = serial_correlation({1.0, -1.0, 1.0, -1.0});
    EXPECT_DOUBLE_EQ(*alternating.lag1, -0.75);
    EXPECT_EQ(alternating.runs, 4);
    EXPECT_DOUBLE_EQ(*alternating.expected_runs, 3.0);
    EXPECT_NEAR(*alternating.runs_z, 1.0 / std::sqrt(2.0 / 3.0), 1e-14);
    // A smooth arc of 20 points: two runs, lag-1 near 1, far too few runs.
    std::vector<double> arc;
    for (int i = 0; i < 20; ++i) arc.push_back(std::sin(2.0 * M_PI * (i + 0.5) / 20.0));
    const ResidualSerialCorrelation smooth = serial_correlation(arc);
    EXPECT_EQ(smooth.points, 20);
    EXPECT_EQ(smooth.runs, 2);
    EXPECT_GT(*smooth.lag1, 0.9);
    EXPECT_LT(*smooth.runs_z, -3.0);
    // Too short or constant: no correlation, no runs test where one sign only.
    EXPECT_FALSE(serial_correlation({1.0, 2.0}).lag1);
    EXPECT_FALSE(serial_correlation({1.0, 1.0, 1.0}).lag1);
    EXPECT_FALSE(serial_correlation({1.0, 1.0, 1.0}).runs_z);
    EXPECT_EQ(serial_correlation({}).points, 0);
}

// The analysis's warnings: residuals of independent noise raise none; an
// unconverged fit says its uncertainty does not hold; a parameter at a bound
// gets no standard error; a fit of vapour pressures only of an associating
// fluid is ill-conditioned, names its most correlated pair and says what
// helps; the smooth errors of the model on real data are autocorrelated.
TEST(FitAnalysis, WarningsOfTheUncertainty) {
    auto codes = [](const Warnings& w) {
        std::string out;
        for (const Warning& x : w) out += x.code + " ";
        return out;
    };
    RunInputs noisy = propane_inputs(15);
    std::mt19937_64 random(5);
    std::normal_distribution<double> noise(0.0, 0.003);
    for (auto& p : noisy.vapour()) p.value *= 1.0 + noise(random);
    for (auto& p : noisy.density()) p.value *= 1.0 + noise(random);
    std::ostringstream console;
    const FitOptions options = controlled_fit_options();
    const FitResult fit = fit_parameters(noisy, propane, options, console);
    const ParameterFlags fitted = {true, true, true, false, false};
    const FitAnalysis clean = analyse_fit(noisy, fit.X, fitted, fit.at_X, analysis_options(fit, options));
    EXPECT_TRUE(clean.uncertainty_valid);
    EXPECT_EQ(codes(clean.warnings), "");

    AnalysisOptions stopped = analysis_options(fit, options);
    stopped.converged = false;
    const FitAnalysis unconverged = analyse_fit(noisy, fit.X, fitted, fit.at_X, stopped);
    EXPECT_FALSE(unconverged.uncertainty_valid);
    EXPECT_EQ(codes(unconverged.warnings), "uncertainty-not-valid ");
    EXPECT_EQ(unconverged.warnings[0].line.rfind("vlefit: warning: the parameter uncertainty does not hold", 0), 0u);

    AnalysisOptions bounded = analysis_options(fit, options);
    bounded.at_bound[m_index] = BoundSide::lower;
    const FitAnalysis at_bound = analyse_fit(noisy, fit.X, fitted, fit.at_X, bounded);
    EXPECT_FALSE(at_bound.uncertainty.parameters[m_index].standard_error);
    EXPECT_FALSE(at_bound.uncertainty.parameters[m_index].ci95);
    EXPECT_TRUE(at_bound.uncertainty.parameters[v00_index].standard_error);
    EXPECT_EQ(at_bound.uncertainty.names, (std::vector<std::string>{"v00", "u0"}));

    // Methanol (PC 2B) from its vapour pressures alone, and with its densities.
    const RunInputs methanol = example_inputs("methanol_pc_2b.txt");
    RunInputs psat_only = methanol;
    psat_only.density().clear();
    const FitResult psat_fit = fit_parameters(psat_only, to_vector(psat_only.start), options, console);
    ParameterFlags all;
    all.fill(true);
    const FitAnalysis psat = analyse_fit(psat_only, psat_fit.X, all, psat_fit.at_X, analysis_options(psat_fit, options));
    ASSERT_TRUE(psat.uncertainty.condition_number);
    EXPECT_GT(*psat.uncertainty.condition_number, ill_conditioned_limit);
    const Warning* ill = nullptr;
    for (const Warning& w : psat.warnings)
        if (w.code == "ill-conditioned") ill = &w;
    ASSERT_NE(ill, nullptr) << codes(psat.warnings);
    EXPECT_NE(ill->message.find("v00 and kappa correlated -0.9999"), std::string::npos) << ill->message;
    EXPECT_NE(ill->message.find("fix one of them (--fix kappa) or add liquid densities"), std::string::npos)
        << ill->message;

    const FitResult both_fit = fit_parameters(methanol, to_vector(methanol.start), options, console);
    const FitAnalysis both = analyse_fit(methanol, both_fit.X, all, both_fit.at_X, analysis_options(both_fit, options));
    EXPECT_LT(*both.uncertainty.condition_number, 1e3);
    EXPECT_EQ(codes(both.warnings), "autocorrelated-residuals ");
    EXPECT_NE(both.warnings[0].message.find("vapour pressures: lag-1 correlation 0.75, 4 runs of one sign"),
              std::string::npos)
        << both.warnings[0].message;
    EXPECT_GT(*both.density_serial.lag1, autocorrelated_lag1);
    ASSERT_EQ(both.uncertainty.group_variances.size(), 2u);
}

// The bootstrap: draws that depend on the seed, the replica and the set
// alone; the same intervals on one thread and on four; on noisy synthetic
// data a spread like the linearised standard errors.
TEST(Bootstrap, ReproducibleOnAnyNumberOfThreadsAndLikeTheLinearisedErrors) {
    const std::vector<int> draw = bootstrap_sample(1, 3, 0, 25);
    EXPECT_EQ(draw, bootstrap_sample(1, 3, 0, 25));
    EXPECT_NE(draw, bootstrap_sample(2, 3, 0, 25));
    EXPECT_NE(draw, bootstrap_sample(1, 4, 0, 25));
    EXPECT_NE(draw, bootstrap_sample(1, 3, 1, 25));
    EXPECT_TRUE(std::is_sorted(draw.begin(), draw.end()));
    for (int k : draw) EXPECT_TRUE(k >= 0 && k < 25) << k;
    EXPECT_TRUE(bootstrap_sample(1, 0, 0, 0).empty());

    RunInputs noisy = propane_inputs(15);
    std::mt19937_64 random(11);
    std::normal_distribution<double> noise(0.0, 0.003);
    for (auto& p : noisy.vapour()) p.value *= 1.0 + noise(random);
    for (auto& p : noisy.density()) p.value *= 1.0 + noise(random);
    const RunInputs replica = bootstrap_replica(noisy, 1, 0);
    ASSERT_EQ(replica.vapour().size(), noisy.vapour().size());
    ASSERT_EQ(replica.density().size(), noisy.density().size());
    EXPECT_EQ(replica.vapour()[0].T, noisy.vapour()[static_cast<size_t>(bootstrap_sample(1, 0, 0, 15)[0])].T);

    std::ostringstream console;
    const FitOptions options = controlled_fit_options();
    const FitResult fit = fit_parameters(noisy, propane, options, console);
    const BootstrapResult one = bootstrap_fit(noisy, fit, options, {60, 7, 1});
    const BootstrapResult four = bootstrap_fit(noisy, fit, options, {60, 7, 4});
    EXPECT_EQ(one.replicas, 60);
    EXPECT_EQ(one.converged, 60);
    EXPECT_TRUE(one.warnings.empty());
    const ParameterFlags fitted = {true, true, true, false, false};
    const FitAnalysis a = analyse_fit(noisy, fit.X, fitted, fit.at_X, analysis_options(fit, options));
    for (int j = 0; j < parameter_count; ++j) {
        ASSERT_EQ(one.parameters[j].has_value(), j < 3) << j;
        if (j >= 3) continue;
        EXPECT_EQ(one.parameters[j]->ci95.low, four.parameters[j]->ci95.low) << j;
        EXPECT_EQ(one.parameters[j]->ci95.high, four.parameters[j]->ci95.high) << j;
        EXPECT_EQ(one.parameters[j]->standard_deviation, four.parameters[j]->standard_deviation) << j;
        const double ratio = one.parameters[j]->standard_deviation / *a.uncertainty.parameters[j].standard_error;
        EXPECT_GT(ratio, 0.6) << parameter_names[j];
        EXPECT_LT(ratio, 1.6) << parameter_names[j];
        EXPECT_LT(one.parameters[j]->ci95.low, fit.X[j]);
        EXPECT_GT(one.parameters[j]->ci95.high, fit.X[j]);
    }
    // Too few replicas that converge give no intervals and say so.
    const BootstrapResult few = bootstrap_fit(noisy, fit, options, {5, 7, 2});
    EXPECT_FALSE(few.parameters[0]);
    ASSERT_EQ(few.warnings.size(), 1u);
    EXPECT_EQ(few.warnings[0].code, "bootstrap-failed");
}


// Exact synthetic data: the best sum of squares is rounding noise, and every
// start that found the parameters counts as having reached the best.
TEST(MultiStart, OnExactDataEveryStartAtTheTruthReachedTheBest) {
    const RunInputs in = propane_inputs(8);
    FitOptions options = controlled_fit_options();
    options.starts = 8;
    options.threads = 1;
    ParameterVector start = propane;
    start[v00_index] *= 1.1;
    start[u0_index] *= 0.9;
    std::ostringstream console;
    const FitResult fit = fit_parameters(in, start, options, console);
    const StartSummary& s = fit.starts;
    EXPECT_LT(fit.sum_of_squares, 1e-15);
    EXPECT_EQ(s.reached_best, 8);  // a relative tolerance alone counted 1 (sums of 1e-20 differ by 100 %)
    EXPECT_TRUE(s.elsewhere.empty());
    for (int j = 0; j < 3; ++j) {  // the starts that reached it agree on the parameters
        EXPECT_NEAR(s.lowest[j], propane[j], 1e-6 * propane[j]) << parameter_names[j];
        EXPECT_NEAR(s.highest[j], propane[j], 1e-6 * propane[j]) << parameter_names[j];
    }
}
