// The model inputs fitted like the five: data made by a dipolar PC model, a
// quadrupolar one and an HR model at known moment or e_ii/k are fitted back
// with that input free; the multi-start spread, the automatic start and the
// uncertainty carry it; a run that fits none is the fit of the five.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "common/first_family.hpp"
#include "fit/analysis.hpp"
#include "fit/automatic_start.hpp"
#include "fit/bootstrap.hpp"
#include "fit/fit.hpp"
#include "fit/residuals.hpp"

using namespace vlefit;

namespace {

struct SyntheticCase {
    const char* name;
    ModelSpec model;
    ParameterVector truth;  // the five, then moment, xp, e_ii
    int input;              // the slot fitted besides the five
    double T_low_K, T_high_K;
};

// Vapour pressures and liquid densities at 20 temperatures each, exactly
// the model's at `truth` (solved to 1e-13).
RunInputs synthetic_inputs(const SyntheticCase& c) {
    RunInputs in;
    set_model(in, c.model);
    in.solve.tolerance = 1e-13;
    in.fitted[static_cast<size_t>(c.input)] = true;
    for (int i = 0; i < 20; ++i) {
        const double T = c.T_low_K + (c.T_high_K - c.T_low_K) * i / 19.0;
        in.vapour().emplace_back(T, 1.0, std::nullopt);
        in.density().emplace_back(T, 1.0, std::nullopt);
    }
    const Evaluation ev = evaluate_points(in, from_vector(c.truth.data()));
    EXPECT_TRUE(ev.admissible);
    for (size_t i = 0; i < in.vapour().size(); ++i) {
        EXPECT_TRUE(is_physical(ev.vapour()[i].status)) << c.name << " at " << in.vapour()[i].T;
        in.vapour()[i].value = ev.vapour()[i].p_kPa;
        in.density()[i].value = ev.density()[i].rho_liquid;
    }
    set_start(in, c.truth);
    return in;
}

ModelSpec model_of(Dispersion d, PolarTerm polar, double moment, double xp, double e_ii) {
    ModelSpec m;
    m.dispersion = d;
    m.polar = polar;
    m.moment = moment;
    m.xp = xp;
    m.e_ii_K = e_ii;
    return m;
}

// An acetone-like dipolar PC fluid, a carbon-dioxide-like quadrupolar one,
// HR hexane with a fitted e_ii/k.
const SyntheticCase synthetic_cases[] = {
    {"dipolar PC", model_of(Dispersion::pc, PolarTerm::dipolar, 2.8, 0.35, 0.0),
     {14.5, 240.0, 2.8, 0.0, 0.0, 2.8, 0.35, 0.0}, moment_index, 200.0, 440.0},
    {"quadrupolar PC", model_of(Dispersion::pc, PolarTerm::quadrupolar, 4.4, 0.05, 0.0),
     {7.5, 150.0, 2.5, 0.0, 0.0, 4.4, 0.05, 0.0}, moment_index, 220.0, 290.0},
    {"HR e_ii", model_of(Dispersion::hr, PolarTerm::none, 0.0, 0.0, 10.0),
     {12.475, 202.72, 4.724, 0.0, 0.0, 0.0, 0.0, 10.0}, e_ii_index, 200.0, 460.0},
    {"dipolar PC, xp", model_of(Dispersion::pc, PolarTerm::dipolar, 2.8, 0.35, 0.0),
     {14.5, 240.0, 2.8, 0.0, 0.0, 2.8, 0.35, 0.0}, xp_index, 200.0, 440.0},
};

FitOptions synthetic_options(const ModelChoice& model) {
    FitOptions o = controlled_fit_options();
    o.bounds = default_bounds(model);
    o.difference_digits = difference_digits_for(1e-13);
    o.jacobian_step = jacobian_step_for(1e-13);
    return o;
}

// A start 8 % off in v00, u0, m and 25 % off in the model input.
ParameterVector rough_start(const SyntheticCase& c) {
    ParameterVector s = c.truth;
    s[v00_index] *= 1.08;
    s[u0_index] *= 0.92;
    s[m_index] *= 1.08;
    s[static_cast<size_t>(c.input)] *= 0.75;
    return s;
}

double relative(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

}  // namespace

TEST(ModelInputFit, SyntheticDataFitBackToTheirModelInput) {
    for (const SyntheticCase& c : synthetic_cases) {
        SCOPED_TRACE(c.name);
        const RunInputs in = synthetic_inputs(c);
        std::ostringstream console;
        const FitResult fit = fit_parameters(in, rough_start(c), synthetic_options(in.model), console);
        EXPECT_EQ(fit.report.outcome, LeastSquaresStatus::converged);
        EXPECT_TRUE(fit.diagnosis.empty()) << fit.diagnosis.front().message;
        for (int j : {int{v00_index}, int{u0_index}, int{m_index}, c.input})
            EXPECT_LT(relative(fit.X[static_cast<size_t>(j)], c.truth[static_cast<size_t>(j)]), 1e-6)
                << parameter_names[j] << " = " << fit.X[static_cast<size_t>(j)];
        EXPECT_TRUE(fit.free(c.input));
        // lmder with the Jacobian by implicit differentiation reaches it too.
        FitOptions implicit = synthetic_options(in.model);
        implicit.implicit_jacobian = true;
        const FitResult by_lmder = fit_parameters(in, rough_start(c), implicit, console);
        EXPECT_LT(relative(by_lmder.X[static_cast<size_t>(c.input)], c.truth[static_cast<size_t>(c.input)]), 1e-6);
        // The model inputs the run does not fit are no parameters of it.
        for (int j = parameter_count; j < parameter_slots; ++j) EXPECT_EQ(fit.in_run[static_cast<size_t>(j)], j == c.input);

        // The uncertainty of the exact data: the input is determined and
        // takes part in the correlations.
        FitAnalysis a = analyse_fit(in, fit.X, {true, true, true, false, false, c.input == moment_index,
                                                c.input == xp_index, c.input == e_ii_index},
                                    fit.at_X);
        const ParameterEstimate& e = a.uncertainty.parameters[static_cast<size_t>(c.input)];
        EXPECT_TRUE(e.fitted);
        EXPECT_TRUE(e.determined);
        EXPECT_EQ(a.uncertainty.names.size(), 4u);
        EXPECT_EQ(a.uncertainty.names.back(), parameter_names[c.input]);
    }
}

TEST(ModelInputFit, WithoutTheFittedInputTheFitIsTheFitOfTheFive) {
    const SyntheticCase& c = synthetic_cases[0];
    RunInputs fitting = synthetic_inputs(c);
    RunInputs held = fitting;
    held.fitted = {};
    // A wrong value in the held slot is never read.
    ParameterVector start = rough_start(c);
    start[moment_index] = c.truth[moment_index];
    ParameterVector garbage = start;
    garbage[moment_index] = 99.0;
    garbage[xp_index] = -3.0;
    std::ostringstream a, b;
    const FitResult with_model_value = fit_parameters(held, start, synthetic_options(held.model), a);
    const FitResult with_garbage = fit_parameters(held, garbage, synthetic_options(held.model), b);
    for (int j = 0; j < parameter_count; ++j) EXPECT_EQ(with_model_value.X[j], with_garbage.X[j]) << parameter_names[j];
    EXPECT_EQ(a.str(), b.str());
    EXPECT_EQ(with_model_value.report.function_evaluations, with_garbage.report.function_evaluations);
    EXPECT_FALSE(with_garbage.in_run[moment_index]);
    EXPECT_EQ(with_garbage.X[moment_index], 99.0);  // held where it was
}

TEST(ModelInputFit, MultiStartBootstrapAndAutomaticStartCarryTheInput) {
    const SyntheticCase& c = synthetic_cases[2];  // HR, e_ii fitted
    const RunInputs in = synthetic_inputs(c);
    FitOptions o = synthetic_options(in.model);
    o.starts = 4;
    o.threads = 2;
    std::ostringstream console;
    const FitResult fit = fit_parameters(in, rough_start(c), o, console);
    EXPECT_EQ(fit.starts.starts, 4);
    EXPECT_GE(fit.starts.reached_best, 1);
    EXPECT_LT(relative(fit.X[e_ii_index], c.truth[e_ii_index]), 1e-6);
    EXPECT_LE(fit.starts.lowest[e_ii_index], fit.X[e_ii_index]);
    EXPECT_GE(fit.starts.highest[e_ii_index], fit.X[e_ii_index]);
    // The spread moves the free input, and only the inputs the run fits.
    const std::vector<ParameterVector> spread = spread_starts(rough_start(c), {false, false, false, true, true, true, true, false}, 3);
    EXPECT_NE(spread[1][e_ii_index], rough_start(c)[e_ii_index]);
    EXPECT_EQ(spread[1][moment_index], rough_start(c)[moment_index]);

    // The bootstrap's replicas refit it.
    const BootstrapResult boot = bootstrap_fit(in, fit, o, {minimum_bootstrap_replicas, 7, 2});
    ASSERT_TRUE(boot.parameters[e_ii_index].has_value());
    EXPECT_FALSE(boot.parameters[moment_index].has_value());
    EXPECT_LT(relative(boot.parameters[e_ii_index]->mean, c.truth[e_ii_index]), 1e-5);

    // The automatic start keeps the input at its start in every candidate.
    RunInputs automatic = in;
    automatic.start[e_ii_index] = 12.0;
    ParameterFlags given{};
    given[e_ii_index] = true;
    const AutomaticStart screen = automatic_start(automatic, o, given);
    for (const StartCandidate& s : screen.ranked) EXPECT_EQ(s.X[e_ii_index], 12.0);
    std::ostringstream automatic_console;
    const AutomaticFit from_data = fit_from_automatic_start(automatic, o, automatic_console, given);
    EXPECT_LT(relative(from_data.fit.X[e_ii_index], c.truth[e_ii_index]), 1e-5);
}
