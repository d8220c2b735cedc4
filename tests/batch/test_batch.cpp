// `vlefit batch`: the deck list and folder names, a batch of good and bad
// decks against single runs of the same decks, and an interrupted batch.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver/batch.hpp"
#include "driver/command_line.hpp"
#include "driver/run_fit.hpp"
#include "common/svg_legend.hpp"

using namespace vlefit;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const fs::path examples = fs::path(VLEFIT_SOURCE_DIR) / "examples";
const char* const example_decks[] = {"co2_pc_quadrupolar", "hexane_hr", "methane_pc", "methanol_pc_2b"};

struct Scratch {
    fs::path dir;
    Scratch() {
        char name[] = "/tmp/vlefit-batch-XXXXXX";
        dir = mkdtemp(name);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

std::string text_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

json json_of(const fs::path& file) {
    std::ifstream in(file);
    return json::parse(in);
}

// The example deck `name` with only its first `points` vapour pressures and no densities.
std::string truncated_deck(const std::string& name, int points) {
    std::istringstream in(text_of(examples / (name + ".txt")));
    std::string deck, line;
    for (int i = 0; i < 11 && std::getline(in, line); ++i) deck += line + "\n";
    deck += std::to_string(points) + "\n0\n";
    std::getline(in, line);
    std::getline(in, line);
    for (int i = 0; i < points && std::getline(in, line); ++i) deck += line + "\n";
    return deck;
}

// The files a folder holds at any depth whose names start with a dot: the
// temporary files of reports left half-written.
std::vector<std::string> temporary_files(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.path().filename().string()[0] == '.') found.push_back(entry.path().string());
    return found;
}

// RFC 4180 rows with CRLF line ends.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                rows.back().back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                rows.back().back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.emplace_back(1);
            ++i;
        } else {
            rows.back().back() += c;
        }
    }
    if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
    return rows;
}

struct BatchRun {
    int status;
    std::string console, errors;
};

BatchRun batch_in(const fs::path& dir, const BatchOptions& batch, std::ostream* progress = nullptr) {
    std::ostringstream console, errors;
    CommandLine fit_options;
    const BatchEnvironment env{dir.string(), console, errors, progress, fit_options, batch};
    const int status = run_batch(env);
    return {status, console.str(), errors.str()};
}

// A single run of a deck as `vlefit --no-pause --out DIR --json DIR/results.json DECK`.
std::string single_run(const fs::path& deck, const fs::path& out) {
    CommandLine o;
    o.deck = deck.string();
    o.out_dir = out.string();
    o.json_file = (out / "results.json").string();
    o.no_pause = o.extended = true;
    std::ostringstream console, errors;
    std::istringstream keyboard;
    EXPECT_EQ(run_fit(RunEnvironment{".", console, errors, keyboard, o}), exit_ok) << errors.str();
    return console.str();
}

}  // namespace

TEST(BatchDecks, FolderNamesKeepDecksApart) {
    struct Case {
        std::vector<std::string> decks;
        std::vector<std::string> folders;
    };
    const Case cases[] = {
        {{"examples/methane_pc.txt"}, {"methane_pc"}},
        {{"a/m.txt", "b/m.txt", "c/m.txt"}, {"m", "m-2", "m-3"}},
        // A name that another deck has already: the next free suffix.
        {{"a/m.txt", "b/m.txt", "c/m-2.txt"}, {"m", "m-3", "m-2"}},
        {{"m.TXT", "m.txt", "x/m"}, {"m", "m-2", "m-3"}},
        // The summaries' names are never a deck's folder.
        {{"summary.csv.txt", "summary.json.txt"}, {"summary.csv-2", "summary.json-2"}},
        {{"a/.."}, {"deck"}},
    };
    for (const Case& c : cases) EXPECT_EQ(deck_folder_names(c.decks), c.folders) << c.decks[0];
}

TEST(BatchDecks, FoldersStandForTheirDecksAndFitFilesInNameOrder) {
    Scratch s;
    fs::create_directories(s.dir / "set/sub");
    fs::create_directories(s.dir / "empty");
    for (const char* name : {"b.TXT", "a.txt", "c.dat", "sub/d.txt"}) std::ofstream(s.dir / "set" / name) << "1\n";
    // A deck begins with a number (after blank lines, a byte-order mark);
    // a data table beside a fit file begins with a name.
    std::ofstream(s.dir / "set/e.txt") << "\xEF\xBB\xBF\n  \n-1 x\n";
    std::ofstream(s.dir / "set/fit.toml") << "[model]\n";
    std::ofstream(s.dir / "set/webbook.txt") << "Temperature (K)\tPressure (MPa)\n90\t0.01\n";
    std::ofstream(s.dir / "set/table.txt") << "T_K,psat_kPa\n90,10\n";
    std::ofstream(s.dir / "set/blank.txt") << "\n";
    std::vector<std::string> warnings;
    const auto decks = expand_deck_arguments(s.dir.string(), {"set", "empty", "lone.txt"}, warnings);
    EXPECT_EQ(decks, (std::vector<std::string>{"set/a.txt", "set/b.TXT", "set/e.txt", "set/fit.toml", "lone.txt"}));
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_EQ(warnings[0], "vlefit: set/blank.txt: passed over, not a deck (its first line does not begin with a "
                           "number: a data table?)");
    EXPECT_NE(warnings[1].find("set/table.txt: passed over"), std::string::npos);
    EXPECT_NE(warnings[2].find("set/webbook.txt: passed over"), std::string::npos);
    EXPECT_NE(warnings[3].find("no decks (*.txt) or fit files (*.toml) in the folder \"empty\""), std::string::npos);
}

// The walk-through's folder: its fit file fitted, its WebBook table passed
// over.
TEST(Batch, TheWalkThroughsFolderFitsItsFitFile) {
    Scratch s;
    fs::create_directories(s.dir / "own");
    for (const char* name : {"fit.toml", "methane_webbook.txt"})
        fs::copy_file(examples / "fit_your_own" / name, s.dir / "own" / name);
    BatchOptions options;
    options.decks = {"own"};
    options.out_dir = "out";
    options.json = true;
    const BatchRun r = batch_in(s.dir, options);
    EXPECT_EQ(r.status, 0) << r.errors;
    const json summary = json_of(s.dir / "out" / "summary.json");
    ASSERT_EQ(summary["runs"].size(), 1u);
    EXPECT_EQ(summary["runs"][0]["deck"], "own/fit.toml");
    EXPECT_NE(r.errors.find("own/methane_webbook.txt: passed over"), std::string::npos) << r.errors;
}

TEST(BatchCommandLine, OptionsAndUsageErrors) {
    std::ostringstream out, errors;
    const char* good[] = {"vlefit", "batch", "--jobs", "3", "--out", "d", "--json", "--no-pause", "a.txt", "set"};
    const ParsedCommandLine p = parse_command_line(10, good, out, errors);
    EXPECT_EQ(p.action, CommandAction::batch);
    EXPECT_EQ(p.batch.decks, (std::vector<std::string>{"a.txt", "set"}));
    EXPECT_EQ(p.batch.jobs, 3);
    EXPECT_EQ(p.batch.out_dir, "d");
    EXPECT_TRUE(p.batch.json);
    EXPECT_FALSE(p.batch.csv);
    EXPECT_TRUE(p.options.no_pause);

    // The options of a single fit apply to every deck of a batch.
    const char* fit[] = {"vlefit", "batch", "--fix", "m", "--weights", "1,2", "--bounds", "none", "--starts", "3", "a.txt"};
    const ParsedCommandLine f = parse_command_line(11, fit, out, errors);
    ASSERT_EQ(f.action, CommandAction::batch) << errors.str();
    EXPECT_TRUE(f.options.fixed[2]);
    EXPECT_EQ(f.options.weight_rho, 2.0);
    EXPECT_FALSE(f.options.bounded);
    EXPECT_EQ(f.options.starts, 3);

    const std::vector<std::vector<const char*>> bad = {
        {"vlefit", "batch"},                          // no deck
        {"vlefit", "batch", "--jobs", "0", "a.txt"},  // no job
        {"vlefit", "batch", "--jobs"},                // no value
        {"vlefit", "batch", "--bogus", "a.txt"},      // unknown option
        {"vlefit", "x.txt", "batch", "a.txt"},        // a single run's option before batch
        {"vlefit", "--out", "d", "batch", "a.txt"},
        {"vlefit", "batch", "--fix", "lambda", "a.txt"},  // a fit option's value checked as in a single run
    };
    for (const auto& argv : bad) {
        std::ostringstream o, e;
        const ParsedCommandLine q = parse_command_line(static_cast<int>(argv.size()), argv.data(), o, e);
        EXPECT_EQ(q.action, CommandAction::exit_now) << argv[2];
        EXPECT_EQ(q.status, exit_usage_error) << argv[2];
        EXPECT_NE(e.str().find("Run 'vlefit batch --help'"), std::string::npos) << e.str();
    }
}

// The example decks (one of them twice, from another folder), a malformed
// deck and a 3-point deck: every deck in the summary with its status, the
// good ones exactly as single runs give them, the failures listed.
TEST(Batch, GoodAndBadDecksAgainstSingleRuns) {
    Scratch s;
    fs::create_directories(s.dir / "decks/again");
    for (const char* name : example_decks)
        fs::copy_file(examples / (std::string(name) + ".txt"), s.dir / "decks" / (std::string(name) + ".txt"));
    fs::copy_file(examples / "methane_pc.txt", s.dir / "decks/again/methane_pc.txt");
    std::ofstream(s.dir / "decks/malformed.txt") << "1\n0\n0\n21.6392 many\n";
    // Two vapour pressures for the three parameters a methane fit moves.
    std::ofstream(s.dir / "decks/two_points.txt") << truncated_deck("methane_pc", 2);
    // A fit that cannot move (every point unsolved) and one that warns (a bound).
    const fs::path test_decks = examples.parent_path() / "tests/golden/decks";
    for (const char* name : {"methane_xp_out.txt", "methanol_density_only.txt"})
        fs::copy_file(test_decks / name, s.dir / "decks" / name);

    BatchOptions options;
    options.decks = {"decks", "decks/again/methane_pc.txt", "decks/missing.txt"};
    options.out_dir = "out";
    options.jobs = 4;
    options.json = options.csv = true;
    const BatchRun r = batch_in(s.dir, options);
    EXPECT_EQ(r.status, batch_deck_failed);

    const fs::path out = s.dir / "out";
    const json summary = json_of(out / "summary.json");
    // The real-fluid examples are ok with one note: their residuals are
    // serially correlated, as every fit to smooth reference data is, which
    // is no warning. The density-only deck's small kappa lies near its
    // bound, which holds nothing: a note too.
    const std::string usable = "ok", warned = "ok with warnings";
    const std::map<std::string, std::string> expected = {
        {"co2_pc_quadrupolar", usable}, {"hexane_hr", usable},        {"methane_pc", usable},
        {"methane_pc-2", usable},       {"methanol_pc_2b", usable},   {"malformed", "deck error"},
        {"two_points", "too few points"}, {"missing", "deck error"},
        {"methane_xp_out", "failed points"}, {"methanol_density_only", usable}};
    ASSERT_EQ(summary["runs"].size(), expected.size());
    EXPECT_EQ(summary["decks"], 10);
    EXPECT_EQ(summary["ok"], 6);
    EXPECT_EQ(summary["ok_with_warnings"], 0);
    EXPECT_EQ(summary["failed"], 4);
    EXPECT_EQ(summary["not_run"], 0);
    EXPECT_EQ(summary["interrupted"], false);
    // The list's order: the folder's decks by name, then the others.
    EXPECT_EQ(summary["runs"][0]["deck"], "decks/co2_pc_quadrupolar.txt");
    EXPECT_EQ(summary["runs"][8]["deck"], "decks/again/methane_pc.txt");
    EXPECT_EQ(summary["runs"][9]["deck"], "decks/missing.txt");

    const auto rows = csv_rows(text_of(out / "summary.csv"));
    ASSERT_EQ(rows.size(), expected.size() + 1);
    for (const auto& row : rows) EXPECT_EQ(row.size(), rows[0].size()) << row[0];
    std::map<std::string, size_t> column;
    for (size_t k = 0; k < rows[0].size(); ++k) column[rows[0][k]] = k;

    for (size_t i = 0; i < summary["runs"].size(); ++i) {
        const json& run = summary["runs"][i];
        const std::vector<std::string>& row = rows[i + 1];
        const std::string folder = run["folder"];
        SCOPED_TRACE(folder);
        ASSERT_EQ(expected.count(folder), 1u);
        EXPECT_EQ(run["status"], expected.at(folder));
        EXPECT_EQ(row[column["status"]], expected.at(folder));
        EXPECT_EQ(row[column["deck"]], run["deck"]);
        if (expected.at(folder) == usable || expected.at(folder) == warned) {
            // Usable, not listed as failed; the warnings and notes travel in
            // both summaries, each with its severity in the JSON.
            std::string codes;
            for (const json& w : run["warnings"]) codes += (codes.empty() ? "" : "; ") + w["code"].get<std::string>();
            EXPECT_EQ(row[column["warnings"]], codes);
            EXPECT_NE(codes.find("autocorrelated-residuals"), std::string::npos) << codes;
            for (const json& w : run["warnings"])
                EXPECT_EQ(w["severity"], w["code"] == "autocorrelated-residuals" || w["code"] == "near-bound" ? "note" : "warning") << w;
            EXPECT_EQ(r.errors.find(run["deck"].get<std::string>()), std::string::npos) << r.errors;
        }
        if (folder == "methanol_density_only") {
            EXPECT_EQ(run["warnings"][0]["code"], "near-bound");
            // A set without points has no average deviation: null, an empty field.
            EXPECT_EQ(run["aad_percent"]["vapour_pressure"], nullptr);
            EXPECT_EQ(row[column["aad_vapour_pressure_percent"]], "");
            continue;
        }
        if (expected.at(folder) != usable && expected.at(folder) != warned) {
            EXPECT_EQ(run["warnings"].empty(), expected.at(folder) != "failed points");
            EXPECT_FALSE(run["messages"].empty());
            EXPECT_NE(r.errors.find("  " + run["deck"].get<std::string>() + " (out/" + folder + "): " +
                                    expected.at(folder)),
                      std::string::npos)
                << r.errors;
            continue;
        }
        // Bit for bit what a single run of the deck gives.
        const fs::path single = s.dir / ("single-" + folder);
        const std::string console = single_run(s.dir / run["deck"].get<std::string>(), single);
        const fs::path mine = out / folder;
        EXPECT_EQ(text_of(mine / "output.txt"), text_of(single / "output.txt"));
        EXPECT_EQ(text_of(mine / "init_guess"), text_of(single / "init_guess"));
        EXPECT_EQ(text_of(mine / "console.txt"), console);
        const json results = json_of(mine / "results.json");
        const json reference = json_of(single / "results.json");
        EXPECT_EQ(results["parameters"], reference["parameters"]);
        EXPECT_EQ(results["points"], reference["points"]);
        EXPECT_TRUE(fs::exists(mine / "results.csv"));
        for (const char* name : {"v00", "u0", "m", "kappa", "epsilon"}) {
            const json& p = reference["parameters"][name];
            EXPECT_EQ(run["parameters"][name]["value"].get<double>(), p["value"].get<double>()) << name;
            EXPECT_EQ(run["parameters"][name]["standard_error"], p["standard_error"]) << name;
        }
        // The CSV summary reads back to the same bits.
        EXPECT_EQ(std::stod(row[column["m"]]), reference["parameters"]["m"]["value"].get<double>());
        EXPECT_EQ(std::stod(row[column["u0_se_K"]]),
                  reference["parameters"]["u0"]["standard_error"].get<double>());
        EXPECT_EQ(std::stod(row[column["aad_vapour_pressure_percent"]]),
                  reference["aad_percent"]["vapour_pressure"].get<double>());
        EXPECT_EQ(run["counts"]["vapour_pressure"], 25);
        EXPECT_EQ(run["fit"]["iterations"], reference["fit"]["iterations"]);
        EXPECT_EQ(run["fit"]["function_evaluations"], reference["fit"]["function_evaluations"]);
    }

    // The failures by kind: the malformed deck's message names its file and line.
    const json& malformed = summary["runs"][2];
    ASSERT_EQ(malformed["folder"], "malformed");
    EXPECT_NE(malformed["messages"][0].get<std::string>().find("malformed.txt, line 4"), std::string::npos);
    EXPECT_EQ(malformed["model"], nullptr);
    const json& two = summary["runs"][7];
    EXPECT_EQ(two["exit_status"], exit_too_few_points);
    EXPECT_EQ(two["counts"]["vapour_pressure"], 2);
    EXPECT_EQ(two["parameters"], nullptr);
    EXPECT_TRUE(fs::exists(out / "two_points/init_guess"));
    EXPECT_FALSE(fs::exists(out / "two_points/output.txt"));
    EXPECT_EQ(summary["runs"][4]["exit_status"], exit_result_unusable);
    EXPECT_NE(r.errors.find("vlefit: 4 of 10 decks failed:"), std::string::npos) << r.errors;
    EXPECT_NE(r.console.find("10 decks in "), std::string::npos) << r.console;
    EXPECT_NE(r.console.find(": 6 ok, 4 failed;"), std::string::npos) << r.console;
    EXPECT_EQ(temporary_files(out), std::vector<std::string>{});
}

namespace {

// A progress stream that raises `signal_number` at its first write, as a
// Ctrl-C right after the first deck is done.
class SignalAtFirstWrite : public std::streambuf {
public:
    explicit SignalAtFirstWrite(int signal_number) : signal_(signal_number) {}
    std::string text;

protected:
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) xsputn(reinterpret_cast<const char*>(&c), 1);
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (text.empty()) std::raise(signal_);
        text.append(s, static_cast<size_t>(n));
        return n;
    }

private:
    int signal_;
};

}  // namespace

// Interrupted after its first deck: the decks done keep their complete
// reports, the summary still lists every deck, the rest "not run", and no
// half-written file is left.
// A fit file with second virial coefficients: their average deviation is in
// cm3/mol in both summaries (a column aad_second_virial_cm3_per_mol, the
// JSON's aad_absolute), never a percentage.
TEST(Batch, SecondVirialDeviationsAreInTheirUnit) {
    Scratch s;
    fs::create_directories(s.dir / "fits");
    const fs::path data = VLEFIT_DATA_DIR;
    fs::copy_file(data / "Methane.csv", s.dir / "fits/Methane.csv");
    fs::copy_file(data / "extended/Methane-virial.csv", s.dir / "fits/virial.csv");
    std::ofstream(s.dir / "fits/methane.toml")
        << "[model]\ndispersion = \"PC\"\n[parameters]\nm = 1.0\nsigma_A = 3.7039\nu0_K = 150.03\n"
           "[[data]]\nfile = \"Methane.csv\"\n[[data]]\nfile = \"virial.csv\"\n";
    BatchOptions options;
    options.decks = {"fits"};
    options.out_dir = "out";
    options.json = options.csv = true;
    batch_in(s.dir, options);
    const json summary = json_of(s.dir / "out/summary.json");
    ASSERT_EQ(summary["runs"].size(), 1u);
    const json& run = summary["runs"][0];
    EXPECT_EQ(run["aad_percent"]["second_virial"], nullptr);
    EXPECT_EQ(run["aad_absolute"]["second_virial"]["unit"], "cm3/mol");
    const double B = run["aad_absolute"]["second_virial"]["value"].get<double>();
    EXPECT_GT(B, 0.5);
    EXPECT_LT(B, 10.0);
    const auto rows = csv_rows(text_of(s.dir / "out/summary.csv"));
    ASSERT_GE(rows.size(), 2u);
    const auto at = std::find(rows[0].begin(), rows[0].end(), "aad_second_virial_cm3_per_mol");
    ASSERT_NE(at, rows[0].end());
    EXPECT_EQ(std::find(rows[0].begin(), rows[0].end(), "aad_second_virial_percent"), rows[0].end());
    EXPECT_EQ(std::stod(rows[1][static_cast<size_t>(at - rows[0].begin())]), B);
}

TEST(Batch, InterruptedBatchKeepsWhatWasDone) {
    for (const int signal_number : {SIGINT, SIGTERM}) {
        Scratch s;
        BatchOptions options;
        for (int copy = 0; copy < 3; ++copy)
            for (const char* name : example_decks) options.decks.push_back((examples / (std::string(name) + ".txt")).string());
        options.out_dir = "out";
        options.jobs = 1;
        SignalAtFirstWrite progress_buffer(signal_number);
        std::ostream progress(&progress_buffer);
        const BatchRun r = batch_in(s.dir, options, &progress);
        EXPECT_EQ(r.status, 128 + signal_number);
        EXPECT_NE(r.errors.find("interrupted"), std::string::npos) << r.errors;

        const fs::path out = s.dir / "out";
        const json summary = json_of(out / "summary.json");
        ASSERT_EQ(summary["runs"].size(), 12u);
        EXPECT_EQ(summary["interrupted"], true);
        // The worker may have taken the second deck before the signal came.
        const int done = summary["ok"].get<int>();
        EXPECT_GE(done, 1);
        EXPECT_LE(done, 2);
        EXPECT_EQ(summary["not_run"].get<int>(), 12 - done);
        for (const json& run : summary["runs"]) {
            const fs::path folder = out / run["folder"].get<std::string>();
            if (run["status"] == "ok") {
                for (const char* name : {"init_guess", "output.txt", "console.txt"}) EXPECT_TRUE(fs::exists(folder / name));
                const std::string report = text_of(folder / "output.txt");
                EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 50);
            } else {
                EXPECT_EQ(run["status"], "not run");
                EXPECT_EQ(run["exit_status"], nullptr);
                EXPECT_FALSE(fs::exists(folder));
            }
        }
        const auto rows = csv_rows(text_of(out / "summary.csv"));
        ASSERT_EQ(rows.size(), 13u);
        EXPECT_EQ(rows[12][2], "not run");
        EXPECT_EQ(temporary_files(out), std::vector<std::string>{});
    }
}

// Every deck of a batch the same fluid: all fits, figures and pages alike
// whatever the thread.
TEST(Batch, ManyJobsOnTheSameDeckAgree) {
    Scratch s;
    BatchOptions options;
    for (int copy = 0; copy < 8; ++copy) options.decks.push_back((examples / "methanol_pc_2b.txt").string());
    options.out_dir = "out";
    options.jobs = 4;
    options.plot = options.html = true;
    const BatchRun r = batch_in(s.dir, options);
    ASSERT_EQ(r.status, batch_ok) << r.errors;
    EXPECT_EQ(r.errors, "");
    const json summary = json_of(s.dir / "out/summary.json");
    const std::string first = text_of(s.dir / "out/methanol_pc_2b/output.txt");
    for (const json& run : summary["runs"]) {
        EXPECT_EQ(run["parameters"], summary["runs"][0]["parameters"]);
        const fs::path folder = s.dir / "out" / run["folder"].get<std::string>();
        EXPECT_EQ(text_of(folder / "output.txt"), first);
        for (const char* name : {"vapour_pressure.svg", "coexistence.svg", "deviations.svg", "report.html"})
            EXPECT_EQ(text_of(folder / name), text_of(s.dir / "out/methanol_pc_2b" / name)) << name;
        for (const char* name : {"vapour_pressure.svg", "coexistence.svg", "deviations.svg"})
            EXPECT_EQ(test_figures::legend_covers(text_of(folder / name)), "") << name;
    }
}

// The batch syncs and renames its reports beside the fits: a report that
// fails only when it replaces its target (a link to a device that takes no
// bytes) still fails its deck with the file's name and the reason, and the
// other decks and the deck's other reports are written whole.
TEST(Batch, AReportThatFailsAfterItsDeckRanFailsTheDeck) {
    Scratch s;
    fs::create_directories(s.dir / "out/hexane_hr");
    fs::create_symlink("/dev/full", s.dir / "out/hexane_hr/output.txt");
    BatchOptions options;
    for (const char* name : {"hexane_hr", "methane_pc"})
        options.decks.push_back((examples / (std::string(name) + ".txt")).string());
    options.out_dir = "out";
    options.jobs = 2;
    options.json = true;
    const BatchRun r = batch_in(s.dir, options);
    EXPECT_EQ(r.status, batch_deck_failed) << r.errors;
    EXPECT_NE(r.errors.find("vlefit: cannot write the report file \"output.txt\": No space left on device"),
              std::string::npos)
        << r.errors;
    const json summary = json_of(s.dir / "out/summary.json");
    ASSERT_EQ(summary["runs"].size(), 2u);
    EXPECT_EQ(summary["runs"][0]["status"], "report error");
    EXPECT_EQ(summary["runs"][0]["exit_status"], exit_report_error);
    EXPECT_EQ(summary["runs"][1]["status"], "ok");
    EXPECT_TRUE(fs::is_symlink(s.dir / "out/hexane_hr/output.txt"));
    for (const char* name : {"init_guess", "console.txt"})
        EXPECT_FALSE(text_of(s.dir / "out/hexane_hr" / name).empty()) << name;
    for (const char* name : {"init_guess", "output.txt", "console.txt", "results.json"})
        EXPECT_FALSE(text_of(s.dir / "out/methane_pc" / name).empty()) << name;
    EXPECT_EQ(temporary_files(s.dir / "out"), std::vector<std::string>{});
}

// Names a spreadsheet would take for formulas, a name that is not UTF-8, a
// deck that cannot be read and a summary that cannot be written: each deck
// gets its row, the other summary is written, and the closing line names
// only what was written.
TEST(Batch, OddNamesAndUnreadableDecksStillGetTheirSummaries) {
    Scratch s;
    const std::vector<std::string> names = {"=SUM(A1).txt", "+1.txt", "-x.txt", "@me.txt", "bad\xff.txt"};
    for (const std::string& name : names) fs::copy_file(examples / "methane_pc.txt", s.dir / name);
    fs::create_directories(s.dir / "out/summary.json");  // in the way of the JSON summary
    BatchOptions options;
    options.decks = names;
    options.decks.push_back("/proc/self/mem");
    options.out_dir = "out";
    options.jobs = 2;
    const BatchRun r = batch_in(s.dir, options);
    EXPECT_EQ(r.status, batch_report_error);
    EXPECT_NE(r.errors.find("vlefit: cannot write the summary \"out/summary.json\": a folder has that name\n"),
              std::string::npos)
        << r.errors;
    EXPECT_NE(r.console.find("; summary in out/summary.csv only\n"), std::string::npos) << r.console;
    EXPECT_NE(r.errors.find("cannot read the input deck \"/proc/self/mem\": Input/output error"), std::string::npos)
        << r.errors;

    const auto rows = csv_rows(text_of(s.dir / "out/summary.csv"));
    ASSERT_EQ(rows.size(), names.size() + 2);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rows[i + 1][0], "'" + names[i]) << names[i];  // shown as text, never computed
        EXPECT_EQ(rows[i + 1][1], "'" + names[i].substr(0, names[i].size() - 4));
        EXPECT_EQ(rows[i + 1][2], "ok");
    }
    EXPECT_EQ(rows[5][0], "bad\xEF\xBF\xBD.txt");
    EXPECT_EQ(rows[5][2], "ok");
    EXPECT_EQ(rows[6][2], "deck error");
    const std::string csv = text_of(s.dir / "out/summary.csv");
    EXPECT_NE(csv.find("\"'=SUM(A1).txt\","), std::string::npos);

    // With the way clear, the JSON summary of such names is valid JSON.
    fs::remove(s.dir / "out/summary.json");
    options.decks = {"bad\xff.txt"};
    const BatchRun again = batch_in(s.dir, options);
    EXPECT_EQ(again.status, batch_ok) << again.errors;
    EXPECT_EQ(json_of(s.dir / "out/summary.json")["runs"][0]["deck"], "bad\xEF\xBF\xBD.txt");
}

// A stop while a deck keeps its reader waiting (a FIFO no process writes)
// gives the deck up, "not run"; a stop while the batch ends (its closing
// line, after the summaries) is noted, and the batch exits with 128 + the
// signal, its summaries whole.
TEST(Batch, AStopIsHonouredWhileADeckIsAwaitedAndAfterTheSummaries) {
    Scratch s;
    ASSERT_EQ(mkfifo((s.dir / "waiting.txt").c_str(), 0644), 0);
    // A fit file that is a FIFO is waited for in the same way.
    ASSERT_EQ(mkfifo((s.dir / "waiting.toml").c_str(), 0644), 0);
    fs::copy_file(examples / "methane_pc.txt", s.dir / "methane_pc.txt");
    BatchOptions options;
    options.decks = {"waiting.txt", "waiting.toml", "methane_pc.txt"};
    options.out_dir = "out";
    options.jobs = 3;
    {
        // The deck that can be read is done first; its progress line brings the stop.
        SignalAtFirstWrite progress_buffer(SIGTERM);
        std::ostream progress(&progress_buffer);
        const BatchRun r = batch_in(s.dir, options, &progress);
        EXPECT_EQ(r.status, 128 + SIGTERM);
        const json summary = json_of(s.dir / "out/summary.json");
        EXPECT_EQ(summary["runs"][0]["status"], "not run");
        EXPECT_EQ(summary["runs"][1]["status"], "not run");
        EXPECT_EQ(summary["runs"][2]["status"], "ok");
        EXPECT_EQ(summary["interrupted"], true);
        EXPECT_EQ(temporary_files(s.dir / "out"), std::vector<std::string>{});
    }
    {
        options.decks = {"methane_pc.txt"};
        fs::remove_all(s.dir / "out");
        SignalAtFirstWrite console_buffer(SIGINT);
        std::ostream console(&console_buffer);
        std::ostringstream errors;
        const BatchEnvironment env{s.dir.string(), console, errors, nullptr, CommandLine{}, options};
        EXPECT_EQ(run_batch(env), 128 + SIGINT);
        EXPECT_NE(errors.str().find("vlefit: interrupted (signal 2)"), std::string::npos) << errors.str();
        EXPECT_EQ(json_of(s.dir / "out/summary.json")["runs"][0]["status"], "ok");
        EXPECT_EQ(csv_rows(text_of(s.dir / "out/summary.csv")).size(), 2u);
        EXPECT_EQ(temporary_files(s.dir / "out"), std::vector<std::string>{});
    }
}
