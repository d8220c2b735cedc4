// The program's top level: read the deck, report the starting parameters, fit,
// report the fitted parameters and the final tables.
#pragma once

#include <iosfwd>
#include <string>



namespace vlefit {

// Where a run reads and writes.
struct RunEnvironment {
    std::string directory;  // working directory holding the deck and the reports
    std::ostream& console;  // transcript and reports
    std::ostream& errors;   // error messages that end the run
    std::istream& keyboard; // answers to the pauses
};

// Exit statuses of a run.
enum ExitStatus : int {
    exit_ok = 0,
    exit_deck_error = 1,      // deck missing, unreadable or malformed
    exit_report_error = 2,    // a report file could not be written
    exit_too_few_points = 3,  // fewer data points than fitted parameters
    exit_solver_stopped = 4,  // the solver library stopped the run
};

// One complete run; returns the exit status.
int run_fit(const RunEnvironment& env);

// Names of the report files in the working directory.
inline constexpr const char* initial_report_name = "init_guess";
inline constexpr const char* final_report_name = "output.txt";

}  // namespace vlefit
