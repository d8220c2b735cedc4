// The single-phase state at (T, p): the root solves p(T, rho) = p to
// rounding, above the critical temperature there is one, below it the
// liquid above the vapour pressure and the vapour below it, and at the
// vapour pressure both are the coexisting phases of the saturation solve.
#include <gtest/gtest.h>

#include <cmath>

#include "eos/eos.hpp"
#include "eos/segment.hpp"
#include "properties/pressure_state.hpp"
#include "properties/properties.hpp"

namespace {

using namespace vlefit;

struct Case {
    const char* name;
    ModelSpec terms;
    SegmentParameters p;
    double T_K;  // below the model's critical temperature
};

ModelSpec terms(Dispersion d, AssociationScheme a = AssociationScheme::none, double e_ii = 0.0) {
    ModelSpec t;
    t.dispersion = d;
    t.association = a;
    t.e_ii_K = e_ii;
    return t;
}

const Case cases[] = {
    {"methane PC", terms(Dispersion::pc), {segment_volume_cc_per_mol(3.7039), 150.03, 1.0, 0.0, 0.0}, 150.0},
    {"methanol PC 2B", terms(Dispersion::pc, AssociationScheme::two_site),
     {segment_volume_cc_per_mol(3.23), 188.9, 1.5255, 0.035176, 2899.5}, 400.0},
    {"hexane HR", terms(Dispersion::hr, AssociationScheme::none, 10.0), {22.0, 210.0, 3.5, 0.0, 0.0}, 420.0},
};

TEST(DensityAtPressure, RootsAreTheStablePhaseAndMeetTheSaturationPoint) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EosModel model(c.terms, c.p);
        const SaturationProperties sat = saturation_properties(model, c.T_K);
        ASSERT_TRUE(is_physical(sat.status));
        for (double factor : {3.0, 1.0 + 1e-6, 1.0 - 1e-6, 0.3}) {
            SCOPED_TRACE(factor);
            const double p = sat.p_kPa * factor;
            const PressureState s = density_at_pressure(model, c.T_K, p);
            ASSERT_TRUE(s.found);
            if (std::fabs(factor - 1.0) < 1e-5) {
                EXPECT_EQ(s.roots, 2);  // both phases exist near the vapour pressure
            }
            const StateProperties at = state_properties(model, c.T_K, s.rho_mol_per_cc);
            EXPECT_NEAR(at.p_kPa, p, 1e-9 * p);
            EXPECT_GT(at.dp_drho_kPa_cc_per_mol, 0.0);
            // Above the vapour pressure the liquid is stable, below it the vapour.
            if (s.roots == 2) {
                EXPECT_EQ(s.dense, factor > 1.0);
            }
            if (factor > 1.0) {
                EXPECT_GE(s.rho_mol_per_cc, sat.liquid.rho_mol_per_cc * (1.0 - 1e-4));
            } else {
                EXPECT_LE(s.rho_mol_per_cc, sat.vapour.rho_mol_per_cc * (1.0 + 1e-4));
            }
            const double phase = factor > 1.0 ? sat.liquid.rho_mol_per_cc : sat.vapour.rho_mol_per_cc;
            if (std::fabs(factor - 1.0) < 1e-5) {
                EXPECT_NEAR(s.rho_mol_per_cc, phase, 1e-4 * phase);
            }
        }
        // Far above the critical temperature: one root, a gas.
        const PressureState hot = density_at_pressure(model, 3.0 * c.T_K, 100.0);
        ASSERT_TRUE(hot.found);
        EXPECT_EQ(hot.roots, 1);
        EXPECT_NEAR(state_properties(model, 3.0 * c.T_K, hot.rho_mol_per_cc).p_kPa, 100.0, 1e-9);
        EXPECT_FALSE(density_at_pressure(model, c.T_K, -1.0).found);
    }
}

}  // namespace
