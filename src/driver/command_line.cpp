#include "driver/command_line.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fit/bootstrap.hpp"
#include "input/text_excerpt.hpp"
#include "fit/fit.hpp"
#include "format/number_text.hpp"

#include "deck/deck_validation.hpp"

#ifndef VLEFIT_VERSION
#define VLEFIT_VERSION "0.0.0"
#endif

namespace vlefit {

namespace {

// A usual parameter's index in `family`'s schema; -1 when it has none.
int usual_parameter(const FamilyDescription& family, const std::string& name) {
    const int j = parameter_index(family, name);
    return j >= 0 && family.parameters[j].fitted_by_default ? j : -1;
}

// The names --fix and --bounds take are the usual parameters of a family:
// those of the default family (a deck's) resolve here, another family's
// when the fit file that names it is read (resolve_parameter_names).
int parameter_index(const std::string& name) {
    const int j = usual_parameter(family_at(0), name);
    if (j >= 0) return j;
    for (int f = 1; f < family_count; ++f)
        if (usual_parameter(family_at(f), name) >= 0) return -1;
    std::string names;
    const FamilyDescription& family = family_at(0);
    for (int k = 0; k < family.parameter_count; ++k)
        if (family.parameters[k].fitted_by_default) names += (names.empty() ? "" : ", ") + std::string(family.parameters[k].name);
    throw CLI::ValidationError("unknown parameter \"" + name + "\" (" + names + ")");
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

// A decimal number: digits with an optional sign, point and exponent
// ("-3", "0.5", "1e-5"); hexadecimal, "inf", "nan", blanks and empty texts
// are refused.
double number(const std::string& text, const std::string& what) {
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (text.empty() || error != std::errc() || ptr != end || !std::isfinite(value))
        throw CLI::ValidationError(what + ": \"" + text + "\" is not a number");
    return value;
}

void parse_fix(const std::string& text, CommandLine& o) {
    for (const std::string& name : split(text, ',')) {
        const int j = parameter_index(name);
        if (j >= 0) o.fixed[static_cast<size_t>(j)] = true;
        o.fixed_names.push_back(name);
    }
}

void parse_weights(const std::string& text, CommandLine& o) {
    const std::vector<std::string> parts = split(text, ',');
    if (parts.size() != 2) throw CLI::ValidationError("--weights: two weights WP,WRHO are needed");
    o.weight_p = number(parts[0], "--weights");
    o.weight_rho = number(parts[1], "--weights");
    if (!(o.weight_p > 0.0) || !(o.weight_rho > 0.0))
        throw CLI::ValidationError("--weights: \"" + text + "\": both weights must be positive");
}

void parse_bounds(const std::string& text, CommandLine& o) {
    if (text == "none") {
        o.bounded = false;
        return;
    }
    std::vector<std::string> given;
    for (const std::string& item : split(text, ',')) {
        const std::vector<std::string> name_range = split(item, '=');
        const std::vector<std::string> range = name_range.size() == 2 ? split(name_range[1], ':')
                                                                      : std::vector<std::string>{};
        if (range.size() != 2)
            throw CLI::ValidationError("--bounds: \"" + item + "\" is not NAME=LOW:HIGH");
        CommandLine::BoundChange change{parameter_index(name_range[0]), number(range[0], "--bounds"),
                                        number(range[1], "--bounds"), name_range[0]};
        if (std::find(given.begin(), given.end(), name_range[0]) != given.end())
            throw CLI::ValidationError("--bounds: " + name_range[0] + " is given more than once");
        given.push_back(name_range[0]);
        const std::string refused = change.parameter >= 0 ? bound_change_error(change, family_at(0)) : std::string();
        if (!refused.empty()) throw CLI::ValidationError("--bounds: \"" + item + "\"" + refused);
        o.bound_changes.push_back(change);
    }
}

}  // namespace

std::string resolve_parameter_names(CommandLine& o, const FamilyDescription& family) {
    std::array<bool, parameter_slots> fixed{};
    for (const std::string& name : o.fixed_names) {
        const int j = usual_parameter(family, name);
        if (j < 0) return "--fix: \"" + name + "\" is not a parameter of the " + family.name + " model";
        fixed[static_cast<size_t>(j)] = true;
    }
    for (size_t j = 0; j < fixed.size(); ++j)
        if (j < static_cast<size_t>(family.parameter_count) && family.parameters[j].fitted_by_default) o.fixed[j] = fixed[j];
    for (CommandLine::BoundChange& c : o.bound_changes) {
        if (c.name.empty()) continue;
        c.parameter = usual_parameter(family, c.name);
        if (c.parameter < 0) return "--bounds: \"" + c.name + "\" is not a parameter of the " + family.name + " model";
        const std::string refused = bound_change_error(c, family);
        if (!refused.empty()) return "--bounds: " + c.name + refused;
    }
    return {};
}

std::string bound_change_error(const CommandLine::BoundChange& change, const FamilyDescription& family) {
    if (!(change.lower < change.upper)) return ": LOW must be below HIGH";
    // The values a bound may take: those a start may take, so that no fit
    // tries a value the model would refuse.
    const ParameterInfo& p = family.parameters[change.parameter];
    // (An accepted maximum of 1e300 or more stands for none.)
    if (change.lower < p.accepted_min || (p.accepted_max < 1e300 && change.upper > p.accepted_max)) {
        const std::string unit = *p.unit ? std::string(" ") + p.unit : std::string();
        if (!(p.accepted_max < 1e300))
            return std::string(" is outside the accepted range ") + p.name + " >= " + shortest(p.accepted_min) + unit;
        return std::string(" is outside the accepted range ") + shortest(p.accepted_min) + " <= " + p.name +
               " <= " + shortest(p.accepted_max) + unit;
    }
    // The fit works with the centre and half width of the box.
    if (!std::isfinite(change.upper - change.lower) || !std::isfinite(change.upper + change.lower))
        return ": the bounds are too large (their centre or width overflows)";
    return {};
}

namespace {

// Option values: never empty (an empty --json or --out would silently mean
// none or the working directory).
const CLI::Validator& non_empty() {
    static const CLI::Validator validator(
        [](const std::string& value) { return value.empty() ? std::string("an empty value") : std::string(); }, "");
    return validator;
}

// Counts (--starts, --jobs): decimal digits only, leading zeros dropped;
// CLI11 alone would also read "0x10", and "010" as 8.
const CLI::Validator& decimal_count() {
    static const CLI::Validator validator(
        [](std::string& value) {
            const bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
            if (!digits) return "\"" + value + "\" is not a whole number";
            value.erase(0, std::min(value.find_first_not_of('0'), value.size() - 1));
            return std::string();
        },
        "");
    return validator;
}

// --export FORMAT:FILE (the format is the text before the first colon).
void parse_export(const std::string& text, CommandLine& o) {
    const size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    const std::optional<ExportFormat> format = export_format(name);
    if (!format)
        throw CLI::ValidationError("--export: unknown format " + quoted_excerpt(name) + " (" + export_format_list + ")");
    if (colon == std::string::npos || colon + 1 == text.size())
        throw CLI::ValidationError("--export: " + quoted_excerpt(text, 1000) + " names no file (FORMAT:FILE)");
    const std::string file = text.substr(colon + 1);
    if (file == "-")
        throw CLI::ValidationError("--export " + escaped_text(text) + ": standard output carries the console transcript; "
                                   "name a file for the parameters");
    // The files of the exports, Clapeyron's assoc files among them, are distinct.
    const auto files_of = [](ExportFormat f, const std::string& path) {
        std::vector<std::string> files{path};
        if (f == ExportFormat::clapeyron) files.push_back(clapeyron_assoc_path(path));
        return files;
    };
    for (const CommandLine::Export& e : o.exports)
        for (const std::string& earlier : files_of(e.format, e.file))
            for (const std::string& now : files_of(*format, file))
                if (earlier == now)
                    throw CLI::ValidationError("--export: the file \"" + now + "\" is named twice");
    o.exports.push_back({*format, file});
}

}  // namespace

std::string version_number() { return VLEFIT_VERSION; }

std::string version_text() { return "vlefit " + version_number(); }

namespace {

// The texts of --fix, --weights and --bounds, read into the options after parsing.
struct FitOptionTexts {
    std::string fix, weights, bounds;
};

// The options of one fit. They are options of a single run and of `batch`,
// which applies them to every deck: an option that changes how a deck is
// fitted belongs here.

// The usual parameters of every family, as the help names them: "SAFT:
// v00,u0,m,kappa,epsilon; SAFT-VR Mie: m,...".
std::string families_parameters_text() {
    std::string text;
    for (int f = 0; f < family_count; ++f) {
        const FamilyDescription& family = family_at(f);
        text += (f ? "; " : "") + std::string(family.name) + ": ";
        bool first = true;
        for (int j = 0; j < family.parameter_count; ++j)
            if (family.parameters[j].fitted_by_default) {
                text += (first ? "" : ",") + std::string(family.parameters[j].name);
                first = false;
            }
    }
    return text;
}

// The default box of the default family's usual parameters, e.g. "v00
// 2..60 cm3/mol, u0 20..2000 K, m 0.8..20".
std::string default_box_text() {
    const FamilyDescription& family = family_at(0);
    ParameterValues lower{}, upper{};
    family.default_bounds(family.default_options(), lower, upper);
    std::string text;
    for (int j = 0; j < family.parameter_count; ++j) {
        if (!family.parameters[j].fitted_by_default) continue;
        const std::string unit = family.unit(family.default_options(), j);
        text += (text.empty() ? "" : ", ") + std::string(family.parameters[j].name) + " " + shortest(lower[j]) + ".." +
                shortest(upper[j]) + (unit.empty() ? "" : " " + unit);
    }
    return text;
}

void add_fit_options(CLI::App& app, CommandLine& o, FitOptionTexts& t) {
    app.add_option("--fix", t.fix, "keep these parameters at their start values (comma-separated names of "
                                 "the model's parameters, " + families_parameters_text() +
                                 "; parameters without influence, as association parameters without "
                                 "sites, are kept anyway)")
        ->type_name("NAMES")
        ->check(non_empty());
    app.add_option("--weights", t.weights,
                   "relative weights of the squared vapour-pressure and liquid-density residuals "
                   "(default 1,1)")
        ->type_name("WP,WRHO")
        ->check(non_empty());
    app.add_option("--bounds", t.bounds,
                   "change the bounds of the fitted parameters, e.g. m=1:5,v00=5:40; 'none' for an "
                   "unbounded fit (default bounds: the family's, for " + std::string(family_at(0).name) + " " +
                       default_box_text() + "; the classic run with no arguments is unbounded)")
        ->type_name("NAME=LO:HI,...")
        ->check(non_empty());
    app.add_option("--starts", o.starts,
                   "fit from N starts (the deck's and N-1 spread over +-50 % around it) in parallel "
                   "threads and report the best")
        ->type_name("N")
        ->transform(decimal_count())
        ->check(CLI::Range(1, 1000).description(""));
    CLI::Option* bootstrap =
        app.add_option("--bootstrap", o.bootstrap,
                       "refit N replicas of the data, each set's points drawn with replacement, from the "
                       "fitted parameters in parallel threads, and report the spread of the parameters "
                       "with 95 % percentile intervals beside the linearised ones (N from " +
                           std::to_string(minimum_bootstrap_replicas) + " to " +
                           std::to_string(maximum_bootstrap_replicas) + ")")
            ->type_name("N")
            ->check(CLI::Range(minimum_bootstrap_replicas, maximum_bootstrap_replicas).description(""));
    app.add_option("--threads", o.fit_threads,
                   "threads of the several starts, their screening and the bootstrap (default: the CPUs this "
                   "process may use, from its affinity; in a batch those CPUs shared among the decks fitted "
                   "at once, -j); the results are the same on any number")
        ->type_name("N")
        ->transform(decimal_count())
        ->check(CLI::Range(1, 4096).description(""));
    app.add_option("--seed", o.seed,
                   "seed of the bootstrap's draws (default " + std::to_string(default_bootstrap_seed) +
                       "): the same seed, data and options give the same intervals on any number of threads")
        ->type_name("S")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
                if (!digits) return "\"" + text + "\" is not a whole number from 0 to 18446744073709551615";
                try {
                    (void)std::stoull(text);
                } catch (const std::exception&) {
                    return "\"" + text + "\" is above 18446744073709551615";
                }
                return {};
            },
            "", "non-negative"))
        ->needs(bootstrap);
}

// `vlefit batch`: its own options, then those of every fit.
CLI::App* add_batch_command(CLI::App& app, ParsedCommandLine& parsed, FitOptionTexts& texts) {
    BatchOptions& b = parsed.batch;
    CLI::App* batch = app.add_subcommand(
        "batch",
        "Fits many decks in parallel, without pauses: each deck's reports (init_guess, output.txt, "
        "console.txt and the results asked for) go to DIR/<deck name>/, one row per deck to "
        "DIR/summary.csv and DIR/summary.json.");
    // A subcommand's options are built only when it is the command parsed
    // (its help and errors need them, no other run does).
    batch->preparse_callback([batch, &b, &parsed, &texts](std::size_t) {
        batch->add_option("DECK", b.decks,
                          "decks or fit files (*.toml), or folders of them (their *.txt and *.toml files, in name order)")
            ->required()
            ->type_name("DECK|DIR")
            ->check(non_empty());
        batch->add_option("-j,--jobs", b.jobs, "decks fitted at once (default: one per CPU this process may use; each deck's "
                          "--starts and --bootstrap then share those CPUs unless --threads is given)")
            ->type_name("N")
            ->transform(decimal_count())
            ->check(CLI::Range(1, 4096).description(""));
        batch->add_option("--out", b.out_dir,
                          "folder for the deck folders and the summaries (created if missing; default: the "
                          "working directory)")
            ->type_name("DIR")
            ->check(non_empty());
        batch->add_flag("--json", b.json, "write results.json in every deck folder");
        batch->add_flag("--csv", b.csv, "write results.csv in every deck folder");
        batch->add_flag("--plot", b.plot, "write the three SVG figures and model_curve.csv in every deck folder");
        batch->add_flag("--html", b.html, "write the one-page report report.html in every deck folder");
        batch->add_flag("--no-progress", b.no_progress, "no progress line on stderr (it is shown only on a terminal)");
        batch->add_flag("--no-pause", parsed.options.no_pause, "accepted as in a single run; a batch never pauses");
        add_fit_options(*batch, parsed.options, texts);
    });
    batch->footer(
        "Exit status: 0 every deck succeeded (ok, or ok with warnings); 1 a deck failed (the failures are listed on stderr); 2 "
        "the output folder or a summary could not be written; 64 a bad command line; 128 + the "
        "signal's number when interrupted (the decks done keep their reports and the summary "
        "marks the rest \"not run\").");
    return batch;
}


// What a single run reads besides the fit's options: its output folder,
// pauses and documents. `vlefit [DECK]` and `vlefit fit FILE` take them alike.
struct RunOptionTexts {
    FitOptionTexts fit;
    std::vector<std::string> exports;
    bool pause = false;
};

void add_run_options(CLI::App& app, CommandLine& o, RunOptionTexts& t) {
    app.add_option("--out", o.out_dir,
                   "folder for init_guess and output.txt (created if missing; default: the working "
                   "directory); a fit file's [output] documents go there too instead of the fit file's folder")
        ->type_name("DIR")
        ->check(non_empty());
    CLI::Option* no_pause = app.add_flag("--no-pause", o.no_pause,
                                         "run straight through (the default of a run given any argument)");
    app.add_flag("--pause", t.pause,
                 "pause three times as the classic run does (\"Press Enter to continue\"); only the run "
                 "with no arguments pauses by default")
        ->excludes(no_pause);
    add_fit_options(app, o, t.fit);
    app.add_option("--json", o.json_file,
                   "write the results document (parameters, uncertainty, critical point, every "
                   "point) to this JSON file (relative: to the working directory)")
        ->type_name("FILE")
        ->check(non_empty());
    app.add_option("--csv", o.csv_file, "write the per-point table to this CSV file (relative: to the working directory)")->type_name("FILE")
        ->check(non_empty());
    app.add_option("--plot", o.plot_dir,
                   "write vapour_pressure.svg, coexistence.svg, deviations.svg and the model curve's numbers (model_curve.csv) into this folder "
                   "(created if missing; relative: to the working directory)")
        ->type_name("DIR")
        ->check(non_empty());
    app.add_option("--html", o.html_file,
                   "write a self-contained one-page report (figures, parameters, uncertainty, every "
                   "point) to this HTML file (relative: to the working directory)")
        ->type_name("FILE")
        ->check(non_empty());
    app.add_option("--export", t.exports,
                   "write the fitted parameters for another program: FORMAT is feos (its JSON record of "
                   "the model's family: PC-SAFT, SAFT-VR Mie), clapeyron (its database CSV: PCSAFT, CKSAFT, "
                   "SAFTVRMie; an associating model adds FILE's _assoc file), teqp (its JSON model) or json "
                   "(this program's record); "
                   "repeatable (relative: to the working directory)")
        ->type_name("FORMAT:FILE")
        ->allow_extra_args(false);
    app.add_flag("--force", o.force,
                 "let a fit file's [output] replace existing files that vlefit did not write (the documents "
                 "named on the command line replace their files anyway)");
    app.add_flag("--allow-outside", o.allow_outside,
                 "let a fit file's [output] name places outside its folder (outside the --out folder), "
                 "absolute paths among them; never the run's own inputs");
}

// The texts of the run options read into `o` (throws CLI::ParseError).
void read_run_option_texts(const RunOptionTexts& texts, CommandLine& o) {
    if (!texts.fit.fix.empty()) parse_fix(texts.fit.fix, o);
    if (!texts.fit.weights.empty()) parse_weights(texts.fit.weights, o);
    if (!texts.fit.bounds.empty()) parse_bounds(texts.fit.bounds, o);
    // "-" is not standard output here: standard output carries the console
    // transcript, which the document would be mixed into.
    for (const auto& [option, file] : {std::pair<const char*, const std::string*>{"--json", &o.json_file},
                                       {"--csv", &o.csv_file},
                                       {"--html", &o.html_file}})
        if (*file == "-")
            throw CLI::ValidationError(std::string(option) + " -: standard output carries the console "
                                       "transcript; name a file for the document");
    for (const std::string& text : texts.exports) parse_export(text, o);
}

constexpr const char* exit_status_text =
    "Exit status: 0 the run completed; 1 deck or fit-file error (a fit file's [output] naming a place it "
    "may not among them); 2 a report or results file could not be written (or a fit file's document would "
    "replace a file vlefit did not write); 3 fewer data points than parameters fitted; 4 the solver library stopped the run; 5 the result "
    "is not usable (the fit did not converge, or points have no equilibrium at the answer; "
    "every report is written; the run with no arguments exits 0 and warns); 64 a bad command "
    "line.";

}  // namespace

std::string add_export(const std::string& text, CommandLine& o) {
    try {
        parse_export(text, o);
    } catch (const CLI::ParseError& e) {
        return e.what();
    }
    return {};
}

ParsedCommandLine parse_command_line(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& errors) {
    ParsedCommandLine parsed;
    CommandLine& o = parsed.options;
    // The classic run, no arguments: what parsing an empty command line
    // gives (every option at its default, the pauses kept), without building
    // the parser.
    if (argc <= 1) return parsed;
    // `vlefit --version` alone: the parser would print just this.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        out << version_text() << "\n";
        parsed.action = CommandAction::exit_now;
        return parsed;
    }
    // The subcommands built (see subcommands_needed) and whether one was parsed.
    std::vector<const CLI::App*> commands;
    const auto parsed_command = [](const CLI::App* command) { return command != nullptr && command->parsed(); };
    // One line and a hint, exit status 64.
    const auto usage_error = [&](const std::string& what) {
        std::string command;
        for (const CLI::App* c : commands)
            if (c->parsed()) command = " " + c->get_name();
        errors << "vlefit: " << what << "\n"
               << "Run 'vlefit" << command << " --help' for the options.\n";
        parsed.action = CommandAction::exit_now;
        parsed.status = exit_usage_error;
        return parsed;
    };

    CLI::App app{
        "Fits the five parameters of a SAFT equation of state (v00, u0, m, kappa, epsilon) to "
        "the vapour pressures and saturated liquid densities of the input deck; a fit file fits "
        "the parameters of any model family (SAFT, SAFT-VR Mie) to data of every kind.\n"
        "With no arguments: reads input.TXT in the working directory, writes init_guess and "
        "output.txt there and pauses three times.",
        "vlefit"};
    app.add_option("DECK", o.deck, "the input deck (default: input.TXT in the working directory)")
        ->type_name("FILE")
        ->check(non_empty());
    RunOptionTexts texts;
    add_run_options(app, o, texts);
    app.set_version_flag("--version", version_text(), "print the version and exit");
    app.footer(std::string(exit_status_text) +
               "\n"
               "A fit described in a file: vlefit fit FILE.toml [options] (see vlefit fit --help).\n"
               "A deck as a fit file: vlefit convert DECK DIR.\n"
               "The model's properties: vlefit properties FILE --T ... [--p ...] (see vlefit properties --help).\n"
               "Many decks at once: vlefit batch [options] DECK... (see vlefit batch --help).");
    // The subcommands are built only when an argument is a subcommand's name
    // (an exact match, as the parser finds them) or may ask for the help,
    // which lists them; otherwise none can be parsed and every result and
    // message is the same without them.
    const bool subcommands_needed = std::any_of(argv + 1, argv + argc, [](const char* argument) {
        const std::string_view a(argument);
        if (a == "batch" || a == "fit" || a == "convert" || a == "properties") return true;
        // --help, and any short option or cluster of them with an h (-h, -xh).
        return a.rfind("--help", 0) == 0 || (a.size() >= 2 && a[0] == '-' && a[1] != '-' && a.find('h') != a.npos);
    });
    const CLI::App* batch = nullptr;
    CLI::App* fit = nullptr;
    CLI::App* convert = nullptr;
    CLI::App* properties = nullptr;
    PropertiesOptions& po = parsed.properties;
    std::string T_list, p_list;
    if (subcommands_needed) {
        batch = add_batch_command(app, parsed, texts.fit);

        // `vlefit fit FILE.toml`: the model, parameters, data files and settings
        // from the file; the options of a single run override it.
        fit = app.add_subcommand(
            "fit",
            "Fits the parameters as the fit file (TOML) says: the model (its family, SAFT or SAFT-VR Mie, "
            "and its terms), the parameters with their starts, bounds and which are held, data files with "
            "units in their headers (CSV, NIST WebBook saturation tables, ThermoML), the fit's settings and "
            "the documents to write; a mixture's file, its components and k_ij. Every option below "
            "overrides the file. The transcript goes to standard output; init_guess and output.txt are "
            "written only with --out. The documents the file names ([output]) go into its folder or below "
            "it (into the --out folder with --out), never onto one of the run's inputs or two onto one file, "
            "and replace only files vlefit wrote: --allow-outside and --force lift the first and the last "
            "rule; each refusal comes before anything is computed.");
        fit->preparse_callback([fit, &o, &texts](std::size_t) {
            fit->add_option("FILE", o.fit_file, "the fit file")->required()->type_name("FILE.toml")->check(non_empty());
            add_run_options(*fit, o, texts);
        });
        fit->footer(exit_status_text);

        convert = app.add_subcommand(
            "convert",
            "Writes DIR/fit.toml and the data files (vapour_pressure.csv, liquid_density.csv) equivalent to "
            "a deck: `vlefit fit DIR/fit.toml` fits what `vlefit DECK` fits, from the same start with the "
            "same settings.");
        convert->preparse_callback([convert, &parsed](std::size_t) {
            convert->add_option("DECK", parsed.convert.deck, "the input deck")->required()->type_name("DECK")->check(non_empty());
            convert->add_option("DIR", parsed.convert.dir, "folder for the fit file and its data (created if missing)")
                ->required()
                ->type_name("DIR")
                ->check(non_empty());
        });
        // `vlefit properties FILE`: the model's properties at the states given.
        properties = app.add_subcommand(
            "properties",
            "Prints the model's properties at the states given, from a fit file's model and parameter values (or "
            "its start_from record), from a parameter record (--export json:FILE) or from the shipped parameter "
            "database (--database FLUID): at saturation for a "
            "temperature alone (vapour pressure, coexisting densities, enthalpy of vaporization, the liquid's cp "
            "and speed of sound), at T and p otherwise (density, Z, residual enthalpy and entropy, cv, cp, speed "
            "of sound, Joule-Thomson coefficient), and B(T). Heat capacities and speeds of sound need [model] cp0.");
        properties->preparse_callback([properties, &po, &T_list, &p_list](std::size_t) {
            CLI::Option* file = properties->add_option("FILE", po.file, "a fit file (.toml), a parameter record (.json), or "
                                                                        "another program's file as feos:FILE, "
                                                                        "clapeyron:FILE or teqp:FILE")
                                    ->type_name("FILE")
                                    ->check(non_empty());
            CLI::Option* database =
                properties->add_option("--database", po.database, "the shipped parameter database's set of FLUID (a name, "
                                                                  "an alias or a CAS number) instead of a FILE")
                    ->type_name("FLUID")
                    ->check(non_empty());
            file->excludes(database);
            properties->add_option("--family", po.family, "with --database: the model family's set (e.g. \"SAFT-VR Mie\")")
                ->type_name("NAME")
                ->check(non_empty());
            properties->add_option("--option", po.options, "with --database: an option's choice, e.g. dispersion=HR "
                                                            "(repeatable)")
                ->type_name("NAME=CHOICE");
            properties->add_option("--T", T_list, "temperatures in K, comma-separated")->type_name("T1,T2,...")->check(non_empty());
            properties->add_option("--p", p_list, "pressures in kPa: one for every temperature, or one per temperature; "
                                                  "none: saturation")
                ->type_name("P1,P2,...")
                ->check(non_empty());
            properties->add_option("--states", po.states_file, "a CSV of states with columns T_<unit> and optionally p_<unit> "
                                                               "(e.g. T_K,p_MPa)")
                ->type_name("FILE")
                ->check(non_empty());
            properties->add_option("--json", po.json_file, "write the properties to this JSON file")->type_name("FILE")->check(non_empty());
        });
        properties->footer("Exit status: 0 every state solved; 1 the file or the states cannot be used; 2 the JSON file "
                           "could not be written; 5 a state has no solution (its row says so); 64 a bad command line.");
        commands = {batch, fit, convert, properties};
    }

    try {
        app.parse(argc, argv);
        // The options of a command go after its name.
        for (const CLI::App* command : commands)
            if (command->parsed()) {
                for (const CLI::Option* option : app.get_options())
                    if (option->count() > 0)
                        throw CLI::ValidationError(option->get_name() + " before \"" + command->get_name() +
                                                   "\": the options of " + command->get_name() + " go after it");
            }
    } catch (const CLI::CallForHelp&) {
        const CLI::App* shown = &app;
        for (const CLI::App* command : commands)
            if (command->parsed()) shown = command;
        out << shown->help();
        parsed.action = CommandAction::exit_now;
        return parsed;
    } catch (const CLI::CallForVersion&) {
        out << version_text() << "\n";
        parsed.action = CommandAction::exit_now;
        return parsed;
    } catch (const CLI::ParseError& e) {
        return usage_error(e.what());
    }
    try {
        read_run_option_texts(texts, o);
        if (!T_list.empty())
            for (const std::string& t : split(T_list, ',')) po.T_K.push_back(number(t, "--T"));
        if (!p_list.empty())
            for (const std::string& p : split(p_list, ',')) po.p_kPa.push_back(number(p, "--p"));
        if (parsed_command(properties) && !p_list.empty() && T_list.empty())
            throw CLI::ValidationError("--p needs --T");
        if (parsed_command(properties) && po.file.empty() && po.database.empty())
            throw CLI::ValidationError("properties needs a FILE or --database FLUID");
        if (parsed_command(properties) && po.database.empty() && (!po.family.empty() || !po.options.empty()))
            throw CLI::ValidationError(std::string(po.family.empty() ? "--option" : "--family") + " needs --database");
    } catch (const CLI::ParseError& e) {
        return usage_error(e.what());
    }
    // The options a fit file gives way to.
    for (const CLI::App* command : {static_cast<const CLI::App*>(fit), batch}) {
        if (!parsed_command(command)) continue;
        for (const CLI::Option* option : command->get_options())
            if (option->count() > 0 && option->get_name() != "FILE" && option->get_name() != "DECK")
                o.given.insert(option->get_name());
        if (!texts.exports.empty()) o.given.insert("--export");
    }
    o.extended = argc > 1;
    // The pauses belong to the classic run; a run given any argument asks for them.
    o.no_pause = o.extended && !texts.pause;
    if (parsed_command(batch)) parsed.action = CommandAction::batch;
    if (parsed_command(convert)) parsed.action = CommandAction::convert;
    if (parsed_command(properties)) parsed.action = CommandAction::properties;
    return parsed;
}

}  // namespace vlefit
