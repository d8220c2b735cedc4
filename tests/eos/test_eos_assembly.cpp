// Tests of the assembled equation of state: helpers, switches, the identity
// Z - 1 = rho* d(a_res)/d(rho*) for every combination of contributions, and a
// comparison with an independent PC-SAFT implementation.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <tuple>

#include "common/fluid_data.hpp"
#include "eos/association.hpp"
#include "eos/constants.hpp"
#include "eos/dispersion_hr.hpp"
#include "eos/dispersion_pc.hpp"
#include "eos/eos.hpp"
#include "eos/hard_sphere_chain.hpp"
#include "eos/polar.hpp"

namespace vlefit {
namespace {

// A strongly associating, polar chain fluid; the switches are set per test.
EosModel base_model() {
    ModelSpec terms;
    terms.dispersion = Dispersion::hr;
    terms.e_ii_K = 10.0;
    terms.xp = 0.4;
    return EosModel(terms, SegmentParameters{14.0, 250.0, 2.2, 0.035, 1800.0});
}

PolarTerm polar_of(int kind) {
    return kind == 1 ? PolarTerm::dipolar : kind == 2 ? PolarTerm::quadrupolar : PolarTerm::none;
}

using vlefit::test_data::v00_from_sigma;

// rho* d(a_res)/d(rho*) at fixed T: central differences with one Richardson step.
double rho_da_drho(const EosModel& model, double T_K, double rho_star) {
    const double h = 1e-3 * rho_star;
    const auto a = [&](double r) { return eos_residual(model, T_K, r).a_res; };
    const double d1 = (a(rho_star + h) - a(rho_star - h)) / (2.0 * h);
    const double d2 = (a(rho_star + h / 2.0) - a(rho_star - h / 2.0)) / h;
    return rho_star * (4.0 * d2 - d1) / 3.0;
}

// ---------------------------------------------------------------------------
// Diameter, temperature factor, packing fraction

TEST(EosHelpers, SegmentDiameter) {
    const double sigma = segment_diameter_A(12.0);
    EXPECT_NEAR(sigma, 3.04, 0.005);
    EXPECT_NEAR(sigma * sigma * sigma, 28.2, 0.05);
    const double cube = 12.0 * 6.0 * 0.74048 / (3.141592654 * 0.602252);
    EXPECT_NEAR(sigma * sigma * sigma, cube, 1e-14 * cube);
    EXPECT_NEAR(segment_diameter_A(v00_from_sigma(3.7039)), 3.7039, 1e-14);
}

TEST(EosHelpers, TemperatureFactorUsesSinglePrecisionCoefficient) {
    const double bracket = 1.0 - 0.11999999731779099;
    for (double T : {100.0, 300.0, 1000.0}) {
        EXPECT_EQ(temperature_factor(0.0, T), bracket * bracket * bracket) << T;
    }
    EXPECT_NEAR(temperature_factor(0.0, 300.0), 0.681, 0.0005);
    EXPECT_NE(temperature_factor(0.0, 300.0), (1.0 - 0.12) * (1.0 - 0.12) * (1.0 - 0.12));
    const double d = 1.0 - 0.11999999731779099 * std::exp(-3.0 * 250.0 / 320.0);
    EXPECT_NEAR(temperature_factor(250.0, 320.0), d * d * d, 1e-15);
}

TEST(EosHelpers, PackingFraction) {
    EXPECT_NEAR(packing_fraction(0.5, 2.0, 0.8), 0.5 * 2.0 * 0.8 * 3.141592654 / 6.0, 1e-16);
    EXPECT_EQ(packing_fraction(0.0, 2.0, 0.8), 0.0);
}

// ---------------------------------------------------------------------------
// Switches and weighting

TEST(EosAssembly, HrFluidIsTheWeightedSumOfItsTerms) {
    EosModel model = base_model();
    const double T = 320.0, rho_star = 0.4;
    const double eta = packing_fraction(rho_star, model.m, temperature_factor(model.u0_K, T));
    const TermDerivatives hs = hard_sphere_term(eta);
    const TermDerivatives ch = chain_term(model.m, eta);
    const TermDerivatives disp = dispersion_hr(model.m, eta, model.u0_K, model.e_ii_K, T);
    const ResidualProperties r = eos_residual(model, T, rho_star);
    EXPECT_NEAR(r.a_res, model.m * hs.a + ch.a + disp.a, 1e-13);
    EXPECT_NEAR(r.z_res, eta * (model.m * hs.a_eta + ch.a_eta + disp.a_eta), 1e-13);
}

TEST(EosAssembly, PolarAndAssociationTermsReceiveTheModelInputs) {
    const double T = 330.0;
    for (double rho_star : {0.45, 0.002}) {
        SCOPED_TRACE(rho_star);
        EosModel model = base_model();
        const ResidualProperties plain = eos_residual(model, T, rho_star);
        const double eta =
            packing_fraction(rho_star, model.m, temperature_factor(model.u0_K, T));

        PolarInputs in;
        in.T_K = T;
        in.u0_K = model.u0_K;
        in.sigma_A = model.sigma_A;
        in.m = model.m;
        in.xp = model.xp;
        for (int polar_kind : {1, 2}) {
            model.polar = polar_of(polar_kind);
            model.moment = in.moment = polar_kind == 1 ? 1.8 : 3.5;
            const PolarResult p =
                polar_kind == 1 ? dipolar_term(rho_star, in) : quadrupolar_term(rho_star, in);
            ASSERT_NE(p.a_polar, 0.0);
            const ResidualProperties r = eos_residual(model, T, rho_star);
            // Per segment: weighted by m.
            EXPECT_NEAR(r.a_res - plain.a_res, model.m * p.a_polar, 1e-13) << polar_kind;
            EXPECT_NEAR(r.z_res - plain.z_res, model.m * p.z_polar, 1e-13) << polar_kind;
        }
        model.polar = PolarTerm::none;

        for (int sites : {2, 3, 4}) {
            model.association = static_cast<AssociationScheme>(sites);
            const AssociationResult a = association_term(T, rho_star, eta, model.sigma_A,
                                                         model.kappa, model.epsilon_K, sites);
            ASSERT_NE(a.a_assoc, 0.0);
            const ResidualProperties r = eos_residual(model, T, rho_star);
            // Per molecule: unweighted.
            EXPECT_NEAR(r.a_res - plain.a_res, a.a_assoc, 1e-13) << sites;
            EXPECT_NEAR(r.z_res - plain.z_res, a.z_assoc, 1e-13) << sites;
        }
    }
}

TEST(EosAssembly, ZeroDensityWithoutAssociationOrPolarTerm) {
    for (int dispersion_kind : {0, 1}) {
        EosModel model = base_model();
        model.dispersion = dispersion_kind == 0 ? Dispersion::hr : Dispersion::pc;
        const ResidualProperties r = eos_residual(model, 300.0, 0.0);
        EXPECT_EQ(r.a_res, 0.0) << dispersion_kind;
        EXPECT_EQ(r.z_res, 0.0) << dispersion_kind;
    }
}

// ---------------------------------------------------------------------------
// z_res = rho* d(a_res)/d(rho*) for every combination of contributions

enum class Phase { liquid, vapour };

using Combination = std::tuple<int, int, int, Phase>;  // dispersion, sites (0: off), polar, phase

class EosCombination : public testing::TestWithParam<Combination> {};

TEST_P(EosCombination, CompressibilityIsDensityDerivativeOfHelmholtzEnergy) {
    const auto [dispersion_kind, sites, polar_kind, phase] = GetParam();
    EosModel model = base_model();
    model.dispersion = dispersion_kind == 0 ? Dispersion::hr : Dispersion::pc;
    model.association = static_cast<AssociationScheme>(sites);
    model.polar = polar_of(polar_kind);
    model.moment = polar_kind == 1 ? 1.8 : 3.5;  // debye, or debye*A

    const double T = 330.0;
    const double rho_star = phase == Phase::liquid ? 0.45 : 0.002;  // eta about 0.38, 0.0017
    const ResidualProperties r = eos_residual(model, T, rho_star);
    ASSERT_TRUE(std::isfinite(r.a_res));
    ASSERT_TRUE(std::isfinite(r.z_res));
    const double fd = rho_da_drho(model, T, rho_star);
    EXPECT_NEAR(r.z_res, fd, 1e-7 * std::fabs(fd) + 1e-12);
}

std::string combination_name(const testing::TestParamInfo<Combination>& info) {
    const auto [dispersion_kind, sites, polar_kind, phase] = info.param;
    std::string name = dispersion_kind == 0 ? "HR" : "PC";
    name += sites > 0 ? "_assoc" + std::to_string(sites) : "_noassoc";
    name += polar_kind == 1 ? "_dipolar" : polar_kind == 2 ? "_quadrupolar" : "_nonpolar";
    name += phase == Phase::liquid ? "_liquid" : "_vapour";
    return name;
}

INSTANTIATE_TEST_SUITE_P(AllContributions, EosCombination,
                         testing::Combine(testing::Values(0, 1), testing::Values(0, 2, 3, 4),
                                          testing::Values(0, 1, 2),
                                          testing::Values(Phase::liquid, Phase::vapour)),
                         combination_name);

// ---------------------------------------------------------------------------
// Comparison with a textbook PC-SAFT pure-fluid implementation (hard-chain
// reference in the general zeta_n form, two-term dispersion), written from the
// Gross-Sadowski expressions with the same pi, Avogadro number and
// single-precision 0.12 as the model.

// Universal constants as printed by Gross and Sadowski (ten significant digits).
const double kGrossSadowskiPublished[7][6] = {
    {0.9105631445, -0.3084016918, -0.0906148351, 0.7240946941, -0.5755498075, 0.0976883116},
    {0.6361281449, 0.1860531159, 0.4527842806, 2.2382791861, 0.6995095521, -0.2557574982},
    {2.6861347891, -2.5030047259, 0.5962700728, -4.0025849485, 3.8925673390, -9.1558561530},
    {-26.547362491, 21.419793629, -1.7241829131, -21.003576815, -17.215471648, 20.642075974},
    {97.759208784, -65.255885330, -4.1302112531, 26.855641363, 192.67226447, -38.804430052},
    {-159.59154087, 83.318680481, 13.776631870, 206.55133841, -161.82646165, 93.626774077},
    {91.297774084, -33.746922930, -8.6728470368, -355.60235612, -165.20769346, -29.666905585},
};
// The same constants with the further digits the model carries; the
// comparison below needs identical constants to agree to 1e-12.
const double kGrossSadowskiAsUsed[7][6] = {
    {0.91056314451539, -0.3084016918272, -0.09061483509767, 0.72409469413165, -0.5755498075345,
     0.09768831158356},
    {0.63612814494991, 0.18605311591713, 0.4527842806392, 2.2382791860938, 0.69950955214436,
     -0.255757498161},
    {2.68613478913903, -2.50300472586548, 0.59627007280101, -4.0025849484634195,
     3.8925673389530697, -9.155856152973211},
    {-26.5473624914884, 21.4197936296668, -1.72418291311787, -21.00357681484648,
     -17.21547164777212, 20.64207597439724},
    {97.7592087835073, -65.2558853303492, -4.13021125311661, 26.8556413626615, 192.6722644652495,
     -38.80443005206285},
    {-159.5915408656, 83.3186804808856, 13.7766318697211, 206.5513384066188, -161.8264616487648,
     93.6267740770146},
    {91.2977740839123, -33.7469229297323, -8.67284703679646, -355.60235612207947,
     -165.2076934555607, -29.66690558514725},
};

struct PcSaftFluid {
    const char* name;
    double m, sigma_A, eps_K;
};

ResidualProperties textbook_pc_saft(const PcSaftFluid& p, double T, double rho_mol_cc) {
    const double pi = 3.141592654;
    const double m = p.m;
    const double rho = rho_mol_cc * 0.602252;  // molecules per A^3
    const double d = p.sigma_A * (1.0 - static_cast<double>(0.12f) * std::exp(-3.0 * p.eps_K / T));

    double zeta[4];
    for (int n = 0; n < 4; ++n) zeta[n] = pi / 6.0 * rho * m * std::pow(d, n);
    const double z0 = zeta[0], z1 = zeta[1], z2 = zeta[2], z3 = zeta[3];
    const double w = 1.0 - z3;

    // Hard spheres (Boublik-Mansoori-Carnahan-Starling-Leland).
    const double a_hs = (3.0 * z1 * z2 / w + z2 * z2 * z2 / (z3 * w * w) +
                         (z2 * z2 * z2 / (z3 * z3) - z0) * std::log(w)) /
                        z0;
    const double z_hs = z3 / w + 3.0 * z1 * z2 / (z0 * w * w) +
                        (3.0 * z2 * z2 * z2 - z3 * z2 * z2 * z2) / (z0 * w * w * w);

    // Contact value of the radial distribution function and rho dg/drho.
    const double r = d / 2.0;
    const double g = 1.0 / w + r * 3.0 * z2 / (w * w) + r * r * 2.0 * z2 * z2 / (w * w * w);
    const double rho_dg = z3 / (w * w) + r * (3.0 * z2 / (w * w) + 6.0 * z2 * z3 / (w * w * w)) +
                          r * r * (4.0 * z2 * z2 / (w * w * w) + 6.0 * z2 * z2 * z3 / std::pow(w, 4));

    const double a_hc = m * a_hs - (m - 1.0) * std::log(g);
    const double z_hc = m * z_hs - (m - 1.0) * rho_dg / g;

    // Dispersion.
    const double eta = z3;
    double i1 = 0, i2 = 0, di1 = 0, di2 = 0;
    for (int i = 0; i < 7; ++i) {
        const double* c = kGrossSadowskiAsUsed[i];
        const double ai = c[0] + (m - 1.0) / m * c[1] + (m - 1.0) / m * (m - 2.0) / m * c[2];
        const double bi = c[3] + (m - 1.0) / m * c[4] + (m - 1.0) / m * (m - 2.0) / m * c[5];
        i1 += ai * std::pow(eta, i);
        i2 += bi * std::pow(eta, i);
        di1 += ai * (i + 1) * std::pow(eta, i);
        di2 += bi * (i + 1) * std::pow(eta, i);
    }
    const double q = w * (2.0 - eta);
    const double c1 = 1.0 / (1.0 + m * (8.0 * eta - 2.0 * eta * eta) / std::pow(w, 4) +
                             (1.0 - m) *
                                 (20.0 * eta - 27.0 * eta * eta + 12.0 * std::pow(eta, 3) -
                                  2.0 * std::pow(eta, 4)) /
                                 (q * q));
    const double c2 = -c1 * c1 *
                      (m * (-4.0 * eta * eta + 20.0 * eta + 8.0) / std::pow(w, 5) +
                       (1.0 - m) * (2.0 * std::pow(eta, 3) + 12.0 * eta * eta - 48.0 * eta + 40.0) /
                           std::pow(q, 3));
    const double s3 = std::pow(p.sigma_A, 3);
    const double m2es3 = m * m * (p.eps_K / T) * s3;
    const double m2e2s3 = m * m * (p.eps_K / T) * (p.eps_K / T) * s3;
    const double a_disp = -2.0 * pi * rho * i1 * m2es3 - pi * rho * m * c1 * i2 * m2e2s3;
    const double z_disp =
        -2.0 * pi * rho * di1 * m2es3 - pi * rho * m * (c1 * di2 + c2 * eta * i2) * m2e2s3;

    return ResidualProperties{a_hc + a_disp, z_hc + z_disp};
}

TEST(EosAssembly, PcConstantsAreThePublishedOnes) {
    for (int i = 0; i < 7; ++i) {
        for (int j = 0; j < 6; ++j) {
            const double published = kGrossSadowskiPublished[i][j];
            EXPECT_NEAR(pc_universal_constants[i][j], published, 1e-9 * std::fabs(published))
                << i << " " << j;
            EXPECT_EQ(pc_universal_constants[i][j], kGrossSadowskiAsUsed[i][j]) << i << " " << j;
        }
    }
}

TEST(EosAssembly, PcFluidMatchesTextbookPcSaft) {
    struct Case {
        PcSaftFluid fluid;
        double T_K, rho_mol_cc;
    };
    const PcSaftFluid methane{"methane", 1.0, 3.7039, 150.03};
    const PcSaftFluid decane{"n-decane", 4.6627, 3.8384, 243.87};
    const Case cases[] = {
        {methane, 150.0, 0.0225}, {methane, 150.0, 0.0012}, {methane, 300.0, 0.01},
        {decane, 450.0, 0.0043},  {decane, 450.0, 5e-5},    {decane, 600.0, 0.002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fluid.name << " T " << c.T_K << " rho " << c.rho_mol_cc);
        const EosModel model(ModelSpec{},
                             SegmentParameters{v00_from_sigma(c.fluid.sigma_A), c.fluid.eps_K,
                                               c.fluid.m, 0.0, 0.0});
        const double sigma3 = c.fluid.sigma_A * c.fluid.sigma_A * c.fluid.sigma_A;
        const double rho_star = c.rho_mol_cc * constants::avogadro_e24 * sigma3;

        const ResidualProperties r = eos_residual(model, c.T_K, rho_star);
        const ResidualProperties ref = textbook_pc_saft(c.fluid, c.T_K, c.rho_mol_cc);
        EXPECT_NEAR(r.a_res, ref.a_res, 1e-12 * std::fabs(ref.a_res));
        EXPECT_NEAR(r.z_res, ref.z_res, 1e-12 * std::fabs(ref.z_res));
    }
}

}  // namespace
}  // namespace vlefit
