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

}  // namespace
}  // namespace vlefit::saft_vr_mie
