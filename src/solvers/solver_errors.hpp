// What a solver does with its own errors. Every solve reports its status in
// the report it returns; these actions say, per solve, whether an error of a
// severity is also printed as one console line and whether it stops the run.
//
// The solvers raise errors of two severities: fatal (a limit reached, no
// progress, a stop asked for by the caller's function) and terminal (the
// arguments refused). A printed error is one line, e.g.
//    *** FATAL    ERROR 1 from solve_equations.  The number of function ...
// A stop is the exception SolverAbort, thrown once the solve has written its
// answer: the one exception of this layer besides those of the caller's own
// functions, which are carried across cminpack and rethrown unchanged.
#pragma once

#include <iosfwd>

namespace vlefit {

enum class ErrorSeverity { fatal = 4, terminal = 5 };

struct ErrorAction {
    bool print = true;  // write the error's line to ErrorActions::console
    bool stop = true;   // throw SolverAbort
};

// The actions of one solve, held by its caller (no state between solves).
// Defaults: errors of both severities print and stop.
struct ErrorActions {
    ErrorAction fatal{true, true};
    ErrorAction terminal{true, true};
    std::ostream* console = nullptr;  // where printed errors go; null: std::cout

    const ErrorAction& of(ErrorSeverity severity) const {
        return severity == ErrorSeverity::fatal ? fatal : terminal;
    }

    // Fatal errors neither printed nor stopping: the caller reads the status.
    // Terminal errors keep their defaults.
    static ErrorActions status_only(std::ostream* console = nullptr) {
        ErrorActions a;
        a.fatal = {false, false};
        a.console = console;
        return a;
    }
};

// Thrown when an error occurs whose stop action is set. code is the error's
// number (the status as an integer); the driver turns it into the exit status.
struct SolverAbort {
    int code;
    ErrorSeverity severity;
};

// Prints and stops as the actions of its severity say (used by the solvers).
void raise_solver_error(const ErrorActions& actions, ErrorSeverity severity, int code,
                        const char* solver, const char* message);

}  // namespace vlefit
