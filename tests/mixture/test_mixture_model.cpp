// The N-component PC-SAFT (models/saft/mixture_model) against the textbook
// model of the tests (textbook_pc_saft.hpp) for ternaries and quaternaries
// with cross association, its derivatives against differences of its own
// Helmholtz energy, its pure limit against the pure model and its
// properties, and the binary interface against the values it gave before
// it became the N = 2 case of this model.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "eos/helmholtz_derivatives.hpp"
#include "mixture/mixture_eos.hpp"
#include "mixture/phase_density.hpp"
#include "mixture_fluids.hpp"
#include "models/saft/mixture_model.hpp"
#include "properties/properties.hpp"
#include "textbook_pc_saft.hpp"

using namespace vlefit;
using namespace vlefit::mixture_test;

namespace {

// Checks the N-component PC-SAFT routines against several references: the textbook model, finite
// differences, the pure model, a scan for density roots and stored numbers. The path is the same
// throughout: fluids and k_ij become a mixture, mixture_state fixes the temperature, and the
// resulting state is evaluated at a density and mole fractions. n_cases supplies such states to
// the first three tests, and total_helmholtz and density_at hold the right variables constant
// while the derivative test takes differences. Tolerances are multiplied by scale, which makes
// them relative above 1 and absolute below: with 1e-12, a value of 250 may be off by 2.5e-10 and
// one of 0.01 by 1e-12.
double scale(double v) { return std::max(1.0, std::fabs(v)); }

// One state point. k is a symmetric matrix in the order of fluids, or empty, and x needs one mole
// fraction per fluid, summing to 1. The density is given in mol/cc and not solved from a pressure,
// so a state need not be a stable phase; the derivative test checks the sign of dp/drho for that
// reason.
struct NCase {
    std::vector<const PcFluid*> fluids;
    std::vector<double> k;  // N x N
    double T_K, rho;
    std::vector<double> x;
};

const std::vector<NCase>& n_cases() {
    // Built at the first call and kept, so the tests share one list by reference. The densities
    // run from a dilute 2e-4 to a dense 0.04 mol/cc, and the component counts from 3 to 5, so that
    // an index mixed up between rows and columns or a term missing at high density shows up.
    static const std::vector<NCase> cases = {
        {{&methane, &ethane, &n_hexane}, {0, 0.01, 0.02, 0.01, 0, -0.005, 0.02, -0.005, 0}, 250.0, 0.0175, {0.5, 0.3, 0.2}},
        {{&methane, &ethane, &n_hexane}, {}, 300.0, 2e-4, {0.2, 0.3, 0.5}},
        {{&methanol, &water, &n_hexane}, {0, -0.05, 0.03, -0.05, 0, 0.1, 0.03, 0.1, 0}, 350.0, 0.03, {0.3, 0.5, 0.2}},
        {{&water_3b, &methanol, &carbon_dioxide}, {}, 330.0, 0.04, {0.4, 0.4, 0.2}},
        {{&methane, &water_4c, &methanol, &n_hexane},
         {0, 0.02, 0, 0.01, 0.02, 0, -0.03, 0.05, 0, -0.03, 0, 0.02, 0.01, 0.05, 0.02, 0},
         380.0,
         0.02,
         {0.1, 0.4, 0.3, 0.2}},
        {{&methane, &ethane, &carbon_dioxide, &n_hexane, &methanol}, {}, 320.0, 0.008, {0.3, 0.2, 0.2, 0.2, 0.1}},
    };
    return cases;
}

TEST(MixtureModel, AgreesWithTheTextbookModelForManyComponents) {
    for (const NCase& c : n_cases()) {
        const PcSaftMixture mix = pc_saft_mixture_of(c.fluids, c.k);
        const TextbookPcSaft book(fluids_of(c.fluids), c.k);
        // The state carries all that depends on temperature alone in this call; density and
        // composition come later, so one state serves several evaluations below.
        const PcSaftMixtureState s = mixture_state(mix, c.T_K);
        const MixtureFugacity f = mixture_fugacity(s, c.rho, c.x.data());
        const auto t = book.state(c.T_K, c.rho, c.x.data());
        SCOPED_TRACE(std::to_string(c.fluids.size()) + " components at " + std::to_string(c.T_K) + " K");
        EXPECT_NEAR(f.a_res, t.a_res, 1e-12 * scale(t.a_res));
        // The textbook model returns the whole Z and this model its residual part, hence the 1.
        EXPECT_NEAR(f.z_res, t.Z - 1.0, 1e-12 * scale(t.Z));
        EXPECT_NEAR(f.p_kPa, t.p_kPa, 1e-12 * scale(t.p_kPa));
        EXPECT_NEAR(mixture_a_res(s, c.rho, c.x.data()), t.a_res, 1e-12 * scale(t.a_res));
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            EXPECT_NEAR(f.mu_res[i], t.mu_res[i], 1e-12 * scale(t.mu_res[i])) << i;
            // mu_res is taken at fixed T and V, while the fugacity coefficient refers to T and p;
            // subtracting ln Z converts one to the other. Z must be positive, so a case added to
            // the list needs a density with positive pressure.
            EXPECT_NEAR(f.ln_phi[i], t.mu_res[i] - std::log(t.Z), 1e-12 * scale(t.mu_res[i])) << i;
        }
    }
}

// n a_res of amounts n at T and V (per mole of the case's mixture).
double total_helmholtz(const PcSaftMixtureState& s, double V, std::vector<double> n) {
    // n is a copy, so it can be turned into mole fractions in place while the caller keeps its
    // amounts.
    double total = 0.0;
    for (double v : n) total += v;
    for (double& v : n) v /= total;
    // The amounts need not sum to 1. Adding 1e-5 mol to one mole makes the total 1.00001, which
    // raises the density total / V as well as shifting the fractions, and the leading factor makes
    // the result extensive. The derivative by n_i needs all three effects.
    return total * mixture_a_res(s, total / V, n.data());
}

// The density of pressure p at composition x near rho, by Newton's method
// on the model's own dp/drho.
double density_at(const PcSaftMixtureState& s, double p, const double* x, double rho) {
    // The slope must not vanish on the way, so the caller uses this only where dp/drho is positive
    // at the start. If 50 steps do not meet the tolerance, the last density is returned without
    // any sign of it.
    for (int it = 0; it < 50; ++it) {
        const MixturePressure m = mixture_pressure(s, rho, x);
        const double step = (m.p_kPa - p) / m.dp_drho_kPa_cc_per_mol;
        rho -= step;
        // The step has already been applied when it is tested, so the returned density includes
        // the last correction.
        if (std::fabs(step) < 1e-15 * rho) break;
    }
    return rho;
}

TEST(MixtureModel, DerivativesAreThoseOfTheHelmholtzEnergy) {
    for (const NCase& c : n_cases()) {
        const PcSaftMixture mix = pc_saft_mixture_of(c.fluids, c.k);
        const PcSaftMixtureState s = mixture_state(mix, c.T_K);
        const int n = mix.size();
        SCOPED_TRACE(std::to_string(n) + " components at " + std::to_string(c.T_K) + " K");
        const MixtureFugacityDerivatives d = mixture_fugacity_derivatives(s, c.rho, c.x.data());
        const MixturePressure p = mixture_pressure(s, c.rho, c.x.data());
        // Pressure and slope come from two routines, one built for fugacities and one for the
        // pressure alone. They must agree, since a density solved with one is used with the other.
        EXPECT_NEAR(p.p_kPa, d.fugacity.p_kPa, 1e-12 * scale(p.p_kPa));
        EXPECT_NEAR(p.dp_drho_kPa_cc_per_mol, d.dp_drho_kPa_cc_per_mol, 1e-10 * scale(p.dp_drho_kPa_cc_per_mol));
        // The volume of one mole, as the unperturbed amounts are the mole fractions and sum to 1.
        // It stays fixed while the amounts change.
        const double V = 1.0 / c.rho;
        // mu_res_i = d(n a_res)/dn_i at T, V: central differences.
        for (int i = 0; i < n; ++i) {
            const double h = 1e-5;
            std::vector<double> up = c.x, down = c.x;
            // Not normalised here: total_helmholtz needs the raw amounts, and rescaling them would
            // give a derivative at constant total instead of mu_res.
            up[i] += h;
            down[i] -= h;
            const double mu = (total_helmholtz(s, V, up) - total_helmholtz(s, V, down)) / (2.0 * h);
            EXPECT_NEAR(d.fugacity.mu_res[i], mu, 1e-7 * scale(mu)) << i;
        }
        // dp/drho: central differences of p.
        const double hr = 1e-6 * c.rho;
        const double dp = (mixture_pressure(s, c.rho + hr, c.x.data()).p_kPa -
                           mixture_pressure(s, c.rho - hr, c.x.data()).p_kPa) / (2.0 * hr);
        EXPECT_NEAR(p.dp_drho_kPa_cc_per_mol, dp, 1e-6 * scale(dp));
        // n d ln phi_i / dn_j at T and p: differences of ln phi over the
        // amounts with the density solved at the pressure; symmetric, and
        // sum_i x_i of a column is 0 (Gibbs-Duhem).
        if (!(p.dp_drho_kPa_cc_per_mol > 0.0)) continue;
        // Reached only by mechanically stable states. With a slope of zero or below, the density
        // at fixed pressure would not follow a proper phase, and Newton's method could leave for
        // another root.
        for (int j = 0; j < n; ++j) {
            const double h = 1e-6;
            std::vector<double> up = c.x, down = c.x;
            up[j] += h;
            down[j] -= h;
            // The amounts are copied and normalised, then the density is solved again at the
            // unperturbed pressure. Keeping the old density instead would give the derivative at
            // constant density, not the one at constant T and p.
            auto ln_phi_at = [&](std::vector<double> amounts) {
                double total = 0.0;
                for (double v : amounts) total += v;
                for (double& v : amounts) v /= total;
                const double rho = density_at(s, p.p_kPa, amounts.data(), c.rho);
                return mixture_fugacity(s, rho, amounts.data()).ln_phi;
            };
            const std::vector<double> a = ln_phi_at(up), b = ln_phi_at(down);
            double gibbs_duhem = 0.0;
            for (int i = 0; i < n; ++i) {
                const double fd = (a[i] - b[i]) / (2.0 * h);
                // Row i is the component whose fugacity coefficient changes, column j the one
                // whose amount does. The tolerance is wide because of the difference quotient; the
                // symmetry and the Gibbs-Duhem sum use only the model's own values and can be held
                // to 1e-11.
                EXPECT_NEAR(d.dln_phi_dn[i * n + j], fd, 1e-6 * scale(fd)) << i << "," << j;
                EXPECT_NEAR(d.dln_phi_dn[i * n + j], d.dln_phi_dn[j * n + i], 1e-11 * scale(fd));
                gibbs_duhem += c.x[i] * d.dln_phi_dn[i * n + j];
            }
            EXPECT_NEAR(gibbs_duhem, 0.0, 1e-11);
        }
    }
}

TEST(MixtureModel, CaloricPropertiesAreTheTemperatureDerivatives) {
    for (const NCase& c : n_cases()) {
        const PcSaftMixture mix = pc_saft_mixture_of(c.fluids, c.k);
        const int n = mix.size();
        // The same ideal-gas heat capacity for each component makes the mixture's value 40 at any
        // composition, so the checks on cp0 and cp below need no mixing rule.
        const std::vector<double> cp0(n, 40.0);
        const MixtureCaloric m = mixture_caloric(mix, c.T_K, c.rho, c.x, cp0);
        SCOPED_TRACE(std::to_string(n) + " components at " + std::to_string(c.T_K) + " K");
        // a(T) at fixed rho and x; central differences with a Richardson step.
        auto a_at = [&](double T) { return mixture_a_res(mixture_state(mix, T), c.rho, c.x.data()); };
        // Each difference rebuilds the state, since a state belongs to one temperature. Density
        // and composition stay those of the case.
        auto d1 = [&](double h) { return (a_at(c.T_K + h) - a_at(c.T_K - h)) / (2.0 * h); };
        auto d2 = [&](double h) { return (a_at(c.T_K + h) - 2.0 * a_at(c.T_K) + a_at(c.T_K - h)) / (h * h); };
        const double h = 1e-3 * c.T_K;
        // A central difference is off by about c h^2. At half the step that is c h^2 / 4, so 4
        // times the finer value minus the coarser one cancels the term and leaves 3 times the
        // derivative.
        const double a_T = (4.0 * d1(h / 2.0) - d1(h)) / 3.0;
        const double a_TT = (4.0 * d2(h / 2.0) - d2(h)) / 3.0;
        // From cc atm to cc kPa, and then to joules: 1 cc kPa is 1e-3 J. This gives about 8.314
        // J/(mol K).
        const double R = constants::gas_constant_cc_atm * constants::kpa_per_atm * 1e-3;
        EXPECT_NEAR(m.a_res, a_at(c.T_K), 1e-13 * scale(m.a_res));
        // The entropy is minus the temperature derivative of R T a at constant density, which
        // gives both a term in a and one in its slope.
        EXPECT_NEAR(m.s_res_J_per_mol_K, R * (-m.a_res - c.T_K * a_T), 1e-7 * scale(m.s_res_J_per_mol_K));
        // The energy part is -T a_T and the pV part is Z - 1, both in units of R T; the factor
        // 1e-3 turns J into kJ.
        EXPECT_NEAR(m.h_res_kJ_per_mol, 1e-3 * R * c.T_K * (-c.T_K * a_T + m.z_res), 1e-9 * scale(m.h_res_kJ_per_mol));
        // The energy -R T^2 a_T differentiated once more, so the product rule gives the factor 2.
        // The tolerance is the widest here because a second difference divides rounding errors by
        // h^2.
        EXPECT_NEAR(m.cv_res_J_per_mol_K, R * (-2.0 * c.T_K * a_T - c.T_K * c.T_K * a_TT),
                    1e-5 * scale(m.cv_res_J_per_mol_K));
        const PcSaftMixtureState s = mixture_state(mix, c.T_K);
        const MixturePressure p = mixture_pressure(s, c.rho, c.x.data());
        EXPECT_NEAR(m.p_kPa, p.p_kPa, 1e-12 * scale(p.p_kPa));
        EXPECT_NEAR(m.dp_drho_kPa_cc_per_mol, p.dp_drho_kPa_cc_per_mol, 1e-10 * scale(p.dp_drho_kPa_cc_per_mol));
        EXPECT_NEAR(m.cp0_J_per_mol_K, 40.0, 1e-12);
        EXPECT_NEAR(m.cp_J_per_mol_K, 40.0 + m.cp_res_J_per_mol_K, 1e-11);
    }
}

TEST(MixtureModel, OneComponentIsThePureModel) {
    // At mole fraction 1 of one component, and as a mixture of one.
    for (const PcFluid* f : {&methane, &n_hexane, &methanol, &water_3b, &water_4c}) {
        const EosModel pure = model_of(*f);
        for (double T : {250.0, 400.0}) {
            for (double rho : {1e-5, 0.005, 0.02}) {
                const double rho_star = rho * reduced_per_molar(pure);
                // Skips states packed too densely. The same molar density fills more of the space
                // for larger molecules, so the limit has to be tested fluid by fluid and
                // temperature by temperature.
                if (packing_fraction(rho_star, pure.m, temperature_factor(pure.u0_K, T)) > 0.55) continue;
                SCOPED_TRACE(std::string(f->name) + " at " + std::to_string(T) + " K, rho " + std::to_string(rho));
                const ResidualProperties r = eos_residual(pure, T, rho_star);
                const StateProperties sp = state_properties(pure, T, rho, FluidConstants{});
                const PcSaftMixture alone = pc_saft_mixture_of({f});
                // The fluid sits in the middle, with neighbours at mole fraction 0 and k_ij of 0.1
                // to both. Neither may influence the result, and a zero fraction must not lead to
                // 0 / 0 or a logarithm of zero. For methanol the fluid appears twice, which has to
                // work as well.
                const PcSaftMixture three = pc_saft_mixture_of({&ethane, f, &methanol}, {0, 0.1, 0.1, 0.1, 0, 0.1, 0.1, 0.1, 0});
                const double x1[1] = {1.0};
                const double x3[3] = {0.0, 1.0, 0.0};
                // Both mixtures go through the same checks. The pointers refer to locals of the
                // enclosing loop, which outlive this one.
                for (const auto& [mix, x] : {std::pair<const PcSaftMixture*, const double*>{&alone, x1}, {&three, x3}}) {
                    const PcSaftMixtureState s = mixture_state(*mix, T);
                    const MixtureFugacity g = mixture_fugacity(s, rho, x);
                    EXPECT_NEAR(g.a_res, r.a_res, 1e-13 * scale(r.a_res));
                    EXPECT_NEAR(g.z_res, r.z_res, 1e-13 * scale(r.z_res));
                    const int me = mix->size() == 1 ? 0 : 1;
                    // z_res > -1 means Z > 0, without which ln Z does not exist. At 1e-5 mol/cc
                    // z_res is small, and log1p keeps the digits that forming 1 + z_res first
                    // would lose.
                    if (r.z_res > -1.0) {
                        EXPECT_NEAR(g.ln_phi[me], r.a_res + r.z_res - std::log1p(r.z_res), 1e-12 * scale(r.a_res));
                    }
                    // mixture_caloric takes a vector, unlike the fugacity call, and the vector
                    // must have exactly one entry per component.
                    std::vector<double> xv(x, x + mix->size());
                    const MixtureCaloric m = mixture_caloric(*mix, T, rho, xv);
                    EXPECT_NEAR(m.h_res_kJ_per_mol, sp.h_res_kJ_per_mol, 1e-11 * scale(sp.h_res_kJ_per_mol));
                    EXPECT_NEAR(m.s_res_J_per_mol_K, sp.s_res_J_per_mol_K, 1e-11 * scale(sp.s_res_J_per_mol_K));
                    // Second derivatives: the pure model's 3B site fraction
                    // differs from the exact one in its 11th digit there
                    // (this model agrees with differences of the textbook
                    // model in long double to 1e-13).
                    EXPECT_NEAR(m.cp_res_J_per_mol_K, sp.cp_res_J_per_mol_K, 1e-8 * scale(sp.cp_res_J_per_mol_K));
                    EXPECT_NEAR(m.dp_drho_kPa_cc_per_mol, sp.dp_drho_kPa_cc_per_mol,
                                1e-10 * scale(sp.dp_drho_kPa_cc_per_mol));
                }
            }
        }
    }
}

TEST(MixtureModel, RefusesWhatItCannotModel) {
    std::vector<MixtureComponent> c = {component_of(methane), component_of(ethane)};
    // With two components the indices are 0 and 1, so 2 is outside.
    EXPECT_NE(make_pc_saft_mixture(c, {{0, 2, {0.1, 0.0}}}).error.find("not a pair"), std::string::npos);
    // The pair 1, 0 is the pair 0, 1 again; it is refused even though both entries carry the same
    // value.
    EXPECT_NE(make_pc_saft_mixture(c, {{0, 1, {0.1, 0.0}}, {1, 0, {0.1, 0.0}}}).error.find("twice"), std::string::npos);
    EXPECT_NE(make_pc_saft_mixture(c, {{0, 1, {NAN, 0.0}}}).error.find("finite"), std::string::npos);
    EXPECT_NE(make_pc_saft_mixture({}).error.find("1 to 32"), std::string::npos);
    // Only the third component has a polar term, and the message must name it by its position
    // counted from 1, by its name and by the term that is not supported.
    c.push_back({"acetone", EosModel({Dispersion::pc, PolarTerm::dipolar, AssociationScheme::none, 0.0, 2.88, 0.3},
                                     SegmentParameters{14.9, 233.0, 2.74, 0.0, 0.0})});
    const PcSaftMixtureBuild b = make_pc_saft_mixture(c);
    EXPECT_FALSE(b.mixture);
    EXPECT_NE(b.error.find("component 3 (acetone)"), std::string::npos) << b.error;
    EXPECT_NE(b.error.find("dipolar"), std::string::npos) << b.error;
    // A mixture put together by hand: too many components are refused, a
    // k_ij matrix of the wrong size counts as zero, x of the wrong size gives NaN.
    PcSaftMixture many;
    many.components.assign(max_mixture_components + 1, component_of(methane));
    // mixture_state returns a state and not a build result with an error text, so the refusal is
    // an exception.
    EXPECT_THROW(mixture_state(many, 200.0), std::invalid_argument);
    PcSaftMixture bare;
    bare.components = {component_of(methane), component_of(ethane)};
    const double x[2] = {0.5, 0.5};
    // Exact equality: the missing matrix has to follow the same arithmetic as one of zeros, not
    // just come close.
    EXPECT_EQ(mixture_a_res(mixture_state(bare, 200.0), 0.01, x),
              mixture_a_res(mixture_state(pc_saft_mixture_of({&methane, &ethane}), 200.0), 0.01, x));
    EXPECT_TRUE(std::isnan(mixture_caloric(bare, 200.0, 0.01, {1.0}).h_res_kJ_per_mol));
}

// Newton's densities are the scan's liquid (densest) and vapour (least
// dense) roots; where a phase has no root on its branch the scan answers.
TEST(PhaseDensity, NewtonFindsTheRootsOfTheScan) {
    struct Case {
        std::vector<const PcFluid*> fluids;
        double T_K;
        std::vector<double> x;
        double p_kPa;
        bool liquid_by_newton, vapour_by_newton;
    };
    const Case cases[] = {
        {{&methane, &ethane}, 200.0, {0.3, 0.7}, 1500.0, true, true},
        {{&methane, &ethane}, 200.0, {0.3, 0.7}, 1e5, true, false},        // a compressed liquid only
        {{&methane, &ethane}, 200.0, {0.3, 0.7}, 10.0, true, true},        // a superheated liquid
        {{&methanol, &water}, 350.0, {0.4, 0.6}, 60.0, true, true},
        {{&methanol, &water, &n_hexane}, 330.0, {0.3, 0.3, 0.4}, 101.325, true, true},
        {{&methane, &ethane, &n_hexane, &carbon_dioxide}, 300.0, {0.4, 0.2, 0.2, 0.2}, 3000.0, true, true},
        {{&methane, &ethane}, 400.0, {0.5, 0.5}, 2e4, true, true},         // supercritical: one root
    };
    for (const Case& c : cases) {
        const PcSaftMixture mix = pc_saft_mixture_of(c.fluids);
        const PcSaftMixtureState s = mixture_state(mix, c.T_K);
        SCOPED_TRACE(std::to_string(c.fluids.size()) + " components at " + std::to_string(c.T_K) + " K, " +
                     std::to_string(c.p_kPa) + " kPa");
        // The roots are in ascending order of density, so front() is the vapour and back() the
        // liquid. With a single root both are the same, and the two requests below must then
        // return equal densities.
        const std::vector<double> roots = mixture_density_roots(s, c.p_kPa, c.x.data());
        ASSERT_FALSE(roots.empty());
        // Shared by both calls on purpose: the counter must be added to and not reset, and the
        // evaluations of a scan count in it too.
        long calls = 0;
        const PhaseDensity l = mixture_phase_density(s, c.p_kPa, c.x.data(), MixturePhase::liquid, &calls);
        const PhaseDensity v = mixture_phase_density(s, c.p_kPa, c.x.data(), MixturePhase::vapour, &calls);
        EXPECT_NEAR(l.rho, roots.back(), 1e-13 * roots.back());
        // For the compressed liquid at 1e5 kPa there is no vapour root, so the vapour request
        // returns the one root there is. A caller that needs a true vapour cannot rely on the
        // request alone.
        EXPECT_NEAR(v.rho, roots.front(), 1e-13 * roots.front());
        EXPECT_EQ(l.newton, c.liquid_by_newton);
        EXPECT_EQ(v.newton, c.vapour_by_newton);
        EXPECT_EQ(calls, l.evaluations + v.evaluations);
        if (l.newton) {
            // Guards the cost as well as the answer: a poor start could still converge, but would
            // show in the count. The scan has no such limit.
            EXPECT_LE(l.evaluations, 16) << l.evaluations;
        }
        if (v.newton) {
            EXPECT_LE(v.evaluations, 16) << v.evaluations;
        }
        // From a guess 0.1 % off, on either side: a few steps.
        for (double f : {0.999, 1.001}) {
            // A guess is tried only where both phases came from Newton's method without one; after
            // a fallback, the step limits below would not apply.
            if (!l.newton || !v.newton) continue;
            // The last argument is the starting density, and the counter may be null. A good guess
            // lowers the allowed count from 16 to 10 and must lead back to the same root.
            const PhaseDensity lg = mixture_phase_density(s, c.p_kPa, c.x.data(), MixturePhase::liquid, nullptr, f * l.rho);
            const PhaseDensity vg = mixture_phase_density(s, c.p_kPa, c.x.data(), MixturePhase::vapour, nullptr, f * v.rho);
            EXPECT_NEAR(lg.rho, l.rho, 1e-13 * l.rho);
            EXPECT_NEAR(vg.rho, v.rho, 1e-13 * v.rho);
            EXPECT_LE(lg.evaluations, 10);
            EXPECT_LE(vg.evaluations, 10);
        }
    }
    const PcSaftMixtureState s = mixture_state(pc_saft_mixture_of({&methane, &ethane}), 200.0);
    const double x[2] = {0.5, 0.5};
    // A pressure that is zero, negative or not finite has no answer, and a density of exactly 0
    // says so. Callers have to test for it before dividing by the density.
    for (double p : {0.0, -1.0, double(NAN), double(INFINITY)}) EXPECT_EQ(mixture_phase_density(s, p, x, MixturePhase::liquid).rho, 0.0);
}

// The binary interface's values before it became the N = 2 case of the
// model: a_res, Z - 1, ln phi_1, ln phi_2 (17 digits).
TEST(MixtureModel, BinaryInterfaceKeepsItsValues) {
    struct Case {
        const PcFluid *a, *b;
        double kij, b_K, T, rho, x1;
        double a_res, z_res, ln_phi1, ln_phi2;
    };
    // Recorded results, not derived ones, so they detect any change in the arithmetic but do not
    // show which side is right. The interaction parameter is kij + b_K / T: the first case has
    // 0.01 + 2 / 200 = 0.02, the second -0.05 + 10 / 350 = -0.0214.
    const Case cases[] = {
        {&methane, &ethane, 0.01, 2.0, 200, 0.022, 0.4, -2.7029894767559575, 1.7385037147081368, -0.51784810723303032,
         -2.9412636681180349},
        {&methanol, &water, -0.05, 10, 350, 0.04, 0.3, -6.3264865163432384, -0.23502248467464926, -4.8104111903620801,
         -6.9292525808430714},
        {&water_3b, &methanol, 0, 0, 330, 0.05, 0.5, -4.9035443170285475, 18.033882322943455, 2.7689567819650942,
         17.599277887534502},
        {&water_4c, &n_hexane, 0.02, 0, 400, 0.008, 0.2, -2.7025244046116086, -0.58264348963716661, -1.3666278391249902,
         -2.6725348061308574},
        {&methanol, &water, 0, 0, 350, 1e-5, 0.7, -0.021066476077605364, -0.020654148706888704, -0.027657026505775801,
         -0.0049675911866777014},
    };
    for (const Case& c : cases) {
        // The two fractions are made to sum to 1 here, so a case stores x1 alone. Swapping the
        // fluids of a case would also require swapping its two ln phi values and replacing x1 by 1
        // - x1.
        const MixtureProperties p = mixture_properties(mixture_of(*c.a, *c.b, {c.kij, c.b_K}), c.T, c.rho, {c.x1, 1.0 - c.x1});
        SCOPED_TRACE(std::string(c.a->name) + "+" + c.b->name);
        EXPECT_NEAR(p.a_res, c.a_res, 1e-12 * scale(c.a_res));
        EXPECT_NEAR(p.z_res, c.z_res, 1e-12 * scale(c.z_res));
        EXPECT_NEAR(p.ln_phi[0], c.ln_phi1, 1e-12 * scale(c.ln_phi1));
        EXPECT_NEAR(p.ln_phi[1], c.ln_phi2, 1e-12 * scale(c.ln_phi2));
    }
}

}  // namespace
