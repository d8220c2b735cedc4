#include "solvers/solvers.hpp"

#include <cminpack.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace vlefit {

namespace {

// Records the error, prints its line and stops the run as the ERSET actions
// of its severity say.
void raise_error(SolverErrorControl& errors, ErrorSeverity severity, int code,
                 const char* routine, const std::string& message) {
    static constexpr const char* label[6] = {"",         "NOTE    ", "ALERT   ",
                                             "WARNING ", "FATAL   ", "TERMINAL"};
    errors.last_code = code;
    const int s = static_cast<int>(severity);
    if (errors.print_action[s] == 1) {
        std::ostream& out = errors.console ? *errors.console : std::cout;
        out << " *** " << label[s] << " ERROR " << code << " from " << routine << ".  "
            << message << std::endl;
    }
    if (errors.stop_action[s] == 1) throw SolverStop{code, severity};
}

template <typename... Parts>
std::string text(const Parts&... parts) {
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

void copy_vector(const double* from, double* to, int n) {
    if (from != to) std::copy(from, from + n, to);
}

// ---------------------------------------------------------------- DNEQNF

struct SystemContext {
    SystemFunction fcn;
    void* user;
    std::exception_ptr failure;  // thrown by FCN, rethrown after hybrd returns
};

int system_callback(void* p, int n, const double* x, double* fvec, int /*iflag*/) {
    auto& ctx = *static_cast<SystemContext*>(p);
    try {
        ctx.fcn(x, fvec, n, ctx.user);
    } catch (...) {
        ctx.failure = std::current_exception();
        return -1;  // ends hybrd; x stays its current iterate
    }
    return 0;
}

struct SystemJacobianContext {
    SystemFunction fcn;
    JacobianFunction jac;
    void* user;
    std::exception_ptr failure;  // thrown by FCN or JAC, rethrown after hybrj returns
};

int system_jacobian_callback(void* p, int n, const double* x, double* fvec, double* fjac,
                             int ldfjac, int iflag) {
    auto& ctx = *static_cast<SystemJacobianContext*>(p);
    try {
        if (iflag == 2) {
            ctx.jac(x, fjac, ldfjac, n, ctx.user);
        } else {
            ctx.fcn(x, fvec, n, ctx.user);
        }
    } catch (...) {
        ctx.failure = std::current_exception();
        return -1;  // ends hybrj; x stays its current iterate
    }
    return 0;
}

// The outcome of hybrd's or hybrj's info, recorded (and printed or raised as
// the actions say) under the routine's name.
SolveReport system_outcome(int info, int nfev, int maxfev, double ERRREL, int N, int ITMAX,
                           const char* routine, SolverErrorControl& errors) {
    SolveOutcome outcome;
    std::string message;
    switch (info) {
        case 1:
            errors.last_code = 0;
            return {SolveOutcome::converged, nfev};
        case 2:
            outcome = SolveOutcome::too_many_calls;
            message = text("The number of function evaluations has exceeded ITMAX*(N+1) = ",
                           maxfev, ".");
            break;
        case 3:
            outcome = SolveOutcome::tolerance_too_small;
            message = text("ERRREL = ", ERRREL,
                           " is too small. No further improvement in the approximate solution "
                           "is possible.");
            break;
        case 4:
        case 5:
            outcome = SolveOutcome::no_progress;
            message = "The iteration has not made good progress. The user may try a new "
                      "initial guess.";
            break;
        default:
            outcome = SolveOutcome::invalid_arguments;
            message = text("The arguments were refused (N = ", N, ", ITMAX = ", ITMAX,
                           ", ERRREL = ", ERRREL, ").");
            break;
    }
    raise_error(errors, ErrorSeverity::fatal, static_cast<int>(outcome), routine, message);
    return {outcome, nfev};
}

// ---------------------------------------------------------------- DUNLSF

// One evaluated point: parameters and FCN's (unweighted) residuals.
struct FitPoint {
    std::vector<double> x, f;
};

struct FitContext {
    ResidualFunction fcn;
    void* user;
    int m, n;
    const double* weights;  // FSCALE, or null for unit weights
    int max_iterations, max_function_evaluations, max_jacobian_evaluations;
    double absolute_function_tolerance;
    double* fjac;  // caller's FJAC, or null
    int ldfjac;

    int function_evaluations = 0;
    int jacobian_evaluations = 0;  // = iterations: one Jacobian per lmdif iteration
    int column = 0;                // next column of the Jacobian being formed

    // lmdif's current point, and the last trial step while its fate is open.
    // lmdif only starts a Jacobian after accepting a trial step, so a pending
    // trial followed by a Jacobian call becomes the current point.
    FitPoint current{}, pending{};
    bool has_pending = false;

    bool stopped = false;  // the callback ended lmdif
    FitOutcome stop_outcome = FitOutcome::converged;
    bool stop_at_pending = false;  // the absolute tolerance was met at a trial
    std::exception_ptr failure{};
    std::vector<double> f{};  // scratch: FCN's residuals
};

// Calls FCN into ctx.f and returns the weighted residuals in fvec.
bool evaluate(FitContext& ctx, const double* x, double* fvec) {
    try {
        ctx.fcn(ctx.m, ctx.n, x, ctx.f.data(), ctx.user);
    } catch (const FitStopRequest&) {
        ctx.stopped = true;
        ctx.stop_outcome = FitOutcome::stopped_by_caller;
        return false;
    } catch (...) {
        ctx.failure = std::current_exception();
        ctx.stopped = true;
        return false;
    }
    for (int i = 0; i < ctx.m; ++i) fvec[i] = ctx.weights ? ctx.weights[i] * ctx.f[i] : ctx.f[i];
    return true;
}

int stop(FitContext& ctx, FitOutcome outcome) {
    ctx.stopped = true;
    ctx.stop_outcome = outcome;
    return -1;
}

// lmdif calls with iflag 1 for residuals (the start and every trial step) and
// with iflag 2 for the N columns of each finite-difference Jacobian, taken in
// order at lmdif's current point. Limits are enforced only before a residual
// call or before the first column of a Jacobian, so no column is half done.
int residual_callback(void* p, int m, int n, const double* x, double* fvec, int iflag) {
    auto& ctx = *static_cast<FitContext*>(p);
    if (iflag == 2) {
        if (ctx.column == 0) {
            if (ctx.has_pending) {
                std::swap(ctx.current, ctx.pending);
                ctx.has_pending = false;
            }
            if (ctx.jacobian_evaluations >= ctx.max_iterations)
                return stop(ctx, FitOutcome::too_many_iterations);
            if (ctx.jacobian_evaluations >= ctx.max_jacobian_evaluations)
                return stop(ctx, FitOutcome::too_many_jacobian_evaluations);
            ++ctx.jacobian_evaluations;
        }
        const int j = ctx.column;
        if (!evaluate(ctx, x, fvec)) return -1;
        if (ctx.fjac) {
            // Forward difference of FCN's residuals over the step lmdif took.
            const double h = x[j] - ctx.current.x[j];
            double* column = ctx.fjac + static_cast<long>(j) * ctx.ldfjac;
            for (int i = 0; i < m; ++i) column[i] = (ctx.f[i] - ctx.current.f[i]) / h;
        }
        ctx.column = (j + 1) % n;
        return 0;
    }

    if (ctx.function_evaluations >= ctx.max_function_evaluations)
        return stop(ctx, FitOutcome::too_many_function_evaluations);
    ++ctx.function_evaluations;
    if (!evaluate(ctx, x, fvec)) return -1;
    const bool first = ctx.function_evaluations == 1;
    FitPoint& point = first ? ctx.current : ctx.pending;
    point.x.assign(x, x + n);
    point.f = ctx.f;
    ctx.has_pending = !first;

    double sum_sq = 0.0;
    for (int i = 0; i < m; ++i) sum_sq += fvec[i] * fvec[i];
    if (sum_sq / 2 < ctx.absolute_function_tolerance) {
        ctx.stop_at_pending = !first;
        return stop(ctx, FitOutcome::converged);
    }
    return 0;
}

// Argument check of DUNLSF; returns the complaint, empty when all is usable.
std::string fit_argument_error(int M, int N, int LDFJAC, const LeastSquaresSettings& s) {
    if (N < 1) return text("N = ", N, ": there must be at least one parameter.");
    if (M < N)
        return text("M = ", M, " is less than N = ", N,
                    ": there must be at least as many residuals as parameters.");
    if (LDFJAC < M) return text("LDFJAC = ", LDFJAC, " is less than M = ", M, ".");
    if (s.good_digits < 1) return text("The number of good digits ", s.good_digits, " is below 1.");
    if (s.max_iterations < 1 || s.max_function_evaluations < 1 || s.max_jacobian_evaluations < 1)
        return text("The limits (iterations ", s.max_iterations, ", function evaluations ",
                    s.max_function_evaluations, ", Jacobian evaluations ",
                    s.max_jacobian_evaluations, ") must be at least 1.");
    const double reals[] = {s.gradient_tolerance, s.step_tolerance, s.relative_function_tolerance,
                            s.absolute_function_tolerance, s.trust_radius};
    for (double r : reals)
        if (!(r >= 0.0)) return text("A tolerance or the trust radius is negative: ", r, ".");
    return {};
}

}  // namespace

void ERSET(SolverErrorControl& errors, int IERSVR, int IPACT, int ISACT) {
    if (IERSVR < 0 || IERSVR > 5) return;
    const bool print_ok = IPACT >= -1 && IPACT <= 1;
    const bool stop_ok = ISACT >= -1 && ISACT <= 1;
    if (!print_ok || !stop_ok) return;
    const int first = IERSVR == 0 ? 1 : IERSVR;
    const int last = IERSVR == 0 ? 5 : IERSVR;
    for (int s = first; s <= last; ++s) {
        if (IPACT != -1) errors.print_action[s] = IPACT;
        if (ISACT != -1) errors.stop_action[s] = ISACT;
    }
}

int IERCD(const SolverErrorControl& errors) { return errors.last_code; }

namespace {

// The argument check shared by DNEQNF and DNEQNJ: refused arguments are a
// fatal error, X = XGUESS and FCN is not called.
bool system_arguments_refused(const char* routine, double ERRREL, int N, int ITMAX,
                              const double* XGUESS, double* X, SolverErrorControl& errors) {
    if (N >= 1 && ITMAX >= 1 && ERRREL >= 0.0) return false;
    if (N >= 1) copy_vector(XGUESS, X, N);
    raise_error(errors, ErrorSeverity::fatal, static_cast<int>(SolveOutcome::invalid_arguments), routine,
                text("N = ", N, ", ITMAX = ", ITMAX, ", ERRREL = ", ERRREL,
                     ": N and ITMAX must be at least 1 and ERRREL must not be negative."));
    return true;
}

// The work arrays of hybrd and hybrj; on the stack for the small systems
// solved per data point, so that a saturation solve allocates nothing.
class SystemWork {
public:
    explicit SystemWork(int N) : lr(N * (N + 1) / 2) {
        const size_t size = static_cast<size_t>(N) * N + static_cast<size_t>(lr) + 7 * static_cast<size_t>(N);
        double* work = small_;
        if (size > sizeof small_ / sizeof small_[0]) {
            large_.resize(size);
            work = large_.data();
        }
        fvec = work;
        diag = fvec + N;
        qtf = diag + N;
        wa1 = qtf + N;
        wa2 = wa1 + N;
        wa3 = wa2 + N;
        wa4 = wa3 + N;
        r = wa4 + N;
        fjac = r + lr;
    }
    const int lr;
    double *fvec, *diag, *qtf, *wa1, *wa2, *wa3, *wa4, *r, *fjac;

private:
    double small_[160];
    std::vector<double> large_;
};

// hybrd's and hybrj's call limit, ITMAX (N + 1) held within an int.
int call_limit(int ITMAX, int N) {
    return static_cast<int>(std::min<long long>(static_cast<long long>(ITMAX) * (N + 1), INT_MAX));
}

}  // namespace

SolveReport DNEQNF(SystemFunction FCN, void* user, double ERRREL, int N, int ITMAX,
                   const double* XGUESS, double* X, double& FNORM, SolverErrorControl& errors) {
    FNORM = 0.0;
    if (system_arguments_refused("DNEQNF", ERRREL, N, ITMAX, XGUESS, X, errors))
        return {SolveOutcome::invalid_arguments, 0};
    const int maxfev = call_limit(ITMAX, N);
    SystemWork w(N);
    copy_vector(XGUESS, X, N);
    SystemContext ctx{FCN, user, nullptr};
    int nfev = 0;
    const int info = hybrd(system_callback, &ctx, N, X, w.fvec, ERRREL, maxfev, N - 1, N - 1,
                           /*epsfcn=*/0.0, w.diag, /*mode=*/1, /*factor=*/100.0, /*nprint=*/0,
                           &nfev, w.fjac, N, w.r, w.lr, w.qtf, w.wa1, w.wa2, w.wa3, w.wa4);
    for (int i = 0; i < N; ++i) FNORM += w.fvec[i] * w.fvec[i];
    if (ctx.failure) std::rethrow_exception(ctx.failure);
    return system_outcome(info, nfev, maxfev, ERRREL, N, ITMAX, "DNEQNF", errors);
}

SolveReport DNEQNJ(SystemFunction FCN, JacobianFunction JAC, void* user, double ERRREL, int N,
                   int ITMAX, const double* XGUESS, double* X, double& FNORM,
                   SolverErrorControl& errors) {
    FNORM = 0.0;
    if (system_arguments_refused("DNEQNJ", ERRREL, N, ITMAX, XGUESS, X, errors))
        return {SolveOutcome::invalid_arguments, 0};
    const int maxfev = call_limit(ITMAX, N);
    SystemWork w(N);
    copy_vector(XGUESS, X, N);
    SystemJacobianContext ctx{FCN, JAC, user, nullptr};
    int nfev = 0, njev = 0;
    const int info = hybrj(system_jacobian_callback, &ctx, N, X, w.fvec, w.fjac, N, ERRREL, maxfev,
                           w.diag, /*mode=*/1, /*factor=*/100.0, /*nprint=*/0, &nfev, &njev, w.r, w.lr,
                           w.qtf, w.wa1, w.wa2, w.wa3, w.wa4);
    for (int i = 0; i < N; ++i) FNORM += w.fvec[i] * w.fvec[i];
    if (ctx.failure) std::rethrow_exception(ctx.failure);
    return system_outcome(info, nfev, maxfev, ERRREL, N, ITMAX, "DNEQNJ", errors);
}

void DUNLSF_defaults(LeastSquaresSettings& settings) {
    settings = LeastSquaresSettings{};
    settings.initialized = 1;
}

namespace {

// The numbered entries and the fields they name.
struct IntegerEntry {
    int k;
    int LeastSquaresSettings::*field;
};
struct RealEntry {
    int k;
    double LeastSquaresSettings::*field;
};
constexpr IntegerEntry iparam_entries[] = {
    {1, &LeastSquaresSettings::initialized},
    {2, &LeastSquaresSettings::good_digits},
    {3, &LeastSquaresSettings::max_iterations},
    {4, &LeastSquaresSettings::max_function_evaluations},
    {5, &LeastSquaresSettings::max_jacobian_evaluations},
    {6, &LeastSquaresSettings::internal_scaling},
};
constexpr RealEntry rparam_entries[] = {
    {1, &LeastSquaresSettings::gradient_tolerance},
    {2, &LeastSquaresSettings::step_tolerance},
    {3, &LeastSquaresSettings::relative_function_tolerance},
    {4, &LeastSquaresSettings::absolute_function_tolerance},
    {5, &LeastSquaresSettings::false_convergence_tolerance},
    {6, &LeastSquaresSettings::max_step},
    {7, &LeastSquaresSettings::trust_radius},
};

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

int* IPARAM(LeastSquaresSettings& settings, int k) {
    for (const IntegerEntry& e : iparam_entries)
        if (e.k == k) return &(settings.*e.field);
    return nullptr;
}

double* RPARAM(LeastSquaresSettings& settings, int k) {
    for (const RealEntry& e : rparam_entries)
        if (e.k == k) return &(settings.*e.field);
    return nullptr;
}

FitReport DUNLSF(ResidualFunction FCN, void* user, int M, int N, const double* XGUESS,
                 const double* XSCALE, const double* FSCALE,
                 const LeastSquaresSettings& given_settings, double* X, double* FVEC,
                 double* FJAC, int LDFJAC, SolverErrorControl& errors) {
    LeastSquaresSettings settings = given_settings;
    if (settings.initialized == 0) DUNLSF_defaults(settings);
    FitReport report;

    const std::string refused = fit_argument_error(M, N, LDFJAC, settings);
    if (!refused.empty()) {
        if (N >= 1) copy_vector(XGUESS, X, N);
        report.outcome = FitOutcome::invalid_arguments;
        raise_error(errors, ErrorSeverity::terminal,
                    static_cast<int>(FitOutcome::invalid_arguments), "DUNLSF", refused);
        return report;
    }

    const bool weighted = FSCALE && std::any_of(FSCALE, FSCALE + M, [](double w) { return w != 0.0; });
    FitContext ctx{FCN,
                   user,
                   M,
                   N,
                   weighted ? FSCALE : nullptr,
                   settings.max_iterations,
                   settings.max_function_evaluations,
                   settings.max_jacobian_evaluations,
                   settings.absolute_function_tolerance,
                   FJAC,
                   LDFJAC};
    ctx.f.resize(M);

    const int mode = settings.internal_scaling == 1 ? 1 : 2;
    std::vector<double> diag(N, 1.0);
    if (mode == 2 && XSCALE)
        for (int j = 0; j < N; ++j)
            if (XSCALE[j] > 0.0) diag[j] = XSCALE[j];
    const double factor = settings.trust_radius > 0.0 ? settings.trust_radius : 100.0;
    const double epsfcn = std::pow(10.0, -settings.good_digits);

    std::vector<double> x(XGUESS, XGUESS + N);
    std::vector<double> fvec(M), fjac(static_cast<size_t>(M) * N), qtf(N), wa1(N), wa2(N), wa3(N),
        wa4(M);
    std::vector<int> ipvt(N);
    int nfev = 0;
    const int info = lmdif(residual_callback, &ctx, M, N, x.data(), fvec.data(),
                           settings.relative_function_tolerance, settings.step_tolerance,
                           settings.gradient_tolerance, /*maxfev=*/INT_MAX, epsfcn, diag.data(),
                           mode, factor, /*nprint=*/0, &nfev, fjac.data(), M, ipvt.data(),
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
    if (answer->x.empty()) {  // FCN failed on its first call
        copy_vector(XGUESS, X, N);
    } else {
        std::copy(answer->x.begin(), answer->x.end(), X);
        if (FVEC) std::copy(answer->f.begin(), answer->f.end(), FVEC);
    }
    report.iterations = ctx.jacobian_evaluations;
    report.function_evaluations = ctx.function_evaluations;
    report.jacobian_evaluations = ctx.jacobian_evaluations;
    if (ctx.failure) std::rethrow_exception(ctx.failure);

    FitOutcome outcome = FitOutcome::converged;
    if (ctx.stopped)
        outcome = ctx.stop_outcome;
    else if (info == 5)
        outcome = FitOutcome::too_many_function_evaluations;
    else if (info == 0)
        outcome = FitOutcome::invalid_arguments;
    report.outcome = outcome;
    if (outcome == FitOutcome::converged)
        report.converged_on = ctx.stopped ? ConvergenceTest::absolute_function : convergence_test(info);

    switch (outcome) {
        case FitOutcome::converged:
            errors.last_code = 0;
            break;
        case FitOutcome::too_many_iterations:
            raise_error(errors, ErrorSeverity::fatal, static_cast<int>(outcome), "DUNLSF",
                        text("The maximum number of iterations ", ctx.max_iterations,
                             " has been reached."));
            break;
        case FitOutcome::too_many_function_evaluations:
            raise_error(errors, ErrorSeverity::fatal, static_cast<int>(outcome), "DUNLSF",
                        text("The maximum number of function evaluations ",
                             ctx.max_function_evaluations, " has been reached."));
            break;
        case FitOutcome::too_many_jacobian_evaluations:
            raise_error(errors, ErrorSeverity::fatal, static_cast<int>(outcome), "DUNLSF",
                        text("The maximum number of Jacobian evaluations ",
                             ctx.max_jacobian_evaluations, " has been reached."));
            break;
        case FitOutcome::invalid_arguments:
            raise_error(errors, ErrorSeverity::terminal, static_cast<int>(outcome), "DUNLSF",
                        "The solver refused its arguments.");
            break;
        case FitOutcome::stopped_by_caller:
            raise_error(errors, ErrorSeverity::fatal, static_cast<int>(outcome), "DUNLSF",
                        "The residual function ended the fit.");
            break;
    }
    return report;
}

}  // namespace vlefit
