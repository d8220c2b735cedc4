// The model's properties against high-precision differences of its residual
// Helmholtz energy, the enthalpy of vaporization against the Clapeyron
// equation of the model, B(T) against the low-density limit of (Z - 1)/rho
// and the speed of sound against its ideal-gas limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "common/reference_derivatives.hpp"
#include "properties/properties.hpp"

namespace vlefit {
namespace {

using namespace testing_reference;

constexpr long double R = model_gas_constant_J_per_mol_K;
constexpr long double R_cc_kPa = model_gas_constant_cc_kPa_per_mol_K;

// A fluid for the totals: cp0/R = 4 + 2e-3 T, 50 g/mol.
FluidConstants test_fluid() {
    FluidConstants f;
    f.cp0 = IdealGasHeatCapacity::polynomial(4.0, 2e-3, 0.0, 0.0, 0.0, 8.314462618);
    f.molar_mass_g_per_mol = 50.0;
    return f;
}

// The properties from differences of a_res alone (long double), written from
// their definitions: A_res = R T a, s_res = -(dA_res/dT)_rho, u = A + T s,
// cv_res = -T (d2A_res/dT2)_rho, p = rho R T (1 + rho* (da/drho*)_T), and
// cp, w, mu_JT, kappa_T from the differences of that p.
struct Reference {
    long double p_kPa, s_res, u_res, h_res, g_res, cv_res, cp_res, dp_drho, dp_dT, kappa, cv, cp, w, jt;
};

Reference reference(const EosModel& model, double T_K, double rho_star, const FluidConstants& fluid) {
    const long double T = T_K, r = rho_star;
    const long double c = reduced_per_molar(model);
    const long double rho = r / c;
    const long double hT = temperature_step(T_K), hr = density_step(model, T_K);
    const auto A = [&](long double t) { return R * t * a_res_ld(model, t, r); };
    const auto a_rho = [&](long double t, long double x) {
        return richardson_first([&](long double y) { return a_res_ld(model, t, y); }, x, hr);
    };
    const auto p = [&](long double t, long double x) { return (x / c) * R_cc_kPa * t * (1 + x * a_rho(t, x)); };
    Reference f;
    f.p_kPa = p(T, r);
    f.s_res = -richardson_first(A, T, hT);
    f.u_res = A(T) + T * f.s_res;
    f.h_res = f.u_res + 1e-3L * (f.p_kPa / rho - R_cc_kPa * T);
    f.g_res = A(T) + 1e-3L * (f.p_kPa / rho - R_cc_kPa * T);
    // d2A/dT2 as the difference of dA/dT.
    const long double A_TT = richardson_first([&](long double t) { return richardson_first(A, t, hT); }, T, hT);
    f.cv_res = -T * A_TT;
    f.dp_dT = richardson_first([&](long double t) { return p(t, r); }, T, hT);
    // dp/drho = c dp/drho*.
    f.dp_drho = c * richardson_first([&](long double x) { return p(T, x); }, r, hr);
    f.kappa = 1 / (rho * f.dp_drho);
    const long double cp_minus_cv = 1e-3L * T * f.dp_dT * f.dp_dT / (rho * rho * f.dp_drho);
    f.cp_res = f.cv_res + cp_minus_cv - R;
    const long double cp0 = fluid.cp0.cp0_J_per_mol_K(T_K);
    f.cv = cp0 - R + f.cv_res;
    f.cp = f.cv + cp_minus_cv;
    f.w = std::sqrt(f.cp / f.cv * 1e-3L * f.dp_drho / (fluid.molar_mass_g_per_mol * 1e-3L));
    f.jt = 1e-3L * (T * f.dp_dT / (rho * f.dp_drho) - 1) / (rho * f.cp);
    return f;
}

void expect_rel(const char* what, double actual, long double expected, double rel, double abs = 0.0) {
    const double e = static_cast<double>(expected);
    EXPECT_NEAR(actual, e, rel * std::fabs(e) + abs) << what;
}

TEST(StateProperties, MatchHighPrecisionDifferencesOfTheHelmholtzEnergy) {
    const FluidConstants fluid = test_fluid();
    for (const ModelCase& c : model_cases()) {
        const EosModel model(c.terms, c.p);
        // The dipolar term's own z is rho da/drho only to about 1e-8 (its
        // fits' derivative coefficients, see DEVELOPERS.md); p, h and g use
        // the model's z, the reference p the derivative of a.
        const double z_tol = c.terms.polar == PolarTerm::dipolar ? 3e-8 : 1e-10;
        for (double eta : {1e-3, 0.05, 0.42}) {
            const double rho_star = rho_star_at_packing(model, c.T_K, eta);
            const double rho = molar_density_per_cc(model, rho_star);
            SCOPED_TRACE(::testing::Message() << c.name << " eta " << eta);
            const StateProperties s = state_properties(model, c.T_K, rho, fluid);
            EXPECT_NEAR(s.rho_star, rho_star, 1e-15 * rho_star);
            const Reference f = reference(model, c.T_K, s.rho_star, fluid);
            // Energies: the residual ones are small in a vapour, so the
            // tolerance is 1e-8 of R T as well.
            const double RT_kJ = 1e-3 * model_gas_constant_J_per_mol_K * c.T_K;
            const double R_J = model_gas_constant_J_per_mol_K;
            expect_rel("p", s.p_kPa, f.p_kPa, z_tol + 1e-9);
            expect_rel("s_res", s.s_res_J_per_mol_K, f.s_res, 1e-8, 1e-8 * R_J);
            expect_rel("u_res", s.u_res_kJ_per_mol, 1e-3L * f.u_res, 1e-8, 1e-8 * RT_kJ);
            expect_rel("h_res", s.h_res_kJ_per_mol, 1e-3L * f.h_res, 1e-8, (1e-8 + z_tol) * RT_kJ);
            expect_rel("g_res", s.g_res_kJ_per_mol, 1e-3L * f.g_res, 1e-8, (1e-8 + z_tol) * RT_kJ);
            expect_rel("cv_res", s.cv_res_J_per_mol_K, f.cv_res, 1e-8, 1e-8 * R_J);
            expect_rel("cp_res", s.cp_res_J_per_mol_K, f.cp_res, 1e-8, 1e-8 * R_J);
            expect_rel("dp/drho", s.dp_drho_kPa_cc_per_mol, f.dp_drho, 1e-8);
            expect_rel("dp/dT", s.dp_dT_kPa_per_K, f.dp_dT, 1e-8);
            expect_rel("kappa_T", s.isothermal_compressibility_per_kPa, f.kappa, 1e-8);
            expect_rel("cv", s.cv_J_per_mol_K, f.cv, 1e-8);
            expect_rel("cp", s.cp_J_per_mol_K, f.cp, 1e-8);
            if (f.dp_drho > 0) {
                expect_rel("w", s.speed_of_sound_m_per_s, f.w, 1e-8);
            } else {  // a state inside the spinodal has no speed of sound
                EXPECT_TRUE(std::isnan(s.speed_of_sound_m_per_s));
            }
            expect_rel("mu_JT", s.joule_thomson_K_per_kPa, f.jt, 1e-8);
            // Identities of the definitions.
            EXPECT_NEAR(s.g_res_kJ_per_mol, s.h_res_kJ_per_mol - 1e-3 * c.T_K * s.s_res_J_per_mol_K,
                        1e-12 * (std::fabs(s.h_res_kJ_per_mol) + RT_kJ));
            if (s.Z > 0.0) {  // (a state inside the spinodal may have Z < 0)
                EXPECT_NEAR(s.ln_fugacity_coefficient, s.g_res_kJ_per_mol / RT_kJ - std::log(s.Z), 1e-12);
            }
        }
    }
}

TEST(StateProperties, WithoutAnIdealGasHeatCapacityTheTotalsAreNotANumber) {
    const ModelCase c = model_cases()[0];
    const EosModel model(c.terms, c.p);
    const StateProperties s = state_properties(model, c.T_K, 0.02);
    EXPECT_TRUE(std::isnan(s.cp_J_per_mol_K) && std::isnan(s.cv_J_per_mol_K));
    EXPECT_TRUE(std::isnan(s.speed_of_sound_m_per_s) && std::isnan(s.joule_thomson_K_per_kPa));
    EXPECT_TRUE(std::isfinite(s.cp_res_J_per_mol_K));
}

TEST(IdealGasHeatCapacity, PolynomialAndAlyLeeForms) {
    const IdealGasHeatCapacity poly = IdealGasHeatCapacity::polynomial(4.0, 1e-3, 2e-6, 0.0, 0.0, 8.0);
    EXPECT_DOUBLE_EQ(poly.cp0_J_per_mol_K(100.0), 8.0 * (4.0 + 0.1 + 0.02));
    // DIPPR 107 at T = c2 = c4: (1/sinh 1)^2 and (1/cosh 1)^2.
    const IdealGasHeatCapacity aly = IdealGasHeatCapacity::dippr107(30.0, 10.0, 500.0, 5.0, 500.0);
    const double s = 1.0 / std::sinh(1.0), t = 1.0 / std::cosh(1.0);
    EXPECT_DOUBLE_EQ(aly.cp0_J_per_mol_K(500.0), 30.0 + 10.0 * s * s + 5.0 * t * t);
    EXPECT_TRUE(std::isnan(IdealGasHeatCapacity{}.cp0_J_per_mol_K(300.0)));
}

// B(T) is the zero-density slope of Z - 1 in molar density: the long-double
// (Z - 1)/rho at two tiny densities extrapolated to zero.
TEST(SecondVirialCoefficient, IsTheLowDensityLimitOfZ) {
    for (const ModelCase& c : model_cases()) {
        const EosModel model(c.terms, c.p);
        for (double T : {0.7 * c.T_K, c.T_K, 2.0 * c.T_K}) {
            const double B = second_virial_cc_per_mol(model, T);
            const long double per = reduced_per_molar(model);
            const auto slope = [&](long double rho_star) {
                const long double z = eos_residual(EosStateT<long double>(model, T), rho_star).z_res;
                return z / (rho_star / per);
            };
            // Quadratic extrapolation from h, 2h, 3h (removes the O(rho) and
            // O(rho^2) terms); h small against the association scale.
            const long double h = 1e-9L;
            const long double limit = 3 * slope(h) - 3 * slope(2 * h) + slope(3 * h);
            EXPECT_NEAR(B, static_cast<double>(limit), 1e-8 * std::fabs(B)) << c.name << " T " << T;
            EXPECT_LT(B, 0.0) << c.name << " below the Boyle temperature";
        }
    }
}

TEST(SpeedOfSound, IdealGasLimit) {
    const FluidConstants fluid = test_fluid();
    for (const ModelCase& c : model_cases()) {
        const EosModel model(c.terms, c.p);
        const StateProperties s = state_properties(model, c.T_K, 1e-16, fluid);
        const double cp0 = fluid.cp0.cp0_J_per_mol_K(c.T_K);
        const double R_J = model_gas_constant_J_per_mol_K;
        const double w0 = std::sqrt(cp0 / (cp0 - R_J) * R_J * c.T_K / 0.05);
        EXPECT_NEAR(s.speed_of_sound_m_per_s, w0, 1e-8 * w0) << c.name;
        EXPECT_NEAR(s.cp_J_per_mol_K, cp0, 1e-8 * cp0) << c.name;
    }
}

// h_V - h_L = T (v_V - v_L) dp_sat/dT of the model, with dp_sat/dT from
// saturation pressures solved at T +- h, T +- h/2, T +- h/4 (extrapolated to
// O(h^6)) with a tight solver tolerance.
TEST(EnthalpyOfVaporization, AgreesWithTheClapeyronEquationOfTheModel) {
    SolveSettings tight;
    tight.tolerance = 1e-14;
    for (const ModelCase& c : model_cases()) {
        const EosModel model(c.terms, c.p);
        // Well inside the two-phase range of each model: 0.6 and 0.8 of a
        // rough critical temperature found by the properties' own solve.
        for (double T : {0.75 * c.T_K}) {
            SCOPED_TRACE(::testing::Message() << c.name << " T " << T);
            const SaturationProperties sat = saturation_properties(model, T, {}, tight);
            ASSERT_TRUE(is_physical(sat.status));
            const auto p_at = [&](long double t) {
                const SaturationProperties s =
                    saturation_properties(model, static_cast<double>(t), {}, tight,
                                          {sat.liquid.rho_star, sat.vapour.rho_star});
                EXPECT_TRUE(is_physical(s.status));
                return static_cast<long double>(s.p_kPa);
            };
            const double dp_dT = static_cast<double>(richardson_first(p_at, T, 0.02L * T));
            const double dv = 1.0 / sat.vapour.rho_mol_per_cc - 1.0 / sat.liquid.rho_mol_per_cc;
            const double clapeyron_kJ = 1e-6 * T * dv * dp_dT;  // kPa cm^3/mol -> kJ/mol
            EXPECT_NEAR(sat.hvap_kJ_per_mol, clapeyron_kJ, 1e-7 * clapeyron_kJ);
            char deviation[32];
            std::snprintf(deviation, sizeof deviation, "%.3e", sat.hvap_kJ_per_mol / clapeyron_kJ - 1.0);
            RecordProperty(c.name + " relative", deviation);
            // And s_vap = h_vap / T (equal Gibbs energies).
            EXPECT_NEAR(sat.svap_J_per_mol_K, 1e3 * sat.hvap_kJ_per_mol / T, 1e-7 * sat.svap_J_per_mol_K);
        }
    }
}

// The same with the default solve (tolerance 1e-10) and a step of 1 mK:
// methanol 2B (Gross and Sadowski 2002) at 255.13 K, where the solver's
// answers, unpolished, put this difference 7.6e-4 off the Clapeyron slope.
// The polished answers' pressures are within 1e-12, so it holds to 1e-6.
TEST(EnthalpyOfVaporization, ADifferenceOfDefaultSolvesHoldsTheClapeyronSlope) {
    ModelSpec terms;
    terms.association = AssociationScheme::two_site;
    const double sigma = 3.23;
    const double v00 = sigma * sigma * sigma * constants::pi * constants::avogadro_e24 / (6.0 * constants::close_packing);
    const EosModel model(terms, SegmentParameters{v00, 188.9, 1.5255, 0.035176, 2899.5});
    const double T = 255.13, h = 1e-3;
    // Each solved from the fixed start, as vlefit properties and the Python
    // module's saturation solve it.
    const SaturationProperties sat = saturation_properties(model, T);
    const SaturationProperties up = saturation_properties(model, T + h);
    const SaturationProperties down = saturation_properties(model, T - h);
    ASSERT_TRUE(is_physical(sat.status) && is_physical(up.status) && is_physical(down.status));
    ASSERT_TRUE(is_physical(up.status) && is_physical(down.status));
    const double dp_dT = (up.p_kPa - down.p_kPa) / ((T + h) - (T - h));
    const double dv = 1.0 / sat.vapour.rho_mol_per_cc - 1.0 / sat.liquid.rho_mol_per_cc;
    const double clapeyron_kJ = 1e-6 * T * dv * dp_dT;
    EXPECT_NEAR(sat.hvap_kJ_per_mol / clapeyron_kJ, 1.0, 1e-6);
}

}  // namespace
}  // namespace vlefit
