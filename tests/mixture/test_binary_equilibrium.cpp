// Bubble and dew points of binary mixtures against an independent textbook
// PC-SAFT (tests/mixture/textbook_pc_saft.hpp) solved by its own Newton
// iteration, the pure ends against the pure saturation solve, the p-x-y
// curves, and the checks for one phase and for unstable phases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "equilibrium/saturation.hpp"
#include "mixture/binary_equilibrium.hpp"
#include "mixture_fluids.hpp"
#include "textbook_pc_saft.hpp"

using namespace vlefit;
using namespace vlefit::mixture_test;

namespace {

// The textbook equilibrium near a given one: Newton's method on
// p_l/p_v - 1 = 0 and mu_i(l) = mu_i(v) in (ln rho_l, ln rho_v, z) with z
// the unknown phase's mole fraction of component 1 and a central-difference
// Jacobian, by Cramer's rule.
struct TextbookEquilibrium {
    // The pressure is read from the liquid side at the last iterate. It equals the vapour's
    // pressure only to the extent that the iteration has converged, so look at converged before
    // using it.
    double p_kPa, rho_l, rho_v, x1, y1;
    bool converged;
};

// With bubble set, given1 is x1 and other1 the start for y1; otherwise the roles are swapped. The
// starts must lie near the wanted equilibrium: two phases of equal density and composition also
// make all three residuals zero, and Newton's method from a poor start can end there.
TextbookEquilibrium textbook_solve(const TextbookPcSaft& eos, double T, bool bubble, double given1, double rho_l,
                                   double rho_v, double other1) {
    // Logarithms keep both densities positive whatever step is taken, and make a step in them a
    // relative change: 1e-6 in ln rho is one part in a million of rho. Both starting densities
    // must therefore be above zero.
    double u[3] = {std::log(rho_l), std::log(rho_v), other1};
    auto residuals = [&](const double* v, double* F) {
        const double x1 = bubble ? given1 : v[2], y1 = bubble ? v[2] : given1;
        const auto l = eos.state(T, std::exp(v[0]), x1);
        const auto g = eos.state(T, std::exp(v[1]), y1);
        // The ratio makes the pressure equation dimensionless, so that it can stand beside the
        // others: 1010 kPa against 1000 kPa gives 0.01.
        F[0] = l.p_kPa / g.p_kPa - 1.0;
        F[1] = l.mu[0] - g.mu[0];
        F[2] = l.mu[1] - g.mu[1];
    };
    bool converged = false;
    for (int it = 0; it < 40 && !converged; ++it) {
        double F[3], J[3][3];
        residuals(u, F);
        for (int j = 0; j < 3; ++j) {
            // One unknown at a time is moved both ways, so each column of the Jacobian costs two
            // residual calls. The mole fraction moves by the same absolute 1e-6, and a value
            // closer than that to 0 or 1 would be pushed out of range.
            double up[3] = {u[0], u[1], u[2]}, um[3] = {u[0], u[1], u[2]}, Fp[3], Fm[3];
            const double h = 1e-6;
            up[j] += h;
            um[j] -= h;
            residuals(up, Fp);
            residuals(um, Fm);
            for (int i = 0; i < 3; ++i) J[i][j] = (Fp[i] - Fm[i]) / (2 * h);
        }
        auto det = [](const double (&a)[3][3]) {
            return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                   a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        };
        const double D = det(J);
        double step[3];
        for (int k = 0; k < 3; ++k) {
            double A[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) A[i][j] = j == k ? F[i] : J[i][j];
            step[k] = det(A) / D;
        }
        double largest = 0.0;
        for (int k = 0; k < 3; ++k) {
            u[k] -= step[k];
            largest = std::max(largest, std::fabs(step[k]));
        }
        // The test is on the step and not on the residuals. The step has already been applied, so
        // the returned values include the last correction. For the densities 1e-12 is a relative
        // change, for the mole fraction an absolute one.
        converged = largest < 1e-12;
    }
    const double x1 = bubble ? given1 : u[2], y1 = bubble ? u[2] : given1;
    return {eos.state(T, std::exp(u[0]), x1).p_kPa, std::exp(u[0]), std::exp(u[1]), x1, y1, converged};
}

// z1 belongs to the phase that is given: the liquid of a bubble point, the vapour of a dew point.
// The fluids are held by address and must outlive the table.
struct Case {
    const PcFluid *a, *b;
    double kij, T_K, z1;
    bool bubble;
};

const Case cases[] = {
    {&methane, &ethane, 0.0, 200.0, 0.3, true},
    {&methane, &ethane, 0.01, 200.0, 0.7, true},
    {&methane, &ethane, 0.0, 250.0, 0.4, true},
    {&methane, &ethane, 0.0, 200.0, 0.8, false},
    {&methanol, &water, 0.0, 323.0, 0.2, true},
    {&methanol, &water, -0.05, 373.0, 0.6, true},
    {&methanol, &water, 0.0, 350.0, 0.5, false},
    {&ethane, &methanol, 0.05, 250.0, 0.02, true},   // inert + associating
    {&methanol, &water_3b, 0.0, 330.0, 0.5, true},   // 2B + 3B cross association
    {&water_4c, &methanol, 0.02, 340.0, 0.3, true},  // 4C + 2B
    {&carbon_dioxide, &n_hexane, 0.0, 300.0, 0.25, true},
};

TEST(BinaryEquilibrium, AgreesWithATextbookMixturePcSaft) {
    double worst_p = 0.0, worst_z = 0.0;
    for (const Case& c : cases) {
        // The textbook model below receives k_ij alone, so the second interaction parameter stays
        // at 0 to keep the two models the same.
        const BinaryMixture mix = mixture_of(*c.a, *c.b, {c.kij, 0.0});
        const BinaryEquilibrium e = c.bubble ? bubble_point(mix, c.T_K, c.z1) : dew_point(mix, c.T_K, c.z1);
        const std::string what = std::string(c.a->name) + "+" + c.b->name + (c.bubble ? " bubble" : " dew") +
                                 " at " + std::to_string(c.T_K) + " K, z1 = " + std::to_string(c.z1);
        // A failed assertion leaves the whole test, so the cases after it are not run. The
        // comparisons below would mean nothing for an unsolved point.
        ASSERT_EQ(e.status, EquilibriumStatus::solved) << what << ": " << e.message;
        // Rules out the trivial answer of two identical phases, which satisfies the equilibrium
        // equations as well. It also means that cases close to a critical point do not belong in
        // this table.
        EXPECT_GT(e.rho_liquid, 2.0 * e.rho_vapour) << what;
        EXPECT_NEAR(e.x[0] + e.x[1], 1.0, 1e-15);
        EXPECT_NEAR(e.y[0] + e.y[1], 1.0, 1e-15);
        // The textbook Newton from a start 2 % to 5 % away from the answer
        // (10 % of the smaller mole fraction of the unknown phase).
        const TextbookPcSaft eos(*c.a, *c.b, c.kij);
        const double other = c.bubble ? e.y[0] : e.x[0];
        // The mole fraction is moved towards 0.5, so the start stays between 0 and 1. For the
        // first case y1 is about 0.867: the smaller fraction is 0.133, a tenth of it is 0.013, and
        // the start is about 0.854. A value of 0.2 would start at 0.22.
        const TextbookEquilibrium t = textbook_solve(eos, c.T_K, c.bubble, c.z1, e.rho_liquid * 1.02,
                                                     e.rho_vapour * 0.95,
                                                     other + 0.1 * std::min(other, 1.0 - other) * (other < 0.5 ? 1.0 : -1.0));
        ASSERT_TRUE(t.converged) << what;
        EXPECT_NEAR(e.p_kPa, t.p_kPa, 1e-8 * t.p_kPa) << what;
        // For a bubble point t.x1 is z1 itself, so this line checks that the solver kept the
        // composition it was asked for, and the next one tests the computed phase. For a dew point
        // it is the other way round.
        EXPECT_NEAR(e.x[0], t.x1, 1e-8) << what;
        EXPECT_NEAR(e.y[0], t.y1, 1e-8) << what;
        EXPECT_NEAR(e.rho_liquid, t.rho_l, 1e-8 * t.rho_l) << what;
        EXPECT_NEAR(e.rho_vapour, t.rho_v, 1e-8 * t.rho_v) << what;
        worst_p = std::max(worst_p, std::fabs(e.p_kPa - t.p_kPa) / t.p_kPa);
        worst_z = std::max({worst_z, std::fabs(e.x[0] - t.x1), std::fabs(e.y[0] - t.y1)});
    }
    // In a passing run both figures are below 1e-8; the printout shows how much of that tolerance
    // is used.
    std::printf("largest differences from the textbook model: p %.1e (relative), x and y %.1e\n", worst_p, worst_z);
}

// Bubble and dew points as they were when every phase density came from a
// scan of the packing fraction: p, x1, y1, rho_l, rho_v.
TEST(BinaryEquilibrium, KeepsTheValuesOfTheDensityScan) {
    // The first six fields are the request, the last five the expected result. The given
    // composition appears in both: z1 comes back as x1 for a bubble point and as y1 for a dew
    // point.
    struct Kept {
        const PcFluid *a, *b;
        double kij, T_K, z1;
        bool bubble;
        double p_kPa, x1, y1, rho_l, rho_v;
    };
    const Kept cases[] = {
        {&methane, &ethane, 0.0, 200, 0.3, true, 1695.5562296016083, 0.3, 0.86732163652837369, 0.018177277141676138,
         0.0012050641456934031},
        {&methanol, &water, -0.05, 373, 0.6, true, 271.90086422484956, 0.6, 0.8008383847275079, 0.030082385106643673,
         9.9416973769518739e-05},
        {&methane, &ethane, 0, 200, 0.8, false, 1116.7810083108052, 0.1815493017817589, 0.8, 0.017961130365444597,
         0.00075372373369737432},
        {&water_4c, &methanol, 0.02, 340, 0.3, true, 94.980278202093047, 0.3, 0.15337455035362516, 0.028978524361580073,
         3.7187820817063415e-05},
        {&carbon_dioxide, &n_hexane, 0, 300, 0.25, true, 694.58119676007152, 0.25, 0.97073337723722897,
         0.0089800972618608171, 0.00029023988411261507},
        {&methane, &ethane, 0, 250, 0.3, true, 4331.4085944305898, 0.3, 0.63056778384429601, 0.014509220458084457,
         0.0031148365099432839},
    };
    for (const Kept& c : cases) {
        const BinaryMixture mix = mixture_of(*c.a, *c.b, {c.kij, 0.0});
        const BinaryEquilibrium e = c.bubble ? bubble_point(mix, c.T_K, c.z1) : dew_point(mix, c.T_K, c.z1);
        SCOPED_TRACE(std::string(c.a->name) + "+" + c.b->name);
        ASSERT_EQ(e.status, EquilibriumStatus::solved) << e.message;
        // Ten times tighter than the textbook comparison, so a small shift in the solver can fail
        // here and still pass there. For the first row the allowed difference is about 1.7e-6 kPa.
        // A change of a fluid's parameters changes these numbers too.
        EXPECT_NEAR(e.p_kPa, c.p_kPa, 1e-9 * c.p_kPa);
        EXPECT_NEAR(e.x[0], c.x1, 1e-9);
        EXPECT_NEAR(e.y[0], c.y1, 1e-9);
        EXPECT_NEAR(e.rho_liquid, c.rho_l, 1e-9 * c.rho_l);
        EXPECT_NEAR(e.rho_vapour, c.rho_v, 1e-9 * c.rho_v);
    }
}

TEST(BinaryEquilibrium, PureEndsAreThePureSaturationPoints) {
    struct End {
        const PcFluid *a, *b;
        double T_K;
    };
    for (const End& c : {End{&methane, &ethane, 170.0}, End{&methanol, &water, 323.0}, End{&methanol, &water, 373.0},
                         End{&ethane, &methanol, 280.0}}) {
        // At a pure end the unlike-pair term has the weight x1 x2 = 0, so the k_ij of 0.03 must
        // leave no trace in the results.
        const BinaryMixture mix = mixture_of(*c.a, *c.b, {0.03, 0.0});
        for (int end = 0; end < 2; ++end) {
            const PcFluid& pure = end == 0 ? *c.b : *c.a;  // x1 = 0 is component 2
            const EosModel model = model_of(pure);
            const SaturationPoint s = solve_saturation_point(model, c.T_K, SolveSettings{1e-12, 200},
                                                             fixed_start(model.m), vapour_pressure_retries);
            ASSERT_TRUE(is_physical(s.status)) << pure.name;
            const BinaryEquilibrium e = bubble_point(mix, c.T_K, end == 0 ? 0.0 : 1.0);
            ASSERT_EQ(e.status, EquilibriumStatus::solved) << pure.name << ": " << e.message;
            EXPECT_NEAR(e.p_kPa, s.p_vapour_kPa, 1e-9 * s.p_vapour_kPa) << pure.name;
            EXPECT_NEAR(e.rho_liquid, s.rho_liquid, 1e-8 * s.rho_liquid) << pure.name;
            EXPECT_NEAR(e.rho_vapour, s.rho_vapour, 1e-8 * s.rho_vapour) << pure.name;
            // Exact equality is meant: at a pure end the vapour's mole fraction has to be 0 or 1
            // without any rounding error.
            EXPECT_EQ(e.y[0], end == 0 ? 0.0 : 1.0);
            // Bubble and dew point of a pure fluid coincide, so the dew point is held against the
            // same vapour pressure.
            const BinaryEquilibrium d = dew_point(mix, c.T_K, end == 0 ? 0.0 : 1.0);
            ASSERT_EQ(d.status, EquilibriumStatus::solved) << pure.name << ": " << d.message;
            EXPECT_NEAR(d.p_kPa, s.p_vapour_kPa, 1e-9 * s.p_vapour_kPa) << pure.name;
        }
    }
}

TEST(BinaryEquilibrium, BubbleAndDewPointsAreOneEquilibrium) {
    const BinaryMixture mix = mixture_of(methanol, water, {-0.02, 0.0});
    for (double x1 : {0.1, 0.5, 0.9}) {
        const BinaryEquilibrium b = bubble_point(mix, 350.0, x1);
        ASSERT_EQ(b.status, EquilibriumStatus::solved) << b.message;
        // The vapour found by the bubble point is handed back as a dew point, which has to return
        // the liquid started from. This needs a vapour with a single dew pressure; in a retrograde
        // range dew_point could rightly return the other one.
        const BinaryEquilibrium d = dew_point(mix, 350.0, b.y[0]);
        ASSERT_EQ(d.status, EquilibriumStatus::solved) << d.message;
        EXPECT_NEAR(d.p_kPa, b.p_kPa, 1e-10 * b.p_kPa);
        EXPECT_NEAR(d.x[0], x1, 1e-10);
    }
}

TEST(BinaryEquilibrium, CurveRunsFromPureEndToPureEndOrToTheCriticalRegion) {
    // Both components below their critical temperatures: the whole range.
    const PxyCurve full = trace_pxy(mixture_of(methanol, water), 323.0);
    ASSERT_FALSE(full.points.empty());
    EXPECT_TRUE(full.reaches_x1_zero);
    EXPECT_TRUE(full.reaches_x1_one);
    for (std::size_t k = 0; k < full.points.size(); ++k) {
        const BinaryEquilibrium& e = full.points[k];
        EXPECT_EQ(e.status, EquilibriumStatus::solved) << e.message;
        if (k > 0) {
            EXPECT_GT(e.x[0], full.points[k - 1].x[0]);
            EXPECT_GT(e.p_kPa, full.points[k - 1].p_kPa);  // no azeotrope in this system
        }
        // At the pure ends x1 and y1 are equal, so the comparison admits equality and a little
        // rounding.
        EXPECT_GE(e.y[0], e.x[0] - 1e-12);  // methanol is the lighter component
    }
    // Methane above its critical temperature: from pure ethane to the
    // mixture's critical region, where x and y meet.
    const PxyCurve partial = trace_pxy(mixture_of(methane, ethane), 250.0);
    // An assertion, because back() below must not be called on an empty curve.
    ASSERT_GT(partial.points.size(), 5u);
    EXPECT_TRUE(partial.reaches_x1_zero);
    EXPECT_FALSE(partial.reaches_x1_one);
    const BinaryEquilibrium& last = partial.points.back();
    EXPECT_GT(last.x[0], 0.5);
    EXPECT_LT(last.x[0], 0.8);
    EXPECT_LT(last.y[0] - last.x[0], 0.05);  // close to the critical point
    // The opposite of the factor of 2 demanded in the textbook test: towards the critical point
    // the two densities approach each other.
    EXPECT_LT(last.rho_liquid, 2.0 * last.rho_vapour);
    for (const BinaryEquilibrium& e : partial.points) {
        EXPECT_EQ(e.status, EquilibriumStatus::solved) << e.message;
        // The curve starts at pure ethane, where x1 and y1 are both 0 and the strict comparison
        // would fail.
        if (e.x[0] > 0.0) {
            EXPECT_GT(e.y[0], e.x[0]);  // methane is the lighter component
        }
        EXPECT_GT(e.rho_liquid, e.rho_vapour);
    }
    // A bubble point of methane above its critical temperature is found by
    // continuation from pure ethane.
    const BinaryEquilibrium b = bubble_point(mixture_of(methane, ethane), 250.0, 0.3);
    ASSERT_EQ(b.status, EquilibriumStatus::solved) << b.message;
}

TEST(BinaryEquilibrium, SuperheatedLiquidIsNotStable) {
    const BinaryMixture mix = mixture_of(methane, ethane);
    const BinaryEquilibrium b = bubble_point(mix, 200.0, 0.3);
    ASSERT_EQ(b.status, EquilibriumStatus::solved) << b.message;
    const MixtureState state(mix, 200.0);
    // Coexisting phases share one tangent plane, so the lowest tangent-plane distance of either is
    // zero apart from rounding. The check has to count that as stable.
    EXPECT_TRUE(phase_stability(state, b.p_kPa, b.x, b.rho_liquid).stable);
    EXPECT_TRUE(phase_stability(state, b.p_kPa, b.y, b.rho_vapour).stable);
    // The same liquid at 80 % of its bubble pressure: a vapour-like trial
    // phase has a negative tangent-plane distance.
    const double p = 0.8 * b.p_kPa;
    // The density has to be solved again at the lower pressure; that of the bubble point belongs
    // to b.p_kPa.
    const double rho_l = phase_density(state, p, b.x, MixturePhase::liquid);
    const StabilityCheck check = phase_stability(state, p, b.x, rho_l);
    EXPECT_FALSE(check.stable);
    EXPECT_LT(check.min_tpd, 0.0);
    // The low density of the trial phase shows that the instability is towards a vapour and not
    // towards a second liquid.
    EXPECT_LT(check.rho_trial, 0.5 * rho_l);
}

TEST(BinaryEquilibrium, EveryDewPointOfARetrogradeVapour) {
    // Methane + ethane at 250 K, above methane's critical temperature: a
    // vapour of y1 = 0.65 has two dew pressures, y1 = 0.3 one, y1 = 0.75 none.
    const BinaryMixture mix = mixture_of(methane, ethane);
    const std::vector<BinaryEquilibrium> two = dew_points(mix, 250.0, 0.65);
    ASSERT_EQ(two.size(), 2u);
    // The dew points come in order of rising pressure.
    EXPECT_LT(two[0].p_kPa, two[1].p_kPa);
    const BinaryEquilibrium one = dew_point(mix, 250.0, 0.65);
    ASSERT_EQ(one.status, EquilibriumStatus::solved) << one.message;
    // dew_point may return either of the two pressures; which one is left open here.
    EXPECT_TRUE(std::fabs(one.p_kPa - two[0].p_kPa) < 1e-8 * one.p_kPa ||
                std::fabs(one.p_kPa - two[1].p_kPa) < 1e-8 * one.p_kPa);
    for (const BinaryEquilibrium& e : two) {
        EXPECT_EQ(e.status, EquilibriumStatus::solved) << e.message;
        EXPECT_DOUBLE_EQ(e.y[0], 0.65);
        EXPECT_GT(e.rho_liquid, e.rho_vapour);
    }
    EXPECT_EQ(dew_points(mix, 250.0, 0.3).size(), 1u);
    EXPECT_TRUE(dew_points(mix, 250.0, 0.75).empty());
    // A mole fraction outside the range gives an empty list, just as a vapour without a dew point
    // does. The list alone does not tell the two apart.
    EXPECT_TRUE(dew_points(mix, 250.0, 1.5).empty());
    const std::vector<BinaryEquilibrium> bubble = bubble_points(mix, 200.0, 0.3);
    ASSERT_EQ(bubble.size(), 1u);
    EXPECT_NEAR(bubble[0].p_kPa, bubble_point(mix, 200.0, 0.3).p_kPa, 1e-9 * bubble[0].p_kPa);
}

TEST(BinaryEquilibrium, RefusesCompositionsOutsideTheRange) {
    const BinaryMixture mix = mixture_of(methane, ethane);
    // NaN is in the list because every ordered comparison with it is false: a range check written
    // as x1 < 0 or x1 > 1 would let it pass.
    for (double x1 : {-0.1, 1.5, std::nan("")}) {
        EXPECT_EQ(bubble_point(mix, 200.0, x1).status, EquilibriumStatus::invalid);
        EXPECT_EQ(dew_point(mix, 200.0, x1).status, EquilibriumStatus::invalid);
    }
    EXPECT_EQ(bubble_point(mix, -5.0, 0.5).status, EquilibriumStatus::invalid);
    // Far above both critical temperatures there is no equilibrium.
    const BinaryEquilibrium hot = bubble_point(mix, 600.0, 0.5);
    // Which status is returned is left open; what is required is that it is not solved and that a
    // message goes with it.
    EXPECT_NE(hot.status, EquilibriumStatus::solved);
    EXPECT_FALSE(hot.message.empty());
}

}  // namespace
