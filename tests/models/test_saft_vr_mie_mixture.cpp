// SAFT-VR Mie of N components: the one-component limit against the pure
// model, a_res of binaries and ternaries against the independent textbook
// mixture in long double, ln phi against differences of n a_res, the second
// derivatives against differences at fixed T and p, Gibbs-Duhem, the caloric
// properties, a peer's published numbers, and the checks of make_mixture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "models/saft_vr_mie/mixture.hpp"
#include "models/saft_vr_mie/saft_vr_mie.hpp"
#include "textbook_saft_vr_mie_mixture.hpp"

namespace {

using namespace vlefit;
using namespace vlefit::saft_vr_mie;
using textbook::R;

double relative(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-300); }

// The pure sets of test_saft_vr_mie.cpp (Lafitte et al. 2013; Dufal et al.
// 2015 for carbon dioxide and water; methanol 3B as Clapeyron's database
// lists it).
const MixtureComponent methane{"methane", {1.0, 3.7412, 153.36, 12.650, 6.0, 0.0, 0.0, SiteScheme::none}};
const MixtureComponent ethane{"ethane", {1.4373, 3.7257, 206.12, 12.4, 6.0, 0.0, 0.0, SiteScheme::none}};
const MixtureComponent propane{"propane", {1.6845, 3.9056, 239.89, 13.006, 6.0, 0.0, 0.0, SiteScheme::none}};
const MixtureComponent carbon_dioxide{"carbon dioxide",
                                      {1.6936, 3.05, 207.89, 26.408, 5.055, 0.0, 0.0, SiteScheme::none}};
const MixtureComponent water{"water", {1.0, 3.0063, 266.68, 17.02, 6.0, 1985.4, 101.69, SiteScheme::four_c}};
const MixtureComponent methanol{"methanol",
                                {1.67034, 3.2462, 307.69, 19.235, 6.0, 2062.1, 106.57, SiteScheme::three_b}};

textbook::MieFluid textbook_of(const MixtureComponent& c) {
    const Parameters& p = c.parameters;
    textbook::MieFluid t{c.name.c_str(), p.m, p.sigma_A, p.epsilon_K, p.lambda_r, p.lambda_a, p.epsilon_AB_K,
                         p.K_AB_A3, 0, 0};
    const std::pair<int, int> sites = p.sites == SiteScheme::two_b     ? std::pair<int, int>{1, 1}
                                      : p.sites == SiteScheme::three_b ? std::pair<int, int>{2, 1}
                                      : p.sites == SiteScheme::four_c  ? std::pair<int, int>{2, 2}
                                                                       : std::pair<int, int>{0, 0};
    t.sites_A = sites.first;
    t.sites_B = sites.second;
    return t;
}

Mixture make(const std::vector<MixtureComponent>& components, const std::vector<PairInteraction>& pairs = {}) {
    MixtureBuild b = make_mixture(components, pairs);
    EXPECT_TRUE(b.mixture) << b.error;
    return *b.mixture;
}

textbook::TextbookMieMixture textbook_mixture(const std::vector<MixtureComponent>& components,
                                              const std::vector<PairInteraction>& pairs = {}) {
    const int n = static_cast<int>(components.size());
    std::vector<textbook::MieFluid> fluids;
    for (const MixtureComponent& c : components) fluids.push_back(textbook_of(c));
    std::vector<R> k(n * n, R(0)), e(n * n, R(NAN)), K(n * n, R(NAN));
    for (const PairInteraction& p : pairs) {
        k[p.i * n + p.j] = k[p.j * n + p.i] = p.kij;
        e[p.i * n + p.j] = e[p.j * n + p.i] = p.epsilon_AB_K;
        K[p.i * n + p.j] = K[p.j * n + p.i] = p.K_AB_A3;
    }
    return textbook::TextbookMieMixture(fluids, k, e, K);
}

// ---- One component ---------------------------------------------------------

// A mixture of one component, and a binary at mole fractions (1, 0), are the
// pure model: a_res, Z and p (Boublik's hard spheres against
// Carnahan-Starling, the pairs' sums against the pure terms: rounding only).
TEST(SaftVrMieMixture, OneComponentIsThePureModel) {
    struct Case {
        const MixtureComponent* c;
        double T_K, rho;
    };
    const Case cases[] = {
        {&methane, 120.0, 0.026},       {&methane, 400.0, 0.01},  {&carbon_dioxide, 250.0, 0.024},
        {&carbon_dioxide, 300.0, 1e-3}, {&water, 300.0, 0.056},   {&water, 450.0, 1e-4},
        {&water, 273.16, 0.058},        {&methanol, 298.15, 0.026},
    };
    double worst = 0.0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.c->name + " at " + std::to_string(k.T_K) + " K");
        const Model pure(k.c->parameters);
        const double a_pure = a_res(pure, k.T_K, k.rho);
        const double p_pure = pressure_Pa(pure, k.T_K, k.rho) * 1e-3;
        const Mixture one = make({*k.c});
        const MixtureState s = mixture_state(one, k.T_K);
        const double x1[] = {1.0};
        const MixturePressure p = mixture_pressure(s, k.rho, x1);
        EXPECT_LT(relative(mixture_a_res(s, k.rho, x1), a_pure), 1e-13);
        EXPECT_LT(relative(p.a_res, a_pure), 1e-13);
        // p against rho R T (Z - 1) to rounding.
        const double rho_RT = k.rho * 1e3 * avogadro_per_mol * boltzmann_J_per_K * k.T_K;
        EXPECT_NEAR(p.p_kPa, p_pure, 1e-12 * rho_RT * (1.0 + std::fabs(p.z_res)));
        ASSERT_GT(p.p_kPa, 0.0);
        worst = std::max(worst, relative(p.a_res, a_pure));
        // With a second component at zero mole fraction.
        const Mixture two = make({*k.c, ethane}, {{0, 1, 0.03}});
        const MixtureState s2 = mixture_state(two, k.T_K);
        const double x2[] = {1.0, 0.0};
        EXPECT_LT(relative(mixture_a_res(s2, k.rho, x2), a_pure), 1e-13);
        // ln phi of the one component is a_res + Z - 1 - ln Z.
        const MixtureFugacity f = mixture_fugacity(s, k.rho, x1);
        const double z = p.z_res;
        EXPECT_NEAR(f.ln_phi[0], a_pure + z - std::log1p(z), 1e-12 * (1.0 + std::fabs(f.ln_phi[0])));
    }
    std::printf("one component: worst relative a_res against the pure model %.2e\n", worst);
}

// ---- The textbook mixture ----------------------------------------------------

struct MixtureCase {
    const char* name;
    std::vector<MixtureComponent> components;
    std::vector<PairInteraction> pairs;
    std::vector<double> x;
    double T_K, rho;
};

const std::vector<MixtureCase>& mixture_cases() {
    static const std::vector<MixtureCase> cases = {
        {"methane + ethane, liquid", {methane, ethane}, {}, {0.4, 0.6}, 150.0, 0.022},
        {"methane + ethane, gas", {methane, ethane}, {{0, 1, 0.02}}, {0.7, 0.3}, 250.0, 2e-4},
        {"methane + carbon dioxide", {methane, carbon_dioxide}, {{0, 1, 0.05}}, {0.3, 0.7}, 230.0, 0.024},
        {"carbon dioxide + propane", {carbon_dioxide, propane}, {{0, 1, 0.08}}, {0.5, 0.5}, 300.0, 0.014},
        {"water + methanol", {water, methanol}, {{0, 1, -0.02}}, {0.6, 0.4}, 320.0, 0.038},
        {"water + methanol, gas", {water, methanol}, {}, {0.2, 0.8}, 450.0, 1e-4},
        {"water + carbon dioxide", {water, carbon_dioxide}, {{0, 1, 0.1}}, {0.9, 0.1}, 350.0, 0.048},
        {"methane + ethane + propane", {methane, ethane, propane}, {{0, 1, 0.01}, {1, 2, -0.01}},
         {0.5, 0.3, 0.2}, 200.0, 0.018},
        {"water + methanol + ethane", {water, methanol, ethane}, {{0, 2, 0.2}, {1, 2, 0.05}},
         {0.5, 0.3, 0.2}, 330.0, 0.03},
        {"methanol + water, published cross association", {methanol, water},
         {{0, 1, 0.0, 1993.5, 104.11}}, {0.5, 0.5}, 298.15, 0.036},
    };
    return cases;
}

TEST(SaftVrMieMixture, AgreesWithTheTextbookMixture) {
    double worst = 0.0;
    for (const MixtureCase& c : mixture_cases()) {
        SCOPED_TRACE(c.name);
        const Mixture mixture = make(c.components, c.pairs);
        const textbook::TextbookMieMixture book = textbook_mixture(c.components, c.pairs);
        const MixtureState s = mixture_state(mixture, c.T_K);
        const double ours = mixture_a_res(s, c.rho, c.x.data());
        std::vector<R> x(c.x.begin(), c.x.end());
        const double theirs = static_cast<double>(book.a_res(c.T_K, c.rho, x));
        EXPECT_LT(relative(ours, theirs), 1e-12) << ours << " " << theirs;
        worst = std::max(worst, relative(ours, theirs));
    }
    std::printf("textbook mixture: worst relative a_res %.2e\n", worst);
}

// mu_i^res = d(n a_res)/dn_i at (T, V) by a five-point difference of the
// textbook in long double (steps of 1e-4 of the amounts); ln phi_i = mu_i -
// ln Z with Z - 1 = sum_i x_i mu_i - a_res.
TEST(SaftVrMieMixture, FugacityCoefficientsAreDerivativesOfNARes) {
    double worst = 0.0;
    for (const MixtureCase& c : mixture_cases()) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.components.size());
        const Mixture mixture = make(c.components, c.pairs);
        const textbook::TextbookMieMixture book = textbook_mixture(c.components, c.pairs);
        const MixtureState s = mixture_state(mixture, c.T_K);
        const MixtureFugacity f = mixture_fugacity(s, c.rho, c.x.data());
        ASSERT_GT(f.p_kPa, 0.0);  // a state of positive pressure, where ln Z is defined
        // n a_res at amounts N in a volume V = 1/rho (n = 1).
        const std::vector<R> diameters = book.diameters(c.T_K);
        auto n_a = [&](const std::vector<R>& N) {
            R total = 0;
            for (R v : N) total += v;
            std::vector<R> x(n);
            for (int i = 0; i < n; ++i) x[i] = N[i] / total;
            return total * book.a_res_at(c.T_K, total * c.rho, x, diameters);
        };
        std::vector<R> N(c.x.begin(), c.x.end());
        const R a0 = n_a(N);
        std::vector<R> mu(n);
        const R h = 1e-4L;
        for (int i = 0; i < n; ++i) {
            auto at = [&](R step) {
                std::vector<R> M = N;
                M[i] += step;
                return n_a(M);
            };
            mu[i] = (8 * (at(h) - at(-h)) - (at(2 * h) - at(-2 * h))) / (12 * h);
        }
        R z = -a0;
        for (int i = 0; i < n; ++i) z += N[i] * mu[i];
        EXPECT_NEAR(f.z_res, static_cast<double>(z), 1e-11 * (1.0 + std::fabs(f.z_res)));
        for (int i = 0; i < n; ++i) {
            const double ln_phi = static_cast<double>(mu[i] - std::log1p(z));
            EXPECT_NEAR(f.mu_res[i], static_cast<double>(mu[i]), 1e-10 * (1.0 + std::fabs(f.mu_res[i])));
            EXPECT_NEAR(f.ln_phi[i], ln_phi, 1e-10 * (1.0 + std::fabs(ln_phi)));
            worst = std::max(worst, std::fabs(f.ln_phi[i] - ln_phi) / (1.0 + std::fabs(ln_phi)));
        }
        // The three entry points agree.
        std::vector<double> mu_res(n), ln_phi(n);
        const MixturePressure p = mixture_fugacity(s, c.rho, c.x.data(), mu_res.data(), ln_phi.data());
        const MixtureFugacityDerivatives d = mixture_fugacity_derivatives(s, c.rho, c.x.data());
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(ln_phi[i], f.ln_phi[i]);
            EXPECT_NEAR(d.fugacity.ln_phi[i], f.ln_phi[i], 1e-13 * (1.0 + std::fabs(f.ln_phi[i])));
        }
        EXPECT_EQ(p.p_kPa, f.p_kPa);
    }
    std::printf("ln phi against the textbook's differences: worst %.2e\n", worst);
}

// The density (mol/cm^3) at pressure p_kPa and composition x by Newton's
// method from rho.
double density_at(const MixtureState& s, double p_kPa, const double* x, double rho) {
    for (int it = 0; it < 60; ++it) {
        const MixturePressure p = mixture_pressure(s, rho, x);
        const double step = (p.p_kPa - p_kPa) / p.dp_drho_kPa_cc_per_mol;
        rho -= step;
        if (std::fabs(step) < 1e-15 * rho) break;
    }
    return rho;
}

// n d ln phi_i/d n_j at (T, p) against central differences of ln phi at the
// density of the same pressure; Gibbs-Duhem sum_i x_i n d ln phi_i/d n_j = 0,
// symmetry, sum_i x_i ln phi_i = a_res + Z - 1 - ln Z, and (dp/drho)_x.
TEST(SaftVrMieMixture, CompositionDerivativesAndGibbsDuhem) {
    for (const MixtureCase& c : mixture_cases()) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.components.size());
        const Mixture mixture = make(c.components, c.pairs);
        const MixtureState s = mixture_state(mixture, c.T_K);
        const MixtureFugacityDerivatives d = mixture_fugacity_derivatives(s, c.rho, c.x.data());
        const MixtureFugacity& f = d.fugacity;
        double sum = 0.0;
        for (int i = 0; i < n; ++i) sum += c.x[i] * f.ln_phi[i];
        EXPECT_NEAR(sum, f.a_res + f.z_res - std::log1p(f.z_res), 1e-13 * (1.0 + std::fabs(sum)));
        const MixturePressure p = mixture_pressure(s, c.rho, c.x.data());
        EXPECT_LT(relative(d.dp_drho_kPa_cc_per_mol, p.dp_drho_kPa_cc_per_mol), 1e-11);
        for (int j = 0; j < n; ++j) {
            double column = 0.0, scale = 0.0;
            for (int i = 0; i < n; ++i) {
                column += c.x[i] * d.dln_phi_dn[i * n + j];
                scale += std::fabs(c.x[i] * d.dln_phi_dn[i * n + j]);
                EXPECT_NEAR(d.dln_phi_dn[i * n + j], d.dln_phi_dn[j * n + i],
                            1e-10 * (1.0 + std::fabs(d.dln_phi_dn[i * n + j])));
            }
            EXPECT_LT(std::fabs(column), 1e-12 * (1.0 + scale));
            // Differences in n_j at (T, p), n = 1.
            const double h = 1e-6;
            std::vector<double> lp[2];
            for (int side = 0; side < 2; ++side) {
                std::vector<double> N = c.x;
                N[j] += side == 0 ? h : -h;
                double total = 0.0;
                for (double v : N) total += v;
                for (double& v : N) v /= total;
                const double rho = density_at(s, p.p_kPa, N.data(), c.rho);
                lp[side] = mixture_fugacity(s, rho, N.data()).ln_phi;
            }
            for (int i = 0; i < n; ++i) {
                const double fd = (lp[0][i] - lp[1][i]) / (2.0 * h);
                EXPECT_NEAR(d.dln_phi_dn[i * n + j], fd, 2e-6 * (1.0 + std::fabs(fd))) << i << " " << j;
            }
        }
    }
}

// The caloric properties (a jet in T that carries the diameters' and the
// association's temperature derivatives) against differences of a_res in T
// and rho, and the one-component limit of cp - cv.
TEST(SaftVrMieMixture, CaloricPropertiesAreDerivativesOfARes) {
    for (const MixtureCase& c : mixture_cases()) {
        SCOPED_TRACE(c.name);
        const Mixture mixture = make(c.components, c.pairs);
        const std::vector<double> cp0(c.components.size(), 35.0);
        const MixtureCaloric m = mixture_caloric(mixture, c.T_K, c.rho, c.x, cp0);
        auto a_at = [&](double T, double rho) { return mixture_a_res(mixture_state(mixture, T), rho, c.x.data()); };
        const double T = c.T_K, h = 1e-3 * T;
        const double a = a_at(T, c.rho);
        const double a_T = (8 * (a_at(T + h, c.rho) - a_at(T - h, c.rho)) -
                            (a_at(T + 2 * h, c.rho) - a_at(T - 2 * h, c.rho))) / (12 * h);
        const double a_TT = (-(a_at(T + 2 * h, c.rho) + a_at(T - 2 * h, c.rho)) +
                             16 * (a_at(T + h, c.rho) + a_at(T - h, c.rho)) - 30 * a) / (12 * h * h);
        const double R_gas = avogadro_per_mol * boltzmann_J_per_K;
        EXPECT_LT(relative(m.a_res, a), 1e-13);
        const double s_res = R_gas * (-a - T * a_T);
        EXPECT_NEAR(m.s_res_J_per_mol_K, s_res, 1e-7 * (1.0 + std::fabs(s_res)));
        const double cv_res = R_gas * (-2.0 * T * a_T - T * T * a_TT);
        EXPECT_NEAR(m.cv_res_J_per_mol_K, cv_res, 1e-5 * (1.0 + std::fabs(cv_res)));
        const MixturePressure p = mixture_pressure(mixture_state(mixture, T), c.rho, c.x.data());
        EXPECT_LT(relative(m.p_kPa, p.p_kPa), 1e-12);
        EXPECT_LT(relative(m.dp_drho_kPa_cc_per_mol, p.dp_drho_kPa_cc_per_mol), 1e-11);
        const double hp = 1e-4 * T;
        const double dp_dT = (mixture_pressure(mixture_state(mixture, T + hp), c.rho, c.x.data()).p_kPa -
                              mixture_pressure(mixture_state(mixture, T - hp), c.rho, c.x.data()).p_kPa) /
                             (2.0 * hp);
        EXPECT_NEAR(m.dp_dT_kPa_per_K, dp_dT, 1e-7 * (1.0 + std::fabs(dp_dT)));
        EXPECT_NEAR(m.cp0_J_per_mol_K, 35.0, 1e-12);
        EXPECT_TRUE(std::isfinite(m.cp_J_per_mol_K));
    }
    const MixtureCaloric none = mixture_caloric(make({methane, ethane}), 200.0, 0.01, {1.0});
    EXPECT_TRUE(std::isnan(none.a_res));
    const MixtureCaloric no_cp0 = mixture_caloric(make({methane, ethane}), 200.0, 0.01, {0.5, 0.5});
    EXPECT_TRUE(std::isnan(no_cp0.cp_J_per_mol_K));
    EXPECT_TRUE(std::isfinite(no_cp0.cp_res_J_per_mol_K));
}

// ---- Numbers published by other programs -------------------------------------

// ClapeyronThermo/Clapeyron.jl, test/test_models.jl, testset "SAFTVRMie":
// methanol + water of its database at 298.15 K, V = 1e-4 m^3 for 1 mol
// (0.01 mol/cm^3), z = (0.5, 0.5): a_mono -0.9729139704318698, a_chain
// -0.028347378889242814, a_assoc -4.18080707238976. Its database
// (database/SAFT/SAFTVRMie/SAFTVRMie_unlike.csv and _assoc.csv) gives this
// pair epsilon_ij = 278.45 K and the cross association 1993.5 K, 1.0411e-28
// m^3, here through k_ij and the pair's cross association. The tolerance is
// the agreement measured, rounded up: Clapeyron's diameter comes from a
// five-point Gauss-Laguerre rule, ours is exact to rounding.
TEST(SaftVrMieMixture, AgreesWithOtherProgramsPublishedNumbers) {
    const Parameters combined = combined_parameters(methanol.parameters, water.parameters, 0.0);
    const double kij = 1.0 - 278.45 / combined.epsilon_K;
    const Mixture mixture = make({methanol, water}, {{0, 1, kij, 1993.5, 104.11}});
    EXPECT_NEAR(mixture.pair(0, 1).parameters.epsilon_K, 278.45, 1e-12);
    const double x[] = {0.5, 0.5};
    const double ours = mixture_a_res(mixture_state(mixture, 298.15), 0.01, x);
    const double published = -0.9729139704318698 + -0.028347378889242814 + -4.18080707238976;
    std::printf("Clapeyron methanol + water: a_res %.15g, published %.15g, relative %.2e\n", ours, published,
                relative(ours, published));
    EXPECT_LT(relative(ours, published), 1e-8);
    // Without the sites: a_mono + a_chain; the difference is a_assoc.
    MixtureComponent methanol_0 = methanol, water_0 = water;
    methanol_0.parameters.sites = water_0.parameters.sites = SiteScheme::none;
    const Mixture inert = make({methanol_0, water_0}, {{0, 1, kij}});
    const double mono_chain = mixture_a_res(mixture_state(inert, 298.15), 0.01, x);
    EXPECT_LT(relative(mono_chain, -0.9729139704318698 + -0.028347378889242814), 1e-8) << mono_chain;
    EXPECT_LT(relative(ours - mono_chain, -4.18080707238976), 1e-8) << ours - mono_chain;
    std::printf("  a_mono + a_chain relative %.2e, a_assoc relative %.2e\n",
                relative(mono_chain, -0.9729139704318698 + -0.028347378889242814),
                relative(ours - mono_chain, -4.18080707238976));
}

// Five components: the gradient in passes of four, the Hessian pair by
// pair. Euler's relation, Gibbs-Duhem, and ln phi against the textbook's
// differences of n a_res.
TEST(SaftVrMieMixture, FiveComponents) {
    const std::vector<MixtureComponent> components = {methane, ethane, propane, carbon_dioxide, water};
    const std::vector<PairInteraction> pairs = {{0, 3, 0.05}, {2, 3, 0.08}, {3, 4, 0.1}, {0, 4, 0.2}};
    const std::vector<double> x = {0.3, 0.2, 0.15, 0.25, 0.1};
    const double T = 280.0, rho = 0.016;
    const Mixture mixture = make(components, pairs);
    const MixtureState s = mixture_state(mixture, T);
    const MixtureFugacityDerivatives d = mixture_fugacity_derivatives(s, rho, x.data());
    const MixtureFugacity f = mixture_fugacity(s, rho, x.data());
    ASSERT_GT(f.p_kPa, 0.0);
    const int n = 5;
    double euler = -f.a_res;
    for (int i = 0; i < n; ++i) {
        euler += x[i] * f.mu_res[i];
        EXPECT_NEAR(d.fugacity.mu_res[i], f.mu_res[i], 1e-13 * (1.0 + std::fabs(f.mu_res[i])));
    }
    EXPECT_NEAR(euler, f.z_res, 1e-13 * (1.0 + std::fabs(f.z_res)));
    for (int j = 0; j < n; ++j) {
        double column = 0.0;
        for (int i = 0; i < n; ++i) column += x[i] * d.dln_phi_dn[i * n + j];
        EXPECT_LT(std::fabs(column), 1e-12);
    }
    const textbook::TextbookMieMixture book = textbook_mixture(components, pairs);
    const std::vector<R> dia = book.diameters(T);
    std::vector<R> N(x.begin(), x.end());
    const R h = 1e-4L;
    for (int i = 0; i < n; ++i) {
        auto at = [&](R step) {
            std::vector<R> M = N;
            M[i] += step;
            R total = 0;
            for (R v : M) total += v;
            std::vector<R> y(n);
            for (int k = 0; k < n; ++k) y[k] = M[k] / total;
            return total * book.a_res_at(T, total * rho, y, dia);
        };
        const R mu = (8 * (at(h) - at(-h)) - (at(2 * h) - at(-2 * h))) / (12 * h);
        EXPECT_NEAR(f.mu_res[i], static_cast<double>(mu), 1e-10 * (1.0 + std::fabs(f.mu_res[i])));
    }
}

// ---- Building a mixture ------------------------------------------------------

TEST(SaftVrMieMixture, MakeMixtureSaysWhatIsWrong) {
    struct Case {
        std::vector<MixtureComponent> components;
        std::vector<PairInteraction> pairs;
        const char* message;
    };
    MixtureComponent bad = ethane;
    bad.parameters.lambda_a = 3.0;
    MixtureComponent nan_sigma = methane;
    nan_sigma.parameters.sigma_A = NAN;
    const Case cases[] = {
        {{}, {}, "1 to 32 components, not 0"},
        {std::vector<MixtureComponent>(33, methane), {}, "not 33"},
        {{methane, bad}, {}, "component 2 (ethane)"},
        {{nan_sigma}, {}, "component 1 (methane)"},
        {{methane, ethane}, {{0, 2, 0.0}}, "not a pair of two of the 2 components"},
        {{methane, ethane}, {{1, 1, 0.0}}, "not a pair"},
        {{methane, ethane}, {{0, 1, 0.0}, {1, 0, 0.1}}, "given twice"},
        {{methane, ethane}, {{0, 1, NAN}}, "must be finite and below 1"},
        {{methane, ethane}, {{0, 1, 1.0}}, "must be finite and below 1"},
        {{water, methanol}, {{0, 1, 0.0, 1900.0, NAN}}, "needs both"},
        {{water, methanol}, {{0, 1, 0.0, -1.0, 100.0}}, "not negative"},
    };
    for (const Case& c : cases) {
        const MixtureBuild b = make_mixture(c.components, c.pairs);
        EXPECT_FALSE(b.mixture);
        EXPECT_NE(b.error.find(c.message), std::string::npos) << b.error;
    }
    // A mixture without its pair models is refused, not read out of bounds.
    Mixture empty;
    empty.components = {methane};
    EXPECT_THROW(mixture_state(empty, 200.0), std::invalid_argument);
    // Replacing a k_ij replaces the pair's energy.
    const Mixture m = make({methane, ethane});
    const Mixture k = with_pair_interaction(m, 0, 1, 0.1);
    EXPECT_NEAR(k.pair(1, 0).parameters.epsilon_K, 0.9 * m.pair(1, 0).parameters.epsilon_K, 1e-12);
    EXPECT_EQ(m.pair(1, 0).parameters.epsilon_K, m.pair(0, 1).parameters.epsilon_K);
    EXPECT_THROW(with_pair_interaction(m, 0, 2, 0.1), std::out_of_range);
    EXPECT_THROW(with_pair_interaction(m, 1, 1, 0.1), std::out_of_range);
    // The lambda rule and the cross association of Dufal et al.
    const Parameters w = combined_parameters(water.parameters, carbon_dioxide.parameters, 0.0);
    EXPECT_NEAR(w.lambda_a, 3.0 + std::sqrt(3.0 * 2.055), 1e-14);
    EXPECT_NEAR(w.lambda_r, 3.0 + std::sqrt(14.02 * 23.408), 1e-13);
    const Parameters wm = combined_parameters(water.parameters, methanol.parameters, 0.0);
    EXPECT_NEAR(wm.epsilon_AB_K, std::sqrt(1985.4 * 2062.1), 1e-10);
    EXPECT_NEAR(wm.K_AB_A3, std::pow((std::cbrt(101.69) + std::cbrt(106.57)) / 2.0, 3.0), 1e-10);
}

}  // namespace
