// The program's top level: read the deck, report the starting parameters, fit,
// report the fitted parameters and the final tables, and, when asked, the
// uncertainty, the model's critical point and the results documents.
#pragma once

#include <iosfwd>
#include <string>

#include "driver/command_line.hpp"

namespace vlefit {

// Where a run reads and writes. Relative paths of the options (deck, output
// folder, results files) are taken from `directory`.
struct RunEnvironment {
    std::string directory;   // working directory: the deck and, by default, the reports
    std::ostream& console;   // transcript and reports
    std::ostream& errors;    // error messages and warnings
    std::istream& keyboard;  // answers to the pauses
    CommandLine options = {};  // default: the classic run
};

// Exit statuses of a run.
enum ExitStatus : int {
    exit_ok = 0,
    exit_deck_error = 1,      // deck missing, unreadable, malformed or out of range
    exit_report_error = 2,    // a report or results file could not be written, or the transcript was lost
    exit_too_few_points = 3,  // fewer data points than fitted parameters
    exit_solver_stopped = 4,  // the solver library stopped the run
};

// One complete run; returns the exit status.
int run_fit(const RunEnvironment& env);

// Names of the report files in the output folder.
inline constexpr const char* initial_report_name = "init_guess";
inline constexpr const char* final_report_name = "output.txt";

}  // namespace vlefit
