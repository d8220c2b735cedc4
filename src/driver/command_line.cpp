#include "driver/command_line.hpp"

#include <CLI/CLI.hpp>

#include <ostream>

#ifndef VLEFIT_VERSION
#define VLEFIT_VERSION "0.0.0"
#endif

namespace vlefit {

std::string version_number() { return VLEFIT_VERSION; }

std::string version_text() { return "vlefit " + version_number(); }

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
    app.add_flag("--no-pause", o.no_pause, "run straight through, without the three pauses");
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
        "command line.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        parsed.action = CommandAction::exit_now;
        return parsed;
    } catch (const CLI::CallForVersion&) {
        out << version_text() << "\n";
        parsed.action = CommandAction::exit_now;
        return parsed;
    } catch (const CLI::ParseError& e) {
        errors << "vlefit: " << e.what() << "\n"
               << "Run 'vlefit --help' for the options.\n";
        parsed.action = CommandAction::exit_now;
        parsed.status = exit_usage_error;
        return parsed;
    }
    o.extended = argc > 1;
    return parsed;
}

}  // namespace vlefit
