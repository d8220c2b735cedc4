// The program's top level: read the deck, report the starting parameters, fit,
// report the fitted parameters and the final tables.
#pragma once

#include <array>
#include <iosfwd>
#include <string>

#include "driver/residuals.hpp"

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

// What the least-squares fit returned.
struct FitResult {
    std::array<double, 5> X{};  // v00, u0, m, kappa, epsilon
    int iterations = 0;
    int function_evaluations = 0;
    int jacobian_evaluations = 0;
};

// Fits the five parameters to both data sets of `run` from `start`
// (iteration limit 500, evaluation limit 2000). Leaves the records as the
// solver's last trial left them.
FitResult fit_parameters(RunRecords& run, const std::array<double, 5>& start);

// One complete run; returns the exit status.
int run_fit(const RunEnvironment& env);

// Names of the report files in the working directory.
inline constexpr const char* initial_report_name = "init_guess";
inline constexpr const char* final_report_name = "output.txt";

}  // namespace vlefit
