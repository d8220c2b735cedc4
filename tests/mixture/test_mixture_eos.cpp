// The binary PC-SAFT against the pure model at either mole fraction 1, its
// refusal of the terms it has no mixture form for, and its derivatives
// against finite differences of the Helmholtz energy.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mixture/mixture_eos.hpp"
#include "mixture_fluids.hpp"

using namespace vlefit;
using namespace vlefit::mixture_test;

namespace {

// The other fluid is present in zero amount, so none of its parameters may show in the result.
struct PureCase {
    const PcFluid* fluid;
    const PcFluid* other;
    double T_K;
};

// Packing fractions from a dilute gas to a dense liquid.
const double packing_fractions[] = {1e-7, 1e-4, 0.02, 0.15, 0.35, 0.5};

// The rows cover fluids without association and with each of the two-, three- and four-site
// schemes, and pair associating fluids with inert ones as well as with each other.
const PureCase pure_cases[] = {
    {&methane, &ethane, 150.0},        {&ethane, &methane, 250.0},
    {&n_hexane, &carbon_dioxide, 400.0}, {&carbon_dioxide, &water, 250.0},
    {&methanol, &water, 320.0},        {&water, &methanol, 373.0},
    {&water_3b, &n_hexane, 350.0},     {&water_4c, &methanol, 300.0},
    {&methanol, &methane, 450.0},
};

TEST(MixtureEos, EitherPureEndIsThePureModel) {
    for (const PureCase& c : pure_cases) {
        const EosModel pure = model_of(*c.fluid);
        // Each fluid is tried as component 1 and as component 2, which exposes a mixed-up index
        // that a single position would hide.
        for (int position = 0; position < 2; ++position) {
            // A k_ij of 0.05 + 3/T, which is 0.07 at 150 K, has to drop out entirely when only one
            // component is present.
            const BinaryMixture mix = position == 0 ? mixture_of(*c.fluid, *c.other, {0.05, 3.0})
                                                    : mixture_of(*c.other, *c.fluid, {0.05, 3.0});
            const Composition x = position == 0 ? Composition{1.0, 0.0} : Composition{0.0, 1.0};
            for (double eta : packing_fractions) {
                // The packing fraction is turned into a density through the temperature-dependent
                // segment size, so each fluid is tested from dilute gas to dense liquid whatever
                // its own molar density.
                const double rho_star =
                    reduced_density_of_packing(eta, pure.m, temperature_factor(pure.u0_K, c.T_K));
                const ResidualProperties expected = eos_residual(pure, c.T_K, rho_star);
                // The pure model works in reduced density and the mixture in mol/cm3; both have to
                // describe the same state.
                const double rho = molar_density_per_cc(pure, rho_star);
                const MixtureProperties got = mixture_properties(mix, c.T_K, rho, x);
                SCOPED_TRACE(std::string(c.fluid->name) + " at position " + std::to_string(position) +
                             ", eta = " + std::to_string(eta));
                // The tolerance is relative for values above 1 and absolute below. In the dilute
                // gas a_res is nearly zero, and a purely relative limit would ask for more digits
                // than the sums can carry.
                EXPECT_NEAR(got.a_res, expected.a_res, 1e-12 * std::max(1.0, std::fabs(expected.a_res)));
                EXPECT_NEAR(got.z_res, expected.z_res, 1e-12 * std::max(1.0, std::fabs(expected.z_res)));
                EXPECT_NEAR(got.p_kPa, model_pressure_kPa(pure, c.T_K, rho_star),
                            1e-11 * std::max(1.0, std::fabs(got.p_kPa)));
                // A pure fluid's ln phi is a_res + z_res - ln Z (where Z > 0).
                if (expected.z_res > -1.0) {
                    // Only the entry of the fluid present is compared; the absent one has its own
                    // value at infinite dilution. log1p keeps ln Z accurate when z_res is tiny.
                    EXPECT_NEAR(got.ln_phi[position],
                                expected.a_res + expected.z_res - std::log1p(expected.z_res),
                                1e-12 * std::max(1.0, std::fabs(expected.a_res)));
                }
            }
        }
    }
}

// n A_res/(kT) at T and V as a function of the amounts: the mixture's
// Helmholtz energy, from which mu_i and p follow by differentiation.
double total_helmholtz(const BinaryMixture& mix, double T, double V_cc, double n1, double n2) {
    // The volume is held fixed, so a change of one amount moves the density and both mole
    // fractions together. Adding 1e-5 to n1 = 0.4 at n = 1 gives n = 1.00001 and x1 = 0.400006.
    // Differentiating a_res at constant density would miss part of the chemical potential.
    const double n = n1 + n2;
    return n * mixture_properties(mix, T, n / V_cc, {n1 / n, n2 / n}).a_res;
}

TEST(MixtureEos, ChemicalPotentialsAndPressureAreDerivativesOfTheHelmholtzEnergy) {
    struct Case {
        const PcFluid *a, *b;
        double T, rho, x1;
        InteractionParameter kij;
    };
    const Case cases[] = {
        {&methane, &ethane, 200.0, 0.015, 0.4, {0.0, 0.0}},
        {&methane, &ethane, 200.0, 0.0005, 0.8, {0.03, 0.0}},
        {&methanol, &water, 350.0, 0.04, 0.3, {-0.05, 10.0}},
        {&methanol, &water, 350.0, 1e-5, 0.7, {0.0, 0.0}},
        {&water, &n_hexane, 400.0, 0.02, 0.1, {0.1, 0.0}},
        {&water_3b, &methanol, 330.0, 0.05, 0.5, {0.0, 0.0}},
        {&water_4c, &methanol, 330.0, 0.05, 0.5, {0.0, 0.0}},
    };
    for (const Case& c : cases) {
        const BinaryMixture mix = mixture_of(*c.a, *c.b, c.kij);
        const MixtureProperties got = mixture_properties(mix, c.T, c.rho, {c.x1, 1.0 - c.x1});
        // With one mole in total the amounts equal the mole fractions, and the derivatives below
        // need no further scaling by n.
        const double V = 1.0 / c.rho;  // per mole of mixture
        const double n[2] = {c.x1, 1.0 - c.x1};
        for (int i = 0; i < 2; ++i) {
            // Has to stay well below the smallest amount in the cases, 0.1, so that both displaced
            // amounts remain positive.
            const double h = 1e-5;
            double np[2] = {n[0], n[1]}, nm[2] = {n[0], n[1]};
            np[i] += h;
            nm[i] -= h;
            const double mu = (total_helmholtz(mix, c.T, V, np[0], np[1]) - total_helmholtz(mix, c.T, V, nm[0], nm[1])) /
                              (2.0 * h);
            EXPECT_NEAR(got.mu_res[i], mu, 1e-7 * std::max(1.0, std::fabs(mu))) << c.a->name << "+" << c.b->name;
        }
        // The step scales with V because the volumes run from 20 cm3 at 0.05 mol/cm3 to 100000 cm3
        // at 1e-5 mol/cm3; one absolute step could not suit both.
        const double hV = 1e-5 * V;
        const double dA_dV = (total_helmholtz(mix, c.T, V + hV, n[0], n[1]) - total_helmholtz(mix, c.T, V - hV, n[0], n[1])) /
                             (2.0 * hV);
        // The residual pressure is -dA/dV, so multiplying by V at one mole gives the residual
        // compressibility factor.
        EXPECT_NEAR(got.z_res, -V * dA_dV, 1e-7 * std::max(1.0, std::fabs(got.z_res))) << c.a->name << "+" << c.b->name;
    }
}

TEST(MixtureEos, TermsWithoutAMixtureFormAreRefused) {
    // Terms {dispersion, polar, association, e_ii_K, moment, xp}.
    const MixtureComponent hr_methane{
        "methane", EosModel({Dispersion::hr, PolarTerm::none, AssociationScheme::none, 1.0, 0.0, 0.0},
                            SegmentParameters{21.576, 190.29, 1.0, 0.0, 0.0})};
    // The message has to name both the term and the component with its position, so that a user
    // with two fluids knows which one to change.
    MixtureBuild b = make_binary_mixture(hr_methane, component_of(ethane));
    EXPECT_FALSE(b.mixture);
    EXPECT_NE(b.error.find("HR dispersion"), std::string::npos) << b.error;
    EXPECT_NE(b.error.find("component 1 (methane)"), std::string::npos) << b.error;

    const MixtureComponent acetone{
        "acetone", EosModel({Dispersion::pc, PolarTerm::dipolar, AssociationScheme::none, 0.0, 2.88, 0.3},
                            SegmentParameters{14.9, 233.0, 2.74, 0.0, 0.0})};
    // The refused fluid is second this time, so a check that looks only at component 1 would fail
    // here.
    b = make_binary_mixture(component_of(ethane), acetone);
    EXPECT_FALSE(b.mixture);
    EXPECT_NE(b.error.find("dipolar"), std::string::npos) << b.error;
    EXPECT_NE(b.error.find("component 2 (acetone)"), std::string::npos) << b.error;

    b = make_binary_mixture(component_of(ethane), component_of(methane), {NAN, 0.0});
    EXPECT_FALSE(b.mixture);
    // The same pair with a finite k_ij is accepted, which shows that the refusal just before came
    // from the NaN and not from the fluids.
    b = make_binary_mixture(component_of(ethane), component_of(methane), {0.01, 0.0});
    ASSERT_TRUE(b.mixture);
    EXPECT_TRUE(b.error.empty());
}

TEST(MixtureEos, InteractionParameterLowersTheCrossEnergy) {
    const BinaryMixture mix = mixture_of(methane, ethane, {0.02, 5.0});
    const MixtureState s(mix, 250.0);
    // At 250 K k_ij is 0.02 + 5/250 = 0.04, so the geometric mean of the two energies is scaled by
    // 0.96. The like pair in the next check has no such factor.
    EXPECT_DOUBLE_EQ(s.epsilon_over_T[0][1], std::sqrt(150.03 * 191.42) * (1.0 - (0.02 + 5.0 / 250.0)) / 250.0);
    EXPECT_DOUBLE_EQ(s.epsilon_over_T[0][0], 150.03 / 250.0);
    EXPECT_DOUBLE_EQ(s.sigma3_A3[0][1], std::pow(0.5 * (3.7039 + 3.5206), 3));
    EXPECT_FALSE(s.associating);
    // The cross bond uses the arithmetic mean of the association energies, (2899.5 + 2500.7)/2 =
    // 2700.1 K, which over 300 K gives an exponent of about 9.0.
    const MixtureState w(mixture_of(methanol, water), 300.0);
    EXPECT_TRUE(w.associating);
    // Wolbach-Sandler: sigma_ij^3 kappa_ij = sqrt(kappa_i kappa_j) (sigma_i sigma_j)^(3/2).
    EXPECT_NEAR(w.bond_A3[0][1],
                std::sqrt(0.035176 * 0.034868) * std::pow(3.23 * 3.0007, 1.5) * std::expm1(0.5 * (2899.5 + 2500.7) / 300.0),
                1e-12 * w.bond_A3[0][1]);
    // Hexane has no sites, so its bonds with itself and with methanol must be exactly zero
    // although methanol still associates.
    const MixtureState inert(mixture_of(methanol, n_hexane), 300.0);
    EXPECT_EQ(inert.bond_A3[0][1], 0.0);
    EXPECT_EQ(inert.bond_A3[1][1], 0.0);
}

}  // namespace
