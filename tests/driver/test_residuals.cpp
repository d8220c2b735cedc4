#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <vector>

#include "common/first_family.hpp"
#include "deck/deck_inputs.hpp"
#include "fit/fit.hpp"
#include "fit/residuals.hpp"

using namespace vlefit;

namespace {

// Methane, PC, three vapour pressures and two liquid densities.
RunInputs methane_inputs(double xp = 0.0) {
    RunInputs in;
    { ModelSpec terms_ = model_spec(in); terms_.dispersion = Dispersion::pc; set_model(in, terms_); }
    { ModelSpec terms_ = model_spec(in); terms_.xp = xp; set_model(in, terms_); }
    in.solve = SolveSettings{1e-10, 200};
    in.vapour() = {{102.75313115, 45.4284966235}, {164.95234445, 1931.61553741}, {123.48620225, 243.250388184}};
    in.density() = {{144.21927335, 0.0230083539122}, {102.75313115, 0.0271191563186}};
    return in;
}

constexpr ParameterVector published = {21.6392, 150.03, 1.0, 0.0, 0.0};

}  // namespace

TEST(FitResiduals, RelativeDeviationsPressuresFirstAndNothingBeyondM) {
    const RunInputs in = methane_inputs();
    std::ostringstream console;
    ResidualContext context{in, console};
    std::array<double, 8> F;
    F.fill(-7.0);
    fit_residuals(5, 5, published.data(), F.data(), &context);
    EXPECT_EQ(console.str(), "");

    const Evaluation ev = evaluate_points(in, from_vector(published.data()));
    ASSERT_TRUE(ev.admissible);
    for (int i = 0; i < 3; ++i) {
        const PointResult& r = ev.vapour()[i];
        EXPECT_TRUE(is_physical(r.status));
        EXPECT_EQ(F[i], (r.p_kPa - in.vapour()[i].value) / in.vapour()[i].value);
        EXPECT_LT(std::fabs(F[i]), 0.03);
        EXPECT_GT(r.rho_liquid, 10 * r.rho_vapour);
    }
    for (int i = 0; i < 2; ++i) {
        const PointResult& r = ev.density()[i];
        EXPECT_EQ(F[3 + i], (r.rho_liquid - in.density()[i].value) / in.density()[i].value);
        EXPECT_LT(std::fabs(F[3 + i]), 0.03);
    }
    // The density point at a vapour-pressure temperature takes that answer.
    EXPECT_EQ(ev.density()[1].rho_liquid, ev.vapour()[0].rho_liquid);
    EXPECT_EQ(ev.density()[1].p_kPa, ev.vapour()[0].p_kPa);
    EXPECT_EQ(ev.saturation_solves, 4);
    for (int i = 5; i < 8; ++i) EXPECT_EQ(F[i], -7.0);
}

TEST(FitResiduals, WarmStartReachesTheSameEquilibriumAsTheFixedPair) {
    const RunInputs in = methane_inputs();
    const ParameterVector moved = {21.64, 150.0, 1.0001, 0.0, 0.0};
    const Evaluation before = evaluate_points(in, from_vector(published.data()));
    const Evaluation cold = evaluate_points(in, from_vector(moved.data()));
    const Evaluation warm = evaluate_points(in, from_vector(moved.data()), &before);
    for (size_t i = 0; i < in.vapour().size(); ++i) {
        EXPECT_TRUE(is_physical(warm.vapour()[i].status));
        EXPECT_NEAR(warm.vapour()[i].p_kPa / cold.vapour()[i].p_kPa, 1.0, 1e-8);
        EXPECT_NEAR(warm.vapour()[i].rho_liquid / cold.vapour()[i].rho_liquid, 1.0, 1e-9);
    }
    EXPECT_LE(warm.eos_calls, cold.eos_calls);
}

// Regression: with warm starts an answer depends in its last digits on the
// evaluations before it; a parameter the model does not read must still
// leave every residual unchanged, or its finite-difference column is noise
// and the fit walks off in it.
TEST(FitResiduals, ParametersTheModelDoesNotReadChangeNoResidual) {
    const RunInputs in = methane_inputs();
    std::ostringstream console;
    ResidualContext context{in, console};
    ParameterVector X = published;
    std::array<double, 5> base, F;
    fit_residuals(5, 5, X.data(), base.data(), &context);
    X[0] *= 1.00001;  // another evaluation in between
    fit_residuals(5, 5, X.data(), F.data(), &context);
    X[0] = published[0];
    X[3] = 1e-5;  // kappa and epsilon without association
    X[4] = 1e-5;
    fit_residuals(5, 5, X.data(), F.data(), &context);
    EXPECT_EQ(F, base);
    EXPECT_EQ(context.counts.residual_vectors, 3);
}

TEST(FitResiduals, InadmissibleVectorsGetPenaltiesAndZeroResults) {
    struct Case {
        double xp;
        ParameterVector X;
        bool admissible;
    };
    const Case cases[] = {
        {1.0, published, true},
        {0.0, published, true},
        {1.0000001, published, false},
        {-1e-12, published, false},
        {0.0, {-21.6392, 150.03, 1.0, 0, 0}, false},  // negative segment volume
        {0.0, {21.6392, 150.03, -1.0, 0, 0}, false},  // negative segment number
        {0.0, {21.6392, 150.03, 0.0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        const RunInputs in = methane_inputs(c.xp);
        const Evaluation ev = evaluate_points(in, from_vector(c.X.data()));
        std::array<double, 5> F;
        evaluation_residuals(in, ev, F.data());
        EXPECT_EQ(ev.admissible, c.admissible);
        for (double f : F) {
            if (c.admissible) {
                EXPECT_LT(std::fabs(f), 0.03) << c.xp;
            } else {
                EXPECT_EQ(f, 100000.0) << c.xp << " " << c.X[0] << " " << c.X[2];
            }
        }
        if (!c.admissible) {
            EXPECT_EQ(ev.vapour()[0].p_kPa, 0.0);
            EXPECT_EQ(ev.density()[1].rho_liquid, 0.0);
        }
    }
}

// The console lines of points without a physical equilibrium: the solver's
// code, then what the answer is where that is known; nothing for solved
// points.
TEST(PointDiagnostics, LinesNameTheCodeAndTheTemperature) {
    RunInputs in = methane_inputs();
    in.vapour().resize(2);
    Evaluation ev;
    ev.admissible = true;
    ev.vapour() = {PointResult{PointStatus::above_critical, 3, 0.01, 0.01, 5000.0, {}},
                 PointResult{PointStatus::solved, 0, 0.02, 0.001, 100.0, {}}};
    ev.density() = {PointResult{PointStatus::not_stable, 0, 0.02, 0.02, 1.0, {}},
                  PointResult{PointStatus::failed, 2, 0.02, 0.001, 1.0, {}}};
    std::ostringstream out;
    write_point_diagnostics(out, in, ev);
    EXPECT_EQ(out.str(),
              " icode in dneqnf1 at exit =            3\n"
              " no vapour-liquid equilibrium at T = 102.75 K: above the critical temperature of the model\n"
              " icode in dneqnf2 at exit =            0\n"
              " at T = 144.22 K the answer is not a stable vapour-liquid equilibrium\n"
              " icode in dneqnf2 at exit =            2\n");
}

// The deck's integer switches: 0 is HR and any other dispersion value PC;
// polar 1 and 2 only; association 1 with 2, 3 or 4 sites only.
TEST(ModelSpec, DecodesTheDeckSwitches) {
    const struct {
        int dispersion, polar, association, sites;
        Dispersion d;
        PolarTerm p;
        AssociationScheme a;
    } cases[] = {
        {0, 0, 0, 0, Dispersion::hr, PolarTerm::none, AssociationScheme::none},
        {1, 1, 1, 2, Dispersion::pc, PolarTerm::dipolar, AssociationScheme::two_site},
        {2, 2, 1, 3, Dispersion::pc, PolarTerm::quadrupolar, AssociationScheme::three_site},
        {-1, 3, 1, 4, Dispersion::pc, PolarTerm::none, AssociationScheme::four_site},
        {9, -1, 2, 4, Dispersion::pc, PolarTerm::none, AssociationScheme::none},
        {1, 7, 1, 1, Dispersion::pc, PolarTerm::none, AssociationScheme::none},
        {1, 0, 1, 5, Dispersion::pc, PolarTerm::none, AssociationScheme::none},
    };
    for (const auto& c : cases) {
        RunConfig config;
        config.dispersion_kind = c.dispersion;
        config.polar_kind = c.polar;
        config.association = c.association;
        config.site_count = c.sites;
        const ModelSpec terms = model_spec(config);
        EXPECT_EQ(terms.dispersion, c.d) << c.dispersion;
        EXPECT_EQ(terms.polar, c.p) << c.polar;
        EXPECT_EQ(terms.association, c.a) << c.association << " " << c.sites;
    }
}

// A fit that ends on a limit says which; a converged one says nothing.
TEST(FitLimits, LimitOutcomesNameTheLimit) {
    LeastSquaresReport r;
    r.iterations = r.jacobian_evaluations = 500;
    r.function_evaluations = 812;
    const struct {
        LeastSquaresStatus outcome;
        const char* text;
    } cases[] = {
        {LeastSquaresStatus::converged, ""},
        {LeastSquaresStatus::too_many_iterations,
         "vlefit: the fit stopped at its iteration limit (500 iterations) before converging: the "
         "parameters are the best found, not an optimum"},
        {LeastSquaresStatus::too_many_function_evaluations, "function-evaluation limit (812 evaluations)"},
        {LeastSquaresStatus::too_many_jacobian_evaluations, "Jacobian-evaluation limit (500 Jacobians)"},
    };
    for (const auto& c : cases) {
        r.outcome = c.outcome;
        const std::string line = limit_message(r);
        EXPECT_EQ(ended_on_limit(r), c.outcome != LeastSquaresStatus::converged);
        if (c.outcome == LeastSquaresStatus::converged)
            EXPECT_EQ(line, "");
        else
            EXPECT_NE(line.find(c.text), std::string::npos) << line;
    }
}

// A converged whole fit reports its outcome and has nothing to say (the
// golden run of the density-only methanol deck shows a fit ending on its
// Jacobian limit, with the line on the error stream).
TEST(FitLimits, FitOfMethaneConvergesAndSaysNothing) {
    const RunInputs in = methane_inputs();
    std::ostringstream console;
    const FitResult fit = fit_parameters(in, published, console);
    EXPECT_EQ(fit.report.outcome, LeastSquaresStatus::converged);
    EXPECT_FALSE(ended_on_limit(fit.report));
    EXPECT_EQ(limit_message(fit.report), "");
}

// The fit's own limits: a budget of equation-of-state calls, spent within an
// evaluation, and residual vectors that are all penalty in a row.
TEST(FitResiduals, BudgetAndPenaltyRunEndTheFit) {
    std::ostringstream console;
    const RunInputs in = methane_inputs();
    std::vector<double> F(in.residual_count());
    ResidualContext budget(in, console);
    budget.eos_call_budget = 50;  // less than the five solves need
    EXPECT_THROW(fit_residuals(in.residual_count(), 5, published.data(), F.data(), &budget), FitStopRequest);
    EXPECT_EQ(budget.stop, FitStop::budget_spent);
    // Stopped at the point that spent it, before the fifth.
    EXPECT_LT(budget.counts.saturation_solves, 5);
    EXPECT_GE(budget.counts.eos_calls, 50);
    EXPECT_THROW(fit_residuals(in.residual_count(), 5, published.data(), F.data(), &budget), FitStopRequest);

    const RunInputs outside = methane_inputs(1.5);  // xp outside 0..1: every residual the penalty
    ResidualContext stuck(outside, console);
    stuck.penalty_run_limit = 3;
    for (int k = 0; k < 3; ++k) {
        ParameterVector X = published;
        X[0] += k;
        fit_residuals(outside.residual_count(), 5, X.data(), F.data(), &stuck);
        EXPECT_EQ(stuck.penalty_run, k + 1);
    }
    EXPECT_EQ(stuck.stop, FitStop::stuck_on_penalty);
    EXPECT_THROW(fit_residuals(outside.residual_count(), 5, published.data(), F.data(), &stuck), FitStopRequest);
}

// A datum many orders of magnitude off the model gives the penalty with its
// sign, never a square that overflows.
TEST(FitResiduals, ResidualsStayWithinThePenalty) {
    RunInputs in = methane_inputs();
    in.vapour()[0].value = 1e-300;
    in.density()[1].value = 1e-300;
    const Evaluation ev = evaluate_points(in, from_vector(published.data()));
    std::vector<double> F(in.residual_count());
    evaluation_residuals(in, ev, F.data());
    EXPECT_EQ(F[0], inadmissible_penalty);
    EXPECT_EQ(F[4], inadmissible_penalty);
    EXPECT_LT(std::fabs(F[1]), 0.1);
    EXPECT_TRUE(std::isfinite(weighted_sum_of_squares(in, ev, 1.0, 1.0)));
}

// The index of the data's temperatures: one group per distinct T across
// every set (a NaN temperature equal to none, itself included), and per
// group the first positive, finite value measured there of each kind a
// start is made from.
TEST(FitResiduals, TheIndexGroupsEqualTemperaturesAcrossTheSets) {
    RunInputs in;
    in.vapour() = {{100.0, 10.0}, {120.0, 50.0}, {100.0, 11.0}, {NAN, 5.0}};
    in.density() = {{120.0, 0.0}, {140.0, 0.02}, {120.0, 0.025}, {NAN, 0.03}, {100.0, 0.028}};
    const PointIndex index = index_points(in);
    EXPECT_EQ(index.group[vapour_pressure_set], (std::vector<uint32_t>{0, 1, 0, 2}));
    EXPECT_EQ(index.group[liquid_density_set], (std::vector<uint32_t>{1, 3, 1, 4, 0}));
    ASSERT_EQ(index.groups, 5u);
    EXPECT_EQ(index.vapour_pressure, (std::vector<double>{10.0, 50.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(index.liquid_density, (std::vector<double>{0.028, 0.025, 0.0, 0.02, 0.0}));
    EXPECT_EQ(index.vapour_density, std::vector<double>(5, 0.0));
    EXPECT_TRUE(fits_sets(index, in));
    in.density().pop_back();
    EXPECT_FALSE(fits_sets(index, in));
}

// An evaluation given the index is the evaluation that makes its own, and
// one given the index of other data does not use it.
TEST(FitResiduals, AnEvaluationWithTheIndexIsTheSame) {
    RunInputs in = with_fast_evaluation(methane_inputs());
    in.density().push_back({123.48620225, 0.0252137});  // at a vapour pressure's temperature
    const PointIndex index = index_points(in);
    const PointIndex other = index_points(methane_inputs());
    EvaluationLimits with_index, with_other;
    with_index.index = &index;
    with_other.index = &other;
    const FitParameters p = from_vector(published.data());
    const Evaluation own = evaluate_points(in, p);
    for (const EvaluationLimits& limits : {with_index, with_other}) {
        const Evaluation ev = evaluate_points(in, p, nullptr, limits);
        for (size_t k = 0; k < data_kind_count; ++k) {
            ASSERT_EQ(ev.sets[k].size(), own.sets[k].size());
            for (size_t i = 0; i < own.sets[k].size(); ++i) {
                EXPECT_EQ(ev.sets[k][i].rho_liquid, own.sets[k][i].rho_liquid);
                EXPECT_EQ(ev.sets[k][i].p_kPa, own.sets[k][i].p_kPa);
            }
        }
        EXPECT_EQ(ev.saturation_solves, own.saturation_solves);
    }
    EXPECT_EQ(own.density()[2].p_kPa, own.vapour()[2].p_kPa);  // taken from the point solved there
}
