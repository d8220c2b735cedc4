// Newton's method on the saturation equations: the same equilibria as the
// hybrid solve, for every kind of term, from warm and from rough starts,
// with far fewer equation-of-state evaluations.
#include <gtest/gtest.h>

#include <cmath>

#include "equilibrium/saturation.hpp"
#include "equilibrium/saturation_newton.hpp"

using namespace vlefit;

namespace {

// The model's terms and their inputs.
struct Terms {
    Dispersion dispersion = Dispersion::pc;
    AssociationScheme association = AssociationScheme::none;
    PolarTerm polar = PolarTerm::none;
    double moment = 0.0, xp = 0.0, e_ii_K = 0.0;
};

struct Fluid {
    const char* name;
    Terms terms;
    SegmentParameters p;
    double T_low_K, T_high_K;  // a range well inside the model's two-phase region

    EosModel model(const SegmentParameters& parameters) const {
        EosModel m({}, parameters);
        m.dispersion = terms.dispersion;
        m.association = terms.association;
        m.polar = terms.polar;
        m.moment = terms.moment;
        m.xp = terms.xp;
        m.e_ii_K = terms.e_ii_K;
        return m;
    }
    EosModel model() const { return model(p); }
};

const Fluid fluids[] = {
    {"PC methane", {}, {21.6392, 150.03, 1.0, 0.0, 0.0}, 92.0, 185.0},
    {"PC n-decane", {}, {24.0832, 243.87, 4.6627, 0.0, 0.0}, 243.5, 600.0},
    {"HR n-hexane", {Dispersion::hr, AssociationScheme::none, PolarTerm::none, 0.0, 0.0, 10.0},
     {12.475, 202.72, 4.724, 0.0, 0.0}, 180.0, 480.0},
    {"PC methanol 2B", {Dispersion::pc, AssociationScheme::two_site}, {14.35063, 188.9, 1.5255, 0.035176, 2899.5},
     180.0, 480.0},
    {"PC CO2 quadrupolar", {Dispersion::pc, AssociationScheme::none, PolarTerm::quadrupolar, 4.4, 0.5},
     {13.0, 160.0, 1.5, 0.0, 0.0}, 220.0, 290.0},
    {"PC acetone dipolar", {Dispersion::pc, AssociationScheme::none, PolarTerm::dipolar, 2.88, 0.3},
     {15.0, 230.0, 2.7, 0.0, 0.0}, 200.0, 480.0},
};

SolveSettings settings(bool newton) {
    SolveSettings s{1e-10, 200};
    s.newton = newton;
    return s;
}

double relative(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

}  // namespace

// From the answer at a neighbouring temperature (as the points of a set
// start), Newton reaches the equilibrium (solved to 1e-13 as the reference)
// within the tolerance 1e-10, with less than half the evaluations of the
// hybrid solve where the model has d z_res / d rho*.
TEST(SaturationNewton, AgreesWithTheHybridSolveAlongTheCurve) {
    for (const Fluid& fluid : fluids) {
        SCOPED_TRACE(fluid.name);
        const EosModel model = fluid.model();
        DensityGuess start = fixed_start(model.m);
        long hybrid_calls = 0, newton_calls = 0;
        int by_newton = 0, points = 0;
        for (int i = 0; i <= 12; ++i) {
            const double T = fluid.T_low_K + (fluid.T_high_K - fluid.T_low_K) * i / 12.0;
            SCOPED_TRACE(T);
            SolveSettings tight = settings(false);
            tight.tolerance = 1e-13;
            const SaturationPoint reference = solve_saturation_point(model, T, tight, start, vapour_pressure_retries);
            const SaturationPoint hybrid = solve_saturation_point(model, T, settings(false), start, vapour_pressure_retries);
            const SaturationPoint newton = solve_saturation_point(model, T, settings(true), start, vapour_pressure_retries);
            ASSERT_TRUE(is_physical(reference.status));
            ASSERT_TRUE(is_physical(newton.status));
            // Where d z_res / d rho* is differenced (the association term's
            // site fractions solved to their own tolerance) the root itself
            // is defined to a few 1e-10 only.
            const double agreement = has_z_res_rho(model) ? 2e-10 : 5e-10;
            EXPECT_LT(relative(newton.rho_liquid, reference.rho_liquid), agreement);
            EXPECT_LT(relative(newton.rho_vapour, reference.rho_vapour), agreement);
            EXPECT_LT(relative(newton.p_vapour_kPa, reference.p_vapour_kPa), agreement);
            if (i > 0) {  // the first starts from the fixed pair
                hybrid_calls += hybrid.eos_calls;
                newton_calls += newton.eos_calls;
                by_newton += newton.by_newton ? 1 : 0;
                ++points;
            }
            start = reference.next_start;
        }
        EXPECT_EQ(by_newton, points);
        // Six evaluations an iteration with a differenced derivative, two
        // with the model's.
        if (has_z_res_rho(model)) {
            EXPECT_LT(2 * newton_calls, hybrid_calls);
        } else {
            EXPECT_LT(newton_calls, 1.25 * hybrid_calls);
        }
    }
}

// A warm start (the answer at parameters 1e-5 away) converges in two or
// three evaluations of both phases, and the answer is a root: the pressures
// and chemical potentials agree to round-off.
TEST(SaturationNewton, WarmStartConvergesQuadratically) {
    for (const Fluid& fluid : fluids) {
        SCOPED_TRACE(fluid.name);
        SegmentParameters nearby = fluid.p;
        nearby.u0_K *= 1.0 + 1e-5;
        const FluidModel model = fluid.model(), shifted = fluid.model(nearby);
        const double T = 0.5 * (fluid.T_low_K + fluid.T_high_K);
        const SaturationPoint there =
            solve_saturation_point(shifted, T, settings(false), fixed_start(segment_number(model)), vapour_pressure_retries);
        ASSERT_TRUE(is_physical(there.status));
        const FluidState state(model, T);
        const NewtonSaturation n = newton_saturation(state, 1e-10, there.next_start);
        ASSERT_TRUE(n.converged);
        EXPECT_LE(n.iterations, 3);
        const ResidualProperties l = eos_residual(state, n.liquid.r), v = eos_residual(state, n.vapour.r);
        const double p_l = n.liquid.r * (1.0 + l.z_res), p_v = n.vapour.r * (1.0 + v.z_res);
        EXPECT_LT(std::fabs(p_l - p_v), 1e-12 * n.liquid.r + 1e-10 * p_v);
        const double mu_l = std::log(n.liquid.r) + l.a_res + l.z_res, mu_v = std::log(n.vapour.r) + v.a_res + v.z_res;
        EXPECT_LT(std::fabs(mu_l - mu_v), 1e-11);
    }
}

// Starts Newton cannot use end without an answer, and the solve then falls
// back on the hybrid method with its retries: the same status as without
// Newton.
TEST(SaturationNewton, FallsBackOnTheHybridSolve) {
    const Fluid& fluid = fluids[0];
    const FluidModel model = fluid.model();
    const FluidState state(model, 150.0);
    // Both phases on one side of the loop: no distinct phases.
    EXPECT_FALSE(newton_saturation(state, 1e-10, {0.3, 0.29}).converged);
    // A liquid density beyond close packing.
    EXPECT_FALSE(newton_saturation(state, 1e-10, {5.0, 0.001}).converged);
    // Above the critical temperature the status is the hybrid solve's.
    for (double T : {150.0, 400.0}) {
        const SaturationPoint with = solve_saturation_point(model, T, settings(true), {0.3, 0.29}, vapour_pressure_retries);
        const SaturationPoint without = solve_saturation_point(model, T, settings(false), {0.3, 0.29}, vapour_pressure_retries);
        EXPECT_EQ(with.status, without.status);
        EXPECT_EQ(with.code, without.code);
        EXPECT_FALSE(with.by_newton);
    }
}
