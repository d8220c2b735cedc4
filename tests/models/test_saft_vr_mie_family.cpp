// The SAFT-VR Mie family's description (src/models/saft_vr_mie/family.cpp):
// its schema and option, the limits it states, its starting sets from the
// reference fluids' critical points and liquid densities (checked by a
// critical-point solve of these tests), and its exports read back through
// the other programs' own names and units.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "eos/jet.hpp"
#include "models/saft_vr_mie/family.hpp"
#include "models/saft_vr_mie/saft_vr_mie.hpp"
#include "models/saft_vr_mie/schema.hpp"

namespace vlefit::saft_vr_mie {
namespace {

double relative(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-300); }

const FamilyDescription& family() { return family_description(); }

OptionChoices with_association(const char* choice) {
    OptionChoices o = family().default_options();
    o[association_option] = choice_index(family().options[association_option], choice);
    return o;
}

ParameterValues values_of(const Parameters& p) {
    ParameterValues v{};
    v[m_index] = p.m;
    v[sigma_index] = p.sigma_A;
    v[epsilon_index] = p.epsilon_K;
    v[lambda_r_index] = p.lambda_r;
    v[lambda_a_index] = p.lambda_a;
    v[epsilon_ab_index] = p.epsilon_AB_K;
    v[k_ab_index] = p.K_AB_A3;
    return v;
}

// ---- Schema and option -----------------------------------------------------

TEST(SaftVrMieFamily, DescribesItsParametersInSchemaOrder) {
    const FamilyDescription& f = family();
    EXPECT_STREQ(f.name, "SAFT-VR Mie");
    const char* names[] = {"m", "sigma_A", "epsilon_K", "lambda_r", "lambda_a", "epsilon_AB_K", "K_AB_A3"};
    const char* units[] = {"", "A", "K", "", "", "K", "A^3"};
    ASSERT_EQ(f.parameter_count, 7);
    ParameterValues lower, upper;
    f.default_bounds(f.default_options(), lower, upper);
    for (int j = 0; j < f.parameter_count; ++j) {
        const ParameterInfo& p = f.parameters[j];
        const ParameterSchema& s = parameter_schema[j];
        SCOPED_TRACE(names[j]);
        EXPECT_STREQ(p.name, names[j]);
        EXPECT_EQ(parameter_index(f, names[j]), j);
        EXPECT_STREQ(p.unit, units[j]);
        EXPECT_STREQ(f.unit(with_association("4C"), j), units[j]);
        EXPECT_STREQ(p.description, s.description);
        EXPECT_EQ(p.lower, s.lower);
        EXPECT_EQ(p.upper, s.upper);
        EXPECT_EQ(lower[j], s.lower);
        EXPECT_EQ(upper[j], s.upper);
        EXPECT_EQ(p.accepted_min, s.accepted_min);
        EXPECT_EQ(p.accepted_max, s.accepted_max);
        EXPECT_EQ(p.fitted_by_default, j != lambda_a_index);
        // The box lies in the accepted range; a released bound lies beyond
        // its default bound and still inside the accepted range.
        EXPECT_LE(p.accepted_min, p.lower);
        EXPECT_LT(p.lower, p.upper);
        EXPECT_LE(p.upper, p.accepted_max);
        if (p.has_released_lower) {
            EXPECT_LT(p.released_lower, p.lower);
            EXPECT_GE(p.released_lower, p.accepted_min);
        }
        if (p.has_released_upper) {
            EXPECT_GT(p.released_upper, p.upper);
            EXPECT_LE(p.released_upper, p.accepted_max);
        }
    }
    // m >= 1 is the model's own limit: that bound stays.
    EXPECT_FALSE(f.parameters[m_index].has_released_lower);
    EXPECT_EQ(parameter_index(f, "sigma"), -1);
}

TEST(SaftVrMieFamily, AssociationIsItsOneOption) {
    const FamilyDescription& f = family();
    ASSERT_EQ(f.option_count, 1);
    const ModelOption& o = f.options[0];
    EXPECT_EQ(option_index(f, "association"), 0);
    ASSERT_EQ(o.choice_count, 4);
    const char* choices[] = {"none", "2B", "3B", "4C"};
    const SiteScheme schemes[] = {SiteScheme::none, SiteScheme::two_b, SiteScheme::three_b, SiteScheme::four_c};
    const char* terms[] = {"SAFT-VR Mie", "SAFT-VR Mie, 2B association", "SAFT-VR Mie, 3B association",
                           "SAFT-VR Mie, 4C association"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(choice_index(o, choices[c]), c);
        const OptionChoices options = with_association(choices[c]);
        EXPECT_EQ(site_scheme(options), schemes[c]);
        EXPECT_EQ(f.terms_text(options), terms[c]);
        const ParameterMask inert = f.inert(options);
        for (int j = 0; j < f.parameter_count; ++j)
            EXPECT_EQ(inert[j], c == 0 && (j == epsilon_ab_index || j == k_ab_index)) << choices[c] << " " << j;
    }
    EXPECT_EQ(o.default_choice, 0);
    EXPECT_EQ(f.default_options()[0], 0);
    EXPECT_EQ(choice_index(o, "4c"), -1);
    // The association parameters do not reach the model without sites.
    const Parameters p = parameters_of(f.default_options(), values_of({1.5, 3.5, 250.0, 14.0, 6.0, 2000.0, 100.0}));
    EXPECT_EQ(p.sites, SiteScheme::none);
    EXPECT_EQ(p.epsilon_AB_K, 0.0);
    EXPECT_EQ(p.K_AB_A3, 0.0);
}

// What cannot be evaluated, and why, named with the parameter and its value.
TEST(SaftVrMieFamily, CannotEvaluateNamesTheParameterAndValue) {
    const Parameters water{1.0, 3.0063, 266.68, 17.02, 6.0, 1985.4, 101.69, SiteScheme::four_c};
    struct Case {
        const char* scheme;
        int j;
        double value;
        const char* message;  // "" : it can be evaluated
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"4C", -1, 0.0, ""},
        {"4C", m_index, 0.99, "m = 0.99 must be at least 1"},
        {"4C", m_index, nan, "m = nan is not a finite number"},
        {"4C", sigma_index, 0.0, "sigma_A = 0 must be positive"},
        {"4C", sigma_index, HUGE_VAL, "sigma_A = inf is not a finite number"},
        {"4C", epsilon_index, -5.0, "epsilon_K = -5 must be positive"},
        {"4C", lambda_a_index, 4.0, "lambda_a = 4 must exceed 4 (the perturbation terms are singular at 4 and below)"},
        {"4C", lambda_r_index, 5.0, "lambda_r = 5 must exceed lambda_a = 6"},
        {"4C", lambda_r_index, 6.0, "lambda_r = 6 must exceed lambda_a = 6"},
        {"4C", epsilon_ab_index, -1.0, "epsilon_AB_K = -1 must not be negative"},
        {"4C", k_ab_index, -0.5, "K_AB_A3 = -0.5 must not be negative"},
        {"4C", k_ab_index, nan, "K_AB_A3 = nan is not a finite number"},
        {"4C", k_ab_index, 0.0, ""},
        // Without association its parameters are inert: any value does.
        {"none", k_ab_index, -0.5, ""},
        {"none", epsilon_ab_index, nan, ""},
    };
    for (const Case& c : cases) {
        ParameterValues v = values_of(water);
        if (c.j >= 0) v[c.j] = c.value;
        EXPECT_EQ(family().cannot_evaluate(with_association(c.scheme), v), c.message) << c.scheme << " " << c.j;
    }
}

// ---- The model's critical point -------------------------------------------

// dp/drho = d2p/drho2 = 0 by a Newton solve on difference Jacobians from a
// guess (independent of the family's bisection on the least slope).
struct Critical {
    bool converged;
    double T_K, rho;
};
Critical newton_critical_point(const Parameters& p, double T, double rho) {
    const Model model(p);
    const auto conditions = [&](double T_K, double r, double out[2]) {
        const auto second = [&](double x) { return a_res(model, Jet<1>(T_K), Jet<1>::variable(x, 0)).h[0]; };
        const Jet<1> a = a_res(model, Jet<1>(T_K), Jet<1>::variable(r, 0));
        const double h = 1e-4 * r;
        const double a3 = (second(r + h) - second(r - h)) / (2.0 * h);
        out[0] = 1.0 + 2.0 * r * a.g[0] + r * r * a.h[0];
        out[1] = (2.0 * a.g[0] + 4.0 * r * a.h[0] + r * r * a3) * r;
    };
    for (int i = 0; i < 100; ++i) {
        double f[2], fT[2], fr[2];
        conditions(T, rho, f);
        conditions(T * (1.0 + 1e-6), rho, fT);
        conditions(T, rho * (1.0 + 1e-6), fr);
        const double J11 = (fT[0] - f[0]) / (1e-6 * T), J12 = (fr[0] - f[0]) / (1e-6 * rho);
        const double J21 = (fT[1] - f[1]) / (1e-6 * T), J22 = (fr[1] - f[1]) / (1e-6 * rho);
        const double det = J11 * J22 - J12 * J21;
        const double dT = -(f[0] * J22 - J12 * f[1]) / det;
        const double dr = -(J11 * f[1] - J21 * f[0]) / det;
        if (!std::isfinite(dT) || !std::isfinite(dr)) return {false, T, rho};
        T += std::max(-0.05 * T, std::min(0.05 * T, dT));
        rho += std::max(-0.2 * rho, std::min(0.2 * rho, dr));
        if (std::fabs(dT) < 1e-10 * T && std::fabs(dr) < 1e-10 * rho) return {true, T, rho};
    }
    return {false, T, rho};
}

// The published critical temperatures of Lafitte et al. (2013) (as FeOs's
// crates/feos/tests/saftvrmie/critical_properties.rs lists them) and
// Clapeyron's methanol (test/methods/eos.jl, crit_pure), and the Newton
// solve from a guess 10 % off.
TEST(SaftVrMieFamily, ModelCriticalPointIsThePublishedOne) {
    struct Row {
        Parameters p;
        double Tc_K, pc_MPa, tolerance_T;
    };
    const Row rows[] = {
        {{1.0, 3.7412, 153.36, 12.650, 6.0, 0.0, 0.0, SiteScheme::none}, 195.30, 5.15, 1e-3},
        {{1.4373, 3.7257, 206.12, 12.4, 6.0, 0.0, 0.0, SiteScheme::none}, 311.38, 5.49, 1e-3},
        {{1.6845, 3.9056, 239.89, 13.006, 6.0, 0.0, 0.0, SiteScheme::none}, 376.20, 4.77, 1e-3},
        {{1.67034, 3.2462, 307.69, 19.235, 6.0, 2062.1, 106.57, SiteScheme::three_b}, 519.5443602179253, 0.0, 1e-6},
    };
    for (const Row& row : rows) {
        const ModelCriticalPoint c = model_critical_point(row.p);
        ASSERT_TRUE(c.found);
        EXPECT_LT(relative(c.T_K, row.Tc_K), row.tolerance_T) << c.T_K;
        if (row.pc_MPa > 0.0) {
            EXPECT_LT(relative(c.p_Pa * 1e-6, row.pc_MPa), 5e-3) << c.p_Pa;
        }
        const Critical n = newton_critical_point(row.p, 1.1 * c.T_K, 0.9 * c.rho_mol_per_cc);
        ASSERT_TRUE(n.converged);
        EXPECT_LT(relative(c.T_K, n.T_K), 1e-9);
        EXPECT_LT(relative(c.rho_mol_per_cc, n.rho), 1e-4);  // flat there: the density is the less certain
        EXPECT_NEAR(pressure_Pa(Model(row.p), c.T_K, c.rho_mol_per_cc), c.p_Pa, 1e-9 * c.p_Pa);
    }
    Parameters bad{1.0, 3.7, 150.0, 6.0, 6.0, 0.0, 0.0, SiteScheme::none};
    EXPECT_FALSE(model_critical_point(bad).found);
}

// ---- Starting sets ---------------------------------------------------------

struct FluidData {
    std::string name;
    StartHints hints;
    double psat_liquid_Pa = 0.0;  // the vapour pressure at hints.T_liquid_K
};

std::vector<std::vector<std::string>> csv_rows(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> row;
        std::stringstream s(line);
        std::string cell;
        while (std::getline(s, cell, ',')) row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

// The hints of a reference fluid: its critical point (tests/data/critical.csv)
// and the saturated liquid nearest 0.6 Tc of its saturation table.
FluidData reference_fluid(const std::string& name) {
    FluidData f;
    f.name = name;
    for (const auto& row : csv_rows(std::string(VLEFIT_DATA_DIR) + "/critical.csv"))
        if (row.size() >= 4 && row[0] == name) {
            f.hints.Tc_K = std::stod(row[1]);
            f.hints.pc_kPa = std::stod(row[2]);
            f.hints.rhoc_mol_per_cc = std::stod(row[3]);
            f.hints.from_data = true;
        }
    double best = HUGE_VAL;
    const auto table = csv_rows(std::string(VLEFIT_DATA_DIR) + "/" + name + ".csv");
    for (std::size_t i = 1; i < table.size(); ++i) {
        const double T = std::stod(table[i][0]);
        if (std::fabs(T - 0.6 * f.hints.Tc_K) < best) {
            best = std::fabs(T - 0.6 * f.hints.Tc_K);
            f.hints.T_liquid_K = T;
            f.psat_liquid_Pa = std::stod(table[i][1]) * 1e3;
            f.hints.rho_liquid_mol_per_cc = std::stod(table[i][2]);
        }
    }
    return f;
}

// p/(RT) (mol/cm^3) and mu/(RT) up to a constant, ln rho + a_res + Z - 1,
// with their density derivatives.
struct Phase {
    double p, p_rho, mu, mu_rho;
};
Phase phase(const Model& model, double T_K, double rho) {
    const Jet<1> a = a_res(model, Jet<1>(T_K), Jet<1>::variable(rho, 0));
    const double Z = 1.0 + rho * a.g[0], Z_rho = a.g[0] + rho * a.h[0];
    return {rho * Z, Z + rho * Z_rho, std::log(rho) + a.v + Z - 1.0, 1.0 / rho + a.g[0] + Z_rho};
}

// The model's saturated liquid density at T by Newton's method on ln rho_l
// and ln rho_v for equal p and mu, from the data's liquid density and the
// ideal-gas density of the data's vapour pressure.
double saturated_liquid(const Parameters& p, double T_K, double rho_l, double rho_v) {
    const Model model(p);
    for (int i = 0; i < 200; ++i) {
        const Phase l = phase(model, T_K, rho_l), v = phase(model, T_K, rho_v);
        const double F1 = (l.p - v.p) / v.p, F2 = l.mu - v.mu;
        const double J11 = l.p_rho * rho_l / v.p, J12 = -v.p_rho * rho_v / v.p - (l.p - v.p) / (v.p * v.p) * v.p_rho * rho_v;
        const double J21 = l.mu_rho * rho_l, J22 = -v.mu_rho * rho_v;
        const double det = J11 * J22 - J12 * J21;
        double dl = -(F1 * J22 - J12 * F2) / det, dv = -(J11 * F2 - J21 * F1) / det;
        const double largest = std::max(std::fabs(dl), std::fabs(dv));
        if (largest > 0.3) {
            dl *= 0.3 / largest;
            dv *= 0.3 / largest;
        }
        rho_l *= std::exp(dl);
        rho_v *= std::exp(dv);
        if (largest < 1e-13) break;
    }
    return rho_l;
}

// Whether the isotherm at T has a negative slope dp/drho at some packing
// fraction between 0.005 and 0.5 (a fine scan).
bool unstable_somewhere(const Parameters& p, double T_K) {
    const Model model(p);
    for (double eta = 0.005; eta < 0.5; eta += 0.0025) {
        const double rho = eta / (pi / 6.0 * p.m * avogadro_per_mol_A3_per_cc * std::pow(p.sigma_A, 3));
        if (phase(model, T_K, rho).p_rho < 0.0) return true;
    }
    return false;
}

// Every starting set of the reference fluids has the data's critical
// temperature (a critical point by the tests' own Newton solve there, the
// isotherm stable above it) and the data's saturated liquid density near
// 0.6 Tc (by the tests' own saturation solve); it holds lambda_a at the
// start's value and can be evaluated.
TEST(SaftVrMieFamily, StartingSetsHaveTheDatasCriticalTemperatureAndLiquidDensity) {
    struct Case {
        const char* fluid;
        const char* scheme;
    };
    const Case cases[] = {{"Methane", "none"}, {"n-Hexane", "none"}, {"CarbonDioxide", "none"},
                          {"Methanol", "3B"},  {"Methanol", "2B"},   {"Water", "4C"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fluid) + " " + c.scheme);
        const FluidData data = reference_fluid(c.fluid);
        ASSERT_GT(data.hints.Tc_K, 0.0);
        ASSERT_GT(data.hints.rho_liquid_mol_per_cc, 0.0);
        const OptionChoices options = with_association(c.scheme);
        ParameterValues start{};
        start[lambda_a_index] = 6.0;
        ParameterMask held{};
        held[lambda_a_index] = true;
        const std::vector<StartingSet> candidates =
            family().start_candidates(options, data.hints, start, held);
        EXPECT_GE(candidates.size(), 10u);
        EXPECT_LE(candidates.size(), 30u);
        // Pure: the same hints give the same sets bit for bit.
        const std::vector<StartingSet> again = family().start_candidates(options, data.hints, start, held);
        ASSERT_EQ(again.size(), candidates.size());
        for (std::size_t k = 0; k < again.size(); ++k) {
            EXPECT_EQ(again[k].X, candidates[k].X);
            EXPECT_EQ(again[k].origin, candidates[k].origin);
        }
        double worst_T = 0.0, worst_rho = 0.0, best_T = HUGE_VAL;
        for (const StartingSet& s : candidates) {
            SCOPED_TRACE(s.origin);
            EXPECT_EQ(family().cannot_evaluate(options, s.X), "");
            EXPECT_EQ(s.X[lambda_a_index], 6.0);
            EXPECT_EQ(s.origin.rfind("m ", 0), 0u);
            EXPECT_NE(s.origin.find(", lambda_r "), std::string::npos);
            const Parameters p = parameters_of(options, s.X);
            if (p.sites == SiteScheme::none) {
                EXPECT_EQ(s.X[epsilon_ab_index], 0.0);
                EXPECT_EQ(s.X[k_ab_index], 0.0);
            } else {
                EXPECT_GT(p.epsilon_AB_K, 0.0);
                EXPECT_GT(p.K_AB_A3, 0.0);
            }
            // A critical point (dp/drho = d2p/drho2 = 0) at the data's Tc, and
            // the isotherm stable just above it, unstable just below.
            const ModelCriticalPoint cp = model_critical_point(p);
            ASSERT_TRUE(cp.found);
            const Critical n = newton_critical_point(p, 1.02 * cp.T_K, cp.rho_mol_per_cc);
            ASSERT_TRUE(n.converged);
            const double T_error = relative(n.T_K, data.hints.Tc_K);
            EXPECT_LT(T_error, 1e-8) << n.T_K;
            EXPECT_FALSE(unstable_somewhere(p, (1.0 + 1e-6) * data.hints.Tc_K));
            EXPECT_TRUE(unstable_somewhere(p, (1.0 - 1e-4) * data.hints.Tc_K));
            const double R = avogadro_per_mol * boltzmann_J_per_K;
            const double rho = saturated_liquid(p, data.hints.T_liquid_K, data.hints.rho_liquid_mol_per_cc,
                                                data.psat_liquid_Pa / (R * data.hints.T_liquid_K) * 1e-6);
            const double rho_error = relative(rho, data.hints.rho_liquid_mol_per_cc);
            EXPECT_LT(rho_error, 1e-9) << rho;
            worst_T = std::max(worst_T, T_error);
            worst_rho = std::max(worst_rho, rho_error);
            best_T = std::min(best_T, T_error);
        }
        EXPECT_LT(best_T, 0.1);
        std::printf("%s %s: %zu starting sets, worst relative Tc %.1e, liquid density %.1e\n", c.fluid, c.scheme,
                    candidates.size(), worst_T, worst_rho);
    }
}

// A held parameter keeps its start in every set; the others still meet the
// critical temperature, through the fixed point where a held association
// energy makes epsilon_AB/epsilon depend on epsilon.
TEST(SaftVrMieFamily, StartingSetsKeepHeldParameters) {
    const FluidData methanol = reference_fluid("Methanol");
    const OptionChoices options = with_association("3B");
    struct Case {
        std::vector<int> held;
        std::size_t count;  // the grid left when m and lambda_r are held
    };
    const Case cases[] = {
        {{lambda_a_index, m_index}, 6},
        {{lambda_a_index, m_index, lambda_r_index}, 3},
        {{lambda_a_index, epsilon_ab_index}, 12},
        {{lambda_a_index, epsilon_ab_index, k_ab_index}, 6},
        {{epsilon_index}, 18},
        {{sigma_index, epsilon_index, m_index, lambda_r_index, lambda_a_index, epsilon_ab_index, k_ab_index}, 1},
    };
    const ParameterValues start = values_of({1.9, 3.3, 280.0, 14.0, 5.8, 2400.0, 90.0, SiteScheme::three_b});
    for (const Case& c : cases) {
        ParameterMask held{};
        std::string trace;
        for (int j : c.held) {
            held[j] = true;
            trace += std::string(parameter_schema[j].name) + " ";
        }
        SCOPED_TRACE(trace);
        const std::vector<StartingSet> candidates =
            family().start_candidates(options, methanol.hints, start, held);
        EXPECT_EQ(candidates.size(), c.count);
        for (const StartingSet& s : candidates) {
            for (int j = 0; j < family().parameter_count; ++j)
                if (held[j]) {
                    EXPECT_EQ(s.X[j], start[j]) << parameter_schema[j].name;
                }
            if (!held[lambda_a_index]) {
                EXPECT_EQ(s.X[lambda_a_index], start[lambda_a_index]);
            }
            if (!held[epsilon_index]) {
                const ModelCriticalPoint cp = model_critical_point(parameters_of(options, s.X));
                ASSERT_TRUE(cp.found);
                EXPECT_LT(relative(cp.T_K, methanol.hints.Tc_K), 1e-8) << s.origin;
            }
        }
    }
}

// Without a liquid density sigma comes from the critical density, then the
// critical pressure; without any hint the start's (or a typical) energy and
// size stand.
TEST(SaftVrMieFamily, StartingSetsWithFewerHints) {
    const FluidData hexane = reference_fluid("n-Hexane");
    const OptionChoices options = family().default_options();
    ParameterValues start{};
    start[lambda_a_index] = 6.0;
    ParameterMask held{};
    held[lambda_a_index] = true;
    StartHints critical_only = hexane.hints;
    critical_only.T_liquid_K = critical_only.rho_liquid_mol_per_cc = 0.0;
    StartHints pressure_only = critical_only;
    pressure_only.rhoc_mol_per_cc = 0.0;
    for (const StartingSet& s : family().start_candidates(options, critical_only, start, held)) {
        const ModelCriticalPoint cp = model_critical_point(parameters_of(options, s.X));
        EXPECT_LT(relative(cp.T_K, hexane.hints.Tc_K), 1e-8);
        EXPECT_LT(relative(cp.rho_mol_per_cc, hexane.hints.rhoc_mol_per_cc), 1e-6) << s.origin;
    }
    for (const StartingSet& s : family().start_candidates(options, pressure_only, start, held)) {
        const ModelCriticalPoint cp = model_critical_point(parameters_of(options, s.X));
        EXPECT_LT(relative(cp.p_Pa, hexane.hints.pc_kPa * 1e3), 1e-6) << s.origin;
    }
    const std::vector<StartingSet> blind = family().start_candidates(options, StartHints{}, start, held);
    EXPECT_EQ(blind.size(), 15u);
    for (const StartingSet& s : blind) {
        EXPECT_EQ(family().cannot_evaluate(options, s.X), "");
        EXPECT_EQ(s.X[sigma_index], 3.5);
        EXPECT_EQ(s.X[epsilon_index], 250.0);
    }
}

// Hints that make no sense give sets that can still be evaluated (or, when
// none can, the start itself), never a crash.
TEST(SaftVrMieFamily, StartingSetsSurviveNonsenseHints) {
    const FluidData methane = reference_fluid("Methane");
    const double nan = std::nan("");
    struct Case {
        const char* what;
        double Tc, T_liquid, rho_liquid, rhoc, pc;
    };
    const Case cases[] = {
        {"NaN everywhere", nan, nan, nan, nan, nan},
        {"infinite Tc", HUGE_VAL, 110.0, 0.026, 0.01, 4600.0},
        {"negative Tc", -190.0, 110.0, 0.026, 0.01, 4600.0},
        {"liquid above Tc", 190.0, 250.0, 0.026, 0.01, 4600.0},
        {"liquid just below Tc", 190.0, 189.9, 0.012, 0.0, 0.0},
        {"absurd liquid density", 190.0, 110.0, 10.0, 0.0, 0.0},
        {"tiny Tc", 1e-300, 110.0, 0.026, 0.01, 4600.0},
        {"huge Tc", 1e300, 110.0, 0.026, 0.01, 4600.0},
    };
    for (const char* scheme : {"none", "4C"}) {
        const OptionChoices options = with_association(scheme);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " " + scheme);
            StartHints h = methane.hints;
            h.Tc_K = c.Tc;
            h.T_liquid_K = c.T_liquid;
            h.rho_liquid_mol_per_cc = c.rho_liquid;
            h.rhoc_mol_per_cc = c.rhoc;
            h.pc_kPa = c.pc;
            ParameterValues start{};
            start[lambda_a_index] = 6.0;
            ParameterMask held{};
            held[lambda_a_index] = true;
            const std::vector<StartingSet> candidates = family().start_candidates(options, h, start, held);
            ASSERT_FALSE(candidates.empty());
            if (candidates.size() == 1 && candidates[0].origin == "start") continue;
            for (const StartingSet& s : candidates) EXPECT_EQ(family().cannot_evaluate(options, s.X), "") << s.origin;
        }
    }
    // A held value the model refuses leaves only the start.
    ParameterValues start{};
    start[lambda_a_index] = 3.0;
    ParameterMask held{};
    held[lambda_a_index] = true;
    const std::vector<StartingSet> only =
        family().start_candidates(family().default_options(), methane.hints, start, held);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].origin, "start");
    EXPECT_EQ(only[0].X, start);
}

// ---- Exports ---------------------------------------------------------------

// RFC 4180 records of a text (quoted fields with doubled quotes and line
// breaks inside).
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false, row_started = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
            row_started = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
            row_started = true;
        } else if (c == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
            row_started = false;
        } else {
            field += c;
            row_started = true;
        }
    }
    if (row_started) rows.back().push_back(field);
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

// The header-named fields of a Clapeyron file's one data row (after its two title lines).
std::map<std::string, std::string> clapeyron_row(const std::string& text) {
    const auto rows = parse_csv(text);
    EXPECT_EQ(rows.size(), 4u);
    std::map<std::string, std::string> out;
    if (rows.size() < 4) return out;
    EXPECT_EQ(rows[0][0], "Clapeyron Database File");
    EXPECT_EQ(rows[0].size(), rows[2].size());
    EXPECT_EQ(rows[1].size(), rows[2].size());
    EXPECT_EQ(rows[3].size(), rows[2].size());
    for (std::size_t i = 0; i < rows[2].size() && i < rows[3].size(); ++i) out[rows[2][i]] = rows[3][i];
    return out;
}

SiteScheme scheme_of_counts(int h, int e) {
    if (h == 1 && e == 1) return SiteScheme::two_b;
    if ((h == 1 && e == 2) || (h == 2 && e == 1)) return SiteScheme::three_b;
    if (h == 2 && e == 2) return SiteScheme::four_c;
    return SiteScheme::none;
}

// The set each program reads, in this model's units.
struct ReadBack {
    Parameters p;
    std::string name;
    double molar_mass = 0.0;
};

ReadBack read_feos(const ExportText& e) {
    const nlohmann::json doc = nlohmann::json::parse(e.files.at(0).second);
    const nlohmann::json& r = doc.at(0);
    ReadBack b;
    b.name = r.at("identifier").at("name");
    b.molar_mass = r.at("molarweight");
    b.p = {r.at("m"), r.at("sigma"), r.at("epsilon_k"), r.at("lr"), r.at("la"), 0.0, 0.0, SiteScheme::none};
    EXPECT_FALSE(r.contains("association_sites"));
    return b;
}

ReadBack read_teqp(const ExportText& e) {
    const nlohmann::json doc = nlohmann::json::parse(e.files.at(0).second);
    EXPECT_EQ(doc.at("kind"), "SAFT-VR-Mie");
    const nlohmann::json& c = doc.at("model").at("coeffs").at(0);
    EXPECT_TRUE(c.contains("BibTeXKey"));
    ReadBack b;
    b.name = c.at("name");
    const double sigma_m = c.at("sigma_m");
    b.p = {c.at("m"), sigma_m * 1e10, c.at("epsilon_over_k"), c.at("lambda_r"), c.at("lambda_a"), 0.0, 0.0,
           SiteScheme::none};
    return b;
}

ReadBack read_clapeyron(const ExportText& e) {
    std::map<std::string, std::string> like = clapeyron_row(e.files.at(0).second);
    ReadBack b;
    b.name = like["species"];
    b.molar_mass = like["Mw"].empty() ? 0.0 : std::stod(like["Mw"]);
    b.p = {std::stod(like["segment"]), std::stod(like["sigma"]), std::stod(like["epsilon"]),
           std::stod(like["lambda_r"]), std::stod(like["lambda_a"]), 0.0, 0.0,
           scheme_of_counts(std::stoi(like["n_H"]), std::stoi(like["n_e"]))};
    EXPECT_EQ(e.files.size(), b.p.sites == SiteScheme::none ? 1u : 2u);
    if (e.files.size() > 1) {
        std::map<std::string, std::string> assoc = clapeyron_row(e.files[1].second);
        EXPECT_EQ(assoc["species1"], b.name);
        EXPECT_EQ(assoc["species2"], b.name);
        EXPECT_EQ(assoc["site1"], "H");
        EXPECT_EQ(assoc["site2"], "e");
        b.p.epsilon_AB_K = std::stod(assoc["epsilon_assoc"]);
        b.p.K_AB_A3 = std::stod(assoc["bondvol"]) * 1e30;  // m^3 to A^3
    }
    return b;
}

// a_res and p of the set read back agree with the exported one at a gas,
// a liquid and a supercritical state.
void expect_same_fluid(const Parameters& exported, const Parameters& read) {
    EXPECT_EQ(read.sites, exported.sites);
    const Model a(exported), b(read);
    const ModelCriticalPoint c = model_critical_point(exported);
    ASSERT_TRUE(c.found);
    const double states[][2] = {{0.7 * c.T_K, 0.05 * c.rho_mol_per_cc},
                                {0.7 * c.T_K, 2.6 * c.rho_mol_per_cc},
                                {1.5 * c.T_K, 1.2 * c.rho_mol_per_cc}};
    for (const auto& s : states) {
        EXPECT_LT(relative(a_res(b, s[0], s[1]), a_res(a, s[0], s[1])), 1e-12) << s[0] << " K, " << s[1];
        EXPECT_LT(relative(pressure_Pa(b, s[0], s[1]), pressure_Pa(a, s[0], s[1])), 1e-12) << s[0] << " K, " << s[1];
    }
}

const ExportTarget all_targets[] = {ExportTarget::feos, ExportTarget::clapeyron, ExportTarget::teqp};

TEST(SaftVrMieFamily, ExportsReadBackToTheSameFluid) {
    struct Case {
        const char* name;
        const char* scheme;
        Parameters p;
        double molar_mass;
    };
    // Digits that no power of ten rounds away: the exports keep every bit
    // (sigma in m and the bonding volume in m^3 to a rounding of their
    // conversions).
    const Case cases[] = {
        {"methane", "none", {1.0, 3.7412, 153.36, 12.65, 6.0, 0.0, 0.0, SiteScheme::none}, 16.043},
        {"carbon dioxide", "none", {1.6936, 3.05, 207.89, 26.408, 5.055, 0.0, 0.0, SiteScheme::none}, 44.0098},
        {"odd digits", "none",
         {2.718281828459045, 3.141592653589793, 271.8281828459045, 17.320508075688775, 5.916079783099616, 0.0, 0.0,
          SiteScheme::none},
         0.0},
        {"water", "4C", {1.0, 3.0063, 266.68, 17.02, 6.0, 1985.4, 101.69, SiteScheme::four_c}, 18.015},
        {"methanol", "3B", {1.67034, 3.2462, 307.69, 19.235, 6.0, 2062.1, 106.57, SiteScheme::three_b}, 32.042},
        {"ethanol 2B", "2B",
         {1.96, 3.4914, 168.15, 7.6134, 6.0, 2833.7, 123.456789012345, SiteScheme::two_b}, 46.069},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OptionChoices options = with_association(c.scheme);
        const ParameterValues v = values_of(c.p);
        for (ExportTarget t : all_targets) {
            const ExportText e = family().export_text(t, options, v, c.name, c.molar_mass, "out/fluid.csv");
            if (c.p.sites != SiteScheme::none && t != ExportTarget::clapeyron) {
                EXPECT_FALSE(e.refusal.empty());
                EXPECT_TRUE(e.files.empty());
                continue;
            }
            ASSERT_EQ(e.refusal, "");
            ASSERT_FALSE(e.files.empty());
            EXPECT_EQ(e.files[0].first, "out/fluid.csv");
            const ReadBack b = t == ExportTarget::feos ? read_feos(e) : t == ExportTarget::teqp ? read_teqp(e) : read_clapeyron(e);
            EXPECT_EQ(b.name, c.name);
            if (t != ExportTarget::teqp) {
                EXPECT_EQ(b.molar_mass, c.molar_mass);
            }
            expect_same_fluid(c.p, b.p);
            // Every value but the converted ones is the same bits.
            EXPECT_EQ(b.p.m, c.p.m);
            EXPECT_EQ(b.p.epsilon_K, c.p.epsilon_K);
            EXPECT_EQ(b.p.lambda_r, c.p.lambda_r);
            EXPECT_EQ(b.p.lambda_a, c.p.lambda_a);
            EXPECT_EQ(b.p.epsilon_AB_K, c.p.epsilon_AB_K);
            if (t != ExportTarget::teqp) {
                EXPECT_EQ(b.p.sigma_A, c.p.sigma_A);
            }
            if (t == ExportTarget::clapeyron && c.p.sites != SiteScheme::none) {
                EXPECT_EQ(e.files[1].first, "out/fluid_assoc.csv");
            }
        }
    }
}

TEST(SaftVrMieFamily, ExportRefusalsSayWhy) {
    const Parameters water{1.0, 3.0063, 266.68, 17.02, 6.0, 1985.4, 101.69, SiteScheme::four_c};
    const OptionChoices four_c = with_association("4C");
    const ExportText feos = family().export_text(ExportTarget::feos, four_c, values_of(water), "water", 18.0, "w.json");
    EXPECT_NE(feos.refusal.find("cannot export to feos"), std::string::npos) << feos.refusal;
    EXPECT_NE(feos.refusal.find("rc_ab"), std::string::npos);
    const ExportText teqp = family().export_text(ExportTarget::teqp, four_c, values_of(water), "water", 18.0, "w.json");
    EXPECT_NE(teqp.refusal.find("cannot export to teqp"), std::string::npos) << teqp.refusal;
    EXPECT_NE(teqp.refusal.find("no association term"), std::string::npos);
    // Without association the association parameters are inert: FeOs and
    // teqp take the rest.
    for (ExportTarget t : all_targets) {
        EXPECT_EQ(family().export_text(t, family().default_options(), values_of(water), "water", 18.0, "w").refusal, "");
    }
    // A set that cannot be evaluated is refused with the reason.
    ParameterValues bad = values_of(water);
    bad[lambda_r_index] = 5.0;
    for (ExportTarget t : all_targets) {
        const ExportText e = family().export_text(t, four_c, bad, "water", 18.0, "w");
        EXPECT_NE(e.refusal.find("lambda_r = 5 must exceed lambda_a = 6"), std::string::npos) << e.refusal;
        EXPECT_TRUE(e.files.empty());
    }
}

// The fluid's name is printable text in every export (a line break or an
// invalid byte becomes U+FFFD), quoted as each format quotes text; an
// unknown molar mass is an empty Clapeyron field; the assoc file goes beside
// the like file.
TEST(SaftVrMieFamily, ExportNamesAndPaths) {
    const Parameters methanol{1.67034, 3.2462, 307.69, 19.235, 6.0, 2062.1, 106.57, SiteScheme::three_b};
    const OptionChoices options = with_association("3B");
    const std::string name = "a, \"b\"\nc\xff";
    const std::string printable = "a, \"b\"\xEF\xBF\xBD" "c\xEF\xBF\xBD";
    const ExportText e = family().export_text(ExportTarget::clapeyron, options, values_of(methanol), name, 0.0, "dir.v1/like");
    ASSERT_EQ(e.refusal, "");
    ASSERT_EQ(e.files.size(), 2u);
    EXPECT_EQ(e.files[1].first, "dir.v1/like_assoc.csv");
    const ReadBack b = read_clapeyron(e);
    EXPECT_EQ(b.name, printable);
    EXPECT_EQ(b.molar_mass, 0.0);
    EXPECT_NE(e.files[0].second.find(",,1.67034,"), std::string::npos);  // the empty Mw
    EXPECT_NE(e.files[0].second.find("\"a, \"\"b\"\""), std::string::npos);
    for (ExportTarget t : {ExportTarget::feos, ExportTarget::teqp}) {
        const ExportText j = family().export_text(t, family().default_options(), values_of(methanol), name, 32.0, "x.json");
        ASSERT_EQ(j.refusal, "");
        EXPECT_EQ((t == ExportTarget::feos ? read_feos(j) : read_teqp(j)).name, printable);
    }
}

}  // namespace
}  // namespace vlefit::saft_vr_mie
