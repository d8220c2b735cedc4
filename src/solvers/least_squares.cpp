#include "solvers/least_squares.hpp"

#include <cminpack.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

namespace vlefit {

namespace {

constexpr const char* solver_name = "least_squares";

template <typename... Parts>
std::string text(const Parts&... parts) {
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

void raise(const ErrorActions& actions, ErrorSeverity severity, int code, const char* solver,
           const std::string& message) {
    raise_solver_error(actions, severity, code, solver, message.c_str());
}

void copy_vector(const double* from, double* to, int n) {
    if (from != to) std::copy(from, from + n, to);
}

// One evaluated point: parameters and (unweighted) residuals.
struct FitPoint {
    std::vector<double> x, f;
};

struct FitContext {
    ResidualFunction f;
    void* user;
    int m, n;
    const double* weights;  // residual_scale, or null for unit weights
    int max_iterations, max_function_evaluations, max_jacobian_evaluations;
    double absolute_function_tolerance;
    double* fjac;  // the caller's Jacobian, or null
    int ldfjac;
    double* rejecting_sum = nullptr;  // LeastSquaresSettings::rejecting_sum

    int function_evaluations = 0;
    int jacobian_evaluations = 0;  // = iterations: one Jacobian per lmdif iteration
    int column = 0;                // next column of the Jacobian being formed

    // lmdif's current point, and the last trial step while its fate is open.
    // lmdif only starts a Jacobian after accepting a trial step, so a pending
    // trial followed by a Jacobian call becomes the current point.
    FitPoint current{}, pending{};
    bool has_pending = false;

    bool stopped = false;  // the callback ended lmdif
    LeastSquaresStatus stop_outcome = LeastSquaresStatus::converged;
    bool stop_at_pending = false;  // the absolute tolerance was met at a trial
    std::exception_ptr failure{};
    std::vector<double> values{};  // scratch: the residuals

    ResidualJacobian jacobian = nullptr;  // the caller's Jacobian (lmder), or null (lmdif)
    std::vector<double> jacobian_values{};  // scratch: its unweighted m x n entries
};

// Calls the residual function into ctx.f and returns the weighted residuals in fvec.
bool evaluate(FitContext& ctx, const double* x, double* fvec) {
    try {
        ctx.f(ctx.m, ctx.n, x, ctx.values.data(), ctx.user);
    } catch (const FitStopRequest&) {
        ctx.stopped = true;
        ctx.stop_outcome = LeastSquaresStatus::stopped_by_caller;
        return false;
    } catch (...) {
        ctx.failure = std::current_exception();
        ctx.stopped = true;
        return false;
    }
    for (int i = 0; i < ctx.m; ++i) fvec[i] = ctx.weights ? ctx.weights[i] * ctx.values[i] : ctx.values[i];
    return true;
}

int stop(FitContext& ctx, LeastSquaresStatus outcome) {
    ctx.stopped = true;
    ctx.stop_outcome = outcome;
    return -1;
}

int residual_call(FitContext& ctx, int m, int n, const double* x, double* fvec);

// A Jacobian's start at lmdif's or lmder's current point: a pending trial
// becomes the current point, and the limits on iterations and Jacobians are
// enforced. False: the fit ends here.
bool begin_jacobian(FitContext& ctx) {
    if (ctx.has_pending) {
        std::swap(ctx.current, ctx.pending);
        ctx.has_pending = false;
    }
    if (ctx.jacobian_evaluations >= ctx.max_iterations) {
        stop(ctx, LeastSquaresStatus::too_many_iterations);
        return false;
    }
    if (ctx.jacobian_evaluations >= ctx.max_jacobian_evaluations) {
        stop(ctx, LeastSquaresStatus::too_many_jacobian_evaluations);
        return false;
    }
    ++ctx.jacobian_evaluations;
    return true;
}

// lmdif calls with iflag 1 for residuals (the start and every trial step) and
// with iflag 2 for the N columns of each finite-difference Jacobian, taken in
// order at lmdif's current point. Limits are enforced only before a residual
// call or before the first column of a Jacobian, so no column is half done.
int residual_callback(void* p, int m, int n, const double* x, double* fvec, int iflag) {
    auto& ctx = *static_cast<FitContext*>(p);
    if (iflag == 2) {
        if (ctx.column == 0 && !begin_jacobian(ctx)) return -1;
        if (ctx.rejecting_sum) *ctx.rejecting_sum = INFINITY;
        const int j = ctx.column;
        if (!evaluate(ctx, x, fvec)) return -1;
        if (ctx.fjac) {
            // Forward difference of the residuals over the step lmdif took.
            const double h = x[j] - ctx.current.x[j];
            double* column = ctx.fjac + static_cast<long>(j) * ctx.ldfjac;
            for (int i = 0; i < m; ++i) column[i] = (ctx.values[i] - ctx.current.f[i]) / h;
        }
        ctx.column = (j + 1) % n;
        return 0;
    }

    return residual_call(ctx, m, n, x, fvec);
}

// A call for residuals (the start and every trial step), with the limit on
// residual evaluations and the absolute tolerance.
int residual_call(FitContext& ctx, int m, int n, const double* x, double* fvec) {
    if (ctx.function_evaluations >= ctx.max_function_evaluations)
        return stop(ctx, LeastSquaresStatus::too_many_function_evaluations);
    ++ctx.function_evaluations;
    const bool first = ctx.function_evaluations == 1;
    if (ctx.rejecting_sum) {
        // A trial step from lmdif's current point: rejected, whatever its
        // residuals, when its norm is at least ten times the current one.
        double current = 0.0;
        const bool known = !first && static_cast<int>(ctx.current.f.size()) == m;
        for (int i = 0; known && i < m; ++i) {
            const double wf = ctx.weights ? ctx.weights[i] * ctx.current.f[i] : ctx.current.f[i];
            current += wf * wf;
        }
        *ctx.rejecting_sum = known && current > 0.0 ? 200.0 * current : INFINITY;
    }
    if (!evaluate(ctx, x, fvec)) return -1;
    FitPoint& point = first ? ctx.current : ctx.pending;
    point.x.assign(x, x + n);
    point.f = ctx.values;
    ctx.has_pending = !first;

    double sum_sq = 0.0;
    for (int i = 0; i < m; ++i) sum_sq += fvec[i] * fvec[i];
    if (sum_sq / 2 < ctx.absolute_function_tolerance) {
        ctx.stop_at_pending = !first;
        return stop(ctx, LeastSquaresStatus::converged);
    }
    return 0;
}

// lmder calls with iflag 1 for residuals as lmdif does, and with iflag 2 for
// the caller's Jacobian at its current point, weighted here as the residuals are.
int jacobian_callback(void* p, int m, int n, const double* x, double* fvec, double* fjac, int ldfjac, int iflag) {
    auto& ctx = *static_cast<FitContext*>(p);
    if (iflag != 2) return residual_call(ctx, m, n, x, fvec);
    if (!begin_jacobian(ctx)) return -1;
    // The caller's Jacobian may difference its residuals: none is a trial step.
    if (ctx.rejecting_sum) *ctx.rejecting_sum = INFINITY;
    try {
        ctx.jacobian(m, n, x, ctx.jacobian_values.data(), m, ctx.user);
    } catch (const FitStopRequest&) {
        return stop(ctx, LeastSquaresStatus::stopped_by_caller);
    } catch (...) {
        ctx.failure = std::current_exception();
        ctx.stopped = true;
        return -1;
    }
    for (int j = 0; j < n; ++j) {
        const double* column = ctx.jacobian_values.data() + static_cast<long>(j) * m;
        double* weighted = fjac + static_cast<long>(j) * ldfjac;
        for (int i = 0; i < m; ++i) weighted[i] = ctx.weights ? ctx.weights[i] * column[i] : column[i];
        if (ctx.fjac) std::copy(column, column + m, ctx.fjac + static_cast<long>(j) * ctx.ldfjac);
    }
    return 0;
}

// The argument check; returns the complaint, empty when all is usable.
std::string fit_argument_error(int M, int N, int LD, const LeastSquaresSettings& s) {
    if (N < 1) return text("n = ", N, ": there must be at least one parameter.");
    if (M < N)
        return text("m = ", M, " is less than n = ", N,
                    ": there must be at least as many residuals as parameters.");
    if (LD < M) return text("The leading dimension ", LD, " of the Jacobian is less than m = ", M, ".");
    if (s.good_digits < 1) return text("The number of good digits ", s.good_digits, " is below 1.");
    if (s.max_iterations < 1 || s.max_function_evaluations < 1 || s.max_jacobian_evaluations < 1)
        return text("The limits (iterations ", s.max_iterations, ", function evaluations ",
                    s.max_function_evaluations, ", Jacobian evaluations ",
                    s.max_jacobian_evaluations, ") must be at least 1.");
    const double tolerances[] = {s.gradient_tolerance, s.step_tolerance,
                                 s.relative_function_tolerance, s.absolute_function_tolerance};
    for (double r : tolerances)
        if (!(r >= 0.0)) return text("A tolerance is negative: ", r, ".");
    if (!(s.step_bound_factor > 0.0))
        return text("The step bound factor ", s.step_bound_factor, " is not positive.");
    return {};
}


ConvergenceTest convergence_test(int lmdif_info) {
    switch (lmdif_info) {
        case 1: return ConvergenceTest::relative_function;
        case 2: return ConvergenceTest::step;
        case 3: return ConvergenceTest::relative_function_and_step;
        case 4: return ConvergenceTest::gradient;
        case 6: return ConvergenceTest::function_tolerance_too_small;
        case 7: return ConvergenceTest::step_tolerance_too_small;
        case 8: return ConvergenceTest::gradient_tolerance_too_small;
        default: return ConvergenceTest::none;
    }
}

}  // namespace

namespace {

// lmdif (jacobian null) or lmder from start, and the report.
LeastSquaresReport run_least_squares(ResidualFunction f, ResidualJacobian jacobian_function, void* user, int M,
                                     int N, const double* start, const double* variable_scale,
                                     const double* residual_scale, const LeastSquaresSettings& settings, double* X,
                                     double* residuals, double* jacobian, int LD, const ErrorActions& actions) {
    LeastSquaresReport report;

    const std::string refused = fit_argument_error(M, N, LD, settings);
    if (!refused.empty()) {
        if (N >= 1) copy_vector(start, X, N);
        report.outcome = LeastSquaresStatus::invalid_arguments;
        raise(actions, ErrorSeverity::terminal,
              static_cast<int>(LeastSquaresStatus::invalid_arguments), solver_name, refused);
        return report;
    }

    const bool weighted = residual_scale && std::any_of(residual_scale, residual_scale + M,
                                                        [](double w) { return w != 0.0; });
    FitContext ctx{f,
                   user,
                   M,
                   N,
                   weighted ? residual_scale : nullptr,
                   settings.max_iterations,
                   settings.max_function_evaluations,
                   settings.max_jacobian_evaluations,
                   settings.absolute_function_tolerance,
                   jacobian,
                   LD};
    ctx.values.resize(M);
    ctx.rejecting_sum = settings.rejecting_sum;
    ctx.jacobian = jacobian_function;
    if (jacobian_function) ctx.jacobian_values.resize(static_cast<size_t>(M) * N);

    const int mode = settings.internal_scaling ? 1 : 2;
    std::vector<double> diag(N, 1.0);
    if (mode == 2 && variable_scale)
        for (int j = 0; j < N; ++j)
            if (variable_scale[j] > 0.0) diag[j] = variable_scale[j];
    const double epsfcn = std::pow(10.0, -settings.good_digits);

    std::vector<double> x(start, start + N);
    std::vector<double> fvec(M), fjac(static_cast<size_t>(M) * N), qtf(N), wa1(N), wa2(N), wa3(N),
        wa4(M);
    std::vector<int> ipvt(N);
    int nfev = 0, njev = 0;
    const int info =
        jacobian_function
            ? lmder(jacobian_callback, &ctx, M, N, x.data(), fvec.data(), fjac.data(), M,
                    settings.relative_function_tolerance, settings.step_tolerance, settings.gradient_tolerance,
                    /*maxfev=*/INT_MAX, diag.data(), mode, settings.step_bound_factor, /*nprint=*/0, &nfev, &njev,
                    ipvt.data(), qtf.data(), wa1.data(), wa2.data(), wa3.data(), wa4.data())
            : lmdif(residual_callback, &ctx, M, N, x.data(), fvec.data(), settings.relative_function_tolerance,
                    settings.step_tolerance, settings.gradient_tolerance, /*maxfev=*/INT_MAX, epsfcn, diag.data(),
                    mode, settings.step_bound_factor, /*nprint=*/0, &nfev, fjac.data(), M, ipvt.data(),
                    qtf.data(), wa1.data(), wa2.data(), wa3.data(), wa4.data());
    // The answer. After its own tests lmdif's x is its current point, which is
    // the last trial step when that was accepted. When the callback ended it,
    // lmdif's x may carry a Jacobian perturbation, so the recorded point is used.
    const FitPoint* answer = &ctx.current;
    if (ctx.stopped) {
        if (ctx.stop_at_pending) answer = &ctx.pending;
    } else if (ctx.has_pending && x == ctx.pending.x) {
        answer = &ctx.pending;
    }
    if (answer->x.empty()) {  // f failed on its first call
        copy_vector(start, X, N);
    } else {
        std::copy(answer->x.begin(), answer->x.end(), X);
        if (residuals) std::copy(answer->f.begin(), answer->f.end(), residuals);
    }
    report.iterations = ctx.jacobian_evaluations;
    report.function_evaluations = ctx.function_evaluations;
    report.jacobian_evaluations = ctx.jacobian_evaluations;
    if (ctx.failure) std::rethrow_exception(ctx.failure);

    LeastSquaresStatus outcome = LeastSquaresStatus::converged;
    if (ctx.stopped)
        outcome = ctx.stop_outcome;
    else if (info == 5)
        outcome = LeastSquaresStatus::too_many_function_evaluations;
    else if (info == 0)
        outcome = LeastSquaresStatus::invalid_arguments;
    report.outcome = outcome;
    if (outcome == LeastSquaresStatus::converged)
        report.converged_on = ctx.stopped ? ConvergenceTest::absolute_function : convergence_test(info);

    switch (outcome) {
        case LeastSquaresStatus::converged:
            break;
        case LeastSquaresStatus::too_many_iterations:
            raise(actions, ErrorSeverity::fatal, static_cast<int>(outcome), solver_name,
                  text("The maximum number of iterations ", ctx.max_iterations,
                       " has been reached."));
            break;
        case LeastSquaresStatus::too_many_function_evaluations:
            raise(actions, ErrorSeverity::fatal, static_cast<int>(outcome), solver_name,
                  text("The maximum number of function evaluations ",
                       ctx.max_function_evaluations, " has been reached."));
            break;
        case LeastSquaresStatus::too_many_jacobian_evaluations:
            raise(actions, ErrorSeverity::fatal, static_cast<int>(outcome), solver_name,
                  text("The maximum number of Jacobian evaluations ",
                       ctx.max_jacobian_evaluations, " has been reached."));
            break;
        case LeastSquaresStatus::invalid_arguments:
            raise(actions, ErrorSeverity::terminal, static_cast<int>(outcome), solver_name,
                  "The solver refused its arguments.");
            break;
        case LeastSquaresStatus::stopped_by_caller:
            raise(actions, ErrorSeverity::fatal, static_cast<int>(outcome), solver_name,
                  "The residual function ended the fit.");
            break;
    }
    return report;
}

}  // namespace

LeastSquaresReport least_squares(ResidualFunction f, void* user, int M, int N, const double* start,
                                 const double* variable_scale, const double* residual_scale,
                                 const LeastSquaresSettings& settings, double* X, double* residuals,
                                 double* jacobian, int LD, const ErrorActions& actions) {
    return run_least_squares(f, nullptr, user, M, N, start, variable_scale, residual_scale, settings, X, residuals,
                             jacobian, LD, actions);
}

LeastSquaresReport least_squares_with_jacobian(ResidualFunction f, ResidualJacobian jacobian_function, void* user,
                                               int M, int N, const double* start, const double* variable_scale,
                                               const double* residual_scale, const LeastSquaresSettings& settings,
                                               double* X, double* residuals, double* jacobian, int LD,
                                               const ErrorActions& actions) {
    return run_least_squares(f, jacobian_function, user, M, N, start, variable_scale, residual_scale, settings, X,
                             residuals, jacobian, LD, actions);
}

}  // namespace vlefit
