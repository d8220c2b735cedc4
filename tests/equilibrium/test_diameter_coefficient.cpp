// What the single-precision diameter coefficient of d = sigma (1 - 0.12
// exp(-3 u0/T)) does to the model: 0.12f is 0.11999999731779099, 2.2e-8
// below 0.12, which moves d/sigma by 2.7e-9 exp(-3 u0/T), the saturated
// liquid's a_res by up to 4e-9 of itself, saturation pressures by up to 9e-9
// and critical temperatures by 2.5e-9, measured here for published PC and
// HR sets (Gross and Sadowski 2001, 2002; Huang and Radosz 1990) against the
// same models with the double 0.12.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "eos/constants.hpp"
#include "eos/dispersion_pc.hpp"
#include "eos/eos.hpp"
#include "eos/segment.hpp"
#include "equilibrium/saturation.hpp"

using namespace vlefit;

namespace {

// The model's state at T with the diameter coefficient `c` in place of the
// program's: every use of the coefficient goes through the temperature
// factor f (for models without a polar term, whose states take d itself).
EosState state_with(const EosModel& model, double T, double c) {
    EosState s(model, T);
    const double ratio = 1.0 - c * std::exp(-((model.u0_K * 3.0) / T));
    s.f = ratio * ratio * ratio;
    if (model.dispersion == Dispersion::pc) s.pc = pc_dispersion_state(model.m, model.u0_K, T, s.f);
    return s;
}

// dp/drho* over kT (1 for the ideal gas) at reduced density r.
double slope(const EosState& s, double r) {
    const ResidualDerivatives d = eos_residual_derivatives(s, r);
    return 1.0 + d.properties.z_res + r * d.z_res_rho;
}

// The least dp/drho* on the isotherm, between packing fractions 0.05 and 0.4
// (a golden-section search: at the critical temperature it is 0).
double least_slope(const EosModel& model, double T, double c) {
    const EosState s = state_with(model, T, c);
    const double per_eta = 6.0 / (constants::pi * model.m * s.f);
    double a = 0.05 * per_eta, b = 0.4 * per_eta;
    const double g = 0.6180339887498949;
    double x1 = b - g * (b - a), x2 = a + g * (b - a);
    double f1 = slope(s, x1), f2 = slope(s, x2);
    for (int k = 0; k < 120 && b - a > 1e-13 * b; ++k) {
        if (f1 < f2) {
            b = x2, x2 = x1, f2 = f1, x1 = b - g * (b - a), f1 = slope(s, x1);
        } else {
            a = x1, x1 = x2, f1 = f2, x2 = a + g * (b - a), f2 = slope(s, x2);
        }
    }
    return std::min(f1, f2);
}

// The critical temperature: where the least slope of the isotherm is 0,
// by the secant method from T_guess.
double critical_temperature(const EosModel& model, double T_guess, double c) {
    double T0 = T_guess, T1 = 1.01 * T_guess;
    double s0 = least_slope(model, T0, c), s1 = least_slope(model, T1, c);
    for (int k = 0; k < 60 && std::fabs(T1 - T0) > 1e-13 * T1; ++k) {
        const double T2 = T1 - s1 * (T1 - T0) / (s1 - s0);
        T0 = T1, s0 = s1;
        T1 = T2, s1 = least_slope(model, T1, c);
    }
    return T1;
}

struct Published {
    const char* name;
    Dispersion dispersion;
    AssociationScheme association;
    double v00, u0_K, m, kappa, epsilon_K, e_ii_K;
    double Tc_guess;
};

EosModel model_of(const Published& p) {
    ModelSpec terms;
    terms.dispersion = p.dispersion;
    terms.association = p.association;
    terms.e_ii_K = p.e_ii_K;
    return EosModel(terms, SegmentParameters{p.v00, p.u0_K, p.m, p.kappa, p.epsilon_K});
}

const Published published[] = {
    {"methane PC", Dispersion::pc, AssociationScheme::none, 21.63920, 150.03, 1.0, 0, 0, 0, 191.0},
    {"n-hexane PC", Dispersion::pc, AssociationScheme::none, 23.33626, 236.77, 3.0576, 0, 0, 0, 520.0},
    {"carbon dioxide PC", Dispersion::pc, AssociationScheme::none, 9.20095, 169.21, 2.0729, 0, 0, 0, 310.0},
    {"methanol PC 2B", Dispersion::pc, AssociationScheme::two_site, 14.35063, 188.9, 1.5255, 0.035176, 2899.5, 0, 540.0},
    {"methane HR", Dispersion::hr, AssociationScheme::none, 21.576, 190.29, 1.0, 0, 0, 1.0, 191.0},
    {"n-hexane HR", Dispersion::hr, AssociationScheme::none, 12.475, 202.72, 4.724, 0, 0, 10.0, 510.0},
};

const double program_coefficient = constants::diameter_coefficient;  // 0.12f
const double decimal_coefficient = 0.12;

// At the saturated states of the program's model from 0.45 to 0.95 Tc: the
// change of a_res of the liquid relative to itself, and of the saturation
// pressure to first order, d ln p_sat = da_V + dz_V (1 - rho_V/rho_L) - da_L
// (the change of the equilibrium conditions at fixed densities).
TEST(DiameterCoefficient, TheSinglePrecisionValueMovesTheModelByAbout1e8) {
    EXPECT_EQ(program_coefficient, 0.11999999731779099);
    double worst_a = 0.0, worst_p = 0.0, worst_Tc = 0.0;
    for (const Published& p : published) {
        SCOPED_TRACE(p.name);
        const EosModel model = model_of(p);
        const double Tc = critical_temperature(model, p.Tc_guess, program_coefficient);
        const double Tc_decimal = critical_temperature(model, p.Tc_guess, decimal_coefficient);
        EXPECT_EQ(state_with(model, 0.7 * Tc, program_coefficient).f, EosState(model, 0.7 * Tc).f);
        worst_Tc = std::max(worst_Tc, std::fabs(Tc_decimal - Tc) / Tc);
        DensityGuess guess = fixed_start(model.m);
        for (double t : {0.45, 0.55, 0.65, 0.75, 0.85, 0.95}) {
            const double T = t * Tc;
            const SaturationPoint s = solve_saturation_point(model, T, SolveSettings{}, guess, vapour_pressure_retries);
            ASSERT_TRUE(is_physical(s.status)) << T;
            guess = s.next_start;
            const EosState a = state_with(model, T, program_coefficient);
            const EosState b = state_with(model, T, decimal_coefficient);
            const ResidualProperties l = eos_residual(a, guess.liquid), l2 = eos_residual(b, guess.liquid);
            const ResidualProperties v = eos_residual(a, guess.vapour), v2 = eos_residual(b, guess.vapour);
            worst_a = std::max(worst_a, std::fabs(l2.a_res - l.a_res) / std::fabs(l.a_res));
            const double d_ln_p = (v2.a_res - v.a_res) + (v2.z_res - v.z_res) * (1.0 - guess.vapour / guess.liquid) -
                                  (l2.a_res - l.a_res);
            worst_p = std::max(worst_p, std::fabs(d_ln_p));
        }
    }
    // Measured: 3.9e-9, 8.9e-9 and 2.5e-9; above rounding and above 1e-9,
    // far below any data's uncertainty.
    EXPECT_GT(worst_a, 2e-9);
    EXPECT_LT(worst_a, 1e-8);
    EXPECT_GT(worst_p, 5e-9);
    EXPECT_LT(worst_p, 2e-8);
    EXPECT_GT(worst_Tc, 1.5e-9);
    EXPECT_LT(worst_Tc, 5e-9);
}

// Carbon dioxide PC (Gross and Sadowski 2001): the critical temperature of
// the program's model is 310.27679867 K; with the double 0.12 it is 0.6 uK
// higher, which a check of another program's to 1e-6 K notices.
TEST(DiameterCoefficient, CarbonDioxideCriticalTemperature) {
    const EosModel model = model_of(published[2]);
    const double Tc = critical_temperature(model, 310.0, program_coefficient);
    const double Tc_decimal = critical_temperature(model, 310.0, decimal_coefficient);
    EXPECT_NEAR(Tc, 310.27679867, 5e-8);
    EXPECT_NEAR(Tc_decimal - Tc, 5.9e-7, 0.1e-7);
}

}  // namespace
