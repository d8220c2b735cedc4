#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/fluid_data.hpp"
#include "eos/constants.hpp"
#include "equilibrium/saturation.hpp"

using namespace vlefit;

namespace {

using test_data::v00_from_sigma;

struct Fluid {
    const char* name;
    const char* data_file;  // saturation data in the shared data folder
    int dispersion_kind, polar_kind, association, site_count;
    double m, sigma_A, u0_K, e_ii_K, kappa, epsilon_K, moment, xp;
};

EosModel model_of(const Fluid& fluid) {
    ModelSpec terms;
    terms.dispersion = fluid.dispersion_kind == 0 ? Dispersion::hr : Dispersion::pc;
    terms.polar = fluid.polar_kind == 1   ? PolarTerm::dipolar
                 : fluid.polar_kind == 2 ? PolarTerm::quadrupolar
                                         : PolarTerm::none;
    terms.association =
        fluid.association == 1 ? static_cast<AssociationScheme>(fluid.site_count) : AssociationScheme::none;
    terms.e_ii_K = fluid.e_ii_K;
    terms.moment = fluid.moment;
    terms.xp = fluid.xp;
    return EosModel(terms, SegmentParameters{v00_from_sigma(fluid.sigma_A), fluid.u0_K, fluid.m,
                                            fluid.kappa, fluid.epsilon_K});
}

using DataPoint = test_data::SaturationDataPoint;

std::vector<DataPoint> load_data(const std::string& file) {
    std::vector<DataPoint> points = test_data::load_saturation_data(file);
    EXPECT_EQ(points.size(), 25u) << "data file missing: " << VLEFIT_DATA_DIR << "/" << file;
    return points;
}

const SolveSettings settings{1e-10, 200};

// Chemical potential over kT (up to a function of T) and pressure in kPa of
// one phase at molar density rho (mol/cm^3), straight from the equation of state.
struct Phase {
    double mu, p_kPa;
};
Phase phase_at(const EosModel& model, double T, double rho) {
    const double rho_star = rho * model.sigma_A * model.sigma_A * model.sigma_A * constants::avogadro_e24;
    const ResidualProperties r = eos_residual(model, T, rho_star);
    return {std::log(rho) + r.a_res + r.z_res,
            (1.0 + r.z_res) * rho * constants::gas_constant_cc_atm * T * constants::kpa_per_atm};
}

// Published parameter sets (PC: Gross & Sadowski; HR: Huang & Radosz) and,
// for the polar models, rough sets with a fraction of polar segments.
const Fluid fluids[] = {
    {"methane PC", "Methane.csv", 1, 0, 0, 0, 1.0, 3.7039, 150.03, 0, 0, 0, 0, 0},
    {"n-hexane PC", "n-Hexane.csv", 1, 0, 0, 0, 3.0576, 3.7983, 236.77, 0, 0, 0, 0, 0},
    {"n-hexane HR", "n-Hexane.csv", 0, 0, 0, 0, 4.724, 3.08266, 202.72, 10.0, 0, 0, 0, 0},
    {"methanol PC 2B", "Methanol.csv", 1, 0, 1, 2, 1.5255, 3.23, 188.9, 0, 0.035176, 2899.5, 0, 0},
    {"water PC 4C", "Water.csv", 1, 0, 1, 4, 1.5, 2.6273, 180.3, 0, 0.0942, 1804.22, 0, 0},
    {"water HR 3B", "Water.csv", 0, 0, 1, 3, 1.179, 2.86360, 528.17, 1.0, 0.01593, 1809.0, 0, 0},
    {"acetone PC dipolar", "Acetone.csv", 1, 1, 0, 0, 2.7447, 3.2742, 232.99, 0, 0, 0, 2.88, 0.3},
    {"CO2 PC quadrupolar", "CarbonDioxide.csv", 1, 2, 0, 0, 1.5131, 3.1869, 163.33, 0, 0, 0, 4.4, 0.5},
};

}  // namespace

TEST(ScaleExponent, BringsStartValuesIntoOneDecade) {
    const struct {
        double start;
        int exponent;
        double scaled;
    } cases[] = {{5e-4, 3, 0.5}, {0.05, 1, 0.5}, {0.5, 0, 0.5}, {2.0, 0, 2.0}, {20.0, -1, 2.0}};
    for (const auto& c : cases) {
        EXPECT_EQ(scale_exponent(c.start), c.exponent) << c.start;
        EXPECT_DOUBLE_EQ(std::pow(10.0, scale_exponent(c.start)) * c.start, c.scaled) << c.start;
    }
}

// Start values far outside any density (from extreme segment numbers) or
// without a logarithm keep the exponent defined and 10^n finite.
TEST(ScaleExponent, ExtremeStartValuesAreHeldAtTheLimit) {
    const struct {
        double start;
        int exponent;
    } cases[] = {{INFINITY, -300}, {1.797e308, -300}, {4e-310, 300}, {0.0, 300}, {NAN, -300}};
    for (const auto& c : cases) {
        EXPECT_EQ(scale_exponent(c.start), c.exponent) << c.start;
        EXPECT_TRUE(std::isfinite(std::pow(10.0, scale_exponent(c.start)))) << c.start;
    }
}

TEST(SaturationEquations, PenaltiesForInadmissibleAndTrivialPoints) {
    const FluidModel model = model_of(fluids[0]);
    const SaturationEquations eq{model, 120.0, 0, 3};
    const struct {
        double x1, x2, penalty;
    } cases[] = {
        {0.0, 0.5, inadmissible_penalty},    {0.5, 0.0, inadmissible_penalty},
        {-0.1, 0.5, inadmissible_penalty},   {NAN, 0.5, inadmissible_penalty},
        {5.0, 0.5, inadmissible_penalty},    // eta above 1
        {0.5, 500.0, trivial_penalty},       // both variables describe one density
    };
    for (const auto& c : cases) {
        double X[2] = {c.x1, c.x2}, F[2] = {0, 0};
        saturation_equations(X, F, eq);
        EXPECT_EQ(F[0], c.penalty) << c.x1 << " " << c.x2;
        EXPECT_EQ(F[1], c.penalty) << c.x1 << " " << c.x2;
    }
}

// Every solved point of every model, from near the triple point to 0.92 of
// the critical temperature of the real fluid, is a stable two-phase
// equilibrium: equal pressures, equal chemical potentials, liquid denser.
TEST(SolveSaturationPoint, SolvedPointsArePhaseEquilibria) {
    for (const Fluid& fluid : fluids) {
        SCOPED_TRACE(fluid.name);
        const EosModel model = model_of(fluid);
        DensityGuess guess = fixed_start(fluid.m);
        for (const DataPoint& point : load_data(fluid.data_file)) {
            const SaturationPoint s =
                solve_saturation_point(model, point.T_K, settings, guess, vapour_pressure_retries);
            ASSERT_TRUE(is_physical(s.status)) << "T = " << point.T_K;
            EXPECT_GT(s.rho_liquid, 1.5 * s.rho_vapour) << point.T_K;
            EXPECT_GT(s.p_vapour_kPa, 0.0);
            const Phase liquid = phase_at(model, point.T_K, s.rho_liquid);
            const Phase vapour = phase_at(model, point.T_K, s.rho_vapour);
            EXPECT_NEAR(liquid.mu, vapour.mu, 1e-7) << point.T_K;
            // Pressures compared on the scale of the liquid's rho R T: near
            // the triple point the liquid's Z is a small difference of large
            // terms, so the liquid-side pressure alone carries round-off.
            const double rho_RT = s.rho_liquid * constants::gas_constant_cc_atm * point.T_K * constants::kpa_per_atm;
            EXPECT_NEAR((liquid.p_kPa - vapour.p_kPa) / rho_RT, 0.0, 1e-9) << point.T_K;
            EXPECT_NEAR(vapour.p_kPa / s.p_vapour_kPa, 1.0, 1e-12);
            // The next start is the answer.
            const double to_reduced = model.sigma_A * model.sigma_A * model.sigma_A * constants::avogadro_e24;
            EXPECT_NEAR(s.next_start.liquid / (s.rho_liquid * to_reduced), 1.0, 1e-12);
            EXPECT_NEAR(s.next_start.vapour / (s.rho_vapour * to_reduced), 1.0, 1e-12);
            guess = s.next_start;
        }
    }
}

// Published PC parameters of methane reproduce its saturation data to a few
// percent over the whole range.
TEST(SolveSaturationPoint, MethaneMatchesRealData) {
    const EosModel model = model_of(fluids[0]);
    DensityGuess guess{0.8, 0.001};
    for (const DataPoint& point : load_data("Methane.csv")) {
        const SaturationPoint s =
            solve_saturation_point(model, point.T_K, settings, guess, vapour_pressure_retries);
        ASSERT_TRUE(is_physical(s.status));
        EXPECT_NEAR(s.p_vapour_kPa / point.psat_kPa, 1.0, 0.03) << point.T_K;
        EXPECT_NEAR(s.rho_liquid / point.rhoL, 1.0, 0.03) << point.T_K;
        guess = s.next_start;
    }
}

// Above the model's critical temperature there is no equilibrium: the point
// says so, and the next point starts where this one did.
TEST(SolveSaturationPoint, SupercriticalTemperatureIsReported) {
    const EosModel model = model_of(fluids[0]);
    const SaturationPoint s =
        solve_saturation_point(model, 260.0, settings, DensityGuess{0.3, 0.05}, liquid_density_retries);
    EXPECT_EQ(s.status, PointStatus::above_critical);
    EXPECT_NE(s.code, 0);
    EXPECT_EQ(s.next_start.liquid, 0.3);
    EXPECT_EQ(s.next_start.vapour, 0.05);
    // One state stands for both phases.
    EXPECT_EQ(s.rho_liquid, s.rho_vapour);
    EXPECT_TRUE(std::isfinite(s.p_vapour_kPa));
}

// Start values without a decimal logarithm (zero, negative, not finite)
// restart from the fixed liquid-like and vapour-like pair.
TEST(SolveSaturationPoint, UnusableStartRestartsFromTheFixedPair) {
    const EosModel model = model_of(fluids[1]);
    const SaturationPoint reference =
        solve_saturation_point(model, 300.0, settings, fixed_start(model.m), vapour_pressure_retries);
    ASSERT_TRUE(is_physical(reference.status));
    const DensityGuess unusable[] = {{0.0, 0.001}, {0.3, -1.0}, {NAN, 0.001}, {0.3, INFINITY}};
    for (DensityGuess guess : unusable) {
        const SaturationPoint s = solve_saturation_point(model, 300.0, settings, guess, vapour_pressure_retries);
        ASSERT_TRUE(is_physical(s.status));
        EXPECT_EQ(s.p_vapour_kPa, reference.p_vapour_kPa);
        EXPECT_EQ(s.rho_liquid, reference.rho_liquid);
    }
}

// A segment number so extreme that even the fixed pair has no logarithm:
// the point fails plainly, without a solve.
TEST(SolveSaturationPoint, NoUsableStartAtAllFailsThePoint) {
    Fluid fluid = fluids[0];
    for (double m : {1e-310, 0.0}) {
        fluid.m = m;
        const EosModel model = model_of(fluid);
        const SaturationPoint s =
            solve_saturation_point(model, 120.0, settings, fixed_start(m), vapour_pressure_retries);
        EXPECT_EQ(s.status, PointStatus::failed) << m;
        EXPECT_TRUE(std::isnan(s.p_vapour_kPa)) << m;
    }
}

// The equilibrium located from the equation of state alone, without the
// equation solver (an iteration limit of 0 makes every solver attempt fail at
// once), is the same equilibrium the solver finds, at every point of every
// model from the triple point to 0.92 Tc.
TEST(SolveSaturationPoint, ModelBasedSearchAloneFindsTheSameEquilibrium) {
    const SolveSettings search_only{1e-10, 0};
    for (const Fluid& fluid : fluids) {
        SCOPED_TRACE(fluid.name);
        const EosModel model = model_of(fluid);
        DensityGuess solver_guess = fixed_start(fluid.m);
        DensityGuess search_guess = solver_guess;
        for (const DataPoint& point : load_data(fluid.data_file)) {
            const SaturationPoint solver =
                solve_saturation_point(model, point.T_K, settings, solver_guess, vapour_pressure_retries);
            const SaturationPoint search = solve_saturation_point(model, point.T_K, search_only,
                                                                  search_guess, vapour_pressure_retries);
            ASSERT_TRUE(is_physical(solver.status)) << point.T_K;
            ASSERT_EQ(search.status, PointStatus::model_search) << point.T_K;
            EXPECT_NEAR(search.p_vapour_kPa / solver.p_vapour_kPa, 1.0, 1e-7) << point.T_K;
            EXPECT_NEAR(search.rho_liquid / solver.rho_liquid, 1.0, 1e-9) << point.T_K;
            EXPECT_NEAR(search.rho_vapour / solver.rho_vapour, 1.0, 1e-7) << point.T_K;
            solver_guess = solver.next_start;
            search_guess = search.next_start;
        }
    }
}
