// Nonlinear least squares by the Levenberg-Marquardt method with a
// forward-difference Jacobian (cminpack lmdif) or the caller's (lmder), with limits on iterations,
// residual evaluations and Jacobians enforced by this layer, an absolute
// tolerance on the sum of squares, residual weights, and a stop the caller's
// residual function may ask for.
#pragma once

#include "solvers/solver_errors.hpp"

namespace vlefit {

// f(m, n, x, F, user): writes the m residuals F at the n parameters x.
// Throwing FitStopRequest instead ends the fit (stopped_by_caller).
using ResidualFunction = void (*)(int m, int n, const double* x, double* F, void* user);

// J(m, n, x, J, ld, user): writes dF_i/dx_j of the (unweighted) residuals
// at x into J[i + j ld]; x is a point the residual function was called at.
// Throwing FitStopRequest ends the fit like the residual function.
using ResidualJacobian = void (*)(int m, int n, const double* x, double* J, int ld, void* user);

// Thrown by a residual function to end the fit before it converges, e.g.
// when a budget of work of the caller's own is spent: least_squares returns
// lmdif's current point (the best accepted so far) with stopped_by_caller.
struct FitStopRequest {};

// How a fit is run, with the mapping onto lmdif. Tolerances must not be
// negative, the limits and good_digits must be at least 1 and the step bound
// factor must be positive; other values are refused as argument errors.
struct LeastSquaresSettings {
    // Digits of accuracy of the residuals: epsfcn = 10^-good_digits, and
    // lmdif's difference step is sqrt(epsfcn) |x|. The fit's residuals come
    // from iterative saturation solves converged to a relative tolerance of
    // typically 1e-8 to 1e-10, not to machine precision: 10 digits give a
    // difference step of 1e-5 |x|, well above that noise. With 15 digits
    // (step 3e-8 |x|) the Jacobian of a deck solved to 1e-8 is mostly noise
    // and the fit stops far from the optimum.
    int good_digits = 10;
    // One iteration is one outer lmdif iteration, i.e. one finite-difference
    // Jacobian; enforced by refusing the next Jacobian.
    int max_iterations = 100;
    // Residual evaluations (the n calls of each Jacobian not included);
    // enforced by refusing the next call. lmdif's own maxfev never acts.
    int max_function_evaluations = 400;
    // Finite-difference Jacobians, enforced like the iteration limit.
    int max_jacobian_evaluations = 100;
    // true: lmdif scales the variables by the Jacobian's column norms
    // (mode 1); false: mode 2 with the caller's variable scales.
    bool internal_scaling = true;
    double gradient_tolerance = 6.0554544523933395e-06;  // gtol, eps^(1/3)
    double step_tolerance = 3.6668528625010053e-11;      // xtol, eps^(2/3)
    double relative_function_tolerance = 1e-10;          // ftol
    // The fit ends with success as soon as a point has
    // sum (w F)^2 / 2 below it.
    double absolute_function_tolerance = 1e-20;
    // factor: the initial step bound is factor |diag x| (factor when that is 0).
    double step_bound_factor = 100.0;
    // Where the solver writes, before each residual call, the weighted sum of
    // squares sum (w_i F_i)^2 at or above which that call's step is rejected
    // whatever its residuals: lmdif and lmder reject a trial step whose norm
    // is ten times the current point's and then go on as they would for any
    // such step, so its residuals matter no further. Written as 200 times the
    // current sum (a factor 2 above the test, clear of rounding); infinity
    // for the start and the columns of a Jacobian. Null: not written.
    double* rejecting_sum = nullptr;
};

// The status of a fit; its integer value is the error's code (0: none). The
// limits and stopped_by_caller are errors of fatal severity,
// invalid_arguments is terminal.
//   lmdif info 1-4 (ftol, xtol, gtol met), 6-8 (a tolerance too small for
//   further reduction: the fit is as good as it can get) and the absolute
//   tolerance                                  -> converged
//   a limit of the settings reached             -> the limit's status
//   m < n, n < 1, ld < m or an unusable setting -> invalid_arguments
//   the residual function threw FitStopRequest  -> stopped_by_caller
enum class LeastSquaresStatus {
    converged = 0,
    too_many_iterations = 1,            // max_iterations reached
    too_many_function_evaluations = 2,  // max_function_evaluations reached
    too_many_jacobian_evaluations = 3,  // max_jacobian_evaluations reached
    invalid_arguments = 4,
    stopped_by_caller = 5,              // the residual function asked to stop
};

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
    absolute_function,             // sum (w F)^2 / 2 below the absolute tolerance
};

// What a fit did: its status, the test that ended a converged fit and the
// counts used.
struct LeastSquaresReport {
    LeastSquaresStatus outcome = LeastSquaresStatus::converged;
    ConvergenceTest converged_on = ConvergenceTest::none;
    int iterations = 0;
    int function_evaluations = 0;  // residual evaluations, Jacobian columns excluded
    int jacobian_evaluations = 0;
};

// Minimises sum (w_i F_i)^2 / 2 from start (not changed) over x.
// variable_scale (n) is used only without internal scaling, entries that are
// not positive (or a null pointer) taken as 1; residual_scale (m) holds the
// weights w, all zero (or null) meaning unit weights. On return x holds the
// best parameters (also when a limit ended the fit), residuals the function's
// (unweighted) residuals there and jacobian (ld x n, column-major) the last
// complete finite-difference Jacobian of the unweighted residuals;
// residuals and jacobian may be null. Refused arguments: f is not called,
// x = start, residuals and jacobian are not written and the counts are 0.
// A non-converged status is an error raised under `actions` (printed, or
// thrown as SolverAbort once x is written). Another exception thrown by f
// reaches the caller once x is written.
LeastSquaresReport least_squares(ResidualFunction f, void* user, int m, int n, const double* start,
                                 const double* variable_scale, const double* residual_scale,
                                 const LeastSquaresSettings& settings, double* x, double* residuals,
                                 double* jacobian, int ld, const ErrorActions& actions);

// The same fit with the caller's Jacobian (cminpack lmder): one call of
// `jacobian` where lmdif makes n residual calls; the limits, weights, stop,
// answer and report as least_squares (good_digits is not used). `jacobian`
// (the output) holds the caller's last Jacobian.
LeastSquaresReport least_squares_with_jacobian(ResidualFunction f, ResidualJacobian jacobian_function, void* user,
                                               int m, int n, const double* start, const double* variable_scale,
                                               const double* residual_scale, const LeastSquaresSettings& settings,
                                               double* x, double* residuals, double* jacobian, int ld,
                                               const ErrorActions& actions);

}  // namespace vlefit
