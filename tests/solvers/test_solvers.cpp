#include "solvers/solvers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vlefit {
namespace {

// ------------------------------------------------------------------ systems

// Context of a test system: which equations, a parameter, and every point FCN
// was called at.
struct SystemProblem {
    enum Kind { rosenbrock, powell_badly_scaled, square_root, no_root } kind;
    double a = 0.0;  // square_root: solves x^2 = a
    std::vector<std::vector<double>> calls{};
};

void system_equations(const double* X, double* F, int N, void* user) {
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
    }
}

double sum_of_squares(SystemProblem& p, const double* X, int N) {
    std::vector<double> F(N);
    system_equations(X, F.data(), N, &p);
    p.calls.pop_back();
    double s = 0.0;
    for (double f : F) s += f * f;
    return s;
}

SolverErrorControl quiet_fatal() {
    SolverErrorControl errors;
    ERSET(errors, 4, 0, 0);
    return errors;
}

TEST(Dneqnf, SolvesSystemsWithKnownRoots) {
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
        double FNORM = -1.0;
        SolverErrorControl errors;
        errors.last_code = 3;  // a success clears an earlier code
        DNEQNF(system_equations, &p, 1e-10, c.N, 200, guess.data(), X.data(), FNORM, errors);
        EXPECT_EQ(IERCD(errors), 0);
        EXPECT_EQ(guess, c.guess);
        for (int i = 0; i < c.N; ++i) EXPECT_NEAR(X[i], c.root[i], c.tolerance * std::abs(c.root[i]));
        EXPECT_LT(FNORM, 1e-16);
        EXPECT_DOUBLE_EQ(FNORM, sum_of_squares(p, X.data(), c.N));
        EXPECT_LE(static_cast<int>(p.calls.size()), 200 * (c.N + 1) + c.N);
    }
}

TEST(Dneqnf, UserPointerCarriesTheContextOfEachSolve) {
    for (double a : {4.0, 9.0, 0.25}) {
        SystemProblem p{SystemProblem::square_root, a};
        const double guess = 1.0;
        double X = 0.0, FNORM = 0.0;
        SolverErrorControl errors;
        DNEQNF(system_equations, &p, 1e-12, 1, 100, &guess, &X, FNORM, errors);
        EXPECT_EQ(IERCD(errors), 0);
        EXPECT_NEAR(X, std::sqrt(a), 1e-12);
        EXPECT_FALSE(p.calls.empty());
    }
}

// Each failure leaves its code, keeps XGUESS and returns in X an iterate the
// solver evaluated, with FNORM the sum of squares there.
TEST(Dneqnf, FailuresAreMappedToTheirCodes) {
    struct Case {
        const char* what;
        SystemProblem::Kind kind;
        double a;
        int N, ITMAX;
        double ERRREL;
        std::vector<double> guess;
        SolveOutcome expected;
    };
    const Case cases[] = {
        {"call limit", SystemProblem::rosenbrock, 0.0, 2, 2, 1e-10, {-1.2, 1.0},
         SolveOutcome::too_many_calls},
        {"ERRREL = 0 where the root is not representable", SystemProblem::square_root, 3.0, 1, 200,
         0.0, {1.0}, SolveOutcome::tolerance_too_small},
        {"no root", SystemProblem::no_root, 0.0, 1, 200, 1e-10, {1.0}, SolveOutcome::no_progress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SystemProblem p{c.kind, c.a};
        std::vector<double> guess = c.guess, X(c.N, -99.0);
        double FNORM = -1.0;
        SolverErrorControl errors = quiet_fatal();
        const SolveReport r =
            DNEQNF(system_equations, &p, c.ERRREL, c.N, c.ITMAX, guess.data(), X.data(), FNORM, errors);
        EXPECT_EQ(IERCD(errors), static_cast<int>(c.expected));
        EXPECT_EQ(r.outcome, c.expected);
        EXPECT_EQ(r.function_evaluations, static_cast<int>(p.calls.size()));
        EXPECT_EQ(guess, c.guess);
        EXPECT_NE(X, c.guess);
        bool evaluated = false;
        for (const auto& x : p.calls) evaluated = evaluated || x == X;
        EXPECT_TRUE(evaluated) << "X is not a point FCN was called at";
        EXPECT_DOUBLE_EQ(FNORM, sum_of_squares(p, X.data(), c.N));
        EXPECT_LT(FNORM, sum_of_squares(p, guess.data(), c.N));
        if (c.expected == SolveOutcome::too_many_calls) {
            EXPECT_LE(static_cast<int>(p.calls.size()), c.ITMAX * (c.N + 1) + c.N);
        }
    }
}

TEST(Dneqnf, RefusesInvalidArgumentsWithoutCallingFcn) {
    struct Case {
        int N, ITMAX;
        double ERRREL;
    };
    for (const Case& c : {Case{0, 10, 1e-8}, Case{-1, 10, 1e-8}, Case{2, 0, 1e-8}, Case{2, -3, 1e-8},
                          Case{2, 10, -1e-8}, Case{2, 10, std::nan("")}}) {
        SCOPED_TRACE(testing::Message() << c.N << " " << c.ITMAX << " " << c.ERRREL);
        SystemProblem p{SystemProblem::rosenbrock};
        const double guess[2] = {-1.2, 1.0};
        double X[2] = {0.0, 0.0}, FNORM = -1.0;
        SolverErrorControl errors = quiet_fatal();
        DNEQNF(system_equations, &p, c.ERRREL, c.N, c.ITMAX, guess, X, FNORM, errors);
        EXPECT_EQ(IERCD(errors), static_cast<int>(SolveOutcome::invalid_arguments));
        EXPECT_TRUE(p.calls.empty());
        if (c.N == 2) {
            EXPECT_EQ(X[0], -1.2);
        }
    }
}

// ------------------------------------------------------------ error control

// Runs a DNEQNF solve that fails with code 1 under the given control.
struct FailedSolve {
    bool thrown = false;
    SolverStop stop{};
    std::string printed;
    int code = -1;
    std::vector<double> X;
};

FailedSolve fail_dneqnf(SolverErrorControl errors) {
    std::ostringstream console;
    errors.console = &console;
    SystemProblem p{SystemProblem::rosenbrock};
    const double guess[2] = {-1.2, 1.0};
    FailedSolve r;
    r.X.assign(2, 0.0);
    double FNORM = 0.0;
    try {
        DNEQNF(system_equations, &p, 1e-10, 2, 2, guess, r.X.data(), FNORM, errors);
    } catch (const SolverStop& s) {
        r.thrown = true;
        r.stop = s;
    }
    r.printed = console.str();
    r.code = IERCD(errors);
    return r;
}

TEST(ErrorControl, PrintAndStopActionsOfFatalErrors) {
    struct Case {
        int IERSVR, IPACT, ISACT;
        bool printed, thrown;
    };
    const Case cases[] = {
        {4, 0, 0, false, false}, {4, 1, 0, true, false}, {4, 0, 1, false, true},
        {4, 1, 1, true, true},   {0, 0, 0, false, false}, {4, -1, -1, true, true},  // defaults kept
        {5, 0, 0, true, true},   {3, 0, 0, true, true},  // other severities untouched
        {4, 2, 7, true, true},   {9, 0, 0, true, true},  // invalid values change nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.IERSVR << " " << c.IPACT << " " << c.ISACT);
        SolverErrorControl errors;
        ERSET(errors, c.IERSVR, c.IPACT, c.ISACT);
        const FailedSolve r = fail_dneqnf(errors);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.thrown, c.thrown);
        if (r.thrown) {
            EXPECT_EQ(r.stop.code, 1);
            EXPECT_EQ(r.stop.severity, ErrorSeverity::fatal);
        }
        EXPECT_NE(r.X[0], -1.2) << "X is written before a stop";
        if (c.printed) {
            EXPECT_EQ(r.printed.rfind(" *** FATAL    ERROR 1 from DNEQNF.  ", 0), 0u) << r.printed;
            EXPECT_NE(r.printed.find("= 6."), std::string::npos) << r.printed;  // ITMAX*(N+1)
            EXPECT_EQ(r.printed.find('\n'), r.printed.size() - 1) << "one line";
        } else {
            EXPECT_EQ(r.printed, "");
        }
    }
}

TEST(ErrorControl, ActionsOnlyChangeForTheNamedSeverity) {
    SolverErrorControl errors;
    ERSET(errors, 2, 1, 1);
    ERSET(errors, 5, 0, -1);
    const int print[6] = {0, 0, 1, 1, 1, 0}, stop[6] = {0, 0, 1, 0, 1, 1};
    for (int s = 1; s <= 5; ++s) {
        EXPECT_EQ(errors.print_action[s], print[s]) << s;
        EXPECT_EQ(errors.stop_action[s], stop[s]) << s;
    }
    ERSET(errors, 0, 0, 0);
    for (int s = 1; s <= 5; ++s) EXPECT_EQ(errors.print_action[s] + errors.stop_action[s], 0) << s;
}

// ------------------------------------------------------------ least squares

// y = a exp(-b t) + c sampled at t = 0, 0.25, ...; residuals model - data.
struct ExponentialData {
    std::vector<double> t, y;
    int calls = 0;
    int throw_after = -1;  // FCN throws on this call (counting from 1)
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

LeastSquaresSettings driver_settings() {
    LeastSquaresSettings s;
    DUNLSF_defaults(s);
    s.max_iterations = 500;
    s.max_function_evaluations = 2000;
    return s;
}

// The numbered entries name the fields of the settings.
TEST(Dunlsf, NumberedEntriesNameTheSettings) {
    LeastSquaresSettings s;
    DUNLSF_defaults(s);
    EXPECT_EQ(IPARAM(s, 1), &s.initialized);
    EXPECT_EQ(IPARAM(s, 3), &s.max_iterations);
    EXPECT_EQ(IPARAM(s, 4), &s.max_function_evaluations);
    EXPECT_EQ(IPARAM(s, 5), &s.max_jacobian_evaluations);
    EXPECT_EQ(IPARAM(s, 6), &s.internal_scaling);
    EXPECT_EQ(RPARAM(s, 1), &s.gradient_tolerance);
    EXPECT_EQ(RPARAM(s, 7), &s.trust_radius);
    EXPECT_EQ(IPARAM(s, 0), nullptr);
    EXPECT_EQ(IPARAM(s, 7), nullptr);
    EXPECT_EQ(RPARAM(s, 8), nullptr);
}

TEST(Dunlsf, DefaultsRoutineFillsEveryEntry) {
    LeastSquaresSettings s;
    s.good_digits = 3;
    s.max_jacobian_evaluations = 7;
    s.trust_radius = 5.0;
    DUNLSF_defaults(s);
    EXPECT_EQ(s.initialized, 1);
    EXPECT_EQ(s.good_digits, 10);
    EXPECT_EQ(s.max_iterations, 100);
    EXPECT_EQ(s.max_function_evaluations, 400);
    EXPECT_EQ(s.max_jacobian_evaluations, 100);
    EXPECT_EQ(s.internal_scaling, 1);
    EXPECT_EQ(s.trust_radius, 0.0);
}

TEST(Dunlsf, FitsExponentialModelAndWritesBackCounts) {
    constexpr int M = 20, N = 3;
    const double truth[N] = {2.5, 1.3, 0.5};
    struct Case {
        const char* what;
        int internal_scaling;
        std::vector<double> xscale;
        double noise, tolerance;  // noisy data: the fit ends on lmdif's own tests
        double gradient_tolerance = 6.0554544523933395e-06;
    };
    const Case cases[] = {
        {"internal scaling", 1, {}, 0.0, 1e-7},
        {"XSCALE", 0, {1.0, 1.0, 2.0}, 0.0, 1e-7},
        {"zero XSCALE", 0, {0.0, 0.0, 0.0}, 0.0, 1e-7},
        {"noisy data", 1, {}, 1e-3, 1e-2},
        {"noisy data, ended by a step test", 1, {}, 1e-3, 1e-2, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExponentialData d = exponential_data(truth[0], truth[1], truth[2], M, c.noise);
        LeastSquaresSettings s = driver_settings();
        s.internal_scaling = c.internal_scaling;
        s.gradient_tolerance = c.gradient_tolerance;
        const std::vector<double> guess = {1.0, 0.5, 0.0};
        std::vector<double> X(N), FVEC(M), FJAC(M * N, 0.0), FSCALE(M, 0.0);
        SolverErrorControl errors;
        errors.last_code = 2;
        const FitReport r = DUNLSF(exponential_residuals, &d, M, N, guess.data(),
                                   c.xscale.empty() ? nullptr : c.xscale.data(), FSCALE.data(), s,
                                   X.data(), FVEC.data(), FJAC.data(), M, errors);
        EXPECT_EQ(r.outcome, FitOutcome::converged);
        EXPECT_NE(r.converged_on, ConvergenceTest::none);
        EXPECT_EQ(IERCD(errors), 0);
        for (int j = 0; j < N; ++j) EXPECT_NEAR(X[j], truth[j], c.tolerance) << j;

        // Counts used, within their limits; the Jacobians are N calls each.
        EXPECT_GE(r.iterations, 1);
        EXPECT_LE(r.iterations, 500);
        EXPECT_GE(r.function_evaluations, r.iterations);
        EXPECT_LE(r.function_evaluations, 2000);
        EXPECT_EQ(r.jacobian_evaluations, r.iterations);
        EXPECT_EQ(d.calls, r.function_evaluations + N * r.jacobian_evaluations);
        EXPECT_EQ(s.max_iterations, 500) << "the settings are not changed";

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

// A limit ends the fit with its code; X is the best point found so far and the
// count of the limit does not exceed it.
TEST(Dunlsf, LimitsAreHonoured) {
    constexpr int M = 20, N = 3;
    struct Case {
        int iterations, evaluations, jacobians;
        FitOutcome expected;
    };
    const Case cases[] = {
        {2, 2000, 100, FitOutcome::too_many_iterations},
        {500, 5, 100, FitOutcome::too_many_function_evaluations},
        {500, 2000, 2, FitOutcome::too_many_jacobian_evaluations},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.expected));
        ExponentialData d = exponential_data(2.5, 1.3, 0.5, M);
        LeastSquaresSettings s = driver_settings();
        s.max_iterations = c.iterations;
        s.max_function_evaluations = c.evaluations;
        s.max_jacobian_evaluations = c.jacobians;
        const std::vector<double> guess = {10.0, 0.01, -5.0};
        std::vector<double> X(N), FVEC(M), FJAC(M * N);
        SolverErrorControl errors = quiet_fatal();
        const FitReport r = DUNLSF(exponential_residuals, &d, M, N, guess.data(), nullptr, nullptr,
                                   s, X.data(), FVEC.data(), FJAC.data(), M, errors);
        EXPECT_EQ(IERCD(errors), static_cast<int>(c.expected));
        EXPECT_EQ(r.outcome, c.expected);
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

TEST(Dunlsf, LimitErrorIsPrintedAndStopsPerFatalActions) {
    constexpr int M = 20, N = 3;
    for (bool stop : {false, true}) {
        ExponentialData d = exponential_data(2.5, 1.3, 0.5, M);
        LeastSquaresSettings s = driver_settings();
        s.max_jacobian_evaluations = 1;
        const double guess[N] = {10.0, 0.01, -5.0};
        double X[N] = {};
        std::vector<double> FVEC(M), FJAC(M * N);
        std::ostringstream console;
        SolverErrorControl errors;
        errors.console = &console;
        ERSET(errors, 4, 1, stop ? 1 : 0);
        bool thrown = false;
        try {
            DUNLSF(exponential_residuals, &d, M, N, guess, nullptr, nullptr, s, X, FVEC.data(),
                   FJAC.data(), M, errors);
        } catch (const SolverStop& e) {
            thrown = true;
            EXPECT_EQ(e.code, 3);
            EXPECT_EQ(e.severity, ErrorSeverity::fatal);
        }
        EXPECT_EQ(thrown, stop);
        EXPECT_EQ(console.str().rfind(" *** FATAL    ERROR 3 from DUNLSF.  ", 0), 0u) << console.str();
        EXPECT_NE(X[0], 0.0) << "X is written back before a stop";
    }
}

TEST(Dunlsf, RefusesArgumentErrorsAsTerminal) {
    struct Case {
        const char* what;
        int M, N, LDFJAC;
        void (*change)(LeastSquaresSettings&);
    };
    auto none = [](LeastSquaresSettings&) {};
    const Case cases[] = {
        {"M < N", 2, 3, 3, none},
        {"N < 1", 3, 0, 3, none},
        {"LDFJAC < M", 20, 3, 19, none},
        {"good digits", 20, 3, 20, [](LeastSquaresSettings& s) { s.good_digits = 0; }},
        {"iteration limit", 20, 3, 20, [](LeastSquaresSettings& s) { s.max_iterations = 0; }},
        {"negative tolerance", 20, 3, 20, [](LeastSquaresSettings& s) { s.step_tolerance = -1.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int actions : {0, 1}) {
            ExponentialData d = exponential_data(2.5, 1.3, 0.5, 20);
            LeastSquaresSettings s = driver_settings();
            c.change(s);
            const double guess[3] = {1.0, 0.5, 0.0};
            double X[3] = {7.0, 7.0, 7.0};
            std::vector<double> FVEC(20, 7.0), FJAC(60);
            std::ostringstream console;
            SolverErrorControl errors;  // default: terminal errors print and stop
            errors.console = &console;
            if (actions == 0) ERSET(errors, 5, 0, 0);
            bool thrown = false;
            try {
                const FitReport r = DUNLSF(exponential_residuals, &d, c.M, c.N, guess, nullptr,
                                           nullptr, s, X, FVEC.data(), FJAC.data(), c.LDFJAC, errors);
                EXPECT_EQ(r.outcome, FitOutcome::invalid_arguments);
                EXPECT_EQ(r.function_evaluations, 0);
            } catch (const SolverStop& e) {
                thrown = true;
                EXPECT_EQ(e.code, 4);
                EXPECT_EQ(e.severity, ErrorSeverity::terminal);
            }
            EXPECT_EQ(thrown, actions == 1);
            EXPECT_EQ(console.str().empty(), actions == 0);
            if (actions == 1) {
                EXPECT_EQ(console.str().rfind(" *** TERMINAL ERROR 4 from DUNLSF.  ", 0), 0u);
            }
            EXPECT_EQ(IERCD(errors), 4);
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

TEST(Dunlsf, FscaleWeightsResidualsAndZeroMeansUnitWeights) {
    struct Case {
        std::vector<double> fscale;
        double c;
    };
    const Case cases[] = {{{}, 0.5}, {{0.0, 0.0}, 0.5}, {{1.0, 1.0}, 0.5}, {{1.0, 3.0}, 0.9}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.c);
        LeastSquaresSettings s = driver_settings();
        const double guess = 3.0;
        double X = 0.0, FVEC[2] = {}, FJAC[2] = {};
        SolverErrorControl errors;
        DUNLSF(constant_residuals, nullptr, 2, 1, &guess, nullptr,
               k.fscale.empty() ? nullptr : k.fscale.data(), s, &X, FVEC, FJAC, 2, errors);
        EXPECT_EQ(IERCD(errors), 0);
        EXPECT_NEAR(X, k.c, 1e-7);
        EXPECT_DOUBLE_EQ(FVEC[0], X) << "FVEC holds FCN's unweighted residuals";
        EXPECT_DOUBLE_EQ(FVEC[1], X - 1.0);
        EXPECT_NEAR(FJAC[0], 1.0, 1e-6);
        EXPECT_NEAR(FJAC[1], 1.0, 1e-6);
    }
}

TEST(Dunlsf, AbsoluteFunctionToleranceEndsTheFit) {
    ExponentialData d = exponential_data(2.5, 1.3, 0.5, 20);
    const double guess[3] = {2.4, 1.3, 0.5};
    LeastSquaresSettings s = driver_settings();
    s.absolute_function_tolerance = 2.0 * half_sum_of_squares(d, guess);
    double X[3] = {};
    std::vector<double> FVEC(20), FJAC(60);
    SolverErrorControl errors;
    const FitReport r = DUNLSF(exponential_residuals, &d, 20, 3, guess, nullptr, nullptr, s, X,
                               FVEC.data(), FJAC.data(), 20, errors);
    EXPECT_EQ(IERCD(errors), 0);
    EXPECT_EQ(r.converged_on, ConvergenceTest::absolute_function);
    EXPECT_EQ(r.function_evaluations, 1);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_EQ(X[0], 2.4);
}

TEST(Dunlsf, ExceptionFromFcnReachesTheCaller) {
    ExponentialData d = exponential_data(2.5, 1.3, 0.5, 20);
    d.throw_after = 12;
    const double guess[3] = {1.0, 0.5, 0.0};
    LeastSquaresSettings s = driver_settings();
    double X[3] = {};
    std::vector<double> FVEC(20), FJAC(60);
    SolverErrorControl errors;
    EXPECT_THROW(DUNLSF(exponential_residuals, &d, 20, 3, guess, nullptr, nullptr, s, X,
                        FVEC.data(), FJAC.data(), 20, errors),
                 std::runtime_error);
    EXPECT_EQ(d.calls, 12);
    EXPECT_LE(half_sum_of_squares(d, X), half_sum_of_squares(d, guess));
}

// A stop asked for by FCN (a budget of the caller's) returns the best point
// accepted so far with its own outcome and code; nothing is thrown.
struct StoppingData {
    ExponentialData d;
    int stop_after;
};

void stopping_residuals(int M, int N, const double* X, double* F, void* user) {
    auto& s = *static_cast<StoppingData*>(user);
    if (s.d.calls >= s.stop_after) throw FitStopRequest{};
    exponential_residuals(M, N, X, F, &s.d);
}

TEST(Dunlsf, StopRequestedByFcnReturnsTheBestPointSoFar) {
    for (const int stop_after : {1, 12}) {
        StoppingData s{exponential_data(2.5, 1.3, 0.5, 20), stop_after};
        const double guess[3] = {1.0, 0.5, 0.0};
        double X[3] = {};
        std::vector<double> FVEC(20), FJAC(60);
        SolverErrorControl errors;
        ERSET(errors, 4, 0, 0);
        const FitReport r = DUNLSF(stopping_residuals, &s, 20, 3, guess, nullptr, nullptr, driver_settings(), X,
                                   FVEC.data(), FJAC.data(), 20, errors);
        EXPECT_EQ(r.outcome, FitOutcome::stopped_by_caller) << stop_after;
        EXPECT_EQ(IERCD(errors), static_cast<int>(FitOutcome::stopped_by_caller));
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
    SolverErrorControl inner;  // default actions: a fatal error stops
    int itmax;
};

void nested_residuals(int M, int, const double* X, double* F, void* user) {
    auto& fit = *static_cast<NestedFit*>(user);
    SystemProblem p{SystemProblem::rosenbrock};
    double root[2], FNORM;
    DNEQNF(system_equations, &p, 1e-10, 2, fit.itmax, X, root, FNORM, fit.inner);
    for (int i = 0; i < M; ++i) F[i] = root[i % 2] - X[i % 2];
}

TEST(Nested, StopOfAnInnerSolveCrossesTheFit) {
    NestedFit fit{SolverErrorControl{}, 2};
    const double guess[2] = {-1.2, 1.0};
    double X[2] = {}, FVEC[4], FJAC[8];
    LeastSquaresSettings s = driver_settings();
    SolverErrorControl errors;
    std::ostringstream console;
    fit.inner.console = &console;
    try {
        DUNLSF(nested_residuals, &fit, 4, 2, guess, nullptr, nullptr, s, X, FVEC, FJAC, 4, errors);
        ADD_FAILURE() << "no stop";
    } catch (const SolverStop& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(X[0], -1.2);

    fit.itmax = 200;  // the inner solves converge: the fit moves X onto the root
    s = driver_settings();
    DUNLSF(nested_residuals, &fit, 4, 2, guess, nullptr, nullptr, s, X, FVEC, FJAC, 4, errors);
    EXPECT_EQ(IERCD(errors), 0);
    EXPECT_NEAR(X[0], 1.0, 1e-6);
    EXPECT_NEAR(X[1], 1.0, 1e-6);
}

TEST(Dneqnf, ExceptionFromFcnReachesTheCaller) {
    auto throwing = [](const double*, double*, int, void*) { throw std::runtime_error("bad"); };
    const double guess = 1.0;
    double X = 0.0, FNORM = 0.0;
    SolverErrorControl errors;
    EXPECT_THROW(DNEQNF(throwing, nullptr, 1e-10, 1, 10, &guess, &X, FNORM, errors),
                 std::runtime_error);
    EXPECT_EQ(X, 1.0);
}

}  // namespace
}  // namespace vlefit

namespace {

// x^2 + y^2 = 4, x = y: the root (sqrt 2, sqrt 2), with its Jacobian.
void circle_and_diagonal(const double* X, double* F, int /*N*/, void* /*user*/) {
    F[0] = X[0] * X[0] + X[1] * X[1] - 4.0;
    F[1] = X[0] - X[1];
}

void circle_and_diagonal_jacobian(const double* X, double* J, int ld, int /*N*/, void* /*user*/) {
    J[0] = 2.0 * X[0];
    J[1] = 1.0;
    J[ld] = 2.0 * X[1];
    J[ld + 1] = -1.0;
}

}  // namespace

TEST(DNEQNJ, ConvergesWithTheSuppliedJacobianAndMapsOutcomesLikeDNEQNF) {
    vlefit::SolverErrorControl errors;
    vlefit::ERSET(errors, 4, 0, 0);
    const double guess[2] = {1.0, 0.5};
    double x[2], fnorm = 0.0;
    const vlefit::SolveReport report = vlefit::DNEQNJ(
        circle_and_diagonal, circle_and_diagonal_jacobian, nullptr, 1e-12, 2, 100, guess, x, fnorm, errors);
    EXPECT_EQ(report.outcome, vlefit::SolveOutcome::converged);
    EXPECT_EQ(vlefit::IERCD(errors), 0);
    EXPECT_NEAR(x[0], std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(x[1], std::sqrt(2.0), 1e-12);
    EXPECT_LE(report.function_evaluations, 300);

    // ITMAX = 1 allows N + 1 = 3 calls: not enough from this start.
    const vlefit::SolveReport limited = vlefit::DNEQNJ(
        circle_and_diagonal, circle_and_diagonal_jacobian, nullptr, 1e-12, 2, 1, guess, x, fnorm, errors);
    EXPECT_EQ(limited.outcome, vlefit::SolveOutcome::too_many_calls);
    EXPECT_EQ(vlefit::IERCD(errors), static_cast<int>(vlefit::SolveOutcome::too_many_calls));

    const vlefit::SolveReport refused = vlefit::DNEQNJ(
        circle_and_diagonal, circle_and_diagonal_jacobian, nullptr, -1.0, 2, 100, guess, x, fnorm, errors);
    EXPECT_EQ(refused.outcome, vlefit::SolveOutcome::invalid_arguments);
}
