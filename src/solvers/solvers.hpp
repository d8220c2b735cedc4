// The nonlinear-equation and least-squares solvers the program relies on,
// with the call shapes and outcome codes of the numerical library it was
// designed against, implemented on MINPACK (cminpack):
//
//   DNEQNF  - system of N nonlinear equations, Powell hybrid method with a
//             finite-difference Jacobian          -> cminpack hybrd
//   DUNLSF  - nonlinear least squares, modified Levenberg-Marquardt with a
//             finite-difference Jacobian          -> cminpack lmdif
//   ERSET   - print / stop actions for library errors of a severity
//   IERCD   - code of the most recent library error (0 if none)
//
// The library's error state (the ERSET actions and the last code) is an
// explicit object, SolverErrorControl, owned by the caller's run records.
// Callbacks receive their context through a user pointer.
#pragma once

#include <iosfwd>

namespace vlefit {

// Severities of library errors.
enum class ErrorSeverity { note = 1, alert = 2, warning = 3, fatal = 4, terminal = 5 };

// Outcome of one DNEQNF solve, mapped once to the codes IERCD reports.
enum class SolveOutcome {
    converged = 0,            // relative error between iterates below ERRREL
    too_many_calls = 1,       // FCN called more than ITMAX * (N + 1) times
    tolerance_too_small = 2,  // ERRREL too small for further improvement
    no_progress = 3,          // iteration not making good progress
    invalid_arguments = 4,    // N < 1, ERRREL < 0 or ITMAX < 1
};

// ERSET actions per severity and the code of the most recent error.
struct SolverErrorControl {
    // print_action[s] / stop_action[s] for severity s = 1..5 (index 0 unused).
    // Defaults: severities 1-3 neither print nor stop, 4 and 5 print and stop.
    int print_action[6] = {0, 0, 0, 1, 1, 1};
    int stop_action[6] = {0, 0, 0, 0, 1, 1};
    int last_code = 0;
    std::ostream* console = nullptr;  // where printed errors go; null: std::cout
};

// Thrown when a library error occurs whose stop action is set. It carries the
// code; main turns it into the exit status.
struct SolverStop {
    int code;
    ErrorSeverity severity;
};

// ERSET(IERSVR, IPACT, ISACT): for errors of severity IERSVR (1..5; 0 means
// all), IPACT 1/0 prints / does not print them, ISACT 1/0 stops / does not
// stop the run. A value of -1 leaves that action unchanged.
void ERSET(SolverErrorControl& errors, int IERSVR, int IPACT, int ISACT);

// IERCD(): code of the most recent library error, 0 if the last solve had none.
int IERCD(const SolverErrorControl& errors);

// FCN(X, F, N, user) of DNEQNF: writes F[0..N-1] from X[0..N-1].
using SystemFunction = void (*)(const double* X, double* F, int N, void* user);

// DNEQNF(FCN, ERRREL, N, ITMAX, XGUESS, X, FNORM). X holds the last iterate
// also after a failure; XGUESS is not changed. Sets the error code (see
// SolveOutcome), reported as a fatal error; FNORM = sum of F^2 at X.
void DNEQNF(SystemFunction FCN, void* user, double ERRREL, int N, int ITMAX,
            const double* XGUESS, double* X, double& FNORM, SolverErrorControl& errors);

// Settings of DUNLSF. The integer and real entries keep the numbering of the
// library's parameter vectors (IPARAM(1..6), RPARAM(1..7)); DUNLSF_defaults
// writes the defaults noted beside them.
struct LeastSquaresSettings {
    // IPARAM
    int initialized = 0;               // 1: 1 once defaults are set
    int good_digits = 15;              // 2: digits of accuracy of FCN (epsfcn = 10^-digits)
    int max_iterations = 100;          // 3: iteration limit; on return the iterations used
    int max_function_evaluations = 400;  // 4: evaluation limit; on return evaluations used
    int max_jacobian_evaluations = 100;  // 5: Jacobian limit; on return Jacobians used
    int internal_scaling = 1;          // 6: 1: scale variables by Jacobian column norms
    // RPARAM
    double gradient_tolerance = 6.0554544523933395e-06;   // 1: eps^(1/3) -> lmdif gtol
    double step_tolerance = 3.6668528625010053e-11;       // 2: eps^(2/3) -> lmdif xtol
    double relative_function_tolerance = 1e-10;           // 3: -> lmdif ftol
    double absolute_function_tolerance = 1e-20;           // 4: stop when sum F^2/2 below
    double false_convergence_tolerance = 2.220446049250313e-14;  // 5: kept for the layout
    double max_step = 0.0;             // 6: largest scaled step; 0: 1000 * max(|x0| scaled, 1)
    double trust_radius = 0.0;         // 7: initial step bound factor; 0: 100
};

// Defaults routine: fills every entry with the defaults above.
void DUNLSF_defaults(LeastSquaresSettings& settings);

// FCN(M, N, X, F, user) of DUNLSF: writes the M residuals F from X.
using ResidualFunction = void (*)(int M, int N, const double* X, double* F, void* user);

// DUNLSF(FCN, M, N, XGUESS, XSCALE, FSCALE, settings, X, FVEC, FJAC, LDFJAC):
// minimises sum F^2 / 2. XSCALE is ignored while internal scaling is on;
// FSCALE all zero (or null) means unit weights. On return X holds the best
// parameters, FVEC the residuals there, FJAC (LDFJAC x N, column-major) the
// last finite-difference Jacobian, and settings entries 3, 4, 5 the numbers of
// iterations, function evaluations and Jacobian evaluations used. M < N is an
// argument error of terminal severity.
void DUNLSF(ResidualFunction FCN, void* user, int M, int N, const double* XGUESS,
            const double* XSCALE, const double* FSCALE, LeastSquaresSettings& settings,
            double* X, double* FVEC, double* FJAC, int LDFJAC, SolverErrorControl& errors);

}  // namespace vlefit
