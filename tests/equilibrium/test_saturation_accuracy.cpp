// The accuracy of solved saturation points: at every answer the equilibrium
// conditions themselves (equal pressure, equal chemical potential) hold to
// the solve's relative bound, over 60 temperatures from 0.4 to 0.99 of the
// model's critical temperature, for every published parameter set of
// tests/data/published_parameters.csv (associating and polar ones
// included), with the hybrid solve and with Newton's method first. The
// conditions are evaluated in long double at the answer's densities, so
// that they show the answer's error and not the rounding of their check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eos/eos.hpp"
#include "equilibrium/critical_point.hpp"
#include "equilibrium/saturation.hpp"

using namespace vlefit;

namespace {

struct Published {
    std::string name;
    EosModel model;
};

double number_or(const std::string& field, double otherwise) {
    return field.empty() ? otherwise : std::stod(field);
}

// The models of the parameter table. A row with a moment is taken with the
// polar term on every segment (xp = 1): the table's moments belong to
// another polar term, but the equilibria of this one are as good a test.
std::vector<Published> published_models() {
    std::ifstream in(std::string(VLEFIT_DATA_DIR) + "/published_parameters.csv");
    std::vector<Published> out;
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string cell; f.size() < 11 && std::getline(fields, cell, ',');) f.push_back(cell);
        if (f.size() < 11) continue;
        ModelSpec terms;
        terms.dispersion = f[1] == "HR" ? Dispersion::hr : Dispersion::pc;
        terms.e_ii_K = number_or(f[6], 0.0);
        terms.association = f[9] == "2B"   ? AssociationScheme::two_site
                            : f[9] == "3B" ? AssociationScheme::three_site
                            : f[9] == "4C" ? AssociationScheme::four_site
                                           : AssociationScheme::none;
        if (!f[10].empty()) {
            terms.moment = std::stod(f[10]);
            terms.xp = 1.0;
            terms.polar = f[0] == "carbon dioxide" ? PolarTerm::quadrupolar : PolarTerm::dipolar;
        }
        const SegmentParameters p{std::stod(f[4]), std::stod(f[5]), std::stod(f[2]), number_or(f[7], 0.0),
                                  number_or(f[8], 0.0)};
        out.push_back({f[0] + " " + f[1] + " " + f[9] + (f[10].empty() ? "" : " polar"), EosModel(terms, p)});
    }
    // Ethanol 2B (Gross and Sadowski 2002), v00 from sigma 3.1771 A.
    ModelSpec ethanol;
    ethanol.association = AssociationScheme::two_site;
    const double sigma = 3.1771;
    const double v00 = sigma * sigma * sigma * constants::pi * constants::avogadro_e24 / (6.0 * constants::close_packing);
    out.push_back({"ethanol PC 2B", EosModel(ethanol, SegmentParameters{v00, 198.24, 2.3827, 0.032384, 2653.4})});
    return out;
}

// Pressure over kT in molecules per sigma^3 and chemical potential over kT
// (up to a function of T) of one phase, in long double.
struct ExactPhase {
    long double p, mu;
};

ExactPhase exact_phase(const EosModel& model, double T_K, double rho_star) {
    const long double r = rho_star;
    const ResidualPropertiesT<long double> res = eos_residual(EosStateT<long double>(model, T_K), r);
    return {r * (1.0L + res.z_res), std::log(r) + (res.a_res + res.z_res)};
}

// The exact equilibrium near an answer: Newton's method in long double
// (conditions and densities), with the double model's density derivative of
// Z in its Jacobian, which only sets the rate of convergence.
struct ExactEquilibrium {
    long double r_l, r_v;
    ExactPhase liquid, vapour;
};

ExactEquilibrium exact_equilibrium(const EosModel& model, double T_K, const DensityGuess& near) {
    const EosState state(model, T_K);
    ExactEquilibrium e{near.liquid, near.vapour, {}, {}};
    for (int k = 0; k < 8; ++k) {
        e.liquid = exact_phase(model, T_K, e.r_l);
        e.vapour = exact_phase(model, T_K, e.r_v);
        const auto slope = [&](long double r) {
            const ResidualDerivatives d = eos_residual_derivatives(state, static_cast<double>(r));
            return 1.0L + d.properties.z_res + r * d.z_res_rho;
        };
        const long double dp = e.liquid.p - e.vapour.p, dmu = e.liquid.mu - e.vapour.mu;
        const long double gap = e.r_v - e.r_l;
        e.r_l *= 1.0L + (dp - e.r_v * dmu) / (slope(e.r_l) * gap);
        e.r_v *= 1.0L + (dp - e.r_l * dmu) / (slope(e.r_v) * gap);
    }
    e.liquid = exact_phase(model, T_K, e.r_l);
    e.vapour = exact_phase(model, T_K, e.r_v);
    return e;
}

// The conditions at an answer, and its distance from the exact equilibrium.
struct Conditions {
    double dmu = 0.0;        // |mu_l - mu_v| / kT: the fugacities' ratio
    // |p_l - p_v| / (rho_l kT). Not relative to p itself: near the triple
    // point one unit in the last place of rho_l moves p_l by 1e-9 of p and
    // more, and the liquid's Z = 1 + z_res (1e-5 there) carries the rounding
    // of z_res. This scale is the one that bounds the saturation pressure:
    // to first order its relative error is dp / (rho_l kT) - dmu.
    double dp_scaled = 0.0;
    double psat = 0.0;  // |p_sat - p_sat exact| / p_sat exact
    double rho = 0.0;   // largest |rho - rho exact| / rho exact of the two phases
};

Conditions conditions_at(const EosModel& model, double T_K, const SaturationPoint& s) {
    const double r_l = s.next_start.liquid, r_v = s.next_start.vapour;
    const ExactPhase l = exact_phase(model, T_K, r_l);
    const ExactPhase v = exact_phase(model, T_K, r_v);
    Conditions c;
    c.dmu = static_cast<double>(std::fabs(l.mu - v.mu));
    c.dp_scaled = static_cast<double>(std::fabs(l.p - v.p) / r_l);
    const ExactEquilibrium e = exact_equilibrium(model, T_K, s.next_start);
    const long double to_kPa = constants::gas_constant_cc_atm * T_K * constants::kpa_per_atm / reduced_per_molar(model);
    c.psat = static_cast<double>(std::fabs(s.p_vapour_kPa - e.vapour.p * to_kPa) / (e.vapour.p * to_kPa));
    c.rho = static_cast<double>(std::max(std::fabs(r_l - e.r_l) / e.r_l, std::fabs(r_v - e.r_v) / e.r_v));
    return c;
}

constexpr double bound = 1e-10;  // SolveSettings' default tolerance

TEST(SaturationAccuracy, EveryAnswerMeetsTheBoundOnTheEquilibriumConditions) {
    const std::vector<Published> models = published_models();
    ASSERT_GE(models.size(), 20u);
    for (const bool newton : {false, true}) {
        for (const Published& fluid : models) {
            SCOPED_TRACE(fluid.name + (newton ? " (Newton first)" : " (hybrid)"));
            const CriticalPoint c = model_critical_point(fluid.model, 3.0 * fluid.model.u0_K);
            ASSERT_TRUE(c.found()) << fluid.name;
            SolveSettings settings;
            settings.newton = newton;
            DensityGuess guess = fixed_start(fluid.model.m);
            for (int k = 0; k < 60; ++k) {
                const double T = c.T_K * (0.4 + (0.99 - 0.4) * k / 59.0);
                const SaturationPoint s = solve_saturation_point(fluid.model, T, settings, guess, vapour_pressure_retries);
                ASSERT_TRUE(is_physical(s.status)) << "T = " << T;
                guess = s.next_start;
                const Conditions at = conditions_at(fluid.model, T, s);
                EXPECT_LE(at.dmu, bound) << "T = " << T;
                EXPECT_LE(at.dp_scaled, bound) << "T = " << T;
                EXPECT_LE(at.psat, bound) << "T = " << T;
                EXPECT_LE(at.rho, bound) << "T = " << T;
            }
        }
    }
}

}  // namespace
