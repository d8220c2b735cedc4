// vlefit: fits the five pure-component parameters of a SAFT equation of state
// to the vapour pressures and saturated liquid densities of an input deck
// ("input.TXT" in the working directory unless the command line names one),
// or of a fit file (`vlefit fit FILE.toml`), or, with `vlefit batch`, of many
// decks at once; `vlefit convert DECK DIR` writes a deck's fit file.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <ostream>

#include "driver/batch.hpp"
#include "driver/command_line.hpp"
#include "driver/console_buffer.hpp"
#include "driver/convert.hpp"
#include "driver/run_fit.hpp"

int main(int argc, char** argv) {
    // A closed stdout (`vlefit | head`) is a failed write, not a signal that
    // ends the run: the reports are still written, and the lost transcript
    // is reported with exit status 2.
    std::signal(SIGPIPE, SIG_IGN);

    // The transcript goes to stdout through a buffer that keeps the system's
    // reason for a failed write, so that a lost transcript can say why.
    vlefit::ConsoleBuffer stdout_buffer(STDOUT_FILENO);
    std::ostream console(&stdout_buffer);

    const vlefit::ParsedCommandLine parsed = vlefit::parse_command_line(argc, argv, console, std::cerr);
    if (parsed.action == vlefit::CommandAction::exit_now) {
        console.flush();
        return parsed.status;
    }
    if (parsed.action == vlefit::CommandAction::batch) {
        // The progress line only where someone watches it: on a terminal.
        std::ostream* progress = !parsed.batch.no_progress && isatty(STDERR_FILENO) ? &std::cerr : nullptr;
        const vlefit::BatchEnvironment env{".", console, std::cerr, progress, parsed.options, parsed.batch};
        return vlefit::run_batch(env);
    }
    if (parsed.action == vlefit::CommandAction::properties) {
        const int status = vlefit::run_properties(parsed.properties, ".", console, std::cerr);
        console.flush();
        return status;
    }
    if (parsed.action == vlefit::CommandAction::convert) {
        const int status = vlefit::convert_deck(parsed.convert, ".", console, std::cerr);
        console.flush();
        return status;
    }
    const vlefit::RunEnvironment env{".", console, std::cerr, std::cin, parsed.options};
    return vlefit::run_fit(env);
}
