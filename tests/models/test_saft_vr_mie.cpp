// SAFT-VR Mie of a pure fluid (src/models/saft_vr_mie): against the
// independent textbook implementation of these tests, its exact T and rho
// derivatives against central differences, and the numbers the other
// programs print in their own tests.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "eos/jet.hpp"
#include "models/saft_vr_mie/saft_vr_mie.hpp"
#include "models/saft_vr_mie/schema.hpp"
#include "textbook_saft_vr_mie.hpp"

namespace vlefit::saft_vr_mie {
namespace {

double relative(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-300); }

struct Fluid {
    const char* name;
    Parameters p;
};

// Published parameter sets. Lafitte et al. (2013), Table of n-alkanes:
// methane, ethane, propane (as teqp's SAFTVRMieLibrary and FeOs's
// parameters/saftvrmie/lafitte2013.json list them). Clapeyron's
// database/SAFT/SAFTVRMie/SAFTVRMie_like.csv and _assoc.csv: carbon dioxide
// (Dufal et al. 2015, lambda_a 5.055), water 4C (Dufal et al. 2015: two H,
// two e sites), methanol 3B (one H, two e sites; bonding volume 1.0657e-28 m^3).
const Fluid methane{"methane", {1.0, 3.7412, 153.36, 12.650, 6.0, 0.0, 0.0, SiteScheme::none}};
const Fluid ethane{"ethane", {1.4373, 3.7257, 206.12, 12.4, 6.0, 0.0, 0.0, SiteScheme::none}};
const Fluid propane{"propane", {1.6845, 3.9056, 239.89, 13.006, 6.0, 0.0, 0.0, SiteScheme::none}};
const Fluid carbon_dioxide{"carbon dioxide", {1.6936, 3.05, 207.89, 26.408, 5.055, 0.0, 0.0, SiteScheme::none}};
const Fluid water{"water", {1.0, 3.0063, 266.68, 17.02, 6.0, 1985.4, 101.69, SiteScheme::four_c}};
const Fluid methanol{"methanol", {1.67034, 3.2462, 307.69, 19.235, 6.0, 2062.1, 106.57, SiteScheme::three_b}};
// Methanol's parameters on the 2B scheme: no published set, a case of the
// scheme's algebra only.
const Fluid methanol_2b{"methanol (2B)", {1.67034, 3.2462, 307.69, 19.235, 6.0, 2062.1, 106.57, SiteScheme::two_b}};

textbook::MieFluid textbook_of(const Fluid& f) {
    const Parameters& p = f.p;
    textbook::MieFluid t{f.name, p.m, p.sigma_A, p.epsilon_K, p.lambda_r, p.lambda_a, p.epsilon_AB_K, p.K_AB_A3, 0, 0};
    switch (p.sites) {
        case SiteScheme::two_b: t.sites_A = 1; t.sites_B = 1; break;
        case SiteScheme::three_b: t.sites_A = 2; t.sites_B = 1; break;
        case SiteScheme::four_c: t.sites_A = 2; t.sites_B = 2; break;
        case SiteScheme::none: break;
    }
    return t;
}

struct State {
    const Fluid* fluid;
    double T_K;
    double rho_mol_per_cc;
};

// A liquid-like and a gas-like state of each fluid, and two supercritical ones.
const State states[] = {
    {&methane, 120.0, 0.026},       {&methane, 150.0, 1e-4},        {&methane, 400.0, 0.01},
    {&ethane, 200.0, 0.0185},       {&ethane, 300.0, 0.012},        {&ethane, 50.0, 0.0235},
    {&propane, 300.0, 0.0105},      {&propane, 350.0, 2e-4},        {&carbon_dioxide, 250.0, 0.023},
    {&carbon_dioxide, 300.0, 1e-3}, {&water, 300.0, 0.0553},        {&water, 450.0, 1e-4},
    {&water, 600.0, 0.02},          {&methanol, 298.15, 0.0246},    {&methanol, 400.0, 5e-5},
    {&methanol_2b, 300.0, 0.024},   {&methanol_2b, 450.0, 0.001},
    // Strong association (y = rho_N Delta of several hundred).
    {&methanol, 180.0, 0.0275},     {&water, 273.16, 0.0555},       {&methanol_2b, 180.0, 0.0275},
};

// The diameter, each contribution and a_res against the textbook. The
// diameters differ by the quadratures' rounding (the textbook's adaptive
// Simpson in long double to 1e-20 A); the terms by the double rounding of
// the model's closed forms.
TEST(SaftVrMie, AgreesWithTheTextbookImplementation) {
    double worst_d = 0.0, worst_a = 0.0;
    for (const State& s : states) {
        SCOPED_TRACE(std::string(s.fluid->name) + " at " + std::to_string(s.T_K) + " K, " +
                     std::to_string(s.rho_mol_per_cc) + " mol/cm3");
        const Model model(s.fluid->p);
        ASSERT_TRUE(can_evaluate(s.fluid->p));
        const textbook::TextbookMie book(textbook_of(*s.fluid));
        const textbook::Terms t = book.terms(s.T_K, s.rho_mol_per_cc);
        const ContributionsT<double> c = contributions(model, s.T_K, s.rho_mol_per_cc);
        const double d_error = relative(c.segment.d_A, static_cast<double>(t.d_A));
        EXPECT_LT(d_error, 2e-15);
        EXPECT_LT(relative(c.monomer.a_hs, static_cast<double>(t.a_hs)), 1e-12);
        EXPECT_LT(relative(c.monomer.a1_K, static_cast<double>(t.a1)), 1e-12);
        EXPECT_LT(relative(c.monomer.a2_K2, static_cast<double>(t.a2)), 1e-12);
        EXPECT_LT(relative(c.monomer.a3_K3, static_cast<double>(t.a3)), 1e-12);
        if (s.fluid->p.m > 1.0) {
            EXPECT_LT(relative(c.chain.a_chain, static_cast<double>(t.a_chain)), 1e-12);
        }
        if (s.fluid->p.sites != SiteScheme::none) {
            EXPECT_LT(relative(c.association.a_assoc, static_cast<double>(t.a_assoc)), 1e-12);
        }
        const double a_error = relative(c.a_res, static_cast<double>(t.a_res));
        EXPECT_LT(a_error, 1e-12);
        worst_d = std::max(worst_d, d_error);
        worst_a = std::max(worst_a, a_error);
    }
    RecordProperty("worst_relative_d", std::to_string(worst_d));
    RecordProperty("worst_relative_a_res", std::to_string(worst_a));
    std::printf("textbook: worst relative d %.2e, worst relative a_res %.2e\n", worst_d, worst_a);
}


// The diameter's quadrature over the range of shapes and temperatures a fit
// may visit: soft to hard repulsion, kT from a third of epsilon to ten times
// it, against the textbook's adaptive Simpson.
TEST(SaftVrMie, DiameterQuadratureIsExactToRounding) {
    double worst = 0.0;
    for (double lambda_r : {7.0, 8.0, 12.0, 20.0, 36.0, 50.0}) {
        for (double lambda_a : {5.0, 6.0}) {
            for (double T_reduced : {0.3, 0.6, 1.0, 3.0, 10.0}) {
                const Fluid f{"shape", {1.0, 3.5, 200.0, lambda_r, lambda_a, 0.0, 0.0, SiteScheme::none}};
                const Model model(f.p);
                const textbook::TextbookMie book(textbook_of(f));
                const double T = T_reduced * f.p.epsilon_K;
                const double d = barker_henderson_diameter_A(model, T);
                const double error = relative(d, static_cast<double>(book.diameter(T)));
                EXPECT_LT(error, 5e-16) << lambda_r << " " << lambda_a << " " << T;
                worst = std::max(worst, error);
            }
        }
    }
    std::printf("diameter: worst relative error %.2e\n", worst);
}

// The first and second derivatives in T and rho that the jets carry against
// central differences: of the double a_res for the first derivatives, of the
// jets' own first derivatives for the second ones (so each order is checked
// against the one below it), and of the double a_res for a_TT and a_rhorho.
// The values on the jets and duals are those of the double evaluation bit
// for bit.
TEST(SaftVrMie, JetDerivativesMatchCentralDifferences) {
    using J = Jet<2>;
    for (const State& s : states) {
        SCOPED_TRACE(std::string(s.fluid->name) + " at " + std::to_string(s.T_K) + " K, " +
                     std::to_string(s.rho_mol_per_cc) + " mol/cm3");
        const Model model(s.fluid->p);
        const auto a_at = [&](double T, double rho) { return a_res(model, T, rho); };
        const auto jet_at = [&](double T, double rho) {
            return a_res(model, J::variable(T, 0), J::variable(rho, 1));
        };
        const J a = jet_at(s.T_K, s.rho_mol_per_cc);
        EXPECT_EQ(a.v, a_at(s.T_K, s.rho_mol_per_cc));
        const Dual<1> a_dual = a_res(model, Dual<1>(s.T_K), Dual<1>::variable(s.rho_mol_per_cc, 0));
        EXPECT_EQ(a_dual.v, a.v);
        EXPECT_LT(relative(a_dual.g[0], a.g[1]), 1e-14);

        const double hT = 1e-4 * s.T_K;
        const double hr = 1e-4 * s.rho_mol_per_cc;
        // Richardson of two central differences: truncation of order h^4.
        const auto richardson = [](const auto& f, double h) {
            const double coarse = (f(h) - f(-h)) / (2.0 * h);
            const double fine = (f(h / 2.0) - f(-h / 2.0)) / h;
            return (4.0 * fine - coarse) / 3.0;
        };
        const double a_T = richardson([&](double h) { return a_at(s.T_K + h, s.rho_mol_per_cc); }, hT);
        const double a_r = richardson([&](double h) { return a_at(s.T_K, s.rho_mol_per_cc + h); }, hr);
        EXPECT_LT(relative(a.g[0], a_T), 1e-9) << a.g[0] << " " << a_T;
        EXPECT_LT(relative(a.g[1], a_r), 1e-9) << a.g[1] << " " << a_r;

        // Wider steps for the second order: the differences of the gradient
        // lose eps |a_rho| / (h |a_rhorho|) to rounding, large in the gas.
        const double hT2 = 1e-3 * s.T_K;
        const double hr2 = 1e-3 * s.rho_mol_per_cc;
        const auto grad = [&](double T, double rho, int i) { return jet_at(T, rho).g[i]; };
        const double a_TT = richardson([&](double h) { return grad(s.T_K + h, s.rho_mol_per_cc, 0); }, hT2);
        const double a_Tr = richardson([&](double h) { return grad(s.T_K, s.rho_mol_per_cc + h, 0); }, hr2);
        const double a_rT = richardson([&](double h) { return grad(s.T_K + h, s.rho_mol_per_cc, 1); }, hT2);
        const double a_rr = richardson([&](double h) { return grad(s.T_K, s.rho_mol_per_cc + h, 1); }, hr2);
        EXPECT_LT(relative(a.hessian(0, 0), a_TT), 1e-8) << a.hessian(0, 0) << " " << a_TT;
        EXPECT_LT(relative(a.hessian(0, 1), a_Tr), 1e-8) << a.hessian(0, 1) << " " << a_Tr;
        EXPECT_LT(relative(a.hessian(0, 1), a_rT), 1e-8) << a.hessian(0, 1) << " " << a_rT;
        EXPECT_LT(relative(a.hessian(1, 1), a_rr), 1e-8) << a.hessian(1, 1) << " " << a_rr;

        // Second differences of the value itself, Richardson-extrapolated; wide
        // steps in rho, as a_res carries a rounding of about 1e-15 (absolute)
        // from g_1 at gas densities.
        const auto second = [](const auto& f, double h) {
            const double coarse = (f(h) - 2.0 * f(0.0) + f(-h)) / (h * h);
            const double fine = (f(h / 2.0) - 2.0 * f(0.0) + f(-h / 2.0)) / (h * h / 4.0);
            return (4.0 * fine - coarse) / 3.0;
        };
        const double TT = second([&](double h) { return a_at(s.T_K + h, s.rho_mol_per_cc); }, 1e-2 * s.T_K);
        const double rr = second([&](double h) { return a_at(s.T_K, s.rho_mol_per_cc + h); }, 2e-2 * s.rho_mol_per_cc);
        EXPECT_LT(relative(a.hessian(0, 0), TT), 1e-5) << a.hessian(0, 0) << " " << TT;
        EXPECT_LT(relative(a.hessian(1, 1), rr), 1e-5) << a.hessian(1, 1) << " " << rr;
    }
}

// The jets at zero density: a_res and its T derivatives vanish (to the
// rounding of g_1, which is zero there only analytically: its terms cancel
// to about 1e-15), the density derivative is the second virial
// coefficient's (finite), nothing is 0/0.
TEST(SaftVrMie, ZeroDensityIsFinite) {
    for (const Fluid* f : {&methane, &ethane, &water, &methanol}) {
        SCOPED_TRACE(f->name);
        const Model model(f->p);
        const Jet<2> a = a_res(model, Jet<2>::variable(300.0, 0), Jet<2>::variable(0.0, 1));
        EXPECT_LT(std::fabs(a.v), 1e-14);
        EXPECT_LT(std::fabs(a.g[0]), 1e-16);
        EXPECT_TRUE(std::isfinite(a.g[1]));
        EXPECT_LT(a.g[1], 0.0);  // attractive at 300 K
        EXPECT_TRUE(std::isfinite(a.hessian(1, 1)));
        EXPECT_TRUE(std::isfinite(a.hessian(0, 1)));
        // B = da_res/drho at rho = 0 against a one-sided difference of second
        // order from rho = 0 (which cancels the rounding offset of a_res there).
        const double h = 1e-8;
        const double B = (4.0 * a_res(model, 300.0, h) - a_res(model, 300.0, 2.0 * h) - 3.0 * a.v) / (2.0 * h);
        EXPECT_LT(relative(a.g[1], B), 1e-8);
    }
}

// ---- Numbers published by other programs ----------------------------------

// Z rho (mol/cm^3, p/RT) and the chemical potential over RT up to a constant,
// ln rho + a_res + Z - 1, with their rho derivatives, from a jet in rho.
struct PhaseFunctions {
    double p_over_RT, p_over_RT_rho, mu, mu_rho;
};
PhaseFunctions phase_functions(const Model& model, double T_K, double rho) {
    const Jet<1> a = a_res(model, Jet<1>(T_K), Jet<1>::variable(rho, 0));
    const double a_r = a.g[0], a_rr = a.h[0];
    const double Z = 1.0 + rho * a_r;
    const double Z_r = a_r + rho * a_rr;
    return {rho * Z, Z + rho * Z_r, std::log(rho) + a.v + Z - 1.0, 1.0 / rho + a_r + Z_r};
}

constexpr double R_J_per_mol_K = avogadro_per_mol * boltzmann_J_per_K;

// The density (mol/cm^3) at which the pressure is p_Pa, by Newton's method
// from rho (a liquid guess).
double density_at_pressure(const Model& model, double T_K, double p_Pa, double rho) {
    const double target = p_Pa / (R_J_per_mol_K * T_K) * 1e-6;  // mol/cm^3
    for (int i = 0; i < 50; ++i) {
        const PhaseFunctions f = phase_functions(model, T_K, rho);
        const double step = (f.p_over_RT - target) / f.p_over_RT_rho;
        rho -= step;
        if (std::fabs(step) < 1e-15 * rho) break;
    }
    return rho;
}

// Saturation pressure (Pa) at T_K: equal p and mu of a liquid and a vapour,
// by Newton's method on their logarithmic densities from the guesses given.
double saturation_pressure_Pa(const Model& model, double T_K, double rho_l, double rho_v) {
    for (int i = 0; i < 100; ++i) {
        const PhaseFunctions l = phase_functions(model, T_K, rho_l);
        const PhaseFunctions v = phase_functions(model, T_K, rho_v);
        // Residuals scaled to order one; unknowns ln rho_l, ln rho_v.
        const double scale = 1.0 / l.p_over_RT_rho / rho_l;
        const double F1 = (l.p_over_RT - v.p_over_RT) * scale / rho_l;
        const double F2 = l.mu - v.mu;
        const double J11 = l.p_over_RT_rho * rho_l * scale / rho_l, J12 = -v.p_over_RT_rho * rho_v * scale / rho_l;
        const double J21 = l.mu_rho * rho_l, J22 = -v.mu_rho * rho_v;
        const double det = J11 * J22 - J12 * J21;
        double dl = -(F1 * J22 - J12 * F2) / det;
        double dv = -(J11 * F2 - J21 * F1) / det;
        const double limit = 0.5;
        const double largest = std::max(std::fabs(dl), std::fabs(dv));
        if (largest > limit) { dl *= limit / largest; dv *= limit / largest; }
        rho_l *= std::exp(dl);
        rho_v *= std::exp(dv);
        if (largest < 1e-14) break;
    }
    const PhaseFunctions v = phase_functions(model, T_K, rho_v);
    return v.p_over_RT * R_J_per_mol_K * T_K * 1e6;
}

// What other programs print, each row with its source: the repository, the
// file, and what that program computed there. Their diameters come from
// their own quadratures (10-point rules, or 30 points over [0, sigma]); ours
// is exact to rounding (see the textbook test), so the rows agree to the
// peers' quadrature error, not to their printed digits: the tolerances below
// are the agreement measured, rounded up.
TEST(SaftVrMie, AgreesWithOtherProgramsPublishedNumbers) {
    // usnistgov/teqp, src/tests/catch_test_SAFTVRMie.cxx, "Single alphar
    // check value" (values it takes from Clapeyron.jl): ethane of Lafitte
    // et al. at 300 K and 12000 mol/m^3, the terms a1/k_B, a2/k_B^2,
    // a3/k_B^3 per segment, alphar_mono, alphar_chain.
    const Model ethane_model(ethane.p);
    const ContributionsT<double> c = contributions(ethane_model, 300.0, 0.012);
    struct Row {
        const char* quantity;
        double ours, published, tolerance;
    };
    const Row terms[] = {
        {"a1/k_B (K)", c.monomer.a1_K, -694.2608061145818, 3e-7},
        {"a2/k_B^2 (K^2)", c.monomer.a2_K2, -6741.101051705587, 7e-7},
        {"a3/k_B^3 (K^3)", c.monomer.a3_K3, -81372.77460911816, 1e-14},  // no diameter in a3
        {"alphar_mono", c.monomer.a_mono, -1.322739797471788, 8e-7},
        {"alphar_chain", c.chain.a_chain, -0.0950261207746853, 2e-6},
    };
    for (const Row& r : terms) {
        EXPECT_LT(relative(r.ours, r.published), r.tolerance) << r.quantity << " " << r.ours;
    }
    // The differences are the diameter's alone: at the diameter that makes
    // a1 the published one (found by the secant method), the other four
    // agree to the printed digits.
    const auto a1_at = [&](double d) {
        return contributions_of(ethane_model, segment_state_at_diameter(ethane_model, 300.0, 0.012, d)).monomer.a1_K;
    };
    double d0 = c.segment.d_A, d1 = d0 * (1.0 + 1e-7);
    for (int i = 0; i < 20 && d1 != d0; ++i) {
        const double f0 = a1_at(d0) - terms[0].published, f1 = a1_at(d1) - terms[0].published;
        if (f1 == f0) break;
        const double d2 = d1 - f1 * (d1 - d0) / (f1 - f0);
        d0 = d1;
        d1 = d2;
    }
    const ContributionsT<double> at_peer_d =
        contributions_of(ethane_model, segment_state_at_diameter(ethane_model, 300.0, 0.012, d1));
    EXPECT_LT(relative(d1, c.segment.d_A), 3e-7);  // the peer's diameter, 2e-7 above ours
    EXPECT_LT(relative(at_peer_d.monomer.a2_K2, terms[1].published), 1e-12);
    EXPECT_LT(relative(at_peer_d.monomer.a_mono, terms[3].published), 1e-12);
    EXPECT_LT(relative(at_peer_d.chain.a_chain, terms[4].published), 1e-12);
    std::printf("teqp/Clapeyron ethane: peer diameter / ours - 1 = %.3e; there a2 %.1e, mono %.1e, chain %.1e\n",
                d1 / c.segment.d_A - 1.0, relative(at_peer_d.monomer.a2_K2, terms[1].published),
                relative(at_peer_d.monomer.a_mono, terms[3].published),
                relative(at_peer_d.chain.a_chain, terms[4].published));

    // Diameters: teqp, same file, "Check integration for d" (30-point
    // Gauss-Legendre over [0, sigma], ethane at 300 K: 3.597838581533227e-10 m);
    // feos-org/feos, crates/feos/src/saftvrmie/parameters.rs,
    // hs_diameter_ethane (ethane at 50 K: 3.694019351651498 A, checked there
    // to 1e-9).
    const double d_300 = barker_henderson_diameter_A(ethane_model, 300.0);
    const double d_50 = barker_henderson_diameter_A(ethane_model, 50.0);
    EXPECT_LT(relative(d_300, 3.597838581533227), 4e-9) << d_300;
    EXPECT_LT(relative(d_50, 3.694019351651498), 1e-9) << d_50;
    std::printf("diameters: teqp 300 K %.2e, FeOs 50 K %.2e\n", relative(d_300, 3.597838581533227),
                relative(d_50, 3.694019351651498));

    // ClapeyronThermo/Clapeyron.jl, test/methods/eos.jl, "SAFT-VR Mie
    // methods, single components": methanol at 298.15 K, the liquid volume at
    // 1e5 Pa, 4.064466003321247e-5 m^3/mol, and the saturation pressure,
    // 16957.59261579083 Pa (checked there to 1e-6). test/methods/api.jl: the
    // saturation pressure of methanol at 164.7095044742657 K,
    // 0.02610821545005174 Pa, and of a chain (m 2, sigma 3 A, epsilon 200.51
    // K, lambda_r 20.01, lambda_a 6) at 94.33 K, 2.8668634416924506 Pa.
    const Model methanol_model(methanol.p);
    const double rho_l = density_at_pressure(methanol_model, 298.15, 1e5, 0.0246);
    const double V = 1e-6 / rho_l;  // m^3/mol
    EXPECT_LT(relative(V, 4.064466003321247e-5), 1e-6) << V;
    struct Saturation {
        const char* case_name;
        Parameters p;
        double T_K, rho_l_guess, p_published_Pa, tolerance;
    };
    const Saturation saturation[] = {
        {"methanol 298.15 K", methanol.p, 298.15, 0.0246, 16957.59261579083, 1e-6},
        {"methanol 164.71 K", methanol.p, 164.7095044742657, 0.0285, 0.02610821545005174, 1e-6},
        {"m 2 chain 94.33 K", {2.0, 3.0, 200.51, 20.01, 6.0, 0.0, 0.0, SiteScheme::none}, 94.33, 0.029,
         2.8668634416924506, 1e-6},
    };
    for (const Saturation& row : saturation) {
        const Model model(row.p);
        const double rho_v_guess = row.p_published_Pa / (R_J_per_mol_K * row.T_K) * 1e-6;
        const double ps = saturation_pressure_Pa(model, row.T_K, row.rho_l_guess, rho_v_guess);
        EXPECT_LT(relative(ps, row.p_published_Pa), row.tolerance) << row.case_name << " " << ps;
        std::printf("%s: p_sat %.12g Pa, relative to Clapeyron %.2e\n", row.case_name, ps,
                    relative(ps, row.p_published_Pa));
    }
    std::printf("methanol V(1e5 Pa, 298.15 K) relative to Clapeyron %.2e\n", relative(V, 4.064466003321247e-5));
}

// The pressure of the family's own pressure_Pa is p = rho R T (1 + rho
// da_res/drho) with the exact SI gas constant: at Clapeyron's methanol volume
// it is Clapeyron's 1e5 Pa to the volume's agreement (5e-7 in V, times the
// liquid's small compressibility), and in the ideal-gas limit rho R T.
TEST(SaftVrMie, PressureIsTheDensityDerivative) {
    const Model model(methanol.p);
    const double rho_l = 1e-6 / 4.064466003321247e-5;
    const double p = pressure_Pa(model, 298.15, rho_l);
    EXPECT_LT(std::fabs(p - 1e5), 2e3) << p;  // dp/dV of the liquid: 2e3 Pa per 5e-7 in V
    const double rho_gas = 1e-12;
    EXPECT_LT(relative(pressure_Pa(model, 400.0, rho_gas), rho_gas * 1e6 * R_J_per_mol_K * 400.0), 1e-8);
    // The Dual's and the Jet's density derivatives round differently; in the
    // liquid Z = 1 + rho a_rho is 1.6e-3, so the cancellation magnifies that.
    const PhaseFunctions f = phase_functions(model, 298.15, rho_l);
    EXPECT_LT(relative(p, f.p_over_RT * R_J_per_mol_K * 298.15 * 1e6), 1e-11);
}

// The critical point (dp/drho = d2p/drho2 = 0) by a test-only Newton solve
// on difference Jacobians, against the critical temperatures that Lafitte
// et al. (2013) report for their sets, as feos-org/feos lists them in
// crates/feos/tests/saftvrmie/critical_properties.rs (checked there to 2e-3
// in T, 5e-3 in p), and Clapeyron's methanol, test/methods/eos.jl,
// crit_pure 519.5443602179253 K (checked there to 1e-5). Measured: Lafitte's
// T_c within 7.5e-4 (the paper prints them rounded from its own solver),
// p_c within 4e-3; Clapeyron's methanol within 2e-7.
TEST(SaftVrMie, CriticalPointsAgreeWithPublishedOnes) {
    struct Row {
        const Fluid* fluid;
        double Tc_K, pc_MPa, tolerance_T, tolerance_p, molar_mass_g;
        double rhoc_guess_kg_m3;
    };
    const Row rows[] = {
        {&methane, 195.30, 5.15, 1e-3, 5e-3, 16.031, 154.45},
        {&ethane, 311.38, 5.49, 1e-3, 5e-3, 30.047, 205.84},
        {&propane, 376.20, 4.77, 1e-3, 5e-3, 44.062, 219.98},
        {&methanol, 519.5443602179253, 0.0, 1e-6, 0.0, 32.042, 270.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fluid->name);
        const Model model(row.fluid->p);
        // dp/drho and d2p/drho2 over R T: 1 + 2 rho a_r + rho^2 a_rr and
        // 2 a_r + 4 rho a_rr + rho^2 a_rrr (a_rrr by a central difference of a_rr).
        const auto conditions = [&](double T, double rho, double out[2]) {
            const auto second = [&](double r) {
                const Jet<1> a = a_res(model, Jet<1>(T), Jet<1>::variable(r, 0));
                return a.h[0];
            };
            const Jet<1> a = a_res(model, Jet<1>(T), Jet<1>::variable(rho, 0));
            const double h = 1e-4 * rho;
            const double a3 = (second(rho + h) - second(rho - h)) / (2.0 * h);
            out[0] = 1.0 + 2.0 * rho * a.g[0] + rho * rho * a.h[0];
            out[1] = (2.0 * a.g[0] + 4.0 * rho * a.h[0] + rho * rho * a3) * rho;
        };
        double T = row.Tc_K, rho = row.rhoc_guess_kg_m3 / row.molar_mass_g * 1e-3;  // mol/cm^3
        for (int i = 0; i < 50; ++i) {
            double f[2], fT[2], fr[2];
            conditions(T, rho, f);
            conditions(T * (1.0 + 1e-6), rho, fT);
            conditions(T, rho * (1.0 + 1e-6), fr);
            const double J11 = (fT[0] - f[0]) / (1e-6 * T), J12 = (fr[0] - f[0]) / (1e-6 * rho);
            const double J21 = (fT[1] - f[1]) / (1e-6 * T), J22 = (fr[1] - f[1]) / (1e-6 * rho);
            const double det = J11 * J22 - J12 * J21;
            const double dT = -(f[0] * J22 - J12 * f[1]) / det;
            const double dr = -(J11 * f[1] - J21 * f[0]) / det;
            T += std::max(-0.05 * T, std::min(0.05 * T, dT));
            rho += std::max(-0.2 * rho, std::min(0.2 * rho, dr));
            if (std::fabs(dT) < 1e-10 * T && std::fabs(dr) < 1e-10 * rho) break;
        }
        EXPECT_LT(relative(T, row.Tc_K), row.tolerance_T) << T;
        const double pc_MPa = pressure_Pa(model, T, rho) * 1e-6;
        if (row.pc_MPa > 0.0) {
            EXPECT_LT(relative(pc_MPa, row.pc_MPa), row.tolerance_p) << pc_MPa;
        }
        std::printf("%s: T_c %.10g K (%.2e), p_c %.6g MPa\n", row.fluid->name, T, relative(T, row.Tc_K), pc_MPa);
    }
}

// The schema lists every parameter of Parameters once, with bounds inside
// the accepted range, and holds lambda_a unless asked.
TEST(SaftVrMie, SchemaIsConsistent) {
    const char* names[] = {"m", "sigma_A", "epsilon_K", "lambda_r", "lambda_a", "epsilon_AB_K", "K_AB_A3"};
    ASSERT_EQ(parameter_count, sizeof(names) / sizeof(names[0]));
    for (std::size_t i = 0; i < parameter_count; ++i) {
        const ParameterSchema& s = parameter_schema[i];
        EXPECT_EQ(std::string(s.name), names[i]);
        EXPECT_LT(s.lower, s.upper) << s.name;
        EXPECT_GE(s.lower, s.accepted_min) << s.name;
        EXPECT_LE(s.upper, s.accepted_max) << s.name;
        EXPECT_EQ(s.fitted_by_default, std::string(s.name) != "lambda_a") << s.name;
    }
    Parameters p = methane.p;
    EXPECT_TRUE(can_evaluate(p));
    p.lambda_a = 3.5;
    EXPECT_FALSE(can_evaluate(p));
    p = methane.p;
    p.lambda_r = std::nan("");
    EXPECT_FALSE(can_evaluate(p));
    EXPECT_EQ(Parameters{}.lambda_a, 6.0);
}

}  // namespace
}  // namespace vlefit::saft_vr_mie
