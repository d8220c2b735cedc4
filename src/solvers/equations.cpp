#include "solvers/equations.hpp"

#include <cminpack.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

namespace vlefit {

namespace {

constexpr const char* solver_name = "solve_equations";

struct Context {
    EquationFunction f;
    EquationJacobian jacobian;
    void* user;
    std::exception_ptr failure{};  // thrown by a callback, rethrown after cminpack returns
    bool stopped = false;          // a callback returned false
};

// A callback's answer to cminpack: 0 to go on, -1 to end the solve (x stays
// cminpack's current iterate) when the call returned false or threw.
template <typename Call>
int guarded(Context& ctx, const Call& call) {
    try {
        if (call()) return 0;
        ctx.stopped = true;
    } catch (...) {
        ctx.failure = std::current_exception();
    }
    return -1;
}

int difference_callback(void* p, int n, const double* x, double* fvec, int /*iflag*/) {
    auto& ctx = *static_cast<Context*>(p);
    return guarded(ctx, [&] { return ctx.f(x, fvec, n, ctx.user); });
}

// hybrj asks for the function with iflag 1 and for the Jacobian with iflag 2.
int jacobian_callback(void* p, int n, const double* x, double* fvec, double* fjac, int ldfjac,
                      int iflag) {
    auto& ctx = *static_cast<Context*>(p);
    if (iflag == 2) return guarded(ctx, [&] { return ctx.jacobian(x, fjac, ldfjac, n, ctx.user); });
    return guarded(ctx, [&] { return ctx.f(x, fvec, n, ctx.user); });
}

// The work arrays of hybrd and hybrj; on the stack for the small systems
// solved per data point, so that a saturation solve allocates nothing.
class Work {
public:
    explicit Work(int n) : lr(n * (n + 1) / 2) {
        const size_t size =
            static_cast<size_t>(n) * n + static_cast<size_t>(lr) + 7 * static_cast<size_t>(n);
        double* work = small_;
        if (size > sizeof small_ / sizeof small_[0]) {
            large_.resize(size);
            work = large_.data();
        }
        fvec = work;
        diag = fvec + n;
        qtf = diag + n;
        wa1 = qtf + n;
        wa2 = wa1 + n;
        wa3 = wa2 + n;
        wa4 = wa3 + n;
        r = wa4 + n;
        fjac = r + lr;
    }
    const int lr;
    double *fvec, *diag, *qtf, *wa1, *wa2, *wa3, *wa4, *r, *fjac;

private:
    double small_[160];
    std::vector<double> large_;
};

template <typename... Parts>
std::string text(const Parts&... parts) {
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

EquationStatus status_of(int info, const Context& ctx) {
    if (ctx.stopped) return EquationStatus::function_stopped;
    switch (info) {
        case 1: return EquationStatus::converged;
        case 2: return EquationStatus::too_many_calls;
        case 3: return EquationStatus::tolerance_too_small;
        case 4:
        case 5: return EquationStatus::no_progress;
        default: return EquationStatus::invalid_arguments;
    }
}

std::string message_of(EquationStatus status, int n, const EquationSettings& s) {
    switch (status) {
        case EquationStatus::converged: break;
        case EquationStatus::too_many_calls:
            return text("The number of function evaluations has reached its limit of ",
                        s.max_function_evaluations, ".");
        case EquationStatus::tolerance_too_small:
            return text("The relative tolerance ", s.relative_tolerance,
                        " is too small. No further improvement in the approximate solution "
                        "is possible.");
        case EquationStatus::no_progress:
            return "The iteration has not made good progress. The user may try a new "
                   "initial guess.";
        case EquationStatus::invalid_arguments:
            return text("n = ", n, ", max_function_evaluations = ", s.max_function_evaluations,
                        ", relative_tolerance = ", s.relative_tolerance,
                        ", step_bound_factor = ", s.step_bound_factor,
                        ": n and the call limit must be at least 1, the tolerance must not be "
                        "negative and the step bound factor must be positive.");
        case EquationStatus::function_stopped:
            return "The function or its Jacobian could not be evaluated at an iterate.";
    }
    return {};
}

}  // namespace

int equation_call_limit(int iterations, int n) {
    return static_cast<int>(std::clamp<long long>(static_cast<long long>(iterations) * (n + 1),
                                                  INT_MIN, INT_MAX));
}

EquationReport solve_equations(EquationFunction f, EquationJacobian jacobian, void* user, int n,
                               const double* start, double* x, const EquationSettings& settings,
                               const ErrorActions& actions) {
    EquationReport report;
    if (!(n >= 1 && settings.max_function_evaluations >= 1 && settings.relative_tolerance >= 0.0 &&
          settings.step_bound_factor > 0.0)) {
        if (n >= 1 && start != x) std::copy(start, start + n, x);
        report.status = EquationStatus::invalid_arguments;
        raise_solver_error(actions, ErrorSeverity::fatal, static_cast<int>(report.status),
                           solver_name, message_of(report.status, n, settings).c_str());
        return report;
    }
    Work w(n);
    if (start != x) std::copy(start, start + n, x);
    const int mode = settings.scale_by_jacobian ? 1 : 2;
    if (mode == 2) std::fill(w.diag, w.diag + n, 1.0);
    Context ctx{f, jacobian, user};
    int nfev = 0, njev = 0, info = 0;
    if (jacobian) {
        info = hybrj(jacobian_callback, &ctx, n, x, w.fvec, w.fjac, n, settings.relative_tolerance,
                     settings.max_function_evaluations, w.diag, mode, settings.step_bound_factor,
                     /*nprint=*/0, &nfev, &njev, w.r, w.lr, w.qtf, w.wa1, w.wa2, w.wa3, w.wa4);
    } else {
        // ml = mu = n - 1: a dense Jacobian.
        info = hybrd(difference_callback, &ctx, n, x, w.fvec, settings.relative_tolerance,
                     settings.max_function_evaluations, n - 1, n - 1, settings.function_error,
                     w.diag, mode, settings.step_bound_factor, /*nprint=*/0, &nfev, w.fjac, n, w.r,
                     w.lr, w.qtf, w.wa1, w.wa2, w.wa3, w.wa4);
    }
    for (int i = 0; i < n; ++i) report.residual_sum_of_squares += w.fvec[i] * w.fvec[i];
    report.function_evaluations = nfev;
    report.jacobian_evaluations = njev;
    if (ctx.failure) std::rethrow_exception(ctx.failure);
    report.status = status_of(info, ctx);
    if (report.status != EquationStatus::converged)
        raise_solver_error(actions, ErrorSeverity::fatal, static_cast<int>(report.status),
                           solver_name, message_of(report.status, n, settings).c_str());
    return report;
}

}  // namespace vlefit
