// --export FORMAT:FILE: parsed and checked before any file is read, the
// files written after the results documents with the fitted parameters, a
// model without a counterpart refused before the fit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/first_family_records.hpp"
#include "driver/command_line.hpp"
#include "driver/run_fit.hpp"
#include "eos/segment.hpp"
#include "report/export.hpp"

using namespace vlefit;
namespace fs = std::filesystem;

namespace {

ParsedCommandLine parse(std::vector<std::string> args, std::string* error_text = nullptr) {
    args.insert(args.begin(), "vlefit");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, errors;
    ParsedCommandLine parsed = parse_command_line(static_cast<int>(argv.size()), argv.data(), out, errors);
    if (error_text) *error_text = errors.str();
    return parsed;
}

fs::path temporary_folder() {
    char name[] = "/tmp/vlefit-export-XXXXXX";
    return mkdtemp(name);
}

TEST(ExportOption, ParsedInOrderAndBadOnesAreUsageErrors) {
    const ParsedCommandLine p = parse({"--export", "feos:a.json", "deck.txt", "--export", "clapeyron:dir/b:c.csv"});
    EXPECT_EQ(p.action, CommandAction::run);
    EXPECT_EQ(p.options.deck, "deck.txt");
    ASSERT_EQ(p.options.exports.size(), 2u);
    EXPECT_EQ(p.options.exports[0].format, ExportFormat::feos);
    EXPECT_EQ(p.options.exports[0].file, "a.json");
    EXPECT_EQ(p.options.exports[1].format, ExportFormat::clapeyron);
    EXPECT_EQ(p.options.exports[1].file, "dir/b:c.csv");  // the format ends at the first colon
    EXPECT_TRUE(p.options.extended);

    const struct {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"--export", "bogus:x.json"}, "vlefit: --export: unknown format \"bogus\" (feos, clapeyron, teqp, json)"},
        {{"--export", "FEOS:x.json"}, "unknown format \"FEOS\""},
        {{"--export", "feos"}, "vlefit: --export: \"feos\" names no file (FORMAT:FILE)"},
        {{"--export", "teqp:"}, "\"teqp:\" names no file"},
        {{"--export", "json:r.json", "--export", "feos:r.json"}, "the file \"r.json\" is named twice"},
        {{"--export", "clapeyron:c.csv", "--export", "json:c_assoc.csv"}, "the file \"c_assoc.csv\" is named twice"},
        {{"--export"}, "--export"},
        {{"batch", "--export", "json:r.json", "d.txt"}, "--export"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.message);
        std::string errors;
        const ParsedCommandLine q = parse(c.args, &errors);
        EXPECT_EQ(q.action, CommandAction::exit_now);
        EXPECT_EQ(q.status, exit_usage_error);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    }
}

RunEnvironment environment(const fs::path& dir, std::ostringstream& console, std::ostringstream& errors,
                           std::istringstream& keyboard, const CommandLine& o) {
    return RunEnvironment{dir.string(), console, errors, keyboard, o};
}

TEST(ExportOption, FilesHoldTheFittedParameters) {
    const fs::path dir = temporary_folder();
    fs::copy_file(fs::path(VLEFIT_SOURCE_DIR) / "examples/methanol_pc_2b.txt", dir / "methanol.txt");
    fs::create_directory(dir / "params");
    CommandLine o;
    o.deck = "methanol.txt";
    o.no_pause = o.extended = true;
    o.json_file = "results.json";
    o.exports = {{ExportFormat::json, "params/own.json"},
                 {ExportFormat::feos, "params/feos.json"},
                 {ExportFormat::clapeyron, "params/clapeyron.csv"}};
    std::ostringstream console, errors;
    std::istringstream keyboard;
    ASSERT_EQ(run_fit(environment(dir, console, errors, keyboard, o)), exit_ok) << errors.str();
    std::ifstream results_file(dir / "results.json");
    const nlohmann::json results = nlohmann::json::parse(results_file);
    // The own record holds the fitted values bit for bit and the deck's model.
    const SaftRecord own = read_parameter_record((dir / "params/own.json").string());
    EXPECT_EQ(own.name, "methanol");
    EXPECT_EQ(own.molar_mass_g_per_mol, 32.04186);
    EXPECT_EQ(own.model.dispersion, Dispersion::pc);
    EXPECT_EQ(own.model.association, AssociationScheme::two_site);
    EXPECT_EQ(own.parameters.v00, results["parameters"]["v00"]["value"].get<double>());
    EXPECT_EQ(own.parameters.u0_K, results["parameters"]["u0"]["value"].get<double>());
    EXPECT_EQ(own.parameters.m, results["parameters"]["m"]["value"].get<double>());
    EXPECT_EQ(own.parameters.kappa, results["parameters"]["kappa"]["value"].get<double>());
    EXPECT_EQ(own.parameters.epsilon_K, results["parameters"]["epsilon"]["value"].get<double>());
    std::ifstream feos_file(dir / "params/feos.json");
    const nlohmann::json feos = nlohmann::json::parse(feos_file).at(0);
    EXPECT_EQ(feos["m"].get<double>(), own.parameters.m);
    EXPECT_EQ(feos["sigma"].get<double>(), segment_diameter_A(own.parameters.v00));
    EXPECT_EQ(feos["association_sites"][0]["kappa_ab"].get<double>(), own.parameters.kappa);
    EXPECT_TRUE(fs::exists(dir / "params/clapeyron.csv"));
    EXPECT_TRUE(fs::exists(dir / "params/clapeyron_assoc.csv"));
    // Nothing but the files asked for (no temporary file left).
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir / "params")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 4);
    fs::remove_all(dir);
}

TEST(ExportOption, ARefusedExportEndsTheRunBeforeTheFit) {
    const fs::path dir = temporary_folder();
    fs::copy_file(fs::path(VLEFIT_SOURCE_DIR) / "examples/methanol_pc_2b.txt", dir / "input.TXT");
    const struct {
        std::vector<CommandLine::Export> exports;
        const char* message;
    } cases[] = {
        {{{ExportFormat::json, "ok.json"}, {ExportFormat::teqp, "t.json"}},
         "vlefit: --export teqp:t.json: cannot export to teqp: its PC-SAFT model has no association term"},
        {{{ExportFormat::feos, "missing/f.json"}}, "vlefit: cannot write the results file \"missing/f.json\": the folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        CommandLine o;
        o.no_pause = o.extended = true;
        o.exports = c.exports;
        std::ostringstream console, errors;
        std::istringstream keyboard;
        EXPECT_EQ(run_fit(environment(dir, console, errors, keyboard, o)), exit_report_error);
        EXPECT_NE(errors.str().find(c.message), std::string::npos) << errors.str();
        EXPECT_FALSE(fs::exists(dir / "init_guess"));
        EXPECT_FALSE(fs::exists(dir / "ok.json"));
    }
    fs::remove_all(dir);
}

}  // namespace
