// Association term: closed-form reference states, the y -> 0 limit, the
// low-y series and z = rho da/drho.
#include <gtest/gtest.h>

#include <cmath>

#include "eos/association.hpp"

namespace vlefit {
namespace {

// State with a prescribed y = rho* kappa g f: eta = 0 gives g = 1,
// sigma = 1 A and rho* = 1 make y = kappa f, and eps/T = ln 2 gives f = 1
// (to one rounding).
AssociationResult at_y(double y, int sites) {
    const double T = 300.0;
    return association_term(T, 1.0, 0.0, 1.0, y, T * std::log(2.0), sites);
}

// With eta = 0, rho_N dy/drho_N = y, so z = y da/dy.
TEST(AssociationTerm, ClosedFormReferenceStates) {
    const double r2 = std::sqrt(2.0);
    struct Case {
        int sites;
        double y, a, z;
    } cases[] = {
        {2, 2.0, 0.5 - 2.0 * std::log(2.0), -0.5},
        {3, 1.0, std::log(r2 - 1.0) + 2.0 * (std::log(1.0 / r2) - 1.0 / r2 + 1.0), -(2.0 - r2)},
        // Four sites at y give twice the two-site values at 2y.
        {4, 1.0, 1.0 - 4.0 * std::log(2.0), -1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sites << " sites, y = " << c.y);
        const AssociationResult r = at_y(c.y, c.sites);
        EXPECT_NEAR(r.a_assoc, c.a, 1e-14);
        EXPECT_NEAR(r.z_assoc, c.z, 1e-14);
    }
    EXPECT_NEAR(at_y(2.0, 2).a_assoc, -0.886294361119890, 1e-14);
    EXPECT_NEAR(at_y(1.0, 3).a_assoc, -0.988734329952583, 1e-14);
}

// Below the switch to the rationalised forms the results must keep full
// relative precision; above it the closed forms lose about eps/y^2
// relative, so the rows straddling the switch use a looser bound.
TEST(AssociationTerm, SmallYMatchesSeries) {
    // a = sum_k c_k y^k; z = y da/dy = sum_k k c_k y^k.
    struct Series {
        int sites;
        double c[4];
    } series[] = {
        {2, {-1.0, 1.0, -5.0 / 3.0, 7.0 / 2.0}},
        {3, {-2.0, 3.0, -22.0 / 3.0, 45.0 / 2.0}},
        {4, {-4.0, 8.0, -80.0 / 3.0, 112.0}},
    };
    struct Row {
        double y, rel_tol;
    } rows[] = {{1e-12, 1e-14}, {1e-9, 1e-14}, {1e-6, 1e-13}, {0.9999e-4, 1e-12}, {1.0001e-4, 1e-7}};
    for (const Series& s : series) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << s.sites << " sites, y = " << row.y);
            double a = 0.0, z = 0.0, yk = 1.0;
            for (int k = 0; k < 4; ++k) {
                yk *= row.y;
                a += s.c[k] * yk;
                z += (k + 1) * s.c[k] * yk;
            }
            const AssociationResult r = at_y(row.y, s.sites);
            EXPECT_NEAR(r.a_assoc, a, row.rel_tol * std::fabs(a));
            EXPECT_NEAR(r.z_assoc, z, row.rel_tol * std::fabs(z));
        }
    }
}

TEST(AssociationTerm, VanishingStrengthGivesExactZero) {
    struct Case {
        const char* what;
        double rho_star, eta, kappa, epsilon_K;
    } cases[] = {
        {"kappa = 0", 0.4, 0.3, 0.0, 2000.0},
        {"epsilon = 0", 0.4, 0.3, 0.03, 0.0},
        {"zero density", 0.0, 0.0, 0.03, 2000.0},
    };
    for (int sites = 2; sites <= 4; ++sites) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << sites << " sites, " << c.what);
            const AssociationResult r =
                association_term(350.0, c.rho_star, c.eta, 3.0, c.kappa, c.epsilon_K, sites);
            EXPECT_EQ(r.a_assoc, 0.0);
            EXPECT_EQ(r.z_assoc, 0.0);
        }
    }
}

TEST(AssociationTerm, UnmodelledSiteCountsGiveZero) {
    for (int sites : {-1, 0, 1, 5, 8}) {
        const AssociationResult r = association_term(350.0, 0.4, 0.3, 3.0, 0.03, 2000.0, sites);
        EXPECT_EQ(r.a_assoc, 0.0) << sites;
        EXPECT_EQ(r.z_assoc, 0.0) << sites;
    }
}

// z_assoc = rho* da/drho* at fixed T, with eta scaled with rho*. Five-point
// central difference in the density scale factor.
TEST(AssociationTerm, CompressibilityMatchesDensityDerivative) {
    struct State {
        double T_K, rho_star, eta, sigma_A, kappa, epsilon_K;
    } states[] = {
        {400.0, 0.5, 0.35, 3.0, 0.03, 2500.0},     // liquid, y ~ 20
        {300.0, 0.7, 0.45, 2.6, 0.05, 1800.0},     // dense liquid
        {400.0, 1e-3, 7e-4, 3.0, 0.03, 2500.0},    // vapour, y ~ 1e-2
        {400.0, 1e-6, 7e-7, 3.0, 0.03, 2500.0},    // dilute vapour, y ~ 1e-5
        {500.0, 0.3, 0.2, 3.5, 0.1, -300.0},       // repulsive site energy, y < 0
    };
    const double h = 1e-3;
    for (int sites = 2; sites <= 4; ++sites) {
        for (const State& s : states) {
            SCOPED_TRACE(testing::Message() << sites << " sites, rho* = " << s.rho_star
                                            << ", eps = " << s.epsilon_K);
            auto a = [&](double scale) {
                return association_term(s.T_K, s.rho_star * scale, s.eta * scale, s.sigma_A,
                                        s.kappa, s.epsilon_K, sites)
                    .a_assoc;
            };
            const double fd =
                (8.0 * (a(1.0 + h) - a(1.0 - h)) - (a(1.0 + 2.0 * h) - a(1.0 - 2.0 * h))) /
                (12.0 * h);
            const AssociationResult r = association_term(s.T_K, s.rho_star, s.eta, s.sigma_A,
                                                         s.kappa, s.epsilon_K, sites);
            EXPECT_NEAR(r.z_assoc, fd, 1e-7 * std::fabs(r.z_assoc));
        }
    }
}

TEST(AssociationTerm, HeatingWeakensAssociation) {
    for (int sites = 2; sites <= 4; ++sites) {
        double previous = -INFINITY;
        for (double T : {250.0, 350.0, 500.0, 1000.0, 5000.0}) {
            const double a = association_term(T, 0.5, 0.35, 3.0, 0.03, 2000.0, sites).a_assoc;
            EXPECT_LT(a, 0.0) << sites << " sites, T = " << T;
            EXPECT_GT(a, previous) << sites << " sites, T = " << T;
            previous = a;
        }
    }
}

}  // namespace
}  // namespace vlefit
