// Binary phase diagrams traced by continuation: through an azeotrope on an
// isotherm and an isobar, to the critical point of methane + ethane (against
// the curve of bubble points traced from the pure end), and the
// liquid-liquid and three-phase branches of methanol + cyclohexane against
// the flash and the three-phase pressure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "mixture/binary_equilibrium.hpp"
#include "mixture/equilibria_n.hpp"
#include "mixture/flash.hpp"
#include "mixture/trace.hpp"
#include "mixture_fluids.hpp"

using namespace vlefit;
using namespace vlefit::mixture_test;

namespace {

// Gross and Sadowski, Ind. Eng. Chem. Res. 40 (2001) 1244, table 1.
const PcFluid cyclohexane{"cyclohexane", 2.5303, 3.8499, 278.11, AssociationScheme::none, 0.0, 0.0};

// Every kept point: equal fugacities, phases of distinct densities, mole
// fractions within 0 to 1.
void expect_equilibria(const TracedBranch& b, const char* what) {
    for (const TracePoint& p : b.points) {
        EXPECT_LT(p.largest_fugacity_difference, 1e-10) << what << " at x1 = " << p.x1;
        EXPECT_GE(p.x1, 0.0) << what;
        EXPECT_LE(p.x1, 1.0) << what;
        EXPECT_GE(p.y1, 0.0) << what;
        EXPECT_LE(p.y1, 1.0) << what;
        EXPECT_NE(p.rho_a, p.rho_b) << what;
    }
}

TEST(Trace, ThroughAnAzeotropeOnAnIsothermAndAnIsobar) {
    // Carbon dioxide + ethane with k_ij = 0.1: a maximum-pressure azeotrope.
    const PcSaftMixture mix = pc_saft_mixture_of({&carbon_dioxide, &ethane}, {0, 0.1, 0.1, 0});
    struct Case {
        TraceKind kind;
        double fixed;
    };
    for (const Case& c : {Case{TraceKind::isotherm, 250.0}, Case{TraceKind::isobar, 1500.0}}) {
        const bool isotherm = c.kind == TraceKind::isotherm;
        const BinaryPhaseDiagram d = isotherm ? trace_pxy(mix, c.fixed) : trace_Txy(mix, c.fixed);
        EXPECT_EQ(d.kind, c.kind);
        // One branch from pure ethane to pure carbon dioxide, through the azeotrope.
        ASSERT_EQ(d.vle.size(), 1u);
        const TracedBranch& b = d.vle[0];
        EXPECT_EQ(b.stop, TraceStop::pure_end) << b.message;
        EXPECT_EQ(b.points.front().x1, 0.0);
        EXPECT_EQ(b.points.back().x1, 1.0);
        expect_equilibria(b, isotherm ? "isotherm" : "isobar");
        ASSERT_EQ(d.azeotropes.size(), 1u);
        const TracePoint& az = d.azeotropes[0];
        EXPECT_GT(az.x1, 0.6);
        EXPECT_LT(az.x1, 0.7);
        EXPECT_EQ(az.y1, az.x1);
        EXPECT_LT(az.largest_fugacity_difference, 1e-10);
        // y1 - x1 changes sign there, and the pressure is highest (the
        // temperature lowest) there: dp/dx = 0.
        for (const TracePoint& p : b.points) {
            if (p.x1 > 0.0 && p.x1 < az.x1) {
                EXPECT_GT(p.y1, p.x1);
            }
            if (p.x1 < 1.0 && p.x1 > az.x1) {
                EXPECT_LT(p.y1, p.x1);
            }
            if (isotherm) {
                EXPECT_LE(p.p_kPa, az.p_kPa * (1.0 + 1e-12));
            } else {
                EXPECT_GE(p.T_K, az.T_K * (1.0 - 1e-12));
            }
        }
        // The bubble point of the azeotropic liquid at the azeotrope's
        // temperature from the binary bubble-point solve.
        const BinaryEquilibrium e = bubble_point(mixture_of(carbon_dioxide, ethane, {0.1, 0.0}), az.T_K, az.x1);
        ASSERT_EQ(e.status, EquilibriumStatus::solved) << e.message;
        EXPECT_NEAR(e.p_kPa, az.p_kPa, 1e-8 * az.p_kPa);
        EXPECT_NEAR(e.y[0], az.x1, 1e-8);
        if (!isotherm) {
            EXPECT_NEAR(az.p_kPa, c.fixed, 1e-12 * c.fixed);
        }
        // The scan of the equilibria of N components finds it too (K = 1 at
        // two densities is a root, not the trivial solution).
        const std::vector<double> x = {az.x1, 1.0 - az.x1};
        const SaturationSearch scan = isotherm ? bubble_pressure(mix, c.fixed, x) : bubble_temperature(mix, c.fixed, x);
        ASSERT_FALSE(scan.roots.empty()) << scan.message;
        const MixtureSaturationPoint* nearest = &scan.roots[0];
        for (const MixtureSaturationPoint& r : scan.roots)
            if (std::fabs(r.T_K - az.T_K) + std::fabs(r.p_kPa - az.p_kPa) <
                std::fabs(nearest->T_K - az.T_K) + std::fabs(nearest->p_kPa - az.p_kPa))
                nearest = &r;
        EXPECT_NEAR(nearest->p_kPa, az.p_kPa, 1e-8 * az.p_kPa);
        EXPECT_NEAR(nearest->T_K, az.T_K, 1e-8 * az.T_K);
        EXPECT_NEAR(nearest->y[0], az.x1, 1e-8);
        EXPECT_GT(nearest->rho_liquid, 2.0 * nearest->rho_vapour);
    }
}

TEST(Trace, StopsAtTheCriticalPointOfMethaneAndEthane) {
    const PcSaftMixture mix = pc_saft_mixture_of({&methane, &ethane});
    const BinaryPhaseDiagram d = trace_pxy(mix, 250.0);
    // From pure ethane to the critical point; methane is supercritical.
    ASSERT_EQ(d.vle.size(), 2u);
    const TracedBranch& b = d.vle[0];
    EXPECT_EQ(b.stop, TraceStop::critical_point) << b.message;
    EXPECT_EQ(d.vle[1].stop, TraceStop::no_start);
    EXPECT_TRUE(d.azeotropes.empty());
    expect_equilibria(b, "methane + ethane");
    const TracePoint& last = b.points.back();
    EXPECT_LT(std::log(last.rho_a / last.rho_b), 3e-3);
    EXPECT_LT(last.y1 - last.x1, 1e-3);
    // The critical point lies just beyond the last point, at the highest
    // pressure of the isotherm (dp/dx1 = 0 where x1 = y1), and within a
    // step of the end of the curve of bubble points traced from pure ethane.
    const TracePoint& c = b.critical;
    EXPECT_EQ(c.x1, c.y1);
    EXPECT_GT(c.x1, last.x1);
    EXPECT_LT(c.x1 - last.x1, 1e-3);
    EXPECT_NEAR(c.p_kPa, last.p_kPa, 1e-5 * last.p_kPa);
    for (const TracePoint& p : b.points) EXPECT_LE(p.p_kPa, c.p_kPa * (1.0 + 1e-9));
    const BinaryMixture binary = mixture_of(methane, ethane);
    const PxyCurve today = trace_pxy(binary, 250.0);
    ASSERT_FALSE(today.points.empty());
    const BinaryEquilibrium& end = today.points.back();
    EXPECT_LT(std::fabs(c.x1 - end.x[0]), EquilibriumSettings{}.step);
    EXPECT_NEAR(c.p_kPa, end.p_kPa, 1e-3 * end.p_kPa);
    // Both are the same bubble points away from the critical region: the
    // traced points at their x1 from the bubble-point solve.
    for (size_t k = 0; k < b.points.size(); k += 7) {
        const TracePoint& p = b.points[k];
        if (std::log(p.rho_a / p.rho_b) < 0.1) break;
        const BinaryEquilibrium e = bubble_point(binary, 250.0, p.x1);
        ASSERT_EQ(e.status, EquilibriumStatus::solved) << e.message;
        EXPECT_NEAR(e.p_kPa, p.p_kPa, 1e-8 * p.p_kPa) << p.x1;
        EXPECT_NEAR(e.y[0], p.y1, 1e-8) << p.x1;
    }
}

TEST(Trace, LiquidLiquidAndThreePhaseBranchesOfMethanolAndCyclohexane) {
    const PcSaftMixture mix = pc_saft_mixture_of({&methanol, &cyclohexane}, {0, 0.051, 0.051, 0});
    const double T = 313.0;
    const BinaryPhaseDiagram d = trace_pxy(mix, T);
    const ThreePhaseEquilibrium three = binary_three_phase_pressure(mix, T);
    ASSERT_EQ(three.status, ThreePhaseStatus::solved) << three.message;
    ASSERT_EQ(d.three_phase.status, ThreePhaseStatus::solved) << d.three_phase.message;
    EXPECT_NEAR(d.three_phase.p_kPa, three.p_kPa, 1e-8 * three.p_kPa);
    // Both vapour-liquid branches end at the three-phase pressure, at its
    // liquids, with its vapour.
    ASSERT_EQ(d.vle.size(), 2u);
    for (int end = 0; end < 2; ++end) {
        const TracedBranch& b = d.vle[end];
        ASSERT_EQ(b.stop, TraceStop::three_phase) << b.message;
        expect_equilibria(b, end == 0 ? "from cyclohexane" : "from methanol");
        EXPECT_EQ(b.points.front().x1, end == 0 ? 0.0 : 1.0);
        const TracePoint& last = b.points.back();
        EXPECT_NEAR(last.x1, (end == 0 ? three.x_liquid1 : three.x_liquid2)[0], 1e-8);
        EXPECT_NEAR(last.y1, three.y[0], 1e-8);
        EXPECT_NEAR(last.p_kPa, three.p_kPa, 1e-8 * three.p_kPa);
        // Every liquid of the branch is stable: the metastable part of the
        // bubble curve is left out.
        for (const TracePoint& p : b.points) EXPECT_TRUE(p.stable) << p.x1;
    }
    // The tie lines from the three-phase pressure upwards, each the flash's
    // split of a feed between its liquids.
    const TracedBranch& lle = d.lle;
    EXPECT_EQ(lle.stop, TraceStop::end_of_range) << lle.message;
    ASSERT_GT(lle.points.size(), 5u);
    expect_equilibria(lle, "liquid-liquid");
    EXPECT_NEAR(lle.points.front().p_kPa, three.p_kPa, 1e-8 * three.p_kPa);
    EXPECT_NEAR(lle.points.front().x1, three.x_liquid1[0], 1e-8);
    EXPECT_NEAR(lle.points.front().y1, three.x_liquid2[0], 1e-8);
    EXPECT_NEAR(lle.points.back().p_kPa, 3.0 * three.p_kPa, 1e-9 * three.p_kPa);
    for (size_t k = 1; k < lle.points.size(); k += 4) {
        const TracePoint& p = lle.points[k];
        EXPECT_GT(p.p_kPa, lle.points[k - 1].p_kPa);
        const FlashResult f = tp_flash(mix, T, p.p_kPa, {0.5, 0.5});
        ASSERT_EQ(f.status, FlashStatus::liquid_liquid) << f.message;
        const double a = std::min(f.phases[0].x[0], f.phases[1].x[0]), b = std::max(f.phases[0].x[0], f.phases[1].x[0]);
        EXPECT_NEAR(p.x1, a, 1e-8) << p.p_kPa;
        EXPECT_NEAR(p.y1, b, 1e-8) << p.p_kPa;
    }
}

TEST(Trace, ThreePhaseTemperatureAndLiquidLiquidBranchOfAnIsobar) {
    // At the three-phase pressure of 313 K the isobar's three phases are
    // those of the isotherm, at 313 K.
    const PcSaftMixture mix = pc_saft_mixture_of({&methanol, &cyclohexane}, {0, 0.051, 0.051, 0});
    const ThreePhaseEquilibrium three = binary_three_phase_pressure(mix, 313.0);
    ASSERT_EQ(three.status, ThreePhaseStatus::solved) << three.message;
    const BinaryPhaseDiagram d = trace_Txy(mix, three.p_kPa);
    ASSERT_EQ(d.three_phase.status, ThreePhaseStatus::solved) << d.three_phase.message;
    EXPECT_NEAR(d.three_phase.T_K, 313.0, 1e-8 * 313.0);
    EXPECT_NEAR(d.three_phase.p_kPa, three.p_kPa, 1e-10 * three.p_kPa);
    EXPECT_NEAR(d.three_phase.x_liquid1[0], three.x_liquid1[0], 1e-8);
    EXPECT_NEAR(d.three_phase.x_liquid2[0], three.x_liquid2[0], 1e-8);
    EXPECT_NEAR(d.three_phase.y[0], three.y[0], 1e-8);
    ASSERT_EQ(d.vle.size(), 2u);
    for (int end = 0; end < 2; ++end) {
        const TracedBranch& b = d.vle[end];
        ASSERT_EQ(b.stop, TraceStop::three_phase) << b.message;
        expect_equilibria(b, "isobar");
        EXPECT_NEAR(b.points.back().T_K, d.three_phase.T_K, 1e-10 * 313.0);
        EXPECT_NEAR(b.points.back().y1, d.three_phase.y[0], 1e-8);
    }
    // The tie lines down in T from the three-phase temperature, each the
    // flash's split at its (T, p).
    const TracedBranch& lle = d.lle;
    EXPECT_EQ(lle.stop, TraceStop::end_of_range) << lle.message;
    ASSERT_GT(lle.points.size(), 5u);
    expect_equilibria(lle, "liquid-liquid");
    EXPECT_NEAR(lle.points.back().T_K, 0.9 * d.three_phase.T_K, 1e-9 * 313.0);
    for (size_t k = 1; k < lle.points.size(); k += 5) {
        const TracePoint& p = lle.points[k];
        EXPECT_LT(p.T_K, lle.points[k - 1].T_K);
        EXPECT_EQ(p.p_kPa, three.p_kPa);
        const FlashResult f = tp_flash(mix, p.T_K, p.p_kPa, {0.5, 0.5});
        ASSERT_EQ(f.status, FlashStatus::liquid_liquid) << f.message;
        EXPECT_NEAR(p.x1, std::min(f.phases[0].x[0], f.phases[1].x[0]), 1e-8) << p.T_K;
        EXPECT_NEAR(p.y1, std::max(f.phases[0].x[0], f.phases[1].x[0]), 1e-8) << p.T_K;
    }
    // Without the stability check no split is looked for on an isobar.
    TraceSettings unchecked;
    unchecked.check_stability = false;
    const BinaryPhaseDiagram plain = trace_Txy(mix, three.p_kPa, unchecked);
    EXPECT_EQ(plain.three_phase.status, ThreePhaseStatus::not_found);
    ASSERT_FALSE(plain.vle.empty());
    EXPECT_EQ(plain.vle[0].stop, TraceStop::pure_end) << plain.vle[0].message;
    ASSERT_EQ(plain.azeotropes.size(), 1u);  // the liquid's metastable azeotrope
}

TEST(Trace, IsobarsOfAnAssociatingPairFromEndToEnd) {
    // Methanol + water at low pressures: the pure water end's K of 1 is
    // held exactly (its saturation solve leaves ln phi_l - ln phi_v at
    // 1e-9, which once put y above 1).
    // (Without the tangent-plane test of each liquid, which is slow in the
    // cold associating liquids of the lowest pressures.)
    const PcSaftMixture mix = pc_saft_mixture_of({&methanol, &water});
    TraceSettings unchecked;
    unchecked.check_stability = false;
    for (double p : {0.001, 1.0, 101.325, 1000.0}) {
        const BinaryPhaseDiagram d = trace_Txy(mix, p, unchecked);
        ASSERT_EQ(d.vle.size(), 1u) << p;
        const TracedBranch& b = d.vle[0];
        EXPECT_EQ(b.stop, TraceStop::pure_end) << p << ": " << b.message;
        ASSERT_GT(b.points.size(), 10u) << p;
        EXPECT_EQ(b.points.front().x1, 0.0);
        EXPECT_EQ(b.points.back().x1, 1.0);
        EXPECT_GT(b.points.front().T_K, b.points.back().T_K);  // water boils higher
        expect_equilibria(b, "methanol + water");
        for (const TracePoint& q : b.points) EXPECT_EQ(q.p_kPa, p);
    }
}

TEST(Trace, SaysWhyItDidNotTrace) {
    const PcSaftMixture ternary = pc_saft_mixture_of({&methane, &ethane, &n_hexane});
    for (const BinaryPhaseDiagram& d : {trace_pxy(ternary, 200.0), trace_Txy(pc_saft_mixture_of({&methane, &ethane}), -1.0),
                                        trace_pxy(pc_saft_mixture_of({&methane, &ethane}), NAN)}) {
        ASSERT_EQ(d.vle.size(), 1u);
        EXPECT_EQ(d.vle[0].stop, TraceStop::invalid);
        EXPECT_FALSE(d.vle[0].message.empty());
        EXPECT_EQ(d.three_phase.status, ThreePhaseStatus::invalid);
    }
    // Above both critical temperatures: no branch has a start.
    const BinaryPhaseDiagram hot = trace_pxy(pc_saft_mixture_of({&methane, &ethane}), 400.0);
    ASSERT_EQ(hot.vle.size(), 2u);
    for (const TracedBranch& b : hot.vle) {
        EXPECT_EQ(b.stop, TraceStop::no_start);
        EXPECT_TRUE(b.points.empty());
        EXPECT_NE(b.message.find("no saturation point"), std::string::npos) << b.message;
    }
    EXPECT_STREQ(trace_stop_name(TraceStop::critical_point), "critical-point");
    EXPECT_STREQ(trace_stop_name(TraceStop::three_phase), "three-phase");
}

}  // namespace
