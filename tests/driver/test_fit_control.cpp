// The controls of the fit: fixed parameters, weights, bounds, several starts
// and the diagnosis of a fit that did not find an optimum.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/first_family.hpp"
#include "common/real_fluids.hpp"
#include "fit/fit.hpp"
#include "fit/parallel.hpp"
#include "fit/residuals.hpp"

using namespace vlefit;
using test_data::RealFluidCase;

namespace {

const RealFluidCase& real_case(const char* name) {
    for (const RealFluidCase& c : test_data::real_fluid_cases)
        if (std::strcmp(c.name, name) == 0) return c;
    throw std::runtime_error(name);
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool inside_box(const ParameterVector& X, const ParameterBounds& b, const ParameterFlags& held) {
    for (int j = 0; j < parameter_count; ++j)
        if (!held[j] && (X[j] < b.lower[j] || X[j] > b.upper[j])) return false;
    return true;
}

}  // namespace

TEST(RadicalInverse, ReferenceValues) {
    const struct {
        int k, base;
        double expected;
    } rows[] = {{0, 2, 0.0}, {1, 2, 0.5}, {2, 2, 0.25}, {3, 2, 0.75}, {6, 2, 0.375},
                {1, 3, 1.0 / 3}, {2, 3, 2.0 / 3}, {3, 3, 1.0 / 9}, {5, 5, 1.0 / 25}, {12, 11, 1.0 / 11 + 1.0 / 121}};
    for (const auto& r : rows) EXPECT_NEAR(radical_inverse(r.k, r.base), r.expected, 1e-15) << r.k << " " << r.base;
}

TEST(SpreadStarts, GivenStartFirstFreeParametersWithinHalfFixedUntouched) {
    const ParameterVector start = {21.6, 150.0, 1.2, 0.03, 2500.0};
    ParameterFlags fixed{};
    fixed[m_index] = true;
    const std::vector<ParameterVector> starts = spread_starts(start, fixed, 16);
    ASSERT_EQ(starts.size(), 16u);
    EXPECT_EQ(starts[0], start);
    for (size_t k = 1; k < starts.size(); ++k) {
        EXPECT_TRUE(same_bits(starts[k][m_index], start[m_index]));
        for (int j : {v00_index, u0_index, kappa_index, epsilon_index}) {
            EXPECT_GE(starts[k][j], 0.5 * start[j]);
            EXPECT_LT(starts[k][j], 1.5 * start[j]);
        }
        EXPECT_NE(starts[k], starts[k - 1]);
    }
    // Index 1 of the Halton sequence is (1/2, 1/3, 1/5, 1/7): the free
    // parameters take the bases in turn, the fixed m skipped.
    EXPECT_DOUBLE_EQ(starts[1][v00_index], start[v00_index]);
    EXPECT_DOUBLE_EQ(starts[1][u0_index], start[u0_index] * (1 + (2.0 / 3 - 1) / 2));
    EXPECT_DOUBLE_EQ(starts[1][kappa_index], start[kappa_index] * (1 + (2.0 / 5 - 1) / 2));
    EXPECT_EQ(spread_starts(start, fixed, 16), starts);  // reproducible
}

TEST(InertParameters, KappaAndEpsilonWithoutAssociation) {
    ModelSpec model;
    EXPECT_EQ(inert_parameters(ModelChoice{0, saft::options_of(model)}), (ParameterFlags{false, false, false, true, true}));
    model.association = AssociationScheme::two_site;
    EXPECT_EQ(inert_parameters(ModelChoice{0, saft::options_of(model)}), ParameterFlags{});
}

TEST(DefaultBounds, HoldEveryPublishedSetAndEveryOptimumOfTheRealFluids) {
    const ParameterBounds b = default_bounds(ModelChoice{});
    for (const RealFluidCase& c : test_data::real_fluid_cases) {
        SCOPED_TRACE(c.name);
        const ParameterFlags held = inert_parameters(test_data::load_real_fluid(c).model);
        EXPECT_TRUE(inside_box(c.start(), b, held));
    }
    // Whole-range optima of the real-fluid fits: water (PC, 2B) has the
    // smallest v00 and the largest kappa, HR methane the smallest m.
    EXPECT_TRUE(inside_box({4.16108, 241.594, 2.47185, 0.423954, 1931.28}, b, {}));
    EXPECT_TRUE(inside_box({22.5412, 195.754, 0.96026, 0.01, 1000}, b, {}));
    // The basins of rough starts are outside.
    EXPECT_FALSE(inside_box({400.0, 150.0, 0.26, 0.01, 1000}, b, {}));
    EXPECT_FALSE(inside_box({31.8, 370.4, 0.677, 0.01, 1000}, b, {}));
}

TEST(FitOptions, DefaultOptionsAreTheClassicFit) {
    const RealFluidCase& c = real_case("co2_HR");
    const RunInputs in = test_data::load_real_fluid(c);
    std::ostringstream classic_console, options_console;
    const FitResult classic = fit_parameters(in, c.start(), classic_console);
    const FitResult with_options = fit_parameters(in, c.start(), FitOptions{}, options_console);
    EXPECT_EQ(with_options.X, classic.X);
    EXPECT_EQ(with_options.report.function_evaluations, classic.report.function_evaluations);
    EXPECT_EQ(with_options.report.jacobian_evaluations, classic.report.jacobian_evaluations);
    EXPECT_EQ(options_console.str(), classic_console.str());
    EXPECT_EQ(with_options.fixed, (ParameterFlags{false, false, false, true, true}));
    EXPECT_TRUE(with_options.diagnosis.empty());
}

// --fix: the fixed parameters keep their start values bit for bit; the free
// ones still reach an optimum of their own.
TEST(FitOptions, FixedParametersKeepTheirStartBitForBit) {
    const RealFluidCase& c = real_case("methanol_PC_2B");
    const RunInputs in = test_data::load_real_fluid(c);
    for (const bool bounded : {false, true}) {
        SCOPED_TRACE(bounded ? "bounded" : "unbounded");
        FitOptions options = bounded ? controlled_fit_options() : FitOptions{};
        options.fixed[m_index] = true;
        options.fixed[epsilon_index] = true;
        ParameterVector start = c.start();
        start[m_index] = 1.9 + 1.0 / 3;  // a value with every bit set
        std::ostringstream console;
        const FitResult fit = fit_parameters(in, start, options, console);
        EXPECT_TRUE(same_bits(fit.X[m_index], start[m_index]));
        EXPECT_TRUE(same_bits(fit.X[epsilon_index], start[epsilon_index]));
        EXPECT_NE(fit.X[v00_index], start[v00_index]);
        EXPECT_NE(fit.X[kappa_index], start[kappa_index]);
        EXPECT_EQ(fit.report.outcome, LeastSquaresStatus::converged);
        // Restarting the free parameters from the answer finds nothing better.
        const FitResult again = fit_parameters(in, fit.X, options, console);
        EXPECT_GT(again.sum_of_squares, fit.sum_of_squares * (1 - 1e-4));
        EXPECT_TRUE(same_bits(again.X[m_index], start[m_index]));
    }
}

// Without association a bounded fit leaves kappa and epsilon out; a deck
// value outside their box stays as it is.
TEST(FitOptions, BoundedFitHoldsInertParametersAtTheirDeckValues) {
    const RealFluidCase& c = real_case("methane_PC");
    const RunInputs in = test_data::load_real_fluid(c);
    ParameterVector start = c.start();
    start[kappa_index] = 7.0;  // outside its box, without influence
    std::ostringstream console;
    const FitResult fit = fit_parameters(in, start, controlled_fit_options(), console);
    EXPECT_TRUE(same_bits(fit.X[kappa_index], 7.0));
    EXPECT_TRUE(same_bits(fit.X[epsilon_index], 0.0));
    EXPECT_TRUE(fit.diagnosis.empty()) << fit.diagnosis.front().line;
    EXPECT_LT(fit.sum_of_squares, 1e-3);
}

// A heavier weight on the densities fits them better and the pressures worse.
TEST(FitOptions, WeightsShiftTheFitBetweenTheSets) {
    const RealFluidCase& c = real_case("acetone_HR");
    const RunInputs in = test_data::load_real_fluid(c);
    std::ostringstream console;
    FitOptions plain = controlled_fit_options();
    FitOptions densities = plain;
    densities.weight_rho = 25.0;
    const FitResult a = fit_parameters(in, c.start(), plain, console);
    const FitResult b = fit_parameters(in, c.start(), densities, console);
    const AverageDeviations da = average_deviations(in, evaluate_points(in, from_vector(a.X.data())));
    const AverageDeviations db = average_deviations(in, evaluate_points(in, from_vector(b.X.data())));
    EXPECT_LT(db.liquid_density, 0.8 * da.liquid_density);
    EXPECT_GT(db.vapour_pressure, da.vapour_pressure);
    // The objective is the weighted sum of squares (the fit's evaluations
    // start warm, this one cold: equal to the saturation solves' tolerance).
    const Evaluation ev = evaluate_points(in, from_vector(b.X.data()));
    EXPECT_NEAR(b.sum_of_squares, weighted_sum_of_squares(in, ev, 1.0, 25.0), 1e-8 * b.sum_of_squares);
}

// A box that excludes the optimum: the fit stays inside, ends on the bound
// and says so; a start outside is moved in and said so.
TEST(FitOptions, FitEndingOnABoundSaysSo) {
    const RealFluidCase& c = real_case("hexane_PC");  // optimum m 3.06
    const RunInputs in = test_data::load_real_fluid(c);
    FitOptions options = controlled_fit_options();
    options.bounds->upper[m_index] = 2.5;
    std::ostringstream console;
    const FitResult fit = fit_parameters(in, c.start(), options, console);
    EXPECT_LE(fit.X[m_index], 2.5);
    EXPECT_GT(fit.X[m_index], 2.5 - 2.5 * near_bound_fraction * 20);
    EXPECT_EQ(fit.at_bound[m_index], BoundSide::upper);
    EXPECT_EQ(fit.at_bound[v00_index], BoundSide::inside);
    bool outside = false, at_bound = false;
    for (const Warning& w : fit.diagnosis) {
        const std::string& line = w.line;
        outside = outside || line.find("start of m (3.0576) lies outside or on the edge of its bounds") != std::string::npos;
        at_bound = at_bound || line.find("m = 2.5 ended at its upper bound") != std::string::npos;
    }
    EXPECT_TRUE(outside);
    EXPECT_TRUE(at_bound);
}

// One vapour pressure 1e6 times too small (a typo) is a penalty residual at
// the start whose zero slope, dominating the sum, ends the solver on its
// gradient test before any step: the fit never leaves its start and has not
// converged. A fit started at its own optimum, with no penalty, has.
TEST(FitOptions, FitFrozenAtItsStartByAPenaltyHasNotConverged) {
    const RealFluidCase& c = real_case("methane_PC");
    RunInputs in = test_data::load_real_fluid(c);
    in.vapour()[12].value *= 1e-6;
    std::ostringstream console;
    const FitResult frozen = fit_parameters(in, c.start(), controlled_fit_options(), console);
    for (int j = 0; j < parameter_count; ++j) EXPECT_NEAR(frozen.X[j], frozen.start[j], 1e-9 * std::fabs(frozen.start[j]) + 1e-300);
    EXPECT_EQ(frozen.report.outcome, LeastSquaresStatus::stopped_by_caller);
    EXPECT_EQ(frozen.stop, FitStop::stuck_at_start);
    bool said = false;
    for (const Warning& w : frozen.diagnosis) {
        said = said || (w.code == "never-moved" && w.message.find("1 residuals are the penalty 100000") != std::string::npos &&
                        w.message.find("has not converged") != std::string::npos);
        EXPECT_NE(w.code, "evaluation-budget");
        EXPECT_NE(w.code, "fit-stuck-penalty");
    }
    EXPECT_TRUE(said);

    const RunInputs clean = test_data::load_real_fluid(c);
    const FitResult fit = fit_parameters(clean, c.start(), controlled_fit_options(), console);
    ASSERT_EQ(fit.report.outcome, LeastSquaresStatus::converged);
    const FitResult again = fit_parameters(clean, fit.X, controlled_fit_options(), console);
    EXPECT_EQ(again.report.outcome, LeastSquaresStatus::converged);
    EXPECT_EQ(again.stop, FitStop::none);
}

// The default number of threads is the CPUs the process may run on (its
// affinity), not the machine's: pinned to one CPU, one thread.
TEST(MultiStart, DefaultThreadsFollowTheAffinity) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(allowed_threads(), static_cast<size_t>(CPU_COUNT(&allowed)));
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const size_t pinned = allowed_threads();
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(pinned, 1u);
}

// The pool behind every parallel loop: each index runs once, never more
// threads on a loop than it allows, loops inside loops end (their callers
// work on them too), the failure of the lowest index is rethrown, and a
// child made by fork() runs loops on a pool of its own.
TEST(ParallelFor, EveryIndexOnceWithinItsLimitNestedAndAfterFork) {
    struct Case {
        size_t count, threads;
    };
    for (const Case c : {Case{1, 8}, Case{7, 1}, Case{200, 4}, Case{50, 64}}) {
        std::vector<std::atomic<int>> runs(c.count);
        std::atomic<size_t> active{0}, most{0};
        parallel_for(c.count, c.threads, [&](size_t k) {
            const size_t now = ++active;
            for (size_t seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            ++runs[k];
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            --active;
        });
        for (size_t k = 0; k < c.count; ++k) EXPECT_EQ(runs[k].load(), 1) << c.count << " " << k;
        EXPECT_LE(most.load(), c.threads) << c.count;
    }

    std::atomic<long> sum{0};
    parallel_for(12, allowed_threads(), [&](size_t outer) {
        parallel_for(30, allowed_threads(), [&](size_t inner) { sum += static_cast<long>(outer * 100 + inner); });
    });
    EXPECT_EQ(sum.load(), 12L * (30 * 29 / 2) + 30L * 100 * (12 * 11 / 2));

    try {
        parallel_for(100, 8, [](size_t k) {
            if (k % 10 == 3) throw std::runtime_error(std::to_string(k));
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "3");
    }

#if !defined(__SANITIZE_THREAD__)  // ThreadSanitizer starts no thread in a child of a threaded process
    const pid_t child = fork();
    if (child == 0) {
        alarm(20);  // a loop that never ends fails the test instead of hanging it
        std::atomic<int> done{0};
        parallel_for(40, 4, [&](size_t) { ++done; });
        _exit(done.load() == 40 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
#endif
}

// A call beside the caller's work: its result, or its exception, from
// get(); a loop inside it; calls queued behind busy workers run by the
// thread that waits for them; one never asked for is waited for when it goes.
TEST(ParallelFor, BackgroundCallsGiveTheirResultsAndExceptions) {
    Background<long> sum([] {
        std::vector<long> parts(64);
        parallel_for(parts.size(), allowed_threads(), [&](size_t k) { parts[k] = static_cast<long>(k); });
        long total = 0;
        for (long p : parts) total += p;
        return total;
    });
    std::vector<std::unique_ptr<Background<int>>> many;
    for (int k = 0; k < 3 * static_cast<int>(allowed_threads()); ++k)
        many.push_back(std::make_unique<Background<int>>([k] {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            return k;
        }));
    for (int k = 0; k < static_cast<int>(many.size()); ++k) EXPECT_EQ(many[static_cast<size_t>(k)]->get(), k);
    EXPECT_EQ(sum.get(), 64L * 63 / 2);
    Background<int> failing([]() -> int { throw std::runtime_error("from the pool"); });
    try {
        failing.get();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "from the pool");
    }
    std::atomic<bool> ran{false};
    {
        Background<bool> unasked([&] { return ran = true; });
    }
    EXPECT_TRUE(ran.load());
}

// Several starts: the summary counts every start once, the best is the one
// reported, and the answer does not depend on the number of threads.
TEST(MultiStart, SummaryAndIndependenceOfThreads) {
    const RealFluidCase& c = real_case("co2_HR");
    const RunInputs in = test_data::load_real_fluid(c);
    FitOptions options = controlled_fit_options();
    options.starts = 6;
    options.threads = 1;
    std::ostringstream one_console, many_console;
    const FitResult one = fit_parameters(in, c.start(), options, one_console);
    options.threads = 6;
    const FitResult many = fit_parameters(in, c.start(), options, many_console);
    EXPECT_EQ(one.X, many.X);
    EXPECT_EQ(one.starts.best_start, many.starts.best_start);
    EXPECT_EQ(one_console.str(), many_console.str());
    const StartSummary& s = many.starts;
    EXPECT_EQ(s.starts, 6);
    EXPECT_EQ(s.reached_best + static_cast<int>(s.elsewhere.size()), 6);
    EXPECT_GE(s.reached_best, 1);
    for (const auto& e : s.elsewhere) EXPECT_GT(e.sum_of_squares, many.sum_of_squares * (1 + 1e-6));
    for (int j = 0; j < parameter_count; ++j) {
        EXPECT_LE(s.lowest[j], many.X[j]);
        EXPECT_GE(s.highest[j], many.X[j]);
    }
    // The best start's fit is exactly a single fit from that start.
    options.starts = 1;
    std::ostringstream single_console;
    const FitResult single = fit_parameters(in, many.start, options, single_console);
    EXPECT_EQ(single.X, many.X);
    EXPECT_EQ(single.report.function_evaluations, many.report.function_evaluations);
    EXPECT_EQ(single_console.str(), many_console.str());
}

// The acceptance table, one perturbed start per deck (the full statistics,
// 20 starts per deck, are bench/fit_study.cpp): from a start 30 % off, 8
// starts reach the optimum of the published start; a single bounded fit stays
// in the box, and one that misses the optimum by a factor 10 says so.
class PerturbedStart : public ::testing::TestWithParam<RealFluidCase> {};

TEST_P(PerturbedStart, EightStartsReachTheOptimumAndAMissIsNeverSilent) {
    const RealFluidCase& c = GetParam();
    const RunInputs in = test_data::load_real_fluid(c);
    ASSERT_EQ(in.vapour().size(), 25u) << "data file missing: " << c.data_file;
    std::ostringstream console;
    const FitOptions single = controlled_fit_options();
    FitOptions eight = single;
    eight.starts = 8;
    const double optimum = fit_parameters(in, c.start(), single, console).sum_of_squares;

    unsigned long long state = 7 + static_cast<unsigned long long>(std::strlen(c.name));
    const ParameterVector start = test_data::perturbed_start(c, state);
    const FitResult multi = fit_parameters(in, start, eight, console);
    EXPECT_LE(multi.sum_of_squares, optimum * (1 + 1e-6));

    const FitResult one = fit_parameters(in, start, single, console);
    EXPECT_TRUE(inside_box(one.X, *single.bounds, inert_parameters(in.model)));
    if (one.sum_of_squares > 10 * optimum) {
        EXPECT_FALSE(one.diagnosis.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(SharedData, PerturbedStart, ::testing::ValuesIn(test_data::real_fluid_cases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

RunInputs two_point_inputs() {
    RunInputs in;
    in.vapour() = {{100.0, 10.0}};
    in.density() = {{100.0, 0.02}};
    return in;
}

Evaluation solved_evaluation(double p_kPa, double rho) {
    Evaluation ev;
    ev.admissible = true;
    ev.vapour() = {PointResult{PointStatus::solved, 0, rho, 1e-5, p_kPa, {}}};
    ev.density() = {PointResult{PointStatus::solved, 0, rho, 1e-5, p_kPa, {}}};
    return ev;
}

bool has_line(const Warnings& lines, const std::string& part) {
    for (const Warning& w : lines)
        if (w.line.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(DiagnoseFit, EachKindOfFailureGetsItsLineAndAGoodFitNone) {
    const RunInputs in = two_point_inputs();
    FitResult good;
    good.start = {20, 150, 1, 0, 0};
    good.X = {21, 151, 1.1, 0, 0};
    good.fixed = {false, false, false, true, true};
    good.in_run = {true, true, true, true, true};
    EXPECT_TRUE(diagnose_fit(in, good, solved_evaluation(10.1, 0.0201)).empty());

    EXPECT_TRUE(has_line(diagnose_fit(in, good, solved_evaluation(12.0, 0.0201)),
                         "average absolute deviations of 20 % (vapour pressure)"));

    Evaluation unsolved = solved_evaluation(10.1, 0.0201);
    unsolved.density()[0].status = PointStatus::above_critical;
    EXPECT_TRUE(has_line(diagnose_fit(in, good, unsolved), "1 of 2 points have no physical equilibrium"));
    EXPECT_TRUE(has_line(diagnose_fit(in, good, [] {
                             Evaluation e;
                             e.vapour() = {PointResult{}};
                             e.density() = {PointResult{}};
                             return e;
                         }()),
                         "cannot be evaluated"));

    FitResult bound = good;
    bound.at_bound[m_index] = BoundSide::lower;
    EXPECT_TRUE(has_line(diagnose_fit(in, bound, solved_evaluation(10.1, 0.0201)),
                         "m = 1.1 ended at its lower bound"));

    FitResult stuck = good;
    stuck.X = stuck.start;
    stuck.X[kappa_index] = 5;  // a held parameter does not count
    EXPECT_TRUE(has_line(diagnose_fit(in, stuck, solved_evaluation(10.1, 0.0201)), "never left its start"));

    FitResult limit = good;
    limit.report.outcome = LeastSquaresStatus::too_many_iterations;
    limit.report.iterations = 500;
    EXPECT_TRUE(has_line(diagnose_fit(in, limit, solved_evaluation(10.1, 0.0201)), "iteration limit (500"));
}

// Deviations far off what the model reaches are judged by a limit of each
// kind: speeds of sound 10-12 % off at every real fit's optimum are no poor
// representation. When several starts agree on the optimum, the warning
// does not suggest more of them.
TEST(DiagnoseFit, PoorRepresentationHasALimitPerKindAndTrustsAgreeingStarts) {
    const size_t w = kind_position(liquid_speed_of_sound_kind);
    const struct {
        const char* name;
        double p_kPa;       // model, the datum 10 kPa
        double sound;       // model, the datum 1000 m/s; NaN: no speeds of sound
        int starts, reached;
        bool warned;
        const char* said;   // in the warning
        const char* unsaid;
    } cases[] = {
        {"one start far off", 12.0, NAN, 1, 1, true, "or several starts may help", "starts reached"},
        {"starts agree", 12.0, NAN, 10, 10, true, "10 of 10 starts reached this optimum", "several starts may help"},
        {"one of several", 12.0, NAN, 10, 1, true, "several starts may help", "starts reached"},
        {"speeds of sound 12 %", 10.1, 1120.0, 10, 10, false, "", ""},
        {"speeds of sound 30 %", 10.1, 1300.0, 10, 10, true, "(10 %; 25 % for speeds of sound of the saturated liquid)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunInputs in = two_point_inputs();
        Evaluation ev = solved_evaluation(c.p_kPa, 0.0201);
        if (!std::isnan(c.sound)) {
            in.sets[w].points = {{100.0, 1000.0}};
            PointResult r = ev.vapour()[0];
            r.value = c.sound;
            ev.sets[w] = {r};
        }
        FitResult fit;
        fit.start = {20, 150, 1, 0, 0};
        fit.X = {21, 151, 1.1, 0, 0};
        fit.fixed = {false, false, false, true, true};
        fit.starts.starts = c.starts;
        fit.starts.reached_best = c.reached;
        const Warnings found = diagnose_fit(in, fit, ev);
        const Warning* poor = nullptr;
        for (const Warning& x : found)
            if (x.code == "poor-representation") poor = &x;
        ASSERT_EQ(poor != nullptr, c.warned);
        if (!poor) continue;
        EXPECT_NE(poor->message.find(c.said), std::string::npos) << poor->message;
        if (*c.unsaid) {
            EXPECT_EQ(poor->message.find(c.unsaid), std::string::npos) << poor->message;
        }
    }
    EXPECT_EQ(far_off_deviation_percent(vapour_pressure_kind), failed_fit_deviation_percent);
    EXPECT_EQ(far_off_deviation_percent(speed_of_sound_kind), 25.0);
}

TEST(FitOptions, OptionsThatMakeNoSenseAreRefused) {
    EXPECT_EQ(option_error(FitOptions{}), "");
    EXPECT_EQ(option_error(controlled_fit_options()), "");
    FitOptions weights;
    weights.weight_rho = 0.0;
    EXPECT_NE(option_error(weights).find("weights must be positive"), std::string::npos);
    FitOptions starts;
    starts.starts = 0;
    EXPECT_NE(option_error(starts).find("at least 1"), std::string::npos);
    FitOptions box = controlled_fit_options();
    box.bounds->lower[u0_index] = box.bounds->upper[u0_index];
    EXPECT_NE(option_error(box).find("lower bound of u0"), std::string::npos);
    std::ostringstream console;
    EXPECT_THROW(fit_parameters(RunInputs{}, ParameterVector{}, box, console), std::invalid_argument);
}

// The difference steps of a fit with options follow the tolerance of the
// saturation solves; 1e-10, the examples' and the classic fit's assumption,
// gives exactly the steps used before.
TEST(FitOptions, DifferenceStepsFollowTheSolvesTolerance) {
    struct Case {
        double tolerance;
        int digits;
        double step;
    };
    const Case cases[] = {{1e-10, 10, 1e-4},  {1e-8, 8, 1e-4 * std::cbrt(100.0)}, {1e-12, 12, 1e-4 * std::cbrt(0.01)},
                          {0.5, 4, 1e-2},     {1e-300, 14, 1e-6},                 {0.0, 10, 1e-4},
                          {std::nan(""), 10, 1e-4}};
    for (const Case& c : cases) {
        EXPECT_EQ(difference_digits_for(c.tolerance), c.digits) << c.tolerance;
        EXPECT_DOUBLE_EQ(jacobian_step_for(c.tolerance), c.step) << c.tolerance;
    }
    EXPECT_EQ(jacobian_step_for(1e-10), jacobian_relative_step);  // bit for bit
    EXPECT_EQ(FitOptions{}.difference_digits, 10);
}
