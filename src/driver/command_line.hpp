// The command line: `vlefit [options] [DECK]`. With no arguments the run is
// the classic one (deck "input.TXT" in the working directory, reports there,
// three pauses).
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/properties_command.hpp"
#include "fit/run_inputs.hpp"
#include "report/export.hpp"

namespace vlefit {

// Exit status of a command line that cannot be used (sysexits' EX_USAGE).
inline constexpr int exit_usage_error = 64;

struct CommandLine {
    std::string deck = "input.TXT";  // the deck to read
    std::string fit_file;            // `vlefit fit FILE`: the fit file read instead of a deck; empty: none
    std::string out_dir;             // where the reports go; empty: the working directory
    bool no_pause = false;           // run straight through
    std::string json_file;           // results document, empty: none
    std::string csv_file;            // per-point table, empty: none
    std::string plot_dir;            // folder for the three SVG figures, empty: none
    std::string html_file;           // one-page report, empty: none
    struct Export {
        ExportFormat format;
        std::string file;            // relative: to the working directory
    };
    std::vector<Export> exports;     // --export FORMAT:FILE, in the order given
    // A fit file's [output] (driver/output_places.hpp): --force replaces
    // existing files this program did not write; --allow-outside lets it name
    // places outside its folder (or the --out folder), absolute paths among them.
    bool force = false;
    bool allow_outside = false;

    // Fitting control (a run with any argument fits within bounds).
    // --fix: v00, u0, m, kappa, epsilon keep the deck's values; then the
    // model inputs, which only a fit file fixes (in the ParameterVector's order).
    std::array<bool, parameter_slots> fixed{};
    double weight_p = 1.0;           // --weights: of the squared vapour-pressure residuals
    double weight_rho = 1.0;         //            and of the squared liquid-density residuals
    bool bounded = true;             // --bounds none: an unbounded fit
    std::vector<std::string> fixed_names;  // --fix as given: names of the usual parameters of a family
    struct BoundChange {
        int parameter;               // in the family's schema order; -1: not of the default family
        double lower, upper;
        std::string name;            // as --bounds gives it; empty: a fit file's
    };
    std::vector<BoundChange> bound_changes;  // --bounds NAME=LO:HI,...
    int starts = 1;                  // --starts
    int fit_threads = 0;             // threads of the starts and of the bootstrap; 0: one per processor
    int bootstrap = 0;               // --bootstrap: replicas of the bootstrap; 0: none
    std::uint64_t seed = 1;          // --seed: of the bootstrap's draws (default_bootstrap_seed)

    // Whether any option or argument beyond the classic run was given: the
    // console then ends with the uncertainty and critical-point block.
    bool extended = false;

    // The options given on the command line of `vlefit fit` or `vlefit
    // batch` ("--json", "--starts", ...): they override a fit file's settings.
    std::set<std::string> given;
};

// Why --bounds refuses a change of one of the five parameters' bounds (LOW
// not below HIGH, outside the values a deck accepts for the parameter, a
// centre or width that overflows), as the text after the change in its
// message (": LOW must be below HIGH"); empty when accepted.
std::string bound_change_error(const CommandLine::BoundChange& change, const FamilyDescription& family);

// --fix and --bounds resolved against the usual parameters of the run's
// family (a fit file's), their bounds checked as for the default family's;
// the message of the first name the family does not have, or empty.
std::string resolve_parameter_names(CommandLine& o, const FamilyDescription& family);

// Adds --export's FORMAT:FILE to `o` as the command line does; the reason
// when it is refused (an unknown format, no file, a file named twice).
std::string add_export(const std::string& text, CommandLine& o);

// `vlefit convert DECK DIR`.
struct ConvertOptions {
    std::string deck;
    std::string dir;
};

// `vlefit batch [options] DECK...`: many decks fitted in parallel, each
// with the options of a single fit (`CommandLine`), into DIR/<deck name>/.
struct BatchOptions {
    std::vector<std::string> decks;  // decks, or folders whose *.txt files are decks
    int jobs = 0;                    // decks fitted at once; 0: one per processor
    std::string out_dir;             // the deck folders and the summaries; empty: the working directory
    bool json = false;               // results.json in every deck folder
    bool csv = false;                // results.csv in every deck folder
    bool plot = false;               // the three SVG figures in every deck folder
    bool html = false;               // report.html in every deck folder
    bool no_progress = false;        // no progress line (there is one only on a terminal)
};

enum class CommandAction {
    run,          // run the fit as `options` says
    batch,        // run the batch `batch` says, each deck with `options`
    convert,      // write the fit file of a deck (`convert`)
    properties,   // the model's properties at given states (`properties`)
    exit_now,     // help or version was written; exit with `status`
};

struct ParsedCommandLine {
    CommandAction action = CommandAction::run;
    int status = 0;
    CommandLine options;
    BatchOptions batch;
    ConvertOptions convert;
    PropertiesOptions properties;
};

// Parses argv. --help and --version write to `out` and give exit_now with
// status 0; an unknown option, a missing value or a second deck writes one
// line and a hint to `errors` and gives exit_now with exit_usage_error.
ParsedCommandLine parse_command_line(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& errors);

// The program's version, e.g. "0.2.0", and with its name, "vlefit 0.2.0".
std::string version_number();
std::string version_text();

}  // namespace vlefit
