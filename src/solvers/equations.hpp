// Systems of n nonlinear equations f(x) = 0 by Powell's hybrid method
// (cminpack hybrd with a forward-difference Jacobian, hybrj with the
// caller's). The callbacks get their context through the user pointer, so
// solves keep no state between calls and may be nested (an equation solve
// inside a least-squares residual function).
#pragma once

#include "solvers/solver_errors.hpp"

namespace vlefit {

// f(x, f, n, user): writes f[0..n-1] at x[0..n-1]. Returns false when f
// cannot be evaluated at x, which ends the solve (function_stopped).
using EquationFunction = bool (*)(const double* x, double* f, int n, void* user);

// jacobian(x, J, ld, n, user): writes df_i/dx_j at x into J[i + j*ld]
// (column-major). Returns false like the function.
using EquationJacobian = bool (*)(const double* x, double* J, int ld, int n, void* user);

// How a solve is run; every entry is one argument of hybrd / hybrj.
struct EquationSettings {
    // xtol: the solve converges when the relative error between two
    // successive iterates is estimated below it.
    double relative_tolerance = 1e-10;
    // maxfev: calls of f allowed (the initial call, the n calls of every
    // finite-difference Jacobian and every trial step count; the solve stops
    // after the call that reaches it). Default: 100 iterations of two
    // equations (equation_call_limit(100, 2)).
    int max_function_evaluations = 300;
    // epsfcn: the relative error of f; the difference step is
    // sqrt(max(function_error, machine epsilon)) |x_j|. 0: machine precision.
    // Not used with a Jacobian of the caller's.
    double function_error = 0.0;
    // mode: true, the variables are scaled by the Jacobian's column norms
    // (mode 1); false, by unit scales (mode 2, diag = 1).
    bool scale_by_jacobian = true;
    // factor: the initial step bound is factor |diag x| (factor when that is 0).
    double step_bound_factor = 100.0;
};

// The call limit of an iteration count: iterations (n + 1) calls of f, held
// within an int (non-positive when iterations is).
int equation_call_limit(int iterations, int n);

// The status of a solve; its integer value is the error's code (0: none).
// All errors are of fatal severity.
//   hybrd/hybrj info 1 -> converged
//                    2 -> too_many_calls
//                    3 -> tolerance_too_small
//                 4, 5 -> no_progress (slow progress over the last five
//                         Jacobians or the last ten iterations)
//   refused before hybrd runs -> invalid_arguments
//   f or the Jacobian returned false -> function_stopped
enum class EquationStatus {
    converged = 0,            // relative error between iterates below relative_tolerance
    too_many_calls = 1,       // max_function_evaluations calls of f reached
    tolerance_too_small = 2,  // relative_tolerance too small for further improvement
    no_progress = 3,          // the iteration is not making good progress
    invalid_arguments = 4,    // n < 1, a negative tolerance or a call limit below 1
    function_stopped = 5,     // f or the Jacobian could not be evaluated
};

struct EquationReport {
    EquationStatus status = EquationStatus::converged;
    int function_evaluations = 0;  // calls of f
    int jacobian_evaluations = 0;  // calls of the caller's Jacobian (0 without one)
    double residual_sum_of_squares = 0.0;  // sum f_i^2 at x (0 when refused)
};

// Solves f(x) = 0 from start (not changed) into x. On every exit x holds the
// solver's current iterate, the best point it accepted (after a
// function_stopped exit possibly one perturbed for a difference column);
// when the arguments are refused f is not called and x = start. jacobian may
// be null (forward differences). A non-converged status is an error raised
// under `actions` (printed, or thrown as SolverAbort, once x is written). An
// exception thrown by f or the Jacobian ends the solve and reaches the
// caller once x is written.
EquationReport solve_equations(EquationFunction f, EquationJacobian jacobian, void* user, int n,
                               const double* start, double* x, const EquationSettings& settings,
                               const ErrorActions& actions);

}  // namespace vlefit
