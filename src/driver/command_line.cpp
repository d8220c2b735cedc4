#include "driver/command_line.hpp"

#include <CLI/CLI.hpp>

#include <ostream>

#ifndef VLEFIT_VERSION
#define VLEFIT_VERSION "0.0.0"
#endif

namespace vlefit {

std::string version_number() { return VLEFIT_VERSION; }

std::string version_text() { return "vlefit " + version_number(); }

namespace {

// The options of one fit. They are options of a single run and of `batch`,
// which applies them to every deck: an option that changes how a deck is
// fitted belongs here.
void add_fit_options(CLI::App& app, CommandLine& o) {
    app.add_flag("--no-pause", o.no_pause, "run straight through, without the three pauses");
}

// `vlefit batch`: its own options, then those of every fit.
CLI::App* add_batch_command(CLI::App& app, ParsedCommandLine& parsed) {
    BatchOptions& b = parsed.batch;
    CLI::App* batch = app.add_subcommand(
        "batch",
        "Fits many decks in parallel, without pauses: each deck's reports (init_guess, output.txt, "
        "console.txt and the results asked for) go to DIR/<deck name>/, one row per deck to "
        "DIR/summary.csv and DIR/summary.json.");
    batch->add_option("DECK", b.decks, "decks, or folders of decks (their *.txt files, in name order)")
        ->required()
        ->type_name("DECK|DIR");
    batch->add_option("-j,--jobs", b.jobs, "decks fitted at once (default: one per processor)")
        ->type_name("N")
        ->check(CLI::Range(1, 4096));
    batch->add_option("--out", b.out_dir,
                      "folder for the deck folders and the summaries (created if missing; default: the "
                      "working directory)")
        ->type_name("DIR");
    batch->add_flag("--json", b.json, "write results.json in every deck folder");
    batch->add_flag("--csv", b.csv, "write results.csv in every deck folder");
    batch->add_flag("--plot", b.plot, "write the three SVG figures in every deck folder");
    batch->add_flag("--html", b.html, "write the one-page report report.html in every deck folder");
    batch->add_flag("--no-progress", b.no_progress, "no progress line on stderr (it is shown only on a terminal)");
    add_fit_options(*batch, parsed.options);
    batch->footer(
        "Exit status: 0 every deck succeeded; 1 a deck failed (the failures are listed on stderr); 2 "
        "the output folder or a summary could not be written; 64 a bad command line; 128 + the "
        "signal's number when interrupted (the decks done keep their reports and the summary "
        "marks the rest \"not run\").");
    return batch;
}

}  // namespace

ParsedCommandLine parse_command_line(int argc, const char* const* argv, std::ostream& out,
                                     std::ostream& errors) {
    ParsedCommandLine parsed;
    CommandLine& o = parsed.options;

    CLI::App app{
        "Fits the five parameters of a SAFT equation of state (v00, u0, m, kappa, epsilon) to "
        "the vapour pressures and saturated liquid densities of the input deck.\n"
        "With no arguments: reads input.TXT in the working directory, writes init_guess and "
        "output.txt there and pauses three times.",
        "vlefit"};
    app.add_option("DECK", o.deck, "the input deck (default: input.TXT in the working directory)")
        ->type_name("FILE");
    app.add_option("--out", o.out_dir,
                   "folder for init_guess, output.txt and the results (created if missing; "
                   "default: the working directory)")
        ->type_name("DIR");
    add_fit_options(app, o);
    app.add_option("--json", o.json_file,
                   "write the results document (parameters, uncertainty, critical point, every "
                   "point) to this JSON file (relative: in the output folder)")
        ->type_name("FILE");
    app.add_option("--csv", o.csv_file, "write the per-point table to this CSV file (relative: in the output folder)")->type_name("FILE");
    app.add_option("--plot", o.plot_dir,
                   "write vapour_pressure.svg, coexistence.svg and deviations.svg into this folder "
                   "(created if missing; relative: in the output folder)")
        ->type_name("DIR");
    app.add_option("--html", o.html_file,
                   "write a self-contained one-page report (figures, parameters, uncertainty, every "
                   "point) to this HTML file (relative: in the output folder)")
        ->type_name("FILE");
    app.set_version_flag("--version", version_text(), "print the version and exit");
    app.footer(
        "Exit status: 0 the run completed; 1 deck error; 2 a report or results file could not be "
        "written; 3 fewer than 5 data points; 4 the solver library stopped the run; 64 a bad "
        "command line.\n"
        "Many decks at once: vlefit batch [options] DECK... (see vlefit batch --help).");
    const CLI::App* batch = add_batch_command(app, parsed);

    try {
        app.parse(argc, argv);
        // The options of a single run go after `batch` there.
        if (batch->parsed())
            for (const CLI::Option* option : app.get_options())
                if (option->count() > 0)
                    throw CLI::ValidationError(option->get_name() + " before \"batch\": the options of a "
                                               "batch go after it");
    } catch (const CLI::CallForHelp&) {
        out << (batch->parsed() ? batch->help() : app.help());
        parsed.action = CommandAction::exit_now;
        return parsed;
    } catch (const CLI::CallForVersion&) {
        out << version_text() << "\n";
        parsed.action = CommandAction::exit_now;
        return parsed;
    } catch (const CLI::ParseError& e) {
        errors << "vlefit: " << e.what() << "\n"
               << "Run 'vlefit" << (batch->parsed() ? " batch" : "") << " --help' for the options.\n";
        parsed.action = CommandAction::exit_now;
        parsed.status = exit_usage_error;
        return parsed;
    }
    o.extended = argc > 1;
    if (batch->parsed()) parsed.action = CommandAction::batch;
    return parsed;
}

}  // namespace vlefit
