// Equilibria of N components: bubble and dew points of ternaries and
// quaternaries against the textbook model of the tests solved by its own
// Newton iteration, the roots of retrograde dew points, flashes (mass,
// fugacities, Gibbs energy), stability with and without a split, and a
// binary's liquid-liquid tie line and three-phase pressure against an
// independent solve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "mixture/binary_equilibrium.hpp"
#include "mixture/equilibria_n.hpp"
#include "mixture/flash.hpp"
#include "mixture_fluids.hpp"
#include "textbook_pc_saft.hpp"

using namespace vlefit;
using namespace vlefit::mixture_test;

namespace {

// Gross and Sadowski, Ind. Eng. Chem. Res. 40 (2001) 1244, table 1.
const PcFluid cyclohexane{"cyclohexane", 2.5303, 3.8499, 278.11, AssociationScheme::none, 0.0, 0.0};

// Newton's method with a central-difference Jacobian and Gaussian
// elimination: the tests' own solver, independent of src/solvers.
bool newton_solve(const std::function<void(const std::vector<double>&, std::vector<double>&)>& F,
                  std::vector<double>& u) {
    // F must supply as many equations as u has entries. The solution overwrites u, so the start is
    // lost, and on failure u holds the last iterate.
    const int n = static_cast<int>(u.size());
    std::vector<double> f(n), fp(n), fm(n);
    double largest = INFINITY;
    for (int it = 0; it < 50; ++it) {
        F(u, f);
        // The last of the n + 1 columns takes the right-hand side. The matrix is built anew in
        // each iteration because the elimination overwrites it.
        std::vector<std::vector<double>> A(n, std::vector<double>(n + 1));
        for (int j = 0; j < n; ++j) {
            std::vector<double> up = u, um = u;
            // The step is relative for large unknowns and absolute for small ones. A density of
            // 0.018 has the logarithm -4.0 and is moved by 4e-6, while a mole fraction of 0.3 is
            // moved by 1e-6.
            const double h = 1e-6 * std::max(1.0, std::fabs(u[j]));
            up[j] += h;
            um[j] -= h;
            F(up, fp);
            F(um, fm);
            for (int i = 0; i < n; ++i) A[i][j] = (fp[i] - fm[i]) / (2.0 * h);
        }
        // The residuals enter with their own sign, so the solution is subtracted from u further
        // down.
        for (int i = 0; i < n; ++i) A[i][n] = f[i];
        for (int c = 0; c < n; ++c) {
            // Partial pivoting: the row with the largest entry in this column comes to the top,
            // which keeps the factors q at or below 1 in size and avoids dividing by a zero on the
            // diagonal when another row has a usable entry. The right-hand side is part of the row
            // and moves with it.
            int p = c;
            for (int r = c + 1; r < n; ++r)
                if (std::fabs(A[r][c]) > std::fabs(A[p][c])) p = r;
            std::swap(A[c], A[p]);
            for (int r = c + 1; r < n; ++r) {
                const double q = A[r][c] / A[c][c];
                for (int l = c; l <= n; ++l) A[r][l] -= q * A[c][l];
            }
        }
        std::vector<double> step(n);
        // Back substitution has to run from the last row upwards, since row r needs the steps of
        // all later unknowns.
        for (int r = n - 1; r >= 0; --r) {
            double v = A[r][n];
            for (int l = r + 1; l < n; ++l) v -= A[r][l] * step[l];
            step[r] = v / A[r][r];
        }
        // Convergence is judged by the largest step, in absolute terms. For an unknown that is the
        // logarithm of a density, this is a relative change of the density.
        largest = 0.0;
        for (int i = 0; i < n; ++i) {
            u[i] -= step[i];
            largest = std::max(largest, std::fabs(step[i]));
        }
        if (!std::isfinite(largest)) return false;
        if (largest < 1e-13) return true;
    }
    // Near a critical point the steps end in the noise of the differences.
    return largest < 1e-9;
}

// The textbook saturation point near a given one: unknowns ln rho_l, ln
// rho_v and the first N - 1 mole fractions of the unknown phase; equations
// p_l / p_v - 1 and mu_i(l) - mu_i(v).
struct TextbookSaturation {
    bool converged;
    double p_kPa;
    std::vector<double> other;  // the unknown phase's composition
};

// There are N + 1 unknowns (two densities and N - 1 mole fractions) and N + 1 equations (one for
// the pressure and N for the chemical potentials): four of each for a ternary. As in any local
// Newton solve, the start decides which solution is found, and equal phases are a solution too.
TextbookSaturation textbook_saturation(const TextbookPcSaft& book, double T, bool bubble, const std::vector<double>& given,
                                       double rho_l, double rho_v, const std::vector<double>& other) {
    const int n = book.size();
    std::vector<double> u = {std::log(rho_l), std::log(rho_v)};
    // The last mole fraction is left out because it follows from the sum. As a further unknown it
    // would need an equation of its own.
    for (int i = 0; i + 1 < n; ++i) u.push_back(other[i]);
    auto composition = [&](const std::vector<double>& v) {
        std::vector<double> w(n);
        // The last component gets what the others leave: 0.2 and 0.3 give 0.5. The sum is
        // therefore 1 in every iteration, up to rounding, but nothing here holds the single
        // fractions between 0 and 1.
        double last = 1.0;
        for (int i = 0; i + 1 < n; ++i) {
            w[i] = v[2 + i];
            last -= w[i];
        }
        w[n - 1] = last;
        return w;
    };
    auto F = [&](const std::vector<double>& v, std::vector<double>& f) {
        const std::vector<double> w = composition(v);
        // The given composition goes to the liquid for a bubble point and to the vapour for a dew
        // point; the trial composition w goes to the other phase.
        const auto l = book.state(T, std::exp(v[0]), bubble ? given.data() : w.data());
        const auto g = book.state(T, std::exp(v[1]), bubble ? w.data() : given.data());
        f.assign(n + 1, 0.0);
        f[0] = l.p_kPa / g.p_kPa - 1.0;
        for (int i = 0; i < n; ++i) f[1 + i] = l.mu[i] - g.mu[i];
    };
    TextbookSaturation t;
    t.converged = newton_solve(F, u);
    t.other = composition(u);
    // The pressure is taken from the liquid side, so it must be evaluated with the liquid's
    // composition, which is the solved one for a dew point.
    t.p_kPa = book.state(T, std::exp(u[0]), bubble ? given.data() : t.other.data()).p_kPa;
    return t;
}

// (The start of the textbook solves: the liquid density 0.2 % off, the
// vapour's 2 %.) A composition 0.5 % off in each mole fraction (alternately up and down),
// normalised.
std::vector<double> perturbed(const std::vector<double>& x) {
    std::vector<double> r = x;
    double sum = 0.0;
    // The product is stored in r[i] and the stored value is added to the sum. For {0.65, 0.35} the
    // entries become 0.65325 and 0.34825 with the sum 1.0015, and after the division 0.6523 and
    // 0.3477.
    for (std::size_t i = 0; i < r.size(); ++i) sum += r[i] *= (i % 2 == 0 ? 1.005 : 0.995);
    for (double& v : r) v /= sum;
    return r;
}

struct SaturationCase {
    std::vector<const PcFluid*> fluids;
    // The interaction parameters as a full N by N matrix in one list, entry (i, j) at i * N + j.
    // It is symmetric with zeros on the diagonal, so reading it by rows or by columns gives the
    // same.
    std::vector<double> k;
    double T_K;
    std::vector<double> z;
    bool bubble;
    // The number of saturation pressures expected, which also decides the expected status.
    int roots;
};

TEST(EquilibriaN, BubbleAndDewPointsAgreeWithTheTextbookModel) {
    const std::vector<double> k3 = {0, 0.01, 0.02, 0.01, 0, 0.005, 0.02, 0.005, 0};
    // The order follows the fluids of the cases below: methane, ethane, carbon dioxide, n-hexane.
    // The ethane and carbon dioxide value 0.13 stands at 1 * 4 + 2 = 6 and at 2 * 4 + 1 = 9. If
    // the fluids of a case are reordered, the matrix must be reordered too.
    const std::vector<double> k4 = {0, 0.01, 0.09, 0.02, 0.01, 0, 0.13, 0.01, 0.09, 0.13, 0, 0.12, 0.02, 0.01, 0.12, 0};
    const SaturationCase cases[] = {
        {{&methane, &ethane, &n_hexane}, k3, 250.0, {0.2, 0.3, 0.5}, true, 1},
        {{&methane, &ethane, &n_hexane}, k3, 300.0, {0.05, 0.15, 0.8}, true, 1},
        {{&methane, &ethane, &n_hexane}, k3, 300.0, {0.5, 0.3, 0.2}, false, 1},
        {{&methanol, &water, &ethane}, {}, 330.0, {0.3, 0.69, 0.01}, true, 1},
        {{&methane, &ethane, &carbon_dioxide, &n_hexane}, k4, 280.0, {0.1, 0.2, 0.2, 0.5}, true, 1},
        {{&methane, &ethane, &carbon_dioxide, &n_hexane}, k4, 320.0, {0.3, 0.3, 0.3, 0.1}, false, 2},  // and retrograde
        {{&methane, &ethane}, {}, 250.0, {0.65, 0.35}, false, 2},  // retrograde: two dew pressures
    };
    double worst_p = 0.0, worst_z = 0.0;
    for (const SaturationCase& c : cases) {
        const PcSaftMixture mix = pc_saft_mixture_of(c.fluids, c.k);
        const TextbookPcSaft book(fluids_of(c.fluids), c.k);
        const SaturationSearch s = c.bubble ? bubble_pressure(mix, c.T_K, c.z) : dew_pressure(mix, c.T_K, c.z);
        SCOPED_TRACE(std::to_string(c.fluids.size()) + " components at " + std::to_string(c.T_K) + " K, " +
                     (c.bubble ? "bubble" : "dew"));
        // The pressures found go into the failure message, so a wrong count shows which root is
        // missing or extra.
        std::string found;
        for (const MixtureSaturationPoint& r : s.roots) found += " " + std::to_string(r.p_kPa);
        ASSERT_EQ(static_cast<int>(s.roots.size()), c.roots) << s.message << found;
        // Several roots are a complete answer with a status of their own, so a caller that tests
        // for solved alone would discard retrograde dew points.
        EXPECT_EQ(s.status, c.roots == 1 ? SaturationSearchStatus::solved : SaturationSearchStatus::several_roots);
        for (const MixtureSaturationPoint& r : s.roots) {
            const std::vector<double>& other = c.bubble ? r.y : r.x;
            // Each root has its own textbook solve, started close to it. Two retrograde roots
            // belong to the same given vapour, and a distant start could lead to the other one.
            const TextbookSaturation t = textbook_saturation(book, c.T_K, c.bubble, c.z, 1.002 * r.rho_liquid,
                                                             0.98 * r.rho_vapour, perturbed(other));
            ASSERT_TRUE(t.converged);
            EXPECT_NEAR(r.p_kPa, t.p_kPa, 1e-8 * t.p_kPa);
            worst_p = std::max(worst_p, std::fabs(r.p_kPa - t.p_kPa) / t.p_kPa);
            // All N fractions are compared, including the last, which the textbook solve does not
            // iterate on but gets from the sum.
            for (std::size_t i = 0; i < other.size(); ++i) {
                EXPECT_NEAR(other[i], t.other[i], 1e-8) << i;
                worst_z = std::max(worst_z, std::fabs(other[i] - t.other[i]));
            }
            EXPECT_TRUE(r.stable);
            // The same point as a bubble or dew temperature at its pressure;
            // not for the upper retrograde dew point, near the cricondenbar,
            // whose two temperatures lie closer together than the scan's
            // points (the scan's limit).
            if (&r != &s.roots.front()) continue;
            const SaturationSearch back =
                c.bubble ? bubble_temperature(mix, r.p_kPa, c.z) : dew_temperature(mix, r.p_kPa, c.z);
            bool found = false;
            // A temperature search can return several roots at one pressure, so it is enough that
            // one of them is the original temperature, at 250 K to within 2.5e-6 K.
            for (const MixtureSaturationPoint& b : back.roots) found = found || std::fabs(b.T_K - c.T_K) < 1e-8 * c.T_K;
            EXPECT_TRUE(found) << saturation_search_status_name(back.status) << " at " << r.p_kPa << " kPa";
        }
    }
    std::printf("largest differences from the textbook model: p %.1e (relative), compositions %.1e\n", worst_p, worst_z);
}

TEST(EquilibriaN, BinaryPointsAreThoseOfTheBinarySolve) {
    const BinaryMixture binary = mixture_of(methane, ethane, {0.01, 0.0});
    // The binary model takes one k_ij; here the same 0.01 stands in both off-diagonal places, so
    // the two describe the same mixture.
    const PcSaftMixture mix = pc_saft_mixture_of({&methane, &ethane}, {0, 0.01, 0.01, 0});
    const BinaryEquilibrium b = bubble_point(binary, 200.0, 0.3);
    const SaturationSearch s = bubble_pressure(mix, 200.0, {0.3, 0.7});
    ASSERT_EQ(s.status, SaturationSearchStatus::solved);
    EXPECT_NEAR(s.first().p_kPa, b.p_kPa, 1e-9 * b.p_kPa);
    EXPECT_NEAR(s.first().y[0], b.y[0], 1e-9);
    // This vapour is retrograde and has two dew pressures, so the status is not compared with
    // solved. The binary solve returns one point, which has to be among the roots.
    const SaturationSearch d = dew_pressure(mix, 250.0, {0.65, 0.35});
    const BinaryEquilibrium bd = dew_point(binary, 250.0, 0.65);
    ASSERT_EQ(bd.status, EquilibriumStatus::solved);
    bool found = false;
    for (const MixtureSaturationPoint& r : d.roots) found = found || std::fabs(r.p_kPa - bd.p_kPa) < 1e-8 * bd.p_kPa;
    EXPECT_TRUE(found) << "the binary solve's one dew point is among the roots";
}

TEST(EquilibriaN, WhatIsNotFoundIsSaidAndNaN) {
    const PcSaftMixture mix = pc_saft_mixture_of({&methane, &ethane});
    const SaturationSearch none = dew_pressure(mix, 250.0, {0.75, 0.25});  // beyond the critical region
    EXPECT_EQ(none.status, SaturationSearchStatus::not_found);
    // first() can be called on a search without roots and then gives a point with a NaN pressure,
    // so a caller who ignores the status does not get a plausible number.
    EXPECT_TRUE(std::isnan(none.first().p_kPa));
    EXPECT_FALSE(none.message.empty());
    // Fractions that add up to 1.1 are refused, not normalised.
    EXPECT_EQ(bubble_pressure(mix, 250.0, {0.7, 0.4}).status, SaturationSearchStatus::invalid);
    EXPECT_EQ(bubble_pressure(mix, -1.0, {0.5, 0.5}).status, SaturationSearchStatus::invalid);
    EXPECT_EQ(dew_temperature(mix, NAN, {0.5, 0.5}).status, SaturationSearchStatus::invalid);
    // One mole fraction for two components: a composition of the wrong length is reported as
    // invalid.
    EXPECT_EQ(bubble_temperature(mix, 100.0, {0.5}).status, SaturationSearchStatus::invalid);
    EXPECT_EQ(tp_flash(mix, 200.0, -5.0, {0.5, 0.5}).status, FlashStatus::invalid);
    EXPECT_EQ(binary_three_phase_pressure(pc_saft_mixture_of({&methane, &ethane, &n_hexane}), 200.0).status,
              ThreePhaseStatus::invalid);
    // Two different answers: a ternary is outside what the function accepts and is invalid, while
    // this binary is a proper question for which no second liquid is found.
    EXPECT_EQ(binary_three_phase_pressure(mix, 200.0).status, ThreePhaseStatus::not_found);  // no two liquids
}

struct FlashCase {
    std::vector<const PcFluid*> fluids;
    std::vector<double> k;
    double T_K, p_kPa;
    std::vector<double> z;
    // The expected kind of result. The checks that need two phases depend on the number of phases
    // returned, not on this field.
    FlashStatus status;
};

TEST(EquilibriaN, FlashesConserveMassWithEqualFugacitiesAndLowerGibbsEnergy) {
    const FlashCase cases[] = {
        {{&methane, &ethane}, {}, 200.0, 1500.0, {0.5, 0.5}, FlashStatus::vapour_liquid},
        {{&methane, &ethane, &n_hexane}, {0, 0.01, 0.02, 0.01, 0, 0.005, 0.02, 0.005, 0}, 250.0, 2000.0, {0.4, 0.3, 0.3},
         FlashStatus::vapour_liquid},
        {{&methane, &ethane, &carbon_dioxide, &n_hexane}, {}, 300.0, 3000.0, {0.4, 0.2, 0.2, 0.2},
         FlashStatus::vapour_liquid},
        {{&methanol, &water, &ethane}, {}, 330.0, 500.0, {0.3, 0.5, 0.2}, FlashStatus::vapour_liquid},
        {{&methanol, &cyclohexane}, {0, 0.051, 0.051, 0}, 313.0, 101.325, {0.5, 0.5}, FlashStatus::liquid_liquid},
        {{&methane, &ethane}, {}, 300.0, 1000.0, {0.5, 0.5}, FlashStatus::one_phase},
        {{&methane, &ethane}, {}, 200.0, 5000.0, {0.3, 0.7}, FlashStatus::one_phase},  // compressed liquid
    };
    for (const FlashCase& c : cases) {
        const PcSaftMixture mix = pc_saft_mixture_of(c.fluids, c.k);
        const int n = mix.size();
        SCOPED_TRACE(std::to_string(n) + " components at " + std::to_string(c.T_K) + " K, " + std::to_string(c.p_kPa) +
                     " kPa");
        const FlashResult f = tp_flash(mix, c.T_K, c.p_kPa, c.z);
        ASSERT_EQ(f.status, c.status) << flash_status_name(f.status) << ": " << f.message;
        // For a single phase the two Gibbs energies may agree, so rounding of 1e-14 is allowed.
        // With two phases the strict comparison further down applies.
        EXPECT_LE(f.g, f.g_feed + 1e-14);
        const PcSaftMixtureState s = mixture_state(mix, c.T_K);
        double fractions = 0.0;
        for (int i = 0; i < n; ++i) {
            double amount = 0.0;
            // Material balance: phase fractions times mole fractions must return the feed.
            // Fractions of 0.4 and 0.6 with mole fractions of 0.8 and 0.3 give 0.32 + 0.18 = 0.5.
            for (const FlashPhase& ph : f.phases) amount += ph.fraction * ph.x[i];
            EXPECT_NEAR(amount, c.z[i], 1e-12) << i;
        }
        std::vector<std::vector<double>> ln_f;
        for (const FlashPhase& ph : f.phases) {
            fractions += ph.fraction;
            const MixtureFugacity m = mixture_fugacity(s, ph.rho, ph.x.data());
            // The pressure is recomputed from the reported density and composition, so this ties
            // the two together: a density from any other pressure would fail.
            EXPECT_NEAR(m.p_kPa, c.p_kPa, 1e-10 * c.p_kPa);
            std::vector<double> l(n);
            // This is the logarithm of the fugacity divided by the pressure. Both phases have the
            // same pressure, so that term cancels in the comparison. The logarithm needs mole
            // fractions above zero, hence feeds without absent components.
            for (int i = 0; i < n; ++i) l[i] = std::log(ph.x[i]) + m.ln_phi[i];
            ln_f.push_back(l);
        }
        EXPECT_NEAR(fractions, 1.0, 1e-14);
        if (f.phases.size() == 2) {
            for (int i = 0; i < n; ++i) EXPECT_NEAR(ln_f[0][i], ln_f[1][i], 1e-10) << i;
            EXPECT_LT(f.g, f.g_feed);
            // Fixes the order of the phases: the vapour comes first when there is one, and the
            // second phase is a liquid in either kind of split. For two liquids the left side must
            // be false.
            EXPECT_EQ(f.phases[0].kind == MixturePhase::vapour, c.status == FlashStatus::vapour_liquid);
            EXPECT_EQ(f.phases[1].kind, MixturePhase::liquid);
        }
    }
}

TEST(EquilibriaN, StabilityFindsTheSplitsThereAreAndNoOther) {
    struct Case {
        std::vector<const PcFluid*> fluids;
        std::vector<double> k;
        double T_K, p_kPa;
        std::vector<double> z;
        StabilityStatus status;
    };
    const Case cases[] = {
        // Methanol + cyclohexane (Gross and Sadowski 2002), k_ij 0.051: two liquids at 313 K.
        {{&methanol, &cyclohexane}, {0, 0.051, 0.051, 0}, 313.0, 101.325, {0.5, 0.5}, StabilityStatus::unstable},
        // A synthetic strongly non-ideal binary: ethane + n-hexane with k_ij 0.25.
        {{&ethane, &n_hexane}, {0, 0.25, 0.25, 0}, 200.0, 5000.0, {0.5, 0.5}, StabilityStatus::unstable},
        // Methane + ethane: a compressed liquid and a gas, one phase each.
        {{&methane, &ethane}, {}, 200.0, 5000.0, {0.3, 0.7}, StabilityStatus::stable},
        {{&methane, &ethane}, {}, 300.0, 1000.0, {0.5, 0.5}, StabilityStatus::stable},
        // A liquid below its bubble pressure: a vapour forms.
        {{&methane, &ethane}, {}, 200.0, 1000.0, {0.3, 0.7}, StabilityStatus::unstable},
    };
    for (const Case& c : cases) {
        const PcSaftMixture mix = pc_saft_mixture_of(c.fluids, c.k);
        SCOPED_TRACE(std::string(c.fluids[0]->name) + "+" + c.fluids[1]->name + " at " + std::to_string(c.T_K) + " K");
        const StabilityResult r = tangent_plane_stability(mix, mixture_state(mix, c.T_K), c.p_kPa, c.z);
        EXPECT_EQ(r.status, c.status) << stability_status_name(r.status) << " " << r.message << " " << r.min_tm;
        // The tangent-plane distance of the best trial phase is examined for unstable feeds alone;
        // for a stable one the status is the whole check.
        if (c.status == StabilityStatus::unstable) {
            EXPECT_LT(r.best.tpd, 0.0);
        }
    }
    // The bubble point of methanol + cyclohexane at x1 = 0.5 and 313 K is
    // metastable: its liquid splits into two.
    const PcSaftMixture mc = pc_saft_mixture_of({&methanol, &cyclohexane}, {0, 0.051, 0.051, 0});
    const SaturationSearch b = bubble_pressure(mc, 313.0, {0.5, 0.5});
    ASSERT_EQ(b.status, SaturationSearchStatus::solved) << b.message;
    // The search reports solved although the liquid is not stable: the status says that the
    // equations are satisfied, and stable is a separate answer. A caller who needs a true
    // equilibrium must look at both.
    EXPECT_FALSE(b.first().stable);
    const StabilityResult liquid = tangent_plane_stability(mc, mixture_state(mc, 313.0), b.first().p_kPa, {0.5, 0.5},
                                                           b.first().rho_liquid);
    EXPECT_EQ(liquid.status, StabilityStatus::unstable);
    // The best trial phase is a liquid, so it is the split into two liquids that is found here and
    // not the onset of a vapour.
    EXPECT_EQ(liquid.best.kind, MixturePhase::liquid);
}

TEST(EquilibriaN, LiquidLiquidTieLineAndThreePhasePressureAgreeWithTheTextbookModel) {
    const PcSaftMixture mix = pc_saft_mixture_of({&methanol, &cyclohexane}, {0, 0.051, 0.051, 0});
    const TextbookPcSaft book({methanol, cyclohexane}, {0, 0.051, 0.051, 0});
    const double T = 313.0, p = 101.325;
    // The tie line at T and p: unknowns x1 and ln rho of both liquids,
    // equations p_A = p_B = p and mu_i(A) = mu_i(B).
    const FlashResult f = tp_flash(mix, T, p, {0.5, 0.5});
    ASSERT_EQ(f.status, FlashStatus::liquid_liquid) << f.message;
    // The order is x1 of both liquids, then ln rho of both, and tie_line reads it by position. The
    // small shifts make the textbook solve find the answer itself instead of confirming its own
    // start.
    std::vector<double> u = {f.phases[0].x[0] * 1.005, f.phases[1].x[0] * 0.995, std::log(f.phases[0].rho * 1.001),
                             std::log(f.phases[1].rho * 0.999)};
    auto tie_line = [&](const std::vector<double>& v, std::vector<double>& F) {
        const auto a = book.state(T, std::exp(v[2]), v[0]);
        const auto b = book.state(T, std::exp(v[3]), v[1]);
        // With T and p both given, each liquid has to meet the pressure p itself. These two
        // equations and the two equal chemical potentials match the four unknowns.
        F = {a.p_kPa / p - 1.0, b.p_kPa / p - 1.0, a.mu[0] - b.mu[0], a.mu[1] - b.mu[1]};
    };
    ASSERT_TRUE(newton_solve(tie_line, u));
    EXPECT_NEAR(f.phases[0].x[0], u[0], 1e-8);
    EXPECT_NEAR(f.phases[1].x[0], u[1], 1e-8);

    // Two liquids and a vapour: unknowns the three mole fractions and
    // densities, equations equal pressures and chemical potentials.
    const ThreePhaseEquilibrium e = binary_three_phase_pressure(mix, T);
    ASSERT_EQ(e.status, ThreePhaseStatus::solved) << e.message;
    EXPECT_LT(e.largest_fugacity_difference, 1e-10);
    const PcSaftMixtureState s = mixture_state(mix, T);
    const MixtureFugacity a = mixture_fugacity(s, e.rho_liquid1, e.x_liquid1.data());
    const MixtureFugacity b = mixture_fugacity(s, e.rho_liquid2, e.x_liquid2.data());
    const MixtureFugacity v = mixture_fugacity(s, e.rho_vapour, e.y.data());
    for (const MixtureFugacity* m : {&a, &b, &v}) EXPECT_NEAR(m->p_kPa, e.p_kPa, 1e-10 * e.p_kPa);
    for (int i = 0; i < 2; ++i) {
        // The vapour serves as the reference: if both liquids agree with it, they agree with each
        // other, and a third comparison is not needed.
        const double fv = std::log(e.y[i]) + v.ln_phi[i];
        EXPECT_NEAR(std::log(e.x_liquid1[i]) + a.ln_phi[i], fv, 1e-10);
        EXPECT_NEAR(std::log(e.x_liquid2[i]) + b.ln_phi[i], fv, 1e-10);
    }
    // The first liquid is the one with less of component 1. The comparisons with w[0] and w[1]
    // below rely on this order being kept.
    EXPECT_LT(e.x_liquid1[0], e.x_liquid2[0]);
    // The order is x1 of liquid 1, liquid 2 and vapour, then ln rho in the same order. The vapour
    // density is shifted by 2 %, the liquid ones by 0.1 %, because a liquid's pressure changes far
    // more steeply with its density.
    std::vector<double> w = {e.x_liquid1[0] * 1.005, e.x_liquid2[0] * 0.995, e.y[0] * 0.995,
                             std::log(e.rho_liquid1 * 1.001), std::log(e.rho_liquid2 * 0.999), std::log(e.rho_vapour * 0.98)};
    auto three = [&](const std::vector<double>& v, std::vector<double>& F) {
        const auto la = book.state(T, std::exp(v[3]), v[0]);
        const auto lb = book.state(T, std::exp(v[4]), v[1]);
        const auto g = book.state(T, std::exp(v[5]), v[2]);
        // Six equations for the six unknowns: each liquid is compared with the vapour in pressure
        // and in both chemical potentials. No pressure is prescribed, so it comes out of the
        // solve.
        F = {la.p_kPa / g.p_kPa - 1.0, lb.p_kPa / g.p_kPa - 1.0, la.mu[0] - g.mu[0],
             la.mu[1] - g.mu[1],       lb.mu[0] - g.mu[0],       lb.mu[1] - g.mu[1]};
    };
    ASSERT_TRUE(newton_solve(three, w));
    // The pressure is read from the vapour, where a small error left in the density changes it
    // much less than in a liquid. Entries 5 and 2 of w are the vapour's ln rho and mole fraction.
    EXPECT_NEAR(e.p_kPa, book.state(T, std::exp(w[5]), w[2]).p_kPa, 1e-8 * e.p_kPa);
    EXPECT_NEAR(e.x_liquid1[0], w[0], 1e-8);
    EXPECT_NEAR(e.x_liquid2[0], w[1], 1e-8);
    EXPECT_NEAR(e.y[0], w[2], 1e-8);
    // Below the bubble pressure of the metastable liquid x1 = 0.5.
    EXPECT_LT(e.p_kPa, bubble_pressure(mix, T, {0.5, 0.5}).first().p_kPa);
}

}  // namespace
