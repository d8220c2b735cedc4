// Coexistence just below the model's critical point, solved with the
// saturation solve of the program. Written against the solve's present
// interface (SaturationProblem, solve_saturation_point); kept apart from the
// critical-point tests so that it can follow that interface on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "eos/constants.hpp"
#include "equilibrium/critical_point.hpp"
#include "equilibrium/saturation.hpp"

using namespace vlefit;

namespace {

struct Fluid {
    const char* name;
    int dispersion_kind;  // 0: HR, 1: PC
    int association;
    int site_count;
    double m, v00, u0_K, e_ii_K, kappa, epsilon_K;
};

const Fluid fluids[] = {
    {"PC methane", 1, 0, 0, 1.0, 21.6392, 150.03, 0.0, 0.0, 0.0},
    {"PC n-hexane", 1, 0, 0, 3.0576, 23.33626, 236.77, 0.0, 0.0, 0.0},
    {"PC methanol 2B", 1, 1, 2, 1.5255, 14.35063, 188.9, 0.0, 0.035176, 2899.5},
    {"HR n-hexane", 0, 0, 0, 4.724, 12.475, 202.72, 10.0, 0.0, 0.0},
};

EosModel model_of(const Fluid& fluid) {
    ModelSpec terms;
    terms.dispersion = fluid.dispersion_kind == 0 ? Dispersion::hr : Dispersion::pc;
    terms.association =
        fluid.association == 1 ? static_cast<AssociationScheme>(fluid.site_count) : AssociationScheme::none;
    terms.e_ii_K = fluid.e_ii_K;
    return EosModel(terms, SegmentParameters{fluid.v00, fluid.u0_K, fluid.m, fluid.kappa, fluid.epsilon_K});
}

struct Coexistence {
    bool physical = false;
    double rho_liquid = 0.0, rho_vapour = 0.0;  // mol/cm^3
    double p_liquid = 0.0, p_vapour = 0.0;      // kPa
};

Coexistence coexistence_at(const EosModel& model, const CriticalPoint& cp, double T_K) {
    const DensityGuess guess{1.15 * cp.rho_star, 0.85 * cp.rho_star};
    const SaturationPoint s =
        solve_saturation_point(model, T_K, SolveSettings{1e-10, 200}, guess, vapour_pressure_retries);
    return {is_physical(s.status), s.rho_liquid, s.rho_vapour, s.p_liquid_kPa, s.p_vapour_kPa};
}

// The model is classical: the coexistence curve closes as (rho_l - rho_v) / 2
// = B rho_c (1 - T/Tc)^(1/2), with B near 3 for these models. At 0.999 Tc
// the densities are therefore about 10 % from rho_c (not within 5 %), at
// 0.9999 Tc about 3 %, and the half-widths of the two differ by sqrt(10) only
// when Tc is right.
TEST(CriticalCoexistence, CoexistenceClosesAtTheModelCriticalPoint) {
    for (const Fluid& fluid : fluids) {
        SCOPED_TRACE(fluid.name);
        const EosModel model = model_of(fluid);
        const CriticalPoint cp = model_critical_point(model, 450.0);
        ASSERT_TRUE(cp.found());
        const double rho_c = cp.rho_mol_per_cc;

        double half_width[2] = {0.0, 0.0};
        const double tolerance[2] = {0.12, 0.05};
        const double Tr[2] = {0.999, 0.9999};
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(Tr[k]);
            const Coexistence c = coexistence_at(model, cp, Tr[k] * cp.T_K);
            ASSERT_TRUE(c.physical);
            EXPECT_GT(c.rho_liquid, rho_c);
            EXPECT_LT(c.rho_vapour, rho_c);
            EXPECT_NEAR(c.rho_liquid / rho_c, 1.0, tolerance[k]);
            EXPECT_NEAR(c.rho_vapour / rho_c, 1.0, tolerance[k]);
            EXPECT_NEAR(c.p_liquid / c.p_vapour, 1.0, 1e-8);
            EXPECT_LT(c.p_vapour, cp.p_kPa);
            EXPECT_GT(c.p_vapour, 0.99 * cp.p_kPa);
            half_width[k] = (c.rho_liquid - c.rho_vapour) / (2.0 * rho_c);
        }
        EXPECT_NEAR(half_width[0] / half_width[1], std::sqrt(10.0), 0.01 * std::sqrt(10.0));
    }
}

}  // namespace
