// The nonlinear-equation and least-squares solvers the program relies on,
// with the call shapes and outcome codes of the numerical library it was
// designed against, implemented on MINPACK (cminpack):
//
//   DNEQNF  - system of N nonlinear equations, Powell hybrid method with a
//             finite-difference Jacobian          -> cminpack hybrd
//   DNEQNJ  - the same with the caller's Jacobian -> cminpack hybrj
//   DUNLSF  - nonlinear least squares, modified Levenberg-Marquardt with a
//             finite-difference Jacobian          -> cminpack lmdif
//   ERSET   - print / stop actions for library errors of a severity
//   IERCD   - code of the most recent library error (0 if none)
//
// The library's error state (the ERSET actions and the last code) is an
// explicit object, SolverErrorControl, owned by the caller's run records.
// Callbacks receive their context through a user pointer; the cminpack
// callbacks reach theirs through cminpack's own user pointer, so the solvers
// keep no state between calls and may be nested (DNEQNF inside the residual
// function of DUNLSF).
//
// Error reporting: a solve that ends with a non-zero code records it (IERCD),
// prints one line to SolverErrorControl::console when the print action of its
// severity is 1, e.g.
//    *** FATAL    ERROR 1 from DNEQNF.  The number of function evaluations ...
// and throws SolverStop when the stop action of its severity is 1. A solve
// without error sets the code to 0. An exception thrown by a callback is
// carried across cminpack and rethrown to the caller once X has been written.
#pragma once

#include <iosfwd>

namespace vlefit {

// Severities of library errors.
enum class ErrorSeverity { note = 1, alert = 2, warning = 3, fatal = 4, terminal = 5 };

// Outcome of one DNEQNF solve, mapped once to the codes IERCD reports. All
// non-zero outcomes are errors of fatal severity.
//   cminpack hybrd info   1 -> converged
//                         2 -> too_many_calls
//                         3 -> tolerance_too_small
//                      4, 5 -> no_progress (slow progress over the last five
//                              Jacobians or the last ten iterations)
//                         0 -> invalid_arguments (caught before hybrd runs)
enum class SolveOutcome {
    converged = 0,            // relative error between iterates below ERRREL
    too_many_calls = 1,       // FCN called more than ITMAX * (N + 1) times
    tolerance_too_small = 2,  // ERRREL too small for further improvement
    no_progress = 3,          // iteration not making good progress
    invalid_arguments = 4,    // N < 1, ERRREL < 0 or ITMAX < 1
};

// Outcome of one DUNLSF fit, mapped once to the codes IERCD reports. The
// limit outcomes are errors of fatal severity, invalid_arguments is terminal.
//   cminpack lmdif info 1-4 (ftol, xtol, gtol met) and 6-8 (a tolerance too
//   small for further reduction: the fit is as good as it can get) and the
//   absolute function tolerance                       -> converged
//   a limit of the settings reached                  -> the limit's outcome
//   M < N, N < 1, LDFJAC < M or an unusable setting  -> invalid_arguments
//   FCN threw FitStopRequest                         -> stopped_by_caller
enum class FitOutcome {
    converged = 0,
    too_many_iterations = 1,            // settings.max_iterations reached
    too_many_function_evaluations = 2,  // settings.max_function_evaluations reached
    too_many_jacobian_evaluations = 3,  // settings.max_jacobian_evaluations reached
    invalid_arguments = 4,
    stopped_by_caller = 5,              // FCN asked to stop (a budget of the caller's)
};

// Thrown by the FCN of DUNLSF to end the fit before it converges, e.g. when
// a budget of work of the caller's own is spent: DUNLSF returns lmdif's
// current point (the best accepted so far) with FitOutcome::stopped_by_caller,
// an error of fatal severity. FCN throws it instead of writing residuals.
struct FitStopRequest {};

// ERSET actions per severity and the code of the most recent error.
struct SolverErrorControl {
    // print_action[s] / stop_action[s] for severity s = 1..5 (index 0 unused).
    // Defaults: severities 1-2 neither print nor stop, 3 prints, 4 and 5
    // print and stop.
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
// stop the run. A value of -1 leaves that action unchanged. A severity
// outside 0..5 or an action other than -1, 0, 1 changes nothing.
void ERSET(SolverErrorControl& errors, int IERSVR, int IPACT, int ISACT);

// IERCD(): code of the most recent library error, 0 if the last solve had none.
int IERCD(const SolverErrorControl& errors);

// FCN(X, F, N, user) of DNEQNF: writes F[0..N-1] from X[0..N-1].
using SystemFunction = void (*)(const double* X, double* F, int N, void* user);

// DNEQNF(FCN, ERRREL, N, ITMAX, XGUESS, X, FNORM). X holds the last iterate
// also after a failure; XGUESS is not changed. Sets the error code (see
// SolveOutcome), reported as a fatal error; FNORM = sum of F^2 at X (0 when
// the arguments are refused, in which case FCN is not called and X = XGUESS).
//
// Mapping onto cminpack hybrd: x starts from a copy of XGUESS and is solved in
// place in X; xtol = ERRREL; maxfev = ITMAX * (N + 1) (hybrd counts the
// initial call, the N calls of every finite-difference Jacobian and every
// trial step, and stops after the first trial step that reaches maxfev);
// ml = mu = N - 1 (dense Jacobian); epsfcn = 0 (difference steps from machine
// precision); mode = 1 (variables scaled by the Jacobian column norms);
// factor = 100; nprint = 0. On every exit hybrd's x is its current iterate,
// the best point it accepted, and its fvec the residuals there.
//
// Returns what the solve did; the same outcome is also recorded for IERCD.
struct SolveReport {
    SolveOutcome outcome = SolveOutcome::converged;
    int function_evaluations = 0;  // calls of FCN
};

SolveReport DNEQNF(SystemFunction FCN, void* user, double ERRREL, int N, int ITMAX,
                   const double* XGUESS, double* X, double& FNORM, SolverErrorControl& errors);

// JAC(X, FJAC, LDFJAC, N, user) of DNEQNJ: writes the Jacobian dF_i/dX_j at
// X into FJAC[i + j*LDFJAC] (column-major).
using JacobianFunction = void (*)(const double* X, double* FJAC, int LDFJAC, int N, void* user);

// DNEQNJ(FCN, JAC, ERRREL, N, ITMAX, XGUESS, X, FNORM): DNEQNF with the
// Jacobian supplied by JAC instead of finite differences, over cminpack
// hybrj with the same settings (xtol = ERRREL, maxfev = ITMAX * (N + 1)
// calls of FCN, mode = 1, factor = 100), the same outcomes and codes, and the
// same X and FNORM on every exit. function_evaluations counts FCN's calls.
SolveReport DNEQNJ(SystemFunction FCN, JacobianFunction JAC, void* user, double ERRREL, int N,
                   int ITMAX, const double* XGUESS, double* X, double& FNORM,
                   SolverErrorControl& errors);

// Settings of DUNLSF. The integer and real entries keep the numbering of the
// library's parameter vectors (IPARAM(1..6), RPARAM(1..7)); DUNLSF_defaults
// writes the defaults noted beside them. Mapping onto cminpack lmdif:
//   1 initialized          0: DUNLSF applies the defaults before it starts.
//   2 good_digits          epsfcn = 10^-good_digits, the relative error of
//                          FCN; lmdif's difference step is sqrt(epsfcn)*|x|.
//                          Must be at least 1.
//   3 max_iterations       one iteration is one outer lmdif iteration, i.e.
//                          one finite-difference Jacobian; enforced by the
//                          callback refusing the next Jacobian.
//   4 max_function_evaluations  FCN calls for residuals (cminpack iflag 1),
//                          the N calls of each Jacobian not included;
//                          enforced by the callback refusing the next call.
//   5 max_jacobian_evaluations  finite-difference Jacobians (each N calls
//                          with iflag 2); enforced like the iteration limit.
//                          lmdif's own maxfev is set high enough never to act.
//   6 internal_scaling     1: mode = 1 (lmdif scales by the Jacobian column
//                          norms); otherwise mode = 2 with diag = XSCALE,
//                          entries that are not positive (or XSCALE null)
//                          taken as 1.
//   1 gradient_tolerance   gtol (cosine between residuals and Jacobian columns)
//   2 step_tolerance       xtol (relative change of the scaled parameters)
//   3 relative_function_tolerance  ftol (relative reduction of sum F^2)
//   4 absolute_function_tolerance  the callback ends the fit with success as
//                          soon as a point has sum (FSCALE*F)^2 / 2 below it.
//   5 false_convergence_tolerance  not used by lmdif; kept for the layout.
//   6 max_step             not used by lmdif; kept for the layout.
//   7 trust_radius         factor (initial step bound = factor * |diag*x|,
//                          or factor when that is 0); 0 means 100.
// Tolerances must not be negative and trust_radius not negative; the limits
// must be at least 1. A setting outside these ranges is an argument error.
struct LeastSquaresSettings {
    // IPARAM
    int initialized = 0;               // 1: 1 once defaults are set (0: DUNLSF applies them)
    // 2: digits of accuracy of FCN (epsfcn = 10^-digits). The fit's residuals
    // come from iterative saturation solves converged to a relative tolerance
    // of typically 1e-8 to 1e-10, not to machine precision: 10 digits give a
    // difference step of 1e-5 |x|, well above that noise. With 15 digits
    // (step 3e-8 |x|) the Jacobian of a deck solved to 1e-8 is mostly noise
    // and the fit stops far from the optimum.
    int good_digits = 10;
    int max_iterations = 100;          // 3: iteration limit
    int max_function_evaluations = 400;  // 4: function-evaluation limit
    int max_jacobian_evaluations = 100;  // 5: Jacobian-evaluation limit
    int internal_scaling = 1;          // 6: 1: scale variables by Jacobian column norms
    // RPARAM
    double gradient_tolerance = 6.0554544523933395e-06;   // 1: eps^(1/3) -> lmdif gtol
    double step_tolerance = 3.6668528625010053e-11;       // 2: eps^(2/3) -> lmdif xtol
    double relative_function_tolerance = 1e-10;           // 3: -> lmdif ftol
    double absolute_function_tolerance = 1e-20;           // 4: stop when sum F^2/2 below
    double false_convergence_tolerance = 2.220446049250313e-14;  // 5: kept for the layout
    double max_step = 0.0;             // 6: kept for the layout (lmdif has no step cap)
    double trust_radius = 0.0;         // 7: initial step bound factor; 0: 100
};

// Defaults routine: fills every entry with the defaults above (initialized = 1).
void DUNLSF_defaults(LeastSquaresSettings& settings);

// The numbered entries of the settings: IPARAM(k) and RPARAM(k) name the
// field of entry k (1-based), as the library's parameter vectors do. Out of
// range k gives null.
int* IPARAM(LeastSquaresSettings& settings, int k);
double* RPARAM(LeastSquaresSettings& settings, int k);

// FCN(M, N, X, F, user) of DUNLSF: writes the M residuals F from X.
using ResidualFunction = void (*)(int M, int N, const double* X, double* F, void* user);

// Which test ended a converged fit (lmdif's info), for reports.
enum class ConvergenceTest {
    none,                          // the fit did not converge
    relative_function,             // ftol: relative reduction of sum F^2 below the tolerance
    step,                          // xtol: relative change of the parameters below the tolerance
    relative_function_and_step,    // both
    gradient,                      // gtol: residuals orthogonal to the Jacobian columns
    function_tolerance_too_small,  // ftol too small for further reduction
    step_tolerance_too_small,      // xtol too small for further improvement
    gradient_tolerance_too_small,  // gtol too small for further improvement
    absolute_function,             // sum (FSCALE F)^2 / 2 below the absolute tolerance
};

// What a fit did: its outcome (also recorded for IERCD), the test that ended
// a converged fit and the counts used.
struct FitReport {
    FitOutcome outcome = FitOutcome::converged;
    ConvergenceTest converged_on = ConvergenceTest::none;
    int iterations = 0;
    int function_evaluations = 0;  // FCN calls for residuals, Jacobian columns excluded
    int jacobian_evaluations = 0;
};

// DUNLSF(FCN, M, N, XGUESS, XSCALE, FSCALE, settings, X, FVEC, FJAC, LDFJAC):
// minimises sum (FSCALE * F)^2 / 2. XSCALE is ignored while internal scaling
// is on; FSCALE all zero (or null) means unit weights. On return X holds the
// best parameters (also when a limit ended the fit), FVEC the residuals of
// FCN there (unweighted) and FJAC (LDFJAC x N, column-major) the last complete
// finite-difference Jacobian of FCN's residuals (unweighted). FVEC and FJAC
// may be null. Sets the error code (see FitOutcome). M < N (or another
// argument error) is of terminal severity: FCN is not called, X = XGUESS,
// FVEC and FJAC are not written and the counts are 0. Settings whose
// `initialized` is 0 are taken as the defaults.
FitReport DUNLSF(ResidualFunction FCN, void* user, int M, int N, const double* XGUESS,
                 const double* XSCALE, const double* FSCALE, const LeastSquaresSettings& settings,
                 double* X, double* FVEC, double* FJAC, int LDFJAC, SolverErrorControl& errors);

}  // namespace vlefit
