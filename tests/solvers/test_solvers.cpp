#include "solvers/solvers.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vlefit {
namespace {

// ------------------------------------------------------------------ systems

// Context of a test system: which equations, a parameter, and every point f
// was called at.
struct SystemProblem {
    enum Kind { rosenbrock, powell_badly_scaled, square_root, no_root, undefined_below_zero } kind;
    double a = 0.0;  // square_root: solves x^2 = a
    std::vector<std::vector<double>> calls{};
};

bool system_equations(const double* X, double* F, int N, void* user) {
    auto& p = *static_cast<SystemProblem*>(user);
    p.calls.emplace_back(X, X + N);
    switch (p.kind) {
        case SystemProblem::rosenbrock:
            F[0] = 10.0 * (X[1] - X[0] * X[0]);
            F[1] = 1.0 - X[0];
            break;
        case SystemProblem::powell_badly_scaled:
            F[0] = 1e4 * X[0] * X[1] - 1.0;
            F[1] = std::exp(-X[0]) + std::exp(-X[1]) - 1.0001;
            break;
        case SystemProblem::square_root:
            F[0] = X[0] * X[0] - p.a;
            break;
        case SystemProblem::no_root:
            F[0] = X[0] * X[0] + 1.0;
            break;
        case SystemProblem::undefined_below_zero:  // sqrt(x) + 1 = 0: drives x below 0
            if (X[0] < 0.0) return false;
            F[0] = std::sqrt(X[0]) + 1.0;
            break;
    }
    return true;
}

double sum_of_squares(SystemProblem& p, const double* X, int N) {
    std::vector<double> F(N);
    system_equations(X, F.data(), N, &p);
    p.calls.pop_back();
    double s = 0.0;
    for (double f : F) s += f * f;
    return s;
}

EquationSettings equation_settings(double tolerance, int iterations, int n) {
    EquationSettings s;
    s.relative_tolerance = tolerance;
    s.max_function_evaluations = equation_call_limit(iterations, n);
    return s;
}

TEST(EquationSettings, DefaultsAreStated) {
    const EquationSettings s;
    EXPECT_EQ(s.relative_tolerance, 1e-10);
    EXPECT_EQ(s.max_function_evaluations, equation_call_limit(100, 2));
    EXPECT_EQ(s.function_error, 0.0);
    EXPECT_TRUE(s.scale_by_jacobian);
    EXPECT_EQ(s.step_bound_factor, 100.0);
}

TEST(EquationSettings, CallLimitOfAnIterationCount) {
    struct Case {
        int iterations, n, calls;
    };
    for (const Case& c : {Case{100, 2, 300}, Case{1, 1, 2}, Case{0, 2, 0}, Case{-3, 2, -9},
                          Case{INT_MAX, 2, INT_MAX}, Case{INT_MIN, 2, INT_MIN}}) {
        EXPECT_EQ(equation_call_limit(c.iterations, c.n), c.calls) << c.iterations << " " << c.n;
    }
}

TEST(Equations, SolvesSystemsWithKnownRoots) {
    struct Case {
        SystemProblem::Kind kind;
        int N;
        std::vector<double> guess, root;
        double tolerance;  // on each component, relative
    };
    const Case cases[] = {
        {SystemProblem::rosenbrock, 2, {-1.2, 1.0}, {1.0, 1.0}, 1e-8},
        {SystemProblem::powell_badly_scaled, 2, {0.0, 1.0}, {1.098159329699759e-05, 9.106146739866572},
         1e-7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SystemProblem p{c.kind};
        std::vector<double> guess = c.guess, X(c.N);
        const EquationReport r = solve_equations(system_equations, nullptr, &p, c.N, guess.data(),
                                                 X.data(), equation_settings(1e-10, 200, c.N),
                                                 ErrorActions{});
        EXPECT_EQ(r.status, EquationStatus::converged);
        EXPECT_EQ(guess, c.guess);
        for (int i = 0; i < c.N; ++i) EXPECT_NEAR(X[i], c.root[i], c.tolerance * std::abs(c.root[i]));
        EXPECT_LT(r.residual_sum_of_squares, 1e-16);
        EXPECT_DOUBLE_EQ(r.residual_sum_of_squares, sum_of_squares(p, X.data(), c.N));
        EXPECT_EQ(r.function_evaluations, static_cast<int>(p.calls.size()));
        EXPECT_EQ(r.jacobian_evaluations, 0);
        EXPECT_LE(static_cast<int>(p.calls.size()), 200 * (c.N + 1) + c.N);
    }
}

TEST(Equations, UserPointerCarriesTheContextOfEachSolve) {
    for (double a : {4.0, 9.0, 0.25}) {
        SystemProblem p{SystemProblem::square_root, a};
        const double guess = 1.0;
        double X = 0.0;
        const EquationReport r = solve_equations(system_equations, nullptr, &p, 1, &guess, &X,
                                                 equation_settings(1e-12, 100, 1), ErrorActions{});
        EXPECT_EQ(r.status, EquationStatus::converged);
        EXPECT_NEAR(X, std::sqrt(a), 1e-12);
        EXPECT_FALSE(p.calls.empty());
    }
}

// Each failure has its status, keeps the start and returns in X an iterate
// the solver evaluated, with the sum of squares there.
TEST(Equations, FailuresAreMappedToTheirStatus) {
    struct Case {
        const char* what;
        SystemProblem::Kind kind;
        double a;
        int N, iterations;
        double tolerance;
        std::vector<double> guess;
        EquationStatus expected;
        int code;
    };
    const Case cases[] = {
        {"call limit", SystemProblem::rosenbrock, 0.0, 2, 2, 1e-10, {-1.2, 1.0},
         EquationStatus::too_many_calls, 1},
        {"tolerance 0 where the root is not representable", SystemProblem::square_root, 3.0, 1, 200,
         0.0, {1.0}, EquationStatus::tolerance_too_small, 2},
        {"no root", SystemProblem::no_root, 0.0, 1, 200, 1e-10, {1.0}, EquationStatus::no_progress, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SystemProblem p{c.kind, c.a};
        std::vector<double> guess = c.guess, X(c.N, -99.0);
        const EquationReport r =
            solve_equations(system_equations, nullptr, &p, c.N, guess.data(), X.data(),
                            equation_settings(c.tolerance, c.iterations, c.N), ErrorActions::status_only());
        EXPECT_EQ(r.status, c.expected);
        EXPECT_EQ(static_cast<int>(r.status), c.code);
        EXPECT_EQ(r.function_evaluations, static_cast<int>(p.calls.size()));
        EXPECT_EQ(guess, c.guess);
        EXPECT_NE(X, c.guess);
        bool evaluated = false;
        for (const auto& x : p.calls) evaluated = evaluated || x == X;
        EXPECT_TRUE(evaluated) << "X is not a point f was called at";
        EXPECT_DOUBLE_EQ(r.residual_sum_of_squares, sum_of_squares(p, X.data(), c.N));
        EXPECT_LT(r.residual_sum_of_squares, sum_of_squares(p, guess.data(), c.N));
        if (c.expected == EquationStatus::too_many_calls) {
            EXPECT_LE(static_cast<int>(p.calls.size()), c.iterations * (c.N + 1) + c.N);
        }
    }
}

TEST(Equations, RefusesInvalidArgumentsWithoutCallingTheFunction) {
    struct Case {
        int N, calls;
        double tolerance, factor;
    };
    for (const Case& c : {Case{0, 30, 1e-8, 100.0}, Case{-1, 30, 1e-8, 100.0}, Case{2, 0, 1e-8, 100.0},
                          Case{2, -9, 1e-8, 100.0}, Case{2, 30, -1e-8, 100.0},
                          Case{2, 30, std::nan(""), 100.0}, Case{2, 30, 1e-8, 0.0}}) {
        SCOPED_TRACE(testing::Message() << c.N << " " << c.calls << " " << c.tolerance << " " << c.factor);
        SystemProblem p{SystemProblem::rosenbrock};
        const double guess[2] = {-1.2, 1.0};
        double X[2] = {0.0, 0.0};
        EquationSettings s;
        s.max_function_evaluations = c.calls;
        s.relative_tolerance = c.tolerance;
        s.step_bound_factor = c.factor;
        const EquationReport r = solve_equations(system_equations, nullptr, &p, c.N, guess, X, s,
                                                 ErrorActions::status_only());
        EXPECT_EQ(r.status, EquationStatus::invalid_arguments);
        EXPECT_EQ(static_cast<int>(r.status), 4);
        EXPECT_EQ(r.function_evaluations, 0);
        EXPECT_EQ(r.residual_sum_of_squares, 0.0);
        EXPECT_TRUE(p.calls.empty());
        if (c.N == 2) {
            EXPECT_EQ(X[0], -1.2);
        }
    }
}

TEST(Equations, FunctionThatCannotBeEvaluatedEndsTheSolve) {
    SystemProblem p{SystemProblem::undefined_below_zero};
    const double guess = 4.0;
    double X = 0.0;
    const EquationReport r = solve_equations(system_equations, nullptr, &p, 1, &guess, &X,
                                             equation_settings(1e-10, 200, 1), ErrorActions::status_only());
    EXPECT_EQ(r.status, EquationStatus::function_stopped);
    EXPECT_EQ(static_cast<int>(r.status), 5);
    EXPECT_EQ(r.function_evaluations, static_cast<int>(p.calls.size()));
    EXPECT_LT(p.calls.back()[0], 0.0) << "the last call was the one refused";
}

TEST(Equations, ExceptionFromTheFunctionReachesTheCaller) {
    auto throwing = [](const double*, double*, int, void*) -> bool { throw std::runtime_error("bad"); };
    const double guess = 1.0;
    double X = 0.0;
    EXPECT_THROW(solve_equations(throwing, nullptr, nullptr, 1, &guess, &X, equation_settings(1e-10, 10, 1),
                                 ErrorActions{}),
                 std::runtime_error);
    EXPECT_EQ(X, 1.0);
}

// x^2 + y^2 = 4, x = y: the root (sqrt 2, sqrt 2), with its Jacobian.
bool circle_and_diagonal(const double* X, double* F, int /*N*/, void* /*user*/) {
    F[0] = X[0] * X[0] + X[1] * X[1] - 4.0;
    F[1] = X[0] - X[1];
    return true;
}

bool circle_and_diagonal_jacobian(const double* X, double* J, int ld, int /*N*/, void* /*user*/) {
    J[0] = 2.0 * X[0];
    J[1] = 1.0;
    J[ld] = 2.0 * X[1];
    J[ld + 1] = -1.0;
    return true;
}

TEST(Equations, ConvergesWithTheSuppliedJacobianAndMapsStatusLikeDifferences) {
    const ErrorActions quiet = ErrorActions::status_only();
    const double guess[2] = {1.0, 0.5};
    double x[2];
    const EquationReport report =
        solve_equations(circle_and_diagonal, circle_and_diagonal_jacobian, nullptr, 2, guess, x,
                        equation_settings(1e-12, 100, 2), quiet);
    EXPECT_EQ(report.status, EquationStatus::converged);
    EXPECT_NEAR(x[0], std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(x[1], std::sqrt(2.0), 1e-12);
    EXPECT_LE(report.function_evaluations, 300);
    EXPECT_GE(report.jacobian_evaluations, 1);

    // One iteration allows N + 1 = 3 calls: not enough from this start.
    const EquationReport limited =
        solve_equations(circle_and_diagonal, circle_and_diagonal_jacobian, nullptr, 2, guess, x,
                        equation_settings(1e-12, 1, 2), quiet);
    EXPECT_EQ(limited.status, EquationStatus::too_many_calls);

    const EquationReport refused =
        solve_equations(circle_and_diagonal, circle_and_diagonal_jacobian, nullptr, 2, guess, x,
                        equation_settings(-1.0, 100, 2), quiet);
    EXPECT_EQ(refused.status, EquationStatus::invalid_arguments);
}

// ------------------------------------------------------------ error actions

// Runs an equation solve that fails with code 1 under the given actions.
struct FailedSolve {
    bool thrown = false;
    SolverAbort stop{};
    std::string printed;
    EquationStatus status = EquationStatus::converged;
    std::vector<double> X;
};

FailedSolve fail_solve(ErrorActions actions) {
    std::ostringstream console;
    actions.console = &console;
    SystemProblem p{SystemProblem::rosenbrock};
    const double guess[2] = {-1.2, 1.0};
    FailedSolve r;
    r.X.assign(2, 0.0);
    try {
        r.status = solve_equations(system_equations, nullptr, &p, 2, guess, r.X.data(),
                                   equation_settings(1e-10, 2, 2), actions)
                       .status;
    } catch (const SolverAbort& s) {
        r.thrown = true;
        r.stop = s;
    }
    r.printed = console.str();
    return r;
}

TEST(ErrorActions, PrintAndStopOfFatalErrors) {
    struct Case {
        ErrorAction fatal, terminal;
        bool printed, thrown;
    };
    const Case cases[] = {
        {{false, false}, {true, true}, false, false}, {{true, false}, {true, true}, true, false},
        {{false, true}, {true, true}, false, true},   {{true, true}, {true, true}, true, true},
        {{true, true}, {false, false}, true, true},  // the terminal actions do not act
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fatal.print << c.fatal.stop << c.terminal.print);
        ErrorActions actions;
        actions.fatal = c.fatal;
        actions.terminal = c.terminal;
        const FailedSolve r = fail_solve(actions);
        EXPECT_EQ(r.thrown, c.thrown);
        if (r.thrown) {
            EXPECT_EQ(r.stop.code, 1);
            EXPECT_EQ(r.stop.severity, ErrorSeverity::fatal);
        } else {
            EXPECT_EQ(r.status, EquationStatus::too_many_calls);
        }
        EXPECT_NE(r.X[0], -1.2) << "X is written before a stop";
        if (c.printed) {
            EXPECT_EQ(r.printed.rfind(" *** FATAL    ERROR 1 from solve_equations.  ", 0), 0u) << r.printed;
            EXPECT_NE(r.printed.find("limit of 6."), std::string::npos) << r.printed;  // 2 (N + 1)
            EXPECT_EQ(r.printed.find('\n'), r.printed.size() - 1) << "one line";
        } else {
            EXPECT_EQ(r.printed, "");
        }
    }
}

TEST(ErrorActions, DefaultsAndStatusOnly) {
    const ErrorActions defaults;
    EXPECT_TRUE(defaults.fatal.print && defaults.fatal.stop);
    EXPECT_TRUE(defaults.terminal.print && defaults.terminal.stop);
    EXPECT_EQ(defaults.console, nullptr);
    std::ostringstream console;
    const ErrorActions quiet = ErrorActions::status_only(&console);
    EXPECT_FALSE(quiet.fatal.print || quiet.fatal.stop);
    EXPECT_TRUE(quiet.terminal.print && quiet.terminal.stop);
    EXPECT_EQ(quiet.console, &console);
    EXPECT_EQ(&quiet.of(ErrorSeverity::fatal), &quiet.fatal);
    EXPECT_EQ(&quiet.of(ErrorSeverity::terminal), &quiet.terminal);
}

// ------------------------------------------------------------ least squares

// y = a exp(-b t) + c sampled at t = 0, 0.25, ...; residuals model - data.
struct ExponentialData {
    std::vector<double> t, y;
    int calls = 0;
    int throw_after = -1;  // f throws on this call (counting from 1)
};

ExponentialData exponential_data(double a, double b, double c, int M, double noise = 0.0) {
    ExponentialData d;
    for (int i = 0; i < M; ++i) {
        d.t.push_back(0.25 * i);
        d.y.push_back(a * std::exp(-b * d.t.back()) + c + (i % 2 ? noise : -noise));
    }
    return d;
}

void exponential_residuals(int M, int N, const double* X, double* F, void* user) {
    auto& d = *static_cast<ExponentialData*>(user);
    EXPECT_EQ(N, 3);
    if (++d.calls == d.throw_after) throw std::runtime_error("evaluation failed");
    for (int i = 0; i < M; ++i) F[i] = X[0] * std::exp(-X[1] * d.t[i]) + X[2] - d.y[i];
}

double half_sum_of_squares(ExponentialData& d, const double* X, std::vector<double>* F = nullptr) {
    std::vector<double> f(d.t.size());
    exponential_residuals(static_cast<int>(f.size()), 3, X, f.data(), &d);
    --d.calls;
    double s = 0.0;
    for (double r : f) s += r * r;
    if (F) *F = f;
    return s / 2;
}

// The settings of the program's fit.
LeastSquaresSettings driver_settings() {
    LeastSquaresSettings s;
    s.max_iterations = 500;
    s.max_function_evaluations = 2000;
    return s;
}

TEST(LeastSquaresSettings, DefaultsAreStated) {
    const LeastSquaresSettings s;
    EXPECT_EQ(s.good_digits, 10);
    EXPECT_EQ(s.max_iterations, 100);
    EXPECT_EQ(s.max_function_evaluations, 400);
    EXPECT_EQ(s.max_jacobian_evaluations, 100);
    EXPECT_TRUE(s.internal_scaling);
    // eps^(1/3) and eps^(2/3) of double precision.
    const double eps = 2.220446049250313e-16;
    EXPECT_NEAR(s.gradient_tolerance, std::cbrt(eps), 1e-15 * std::cbrt(eps));
    EXPECT_NEAR(s.step_tolerance, std::cbrt(eps * eps), 1e-14 * std::cbrt(eps * eps));
    EXPECT_EQ(s.relative_function_tolerance, 1e-10);
    EXPECT_EQ(s.absolute_function_tolerance, 1e-20);
    EXPECT_EQ(s.step_bound_factor, 100.0);
}

TEST(LeastSquares, FitsExponentialModelAndReportsCounts) {
    constexpr int M = 20, N = 3;
    const double truth[N] = {2.5, 1.3, 0.5};
    struct Case {
        const char* what;
        bool internal_scaling;
        std::vector<double> variable_scale;
        double noise, tolerance;  // noisy data: the fit ends on lmdif's own tests
        double gradient_tolerance = 6.0554544523933395e-06;
    };
    const Case cases[] = {
        {"internal scaling", true, {}, 0.0, 1e-7},
        {"variable scales", false, {1.0, 1.0, 2.0}, 0.0, 1e-7},
        {"zero variable scales", false, {0.0, 0.0, 0.0}, 0.0, 1e-7},
        {"noisy data", true, {}, 1e-3, 1e-2},
        {"noisy data, ended by a step test", true, {}, 1e-3, 1e-2, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExponentialData d = exponential_data(truth[0], truth[1], truth[2], M, c.noise);
        LeastSquaresSettings s = driver_settings();
        s.internal_scaling = c.internal_scaling;
        s.gradient_tolerance = c.gradient_tolerance;
        const std::vector<double> guess = {1.0, 0.5, 0.0};
        std::vector<double> X(N), FVEC(M), FJAC(M * N, 0.0), weights(M, 0.0);
        const LeastSquaresReport r = least_squares(
            exponential_residuals, &d, M, N, guess.data(),
            c.variable_scale.empty() ? nullptr : c.variable_scale.data(), weights.data(), s, X.data(),
            FVEC.data(), FJAC.data(), M, ErrorActions{});
        EXPECT_EQ(r.outcome, LeastSquaresStatus::converged);
        EXPECT_NE(r.converged_on, ConvergenceTest::none);
        for (int j = 0; j < N; ++j) EXPECT_NEAR(X[j], truth[j], c.tolerance) << j;

        // Counts used, within their limits; the Jacobians are N calls each.
        EXPECT_GE(r.iterations, 1);
        EXPECT_LE(r.iterations, 500);
        EXPECT_GE(r.function_evaluations, r.iterations);
        EXPECT_LE(r.function_evaluations, 2000);
        EXPECT_EQ(r.jacobian_evaluations, r.iterations);
        EXPECT_EQ(d.calls, r.function_evaluations + N * r.jacobian_evaluations);

        std::vector<double> F;
        half_sum_of_squares(d, X.data(), &F);
        EXPECT_EQ(FVEC, F);

        // FJAC is the Jacobian of the residuals near the answer, and X a
        // stationary point: J^T F = 0.
        double gradient[N] = {};
        for (int i = 0; i < M; ++i) {
            const double e = std::exp(-X[1] * d.t[i]);
            const double exact[N] = {e, -X[0] * d.t[i] * e, 1.0};
            for (int j = 0; j < N; ++j) {
                EXPECT_NEAR(FJAC[i + j * M], exact[j], 1e-5) << i << "," << j;
                gradient[j] += exact[j] * FVEC[i];
            }
        }
        for (int j = 0; j < N; ++j) EXPECT_NEAR(gradient[j], 0.0, 1e-7) << j;
    }
}

// The exact Jacobian of exponential_residuals, counting its calls.
struct ExponentialJacobian {
    ExponentialData* data;
    int calls = 0;
    bool stop_on_second = false;  // throws FitStopRequest on its second call
};

void exponential_jacobian(int M, int N, const double* X, double* J, int ld, void* user) {
    auto& jac = *static_cast<ExponentialJacobian*>(user);
    EXPECT_EQ(N, 3);
    if (++jac.calls == 2 && jac.stop_on_second) throw FitStopRequest{};
    for (int i = 0; i < M; ++i) {
        const double e = std::exp(-X[1] * jac.data->t[i]);
        J[i] = e;
        J[i + ld] = -X[0] * jac.data->t[i] * e;
        J[i + 2 * ld] = 1.0;
    }
}

// lmder's context: the residuals' data and the Jacobian's counter.
struct ExponentialProblem {
    ExponentialData data;
    ExponentialJacobian jacobian{nullptr};
};

void problem_residuals(int M, int N, const double* X, double* F, void* user) {
    exponential_residuals(M, N, X, F, &static_cast<ExponentialProblem*>(user)->data);
}

void problem_jacobian(int M, int N, const double* X, double* J, int ld, void* user) {
    exponential_jacobian(M, N, X, J, ld, &static_cast<ExponentialProblem*>(user)->jacobian);
}

// With the caller's Jacobian (lmder): the same answer as lmdif's, one
// Jacobian call per iteration and no residual calls for it; weights apply to
// the Jacobian as to the residuals; the returned Jacobian is the caller's
// (unweighted); a stop from the Jacobian returns the best point so far.
TEST(LeastSquares, CallersJacobianByLmder) {
    constexpr int M = 20, N = 3;
    const double guess[N] = {1.0, 0.5, 0.0};
    for (const double noise : {0.0, 1e-3}) {
        for (const bool weighted : {false, true}) {
            SCOPED_TRACE(noise);
            SCOPED_TRACE(weighted);
            ExponentialProblem p;
            p.data = exponential_data(2.5, 1.3, 0.5, M, noise);
            p.jacobian.data = &p.data;
            std::vector<double> weights(M, 0.0);
            if (weighted)
                for (int i = 0; i < M; ++i) weights[i] = 1.0 + 0.1 * i;
            double X[N], FVEC[M], FJAC[M * N];
            const LeastSquaresReport r =
                least_squares_with_jacobian(problem_residuals, problem_jacobian, &p, M, N, guess, nullptr,
                                            weights.data(), driver_settings(), X, FVEC, FJAC, M, ErrorActions{});
            EXPECT_EQ(r.outcome, LeastSquaresStatus::converged);
            EXPECT_EQ(r.jacobian_evaluations, r.iterations);
            EXPECT_EQ(p.jacobian.calls, r.jacobian_evaluations);
            EXPECT_EQ(p.data.calls, r.function_evaluations);

            ExponentialData d = exponential_data(2.5, 1.3, 0.5, M, noise);
            double Y[N], FY[M], JY[M * N];
            least_squares(exponential_residuals, &d, M, N, guess, nullptr, weights.data(), driver_settings(), Y, FY,
                          JY, M, ErrorActions{});
            for (int j = 0; j < N; ++j) EXPECT_NEAR(X[j], Y[j], 1e-6 * std::fabs(Y[j]) + 1e-9) << j;
            // The caller's Jacobian, unweighted, at a point near the answer.
            for (int i = 0; i < M; ++i) {
                const double e = std::exp(-X[1] * p.data.t[i]);
                EXPECT_NEAR(FJAC[i], e, 1e-4) << i;
                EXPECT_EQ(FJAC[i + 2 * M], 1.0) << i;
            }
        }
    }
    ExponentialProblem p;
    p.data = exponential_data(2.5, 1.3, 0.5, M);
    p.jacobian.data = &p.data;
    p.jacobian.stop_on_second = true;
    double X[N], FVEC[M], FJAC[M * N];
    const LeastSquaresReport r = least_squares_with_jacobian(problem_residuals, problem_jacobian, &p, M, N, guess,
                                                             nullptr, nullptr, driver_settings(), X, FVEC, FJAC, M,
                                                             ErrorActions::status_only());
    EXPECT_EQ(r.outcome, LeastSquaresStatus::stopped_by_caller);
    EXPECT_EQ(r.jacobian_evaluations, 2);
    std::vector<double> F;
    half_sum_of_squares(p.data, X, &F);
    for (int i = 0; i < M; ++i) EXPECT_EQ(FVEC[i], F[i]);
}

// A limit ends the fit with its status; X is the best point found so far and
// the count of the limit does not exceed it.
TEST(LeastSquares, LimitsAreHonoured) {
    constexpr int M = 20, N = 3;
    struct Case {
        int iterations, evaluations, jacobians;
        LeastSquaresStatus expected;
        int code;
    };
    const Case cases[] = {
        {2, 2000, 100, LeastSquaresStatus::too_many_iterations, 1},
        {500, 5, 100, LeastSquaresStatus::too_many_function_evaluations, 2},
        {500, 2000, 2, LeastSquaresStatus::too_many_jacobian_evaluations, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ExponentialData d = exponential_data(2.5, 1.3, 0.5, M);
        LeastSquaresSettings s = driver_settings();
        s.max_iterations = c.iterations;
        s.max_function_evaluations = c.evaluations;
        s.max_jacobian_evaluations = c.jacobians;
        const std::vector<double> guess = {10.0, 0.01, -5.0};
        std::vector<double> X(N), FVEC(M), FJAC(M * N);
        const LeastSquaresReport r =
            least_squares(exponential_residuals, &d, M, N, guess.data(), nullptr, nullptr, s, X.data(),
                          FVEC.data(), FJAC.data(), M, ErrorActions::status_only());
        EXPECT_EQ(r.outcome, c.expected);
        EXPECT_EQ(static_cast<int>(r.outcome), c.code);
        EXPECT_EQ(r.converged_on, ConvergenceTest::none);
        EXPECT_LE(r.iterations, c.iterations);
        EXPECT_LE(r.function_evaluations, c.evaluations);
        EXPECT_LE(r.jacobian_evaluations, c.jacobians);
        EXPECT_EQ(d.calls, r.function_evaluations + N * r.jacobian_evaluations);

        std::vector<double> F;
        EXPECT_LT(half_sum_of_squares(d, X.data(), &F), half_sum_of_squares(d, guess.data()));
        EXPECT_EQ(FVEC, F) << "FVEC belongs to X";
    }
}

TEST(LeastSquares, LimitErrorIsPrintedAndStopsPerFatalActions) {
    constexpr int M = 20, N = 3;
    for (bool stop : {false, true}) {
        ExponentialData d = exponential_data(2.5, 1.3, 0.5, M);
        LeastSquaresSettings s = driver_settings();
        s.max_jacobian_evaluations = 1;
        const double guess[N] = {10.0, 0.01, -5.0};
        double X[N] = {};
        std::vector<double> FVEC(M), FJAC(M * N);
        std::ostringstream console;
        ErrorActions actions;
        actions.console = &console;
        actions.fatal = {true, stop};
        bool thrown = false;
        try {
            least_squares(exponential_residuals, &d, M, N, guess, nullptr, nullptr, s, X, FVEC.data(),
                          FJAC.data(), M, actions);
        } catch (const SolverAbort& e) {
            thrown = true;
            EXPECT_EQ(e.code, 3);
            EXPECT_EQ(e.severity, ErrorSeverity::fatal);
        }
        EXPECT_EQ(thrown, stop);
        EXPECT_EQ(console.str().rfind(" *** FATAL    ERROR 3 from least_squares.  ", 0), 0u) << console.str();
        EXPECT_NE(X[0], 0.0) << "X is written back before a stop";
    }
}

TEST(LeastSquares, RefusesArgumentErrorsAsTerminal) {
    struct Case {
        const char* what;
        int M, N, LD;
        void (*change)(LeastSquaresSettings&);
    };
    auto none = [](LeastSquaresSettings&) {};
    const Case cases[] = {
        {"m < n", 2, 3, 3, none},
        {"n < 1", 3, 0, 3, none},
        {"ld < m", 20, 3, 19, none},
        {"good digits", 20, 3, 20, [](LeastSquaresSettings& s) { s.good_digits = 0; }},
        {"iteration limit", 20, 3, 20, [](LeastSquaresSettings& s) { s.max_iterations = 0; }},
        {"negative tolerance", 20, 3, 20, [](LeastSquaresSettings& s) { s.step_tolerance = -1.0; }},
        {"step bound factor", 20, 3, 20, [](LeastSquaresSettings& s) { s.step_bound_factor = 0.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool act : {false, true}) {
            ExponentialData d = exponential_data(2.5, 1.3, 0.5, 20);
            LeastSquaresSettings s = driver_settings();
            c.change(s);
            const double guess[3] = {1.0, 0.5, 0.0};
            double X[3] = {7.0, 7.0, 7.0};
            std::vector<double> FVEC(20, 7.0), FJAC(60);
            std::ostringstream console;
            ErrorActions actions = ErrorActions::status_only(&console);  // terminal: print and stop
            if (!act) actions.terminal = {false, false};
            bool thrown = false;
            try {
                const LeastSquaresReport r = least_squares(exponential_residuals, &d, c.M, c.N, guess, nullptr,
                                                           nullptr, s, X, FVEC.data(), FJAC.data(), c.LD, actions);
                EXPECT_EQ(r.outcome, LeastSquaresStatus::invalid_arguments);
                EXPECT_EQ(r.function_evaluations, 0);
            } catch (const SolverAbort& e) {
                thrown = true;
                EXPECT_EQ(e.code, 4);
                EXPECT_EQ(e.severity, ErrorSeverity::terminal);
            }
            EXPECT_EQ(thrown, act);
            EXPECT_EQ(console.str().empty(), !act);
            if (act) {
                EXPECT_EQ(console.str().rfind(" *** TERMINAL ERROR 4 from least_squares.  ", 0), 0u);
            }
            EXPECT_EQ(d.calls, 0);
            EXPECT_EQ(FVEC[0], 7.0);
            if (c.N == 3) {
                EXPECT_EQ(X[0], 1.0);
            }
        }
    }
}

// Fitting one constant c to the data 0 and 1: residuals (c, c - 1).
void constant_residuals(int M, int, const double* X, double* F, void*) {
    for (int i = 0; i < M; ++i) F[i] = X[0] - i;
}

TEST(LeastSquares, ResidualScalesWeightAndZeroMeansUnitWeights) {
    struct Case {
        std::vector<double> weights;
        double c;
    };
    const Case cases[] = {{{}, 0.5}, {{0.0, 0.0}, 0.5}, {{1.0, 1.0}, 0.5}, {{1.0, 3.0}, 0.9}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.c);
        const double guess = 3.0;
        double X = 0.0, FVEC[2] = {}, FJAC[2] = {};
        const LeastSquaresReport r =
            least_squares(constant_residuals, nullptr, 2, 1, &guess, nullptr,
                          k.weights.empty() ? nullptr : k.weights.data(), driver_settings(), &X, FVEC,
                          FJAC, 2, ErrorActions{});
        EXPECT_EQ(r.outcome, LeastSquaresStatus::converged);
        EXPECT_NEAR(X, k.c, 1e-7);
        EXPECT_DOUBLE_EQ(FVEC[0], X) << "FVEC holds the unweighted residuals";
        EXPECT_DOUBLE_EQ(FVEC[1], X - 1.0);
        EXPECT_NEAR(FJAC[0], 1.0, 1e-6);
        EXPECT_NEAR(FJAC[1], 1.0, 1e-6);
    }
}

TEST(LeastSquares, AbsoluteFunctionToleranceEndsTheFit) {
    ExponentialData d = exponential_data(2.5, 1.3, 0.5, 20);
    const double guess[3] = {2.4, 1.3, 0.5};
    LeastSquaresSettings s = driver_settings();
    s.absolute_function_tolerance = 2.0 * half_sum_of_squares(d, guess);
    double X[3] = {};
    std::vector<double> FVEC(20), FJAC(60);
    const LeastSquaresReport r = least_squares(exponential_residuals, &d, 20, 3, guess, nullptr, nullptr, s, X,
                                               FVEC.data(), FJAC.data(), 20, ErrorActions{});
    EXPECT_EQ(r.outcome, LeastSquaresStatus::converged);
    EXPECT_EQ(r.converged_on, ConvergenceTest::absolute_function);
    EXPECT_EQ(r.function_evaluations, 1);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(X[0], 2.4);
}

TEST(LeastSquares, ExceptionFromTheFunctionReachesTheCaller) {
    ExponentialData d = exponential_data(2.5, 1.3, 0.5, 20);
    d.throw_after = 12;
    const double guess[3] = {1.0, 0.5, 0.0};
    double X[3] = {};
    std::vector<double> FVEC(20), FJAC(60);
    EXPECT_THROW(least_squares(exponential_residuals, &d, 20, 3, guess, nullptr, nullptr, driver_settings(), X,
                               FVEC.data(), FJAC.data(), 20, ErrorActions{}),
                 std::runtime_error);
    EXPECT_EQ(d.calls, 12);
    EXPECT_LE(half_sum_of_squares(d, X), half_sum_of_squares(d, guess));
}

// A stop asked for by the residual function (a budget of the caller's)
// returns the best point accepted so far with its own status; nothing is
// thrown.
struct StoppingData {
    ExponentialData d;
    int stop_after;
};

void stopping_residuals(int M, int N, const double* X, double* F, void* user) {
    auto& s = *static_cast<StoppingData*>(user);
    if (s.d.calls >= s.stop_after) throw FitStopRequest{};
    exponential_residuals(M, N, X, F, &s.d);
}

TEST(LeastSquares, StopRequestedByTheFunctionReturnsTheBestPointSoFar) {
    for (const int stop_after : {1, 12}) {
        StoppingData s{exponential_data(2.5, 1.3, 0.5, 20), stop_after};
        const double guess[3] = {1.0, 0.5, 0.0};
        double X[3] = {};
        std::vector<double> FVEC(20), FJAC(60);
        const LeastSquaresReport r =
            least_squares(stopping_residuals, &s, 20, 3, guess, nullptr, nullptr, driver_settings(), X,
                          FVEC.data(), FJAC.data(), 20, ErrorActions::status_only());
        EXPECT_EQ(r.outcome, LeastSquaresStatus::stopped_by_caller) << stop_after;
        EXPECT_EQ(static_cast<int>(r.outcome), 5);
        EXPECT_EQ(s.d.calls, stop_after);
        EXPECT_LE(half_sum_of_squares(s.d, X), half_sum_of_squares(s.d, guess));
        if (stop_after == 12) {
            EXPECT_LT(half_sum_of_squares(s.d, X), half_sum_of_squares(s.d, guess));
        }
    }
}

// The residual function of a fit running a saturation-like inner solve: the
// inner solve's stop crosses both solvers and reaches the caller.
struct NestedFit {
    ErrorActions inner;  // default actions: a fatal error stops
    int iterations;
};

void nested_residuals(int M, int, const double* X, double* F, void* user) {
    auto& fit = *static_cast<NestedFit*>(user);
    SystemProblem p{SystemProblem::rosenbrock};
    double root[2];
    solve_equations(system_equations, nullptr, &p, 2, X, root, equation_settings(1e-10, fit.iterations, 2),
                    fit.inner);
    for (int i = 0; i < M; ++i) F[i] = root[i % 2] - X[i % 2];
}

TEST(Nested, StopOfAnInnerSolveCrossesTheFit) {
    NestedFit fit{ErrorActions{}, 2};
    const double guess[2] = {-1.2, 1.0};
    double X[2] = {}, FVEC[4], FJAC[8];
    std::ostringstream console;
    fit.inner.console = &console;
    try {
        least_squares(nested_residuals, &fit, 4, 2, guess, nullptr, nullptr, driver_settings(), X, FVEC, FJAC,
                      4, ErrorActions{});
        ADD_FAILURE() << "no stop";
    } catch (const SolverAbort& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(X[0], -1.2);

    fit.iterations = 200;  // the inner solves converge: the fit moves X onto the root
    const LeastSquaresReport r = least_squares(nested_residuals, &fit, 4, 2, guess, nullptr, nullptr,
                                               driver_settings(), X, FVEC, FJAC, 4, ErrorActions{});
    EXPECT_EQ(r.outcome, LeastSquaresStatus::converged);
    EXPECT_NEAR(X[0], 1.0, 1e-6);
    EXPECT_NEAR(X[1], 1.0, 1e-6);
}

// ------------------------------------------------------------ linear algebra

// A = [1 0; 0 2; 1 1]: A^T A = [2 1; 1 5], its inverse [5 -1; -1 2] / 9.
TEST(LinearAlgebra, QrAndInverseOfTheNormalMatrix) {
    constexpr int m = 3, n = 2;
    double a[m * n] = {1.0, 0.0, 1.0, 0.0, 2.0, 1.0};
    int pivots[n];
    double r_diagonal[n], norms[n], work[n];
    qr_with_pivoting(m, n, a, m, pivots, r_diagonal, norms, work);
    EXPECT_NEAR(norms[0], std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(norms[1], std::sqrt(5.0), 1e-15);
    EXPECT_EQ(pivots[0], 2) << "the larger column first";
    EXPECT_EQ(pivots[1], 1);
    // |det R| = sqrt(det A^T A) = 3.
    EXPECT_NEAR(std::abs(r_diagonal[0] * r_diagonal[1]), 3.0, 1e-14);

    for (int c = 0; c < n; ++c) a[c + c * m] = r_diagonal[c];
    inverse_normal_matrix(n, a, m, pivots, 1e-14, work);
    EXPECT_NEAR(a[0], 5.0 / 9.0, 1e-15);
    EXPECT_NEAR(a[0 + 1 * m], -1.0 / 9.0, 1e-15);
    EXPECT_NEAR(a[1 + 1 * m], 2.0 / 9.0, 1e-15);
}

TEST(LinearAlgebra, ColumnsBeyondTheRankGetZeroRowsAndColumns) {
    constexpr int m = 3, n = 2;
    double a[m * n] = {1.0, 2.0, 3.0, 2.0, 4.0, 6.0};  // the second column twice the first
    int pivots[n];
    double r_diagonal[n], norms[n], work[n];
    qr_with_pivoting(m, n, a, m, pivots, r_diagonal, norms, work);
    EXPECT_LT(std::abs(r_diagonal[1]), 1e-12 * std::abs(r_diagonal[0]));
    for (int c = 0; c < n; ++c) a[c + c * m] = r_diagonal[c];
    inverse_normal_matrix(n, a, m, pivots, 1e-10, work);
    // Only the pivot column (the second, 1/|A_2|^2 = 1/56) is kept.
    EXPECT_EQ(a[0], 0.0);
    EXPECT_EQ(a[0 + 1 * m], 0.0);
    EXPECT_NEAR(a[1 + 1 * m], 1.0 / 56.0, 1e-15);
}

}  // namespace
}  // namespace vlefit
