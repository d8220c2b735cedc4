// The program's top level: read the deck, report the starting parameters, fit,
// report the fitted parameters and the final tables, and, when asked, the
// uncertainty, the model's critical point and the results documents.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <iosfwd>
#include <limits>
#include <optional>
#include <string>

#include "driver/command_line.hpp"
#include "fit/run_inputs.hpp"
#include "fit/warnings.hpp"
#include "solvers/solvers.hpp"

namespace vlefit {

class CommitQueue;  // report/report_file.hpp

// Where a run reads and writes. Relative paths of the options (deck, output
// folder, results files) are taken from `directory`.
struct RunEnvironment {
    std::string directory;   // working directory: the deck and, by default, the reports
    std::ostream& console;   // transcript and reports
    std::ostream& errors;    // error messages and warnings
    std::istream& keyboard;  // answers to the pauses
    CommandLine options = {};  // default: the classic run
    // A batch's stop flag (non-zero: a stop was asked for); a deck that keeps
    // the reader waiting is given up when it is set. nullptr: none.
    const std::atomic<int>* stop = nullptr;
    // A batch's queue of reports to sync and rename beside its fits, and
    // this run's tag in it: the run's reports and documents written through
    // ReportFile are handed to it (their failures are the queue's to
    // report). nullptr: each is synced and renamed before the run goes on.
    CommitQueue* commits = nullptr;
    std::size_t commit_owner = 0;
};

// Exit statuses of a run.
enum ExitStatus : int {
    exit_ok = 0,
    exit_deck_error = 1,      // deck missing, unreadable, malformed or out of range
    exit_report_error = 2,    // a report or results file could not be written, or the transcript was lost
    exit_too_few_points = 3,  // fewer data points than fitted parameters
    exit_solver_stopped = 4,  // the solver library stopped the run
    // A command-line run whose result is not usable: the fit did not converge,
    // or points have no physical equilibrium at the answer (or the model
    // cannot be evaluated there). Every report is written; the classic run
    // keeps status 0 and says so on the error stream.
    exit_result_unusable = 5,
};

// One complete run; returns the exit status.
int run_fit(const RunEnvironment& env);

// What a run found, for a caller that runs many decks (the batch summary).
// Every field past `status` holds what the run got to before it ended.
inline std::array<double, data_kind_count> no_deviations() {
    std::array<double, data_kind_count> none;
    none.fill(std::numeric_limits<double>::quiet_NaN());
    return none;
}

struct RunOutcome {
    int status = exit_ok;
    bool stopped = false;         // the deck's read was given up on a stop (RunEnvironment::stop)
    bool deck_read = false;       // the deck was read and checked: model and counts hold its values
    ModelChoice model;
    int vapour_points = 0;
    int density_points = 0;
    std::array<int, data_kind_count> points{};  // per kind, in the order of data_set_kinds
    bool fitted = false;          // the fit ran and its final report was written: the fields below hold it
    ParameterVector start{};
    ParameterVector X{};          // fitted v00 (cm3/mol), u0 (K), m, kappa, epsilon (K), then the model inputs
    // The slots that are parameters of the run: the five, and the model
    // inputs a fit file fits (FitResult::in_run).
    std::array<bool, parameter_slots> in_run{true, true, true, true, true};
    // Standard errors, in the parameters' units; empty when not determined
    // by the data, or when the run did not analyse its fit (a classic run).
    std::array<std::optional<double>, parameter_slots> standard_error{};
    double aad_vapour_percent = std::numeric_limits<double>::quiet_NaN();   // NaN for an empty set
    double aad_density_percent = std::numeric_limits<double>::quiet_NaN();
    // Per kind, in deviation_unit(kind) (per cent, or the kind's unit for an
    // absolute kind such as B); NaN for an empty set.
    std::array<double, data_kind_count> aad_percent = no_deviations();
    int failed_points = 0;        // final points without a physical equilibrium (or not evaluated)
    LeastSquaresReport report;             // outcome and counts of the fit
    double fit_seconds = 0.0;     // wall time of the fit
    Warnings warnings;            // the deck's, the fit's and its analysis's, in the order written
};

// The same run as run_fit, returning what it found beside its exit status.
RunOutcome run_fit_outcome(const RunEnvironment& env);

// Names of the report files in the output folder.
inline constexpr const char* initial_report_name = "init_guess";
inline constexpr const char* final_report_name = "output.txt";

// The last line of a refused data check: of a deck (whose units are guessed)
// and of data whose files name their units (a fit file's).
inline constexpr const char* nothing_fitted_deck =
    "vlefit: nothing is fitted: the data do not look like T (K), P (kPa) and rho_l (mol/cm3) for this model, as "
    "said above";
inline constexpr const char* nothing_fitted_values =
    "vlefit: nothing is fitted: a value of the data is implausible for this model, as said above; correct it in "
    "its file or remove its row";

}  // namespace vlefit
