#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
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
    EosModel model;
    model.dispersion_kind = fluid.dispersion_kind;
    model.polar_kind = fluid.polar_kind;
    model.association = fluid.association;
    model.site_count = fluid.site_count;
    model.m = fluid.m;
    model.v00 = v00_from_sigma(fluid.sigma_A);
    model.sigma_A = segment_diameter_A(model.v00);
    model.u0_K = fluid.u0_K;
    model.e_ii_K = fluid.e_ii_K;
    model.kappa = fluid.kappa;
    model.epsilon_K = fluid.epsilon_K;
    model.moment = fluid.moment;
    model.xp = fluid.xp;
    return model;
}

using DataPoint = test_data::SaturationDataPoint;

std::vector<DataPoint> load_data(const std::string& file) {
    std::vector<DataPoint> points = test_data::load_saturation_data(file);
    EXPECT_EQ(points.size(), 25u) << "data file missing: " << VLEFIT_DATA_DIR << "/" << file;
    return points;
}

// A problem with its own state, error control and console capture.
struct Harness {
    EosModel model;
    SaturationState state;
    SolverErrorControl errors;
    std::ostringstream console;
    SaturationProblem problem;
    explicit Harness(const EosModel& m, double tolerance = 1e-10, int max_iterations = 200)
        : model(m), problem{model, state, tolerance, max_iterations, errors, console} {}
};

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

TEST(SaturationEquations, PenaltiesForInadmissibleAndTrivialPoints) {
    Harness h(model_of(fluids[0]));
    h.state.T = 120.0;
    h.state.n_liquid = 0;
    h.state.n_vapour = 3;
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
        saturation_equations(X, F, 2, h.problem);
        EXPECT_EQ(F[0], c.penalty) << c.x1 << " " << c.x2;
        EXPECT_EQ(F[1], c.penalty) << c.x1 << " " << c.x2;
    }
}

TEST(SaturationEquations, GuardExitLeavesReducedDensitiesAndPreviousPressures) {
    Harness h(model_of(fluids[0]));
    h.state = SaturationState{120.0, 0, 3, 11.0, 12.0, 0.0, 0.0};
    double X[2] = {0.0, 0.25}, F[2];
    saturation_equations(X, F, 2, h.problem);
    EXPECT_EQ(h.state.rho_liquid, 0.0);
    EXPECT_DOUBLE_EQ(h.state.rho_vapour, 0.25e-3);
    EXPECT_EQ(h.state.p_liquid, 11.0);
    EXPECT_EQ(h.state.p_vapour, 12.0);
}

// Every solved point of every model, from near the triple point to 0.92 of
// the critical temperature of the real fluid, is a stable two-phase
// equilibrium: equal pressures, equal chemical potentials, liquid denser.
TEST(SolveSaturationPoint, SolvedPointsArePhaseEquilibria) {
    for (const Fluid& fluid : fluids) {
        SCOPED_TRACE(fluid.name);
        Harness h(model_of(fluid));
        DensityGuess guess{0.8 / fluid.m, 0.001 / fluid.m};
        for (const DataPoint& point : load_data(fluid.data_file)) {
            h.state.T = point.T_K;
            const SaturationOutcome outcome = solve_saturation_point(h.problem, guess, vapour_pressure_settings);
            ASSERT_TRUE(outcome.physical) << "T = " << point.T_K;
            const SaturationState& s = h.state;
            EXPECT_GT(s.rho_liquid, 1.5 * s.rho_vapour) << point.T_K;
            EXPECT_GT(s.p_vapour, 0.0);
            const Phase liquid = phase_at(h.model, point.T_K, s.rho_liquid);
            const Phase vapour = phase_at(h.model, point.T_K, s.rho_vapour);
            EXPECT_NEAR(liquid.mu, vapour.mu, 1e-7) << point.T_K;
            // Pressures compared on the scale of the liquid's rho R T: near
            // the triple point the liquid's Z is a small difference of large
            // terms, so the liquid-side pressure alone carries round-off.
            const double rho_RT = s.rho_liquid * constants::gas_constant_cc_atm * point.T_K * constants::kpa_per_atm;
            EXPECT_NEAR((liquid.p_kPa - vapour.p_kPa) / rho_RT, 0.0, 1e-9) << point.T_K;
            EXPECT_NEAR(vapour.p_kPa / s.p_vapour, 1.0, 1e-12);
            // The new start is the answer.
            const double to_reduced = h.model.sigma_A * h.model.sigma_A * h.model.sigma_A * constants::avogadro_e24;
            EXPECT_NEAR(guess.liquid / (s.rho_liquid * to_reduced), 1.0, 1e-12);
            EXPECT_NEAR(guess.vapour / (s.rho_vapour * to_reduced), 1.0, 1e-12);
        }
        EXPECT_EQ(h.console.str(), "");
    }
}

// Published PC parameters of methane reproduce its saturation data to a few
// percent over the whole range.
TEST(SolveSaturationPoint, MethaneMatchesRealData) {
    Harness h(model_of(fluids[0]));
    DensityGuess guess{0.8, 0.001};
    for (const DataPoint& point : load_data("Methane.csv")) {
        h.state.T = point.T_K;
        ASSERT_TRUE(solve_saturation_point(h.problem, guess, vapour_pressure_settings).physical);
        EXPECT_NEAR(h.state.p_vapour / point.psat_kPa, 1.0, 0.03) << point.T_K;
        EXPECT_NEAR(h.state.rho_liquid / point.rhoL, 1.0, 0.03) << point.T_K;
    }
}

// Above the model's critical temperature there is no equilibrium: exactly one
// message line, with a plain statement, and the start is kept.
TEST(SolveSaturationPoint, SupercriticalTemperatureIsReported) {
    Harness h(model_of(fluids[0]));
    DensityGuess guess{0.3, 0.05};
    h.state.T = 260.0;
    const SaturationOutcome outcome = solve_saturation_point(h.problem, guess, liquid_density_settings);
    EXPECT_FALSE(outcome.physical);
    const std::string out = h.console.str();
    EXPECT_NE(out.find(" icode in dneqnf2 at exit = "), std::string::npos) << out;
    EXPECT_NE(out.find("critical"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_NE(out.find("260.00 K"), std::string::npos) << out;
    EXPECT_EQ(guess.liquid, 0.3);
    EXPECT_EQ(guess.vapour, 0.05);
}

// Start values without a decimal logarithm (zero, negative, not finite)
// restart from the fixed liquid-like and vapour-like pair.
TEST(SolveSaturationPoint, UnusableStartRestartsFromTheFixedPair) {
    const EosModel model = model_of(fluids[1]);
    Harness reference(model);
    reference.state.T = 300.0;
    DensityGuess fixed{0.8 / model.m, 0.001 / model.m};
    ASSERT_TRUE(solve_saturation_point(reference.problem, fixed, vapour_pressure_settings).physical);
    const DensityGuess unusable[] = {{0.0, 0.001}, {0.3, -1.0}, {NAN, 0.001}, {0.3, INFINITY}};
    for (DensityGuess guess : unusable) {
        Harness h(model);
        h.state.T = 300.0;
        ASSERT_TRUE(solve_saturation_point(h.problem, guess, vapour_pressure_settings).physical);
        EXPECT_EQ(h.state.p_vapour, reference.state.p_vapour);
        EXPECT_EQ(h.state.rho_liquid, reference.state.rho_liquid);
    }
}

// The equilibrium located from the equation of state alone, without the
// equation solver (an iteration limit of 0 makes every solver attempt fail at
// once), is the same equilibrium the solver finds, at every point of every
// model from the triple point to 0.92 Tc.
TEST(SolveSaturationPoint, ModelBasedSearchAloneFindsTheSameEquilibrium) {
    for (const Fluid& fluid : fluids) {
        SCOPED_TRACE(fluid.name);
        Harness solver(model_of(fluid));
        Harness search(model_of(fluid), 1e-10, 0);
        DensityGuess solver_guess{0.8 / fluid.m, 0.001 / fluid.m};
        DensityGuess search_guess = solver_guess;
        for (const DataPoint& point : load_data(fluid.data_file)) {
            solver.state.T = search.state.T = point.T_K;
            ASSERT_TRUE(solve_saturation_point(solver.problem, solver_guess, vapour_pressure_settings).physical);
            ASSERT_TRUE(solve_saturation_point(search.problem, search_guess, vapour_pressure_settings).physical)
                << point.T_K;
            EXPECT_NEAR(search.state.p_vapour / solver.state.p_vapour, 1.0, 1e-7) << point.T_K;
            EXPECT_NEAR(search.state.rho_liquid / solver.state.rho_liquid, 1.0, 1e-9) << point.T_K;
            EXPECT_NEAR(search.state.rho_vapour / solver.state.rho_vapour, 1.0, 1e-7) << point.T_K;
        }
        EXPECT_EQ(search.console.str(), "");
    }
}
