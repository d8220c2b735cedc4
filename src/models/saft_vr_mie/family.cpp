// The SAFT-VR Mie family's description (models/family.hpp).
#include "models/saft_vr_mie/family.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "eos/jet.hpp"
#include "format/number_text.hpp"
#include "format/text_encoding.hpp"
#include "models/export_text.hpp"
#include "models/saft_vr_mie/saft_vr_mie.hpp"
#include "models/saft_vr_mie/schema.hpp"

namespace vlefit::saft_vr_mie {

namespace {

// Connects the SAFT-VR Mie equation of state to the family interface through one constant table of
// data and function pointers. Option choices and a value array become a Parameters through
// parameters_of, and a Model built from that drives Isotherm, from which critical points and
// saturated liquid densities are found. Starting sets invert these two results for epsilon and
// sigma over a grid of seeds. Exports and finished starting sets must first pass cannot_evaluate,
// whose empty text means the values are usable. The importers run the other way, from another
// program's text to options and values.
static_assert(parameter_count <= static_cast<std::size_t>(max_parameters), "a parameter set holds every parameter");
// K_AB has to be the last schema entry. Loops that stop at epsilon_ab_index, as in
// cannot_evaluate, count on the association parameters closing the list.
static_assert(parameter_count == k_ab_index + 1, "the indices name every parameter of the schema");

// ---- Schema and options -----------------------------------------------------

constexpr bool same_text(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    // The loop stops at the first difference or at the end of a, so the characters here are equal
    // only when both strings ended together. A shorter b stops it too, because its terminator
    // differs from the character in a. Being constexpr, it lets info_of run at compile time.
    return *a == *b;
}

// The initialiser is positional, so its entries must follow the member order of ParameterInfo.
// Parameters are recognised by the text of their schema name and unit: renaming epsilon_AB_K or
// K_AB_A3 in the schema without changing it here would silently mark them as moving the densities.
constexpr ParameterInfo info_of(const ParameterSchema& s) {
    return {s.name,
            s.unit,
            s.description,
            s.lower,
            s.upper,
            s.accepted_min,
            s.accepted_max,
            s.has_released_lower,
            s.released_lower,
            s.has_released_upper,
            s.released_upper,
            s.fitted_by_default,
            nullptr,
            false,
            // Every parameter but the association ones moves the densities
            // of a solved state (the diameter and the packing fraction).
            !same_text(s.name, "epsilon_AB_K") && !same_text(s.name, "K_AB_A3"),
            nullptr,
            // A held attractive exponent is London's 6.
            s.fitted_by_default ? 0.0 : 6.0,
            nullptr,
            // Pages show the units with their symbols.
            same_text(s.unit, "A") ? "\u00C5" : same_text(s.unit, "A^3") ? "\u00C5\u00B3" : nullptr};
}

template <std::size_t... I>
constexpr std::array<ParameterInfo, sizeof...(I)> infos_of(std::index_sequence<I...>) {
    // The pack expands in schema order, so an index such as m_index names the same parameter in
    // the schema, in this table and in a value array.
    return {{info_of(parameter_schema[I])...}};
}

// Has static storage because the family description keeps a bare pointer to its first element.
constexpr std::array<ParameterInfo, parameter_count> parameter_infos =
    infos_of(std::make_index_sequence<parameter_count>{});

// The position in this list is the stored option value and must match association_schemes entry by
// entry. "none" has to stay first: the default choice is 0, and import_clapeyron takes scheme 0 as
// no association.
constexpr const char* association_choices[] = {"none", "2B", "3B", "4C"};
constexpr SiteScheme association_schemes[] = {SiteScheme::none, SiteScheme::two_b, SiteScheme::three_b,
                                              SiteScheme::four_c};
// The two numbers closing the entry are the count of choices and the index of the default one. The
// count must grow with association_choices, as must the limit of 4 in site_scheme and
// import_clapeyron.
constexpr ModelOption option_table[] = {
    {"association",
     "association sites of a molecule: none; 2B (one site of each of two kinds); 3B (two sites of one kind, "
     "one of the other); 4C (two of each)",
     association_choices, 4, 0},
};

// Donor (H) and acceptor (e) sites of a scheme, as Clapeyron counts them:
// 3B as one H and two e (the Helmholtz energy of a pure fluid is the same
// with the kinds swapped).
struct SiteCounts {
    int h = 0, e = 0;
};
// A molecule without sites gives {0, 0}, which import_clapeyron uses to recognise a row whose n_H
// and n_e are zero or absent.
SiteCounts site_counts(SiteScheme s) {
    switch (s) {
        case SiteScheme::two_b: return {1, 1};
        case SiteScheme::three_b: return {1, 2};
        case SiteScheme::four_c: return {2, 2};
        case SiteScheme::none: break;
    }
    return {0, 0};
}

// Returns the same texts as association_choices, as string literals that need no owner.
const char* scheme_name(SiteScheme s) {
    switch (s) {
        case SiteScheme::two_b: return "2B";
        case SiteScheme::three_b: return "3B";
        case SiteScheme::four_c: return "4C";
        case SiteScheme::none: break;
    }
    return "none";
}

// The braces zero the slots this family does not use, so two default sets compare equal.
OptionChoices default_options() {
    OptionChoices o{};
    o[association_option] = option_table[0].default_choice;
    return o;
}

// The lower bound is tested first on the signed index, since a negative j converted to an unsigned
// type would become a huge one.
const char* unit(const OptionChoices&, int j) {
    if (j < 0 || j >= static_cast<int>(parameter_count)) return "";
    return parameter_schema[j].unit;
}

// The arrays may be longer than this family's parameter list, so the whole of both is cleared
// before the schema's bounds go in.
void default_bounds(const OptionChoices&, ParameterValues& lower, ParameterValues& upper) {
    lower.fill(0.0);
    upper.fill(0.0);
    for (std::size_t j = 0; j < parameter_count; ++j) {
        lower[j] = parameter_schema[j].lower;
        upper[j] = parameter_schema[j].upper;
    }
}

// Without sites association_terms returns before it reads either association parameter, so neither
// can change a result.
ParameterMask inert(const OptionChoices& options) {
    ParameterMask mask{};
    if (site_scheme(options) == SiteScheme::none) {
        mask[epsilon_ab_index] = true;
        mask[k_ab_index] = true;
    }
    return mask;
}

std::string name_value(int j, double v) { return std::string(parameter_schema[j].name) + " = " + shortest(v); }

// Returns the reason for the first failed check, or an empty string when the values can be used.
// The tests are written as negated comparisons, which a NaN also fails.
std::string cannot_evaluate(const OptionChoices& options, const ParameterValues& values) {
    const bool associating = site_scheme(options) != SiteScheme::none;
    // Without association the loop ends just before epsilon_ab_index, so leftover or non-finite
    // values in the two inert slots do not reject a set.
    const int count = associating ? static_cast<int>(parameter_count) : epsilon_ab_index;
    for (int j = 0; j < count; ++j)
        if (!std::isfinite(values[j])) return name_value(j, values[j]) + " is not a finite number";
    if (!(values[m_index] >= 1.0)) return name_value(m_index, values[m_index]) + " must be at least 1";
    if (!(values[sigma_index] > 0.0)) return name_value(sigma_index, values[sigma_index]) + " must be positive";
    if (!(values[epsilon_index] > 0.0))
        return name_value(epsilon_index, values[epsilon_index]) + " must be positive";
    if (!(values[lambda_a_index] > 4.0))
        return name_value(lambda_a_index, values[lambda_a_index]) +
               " must exceed 4 (the perturbation terms are singular at 4 and below)";
    // Equal exponents would leave no potential, and diameter_cutoff_x divides by lambda_r -
    // lambda_a.
    if (!(values[lambda_r_index] > values[lambda_a_index]))
        return name_value(lambda_r_index, values[lambda_r_index]) + " must exceed " +
               name_value(lambda_a_index, values[lambda_a_index]);
    // Zero is allowed for both. K_AB = 0 skips the association term, and epsilon_AB = 0 makes F =
    // exp(0) - 1 = 0, so y = 0, X = 1 and the contribution is zero.
    if (associating) {
        if (!(values[epsilon_ab_index] >= 0.0))
            return name_value(epsilon_ab_index, values[epsilon_ab_index]) + " must not be negative";
        if (!(values[k_ab_index] >= 0.0)) return name_value(k_ab_index, values[k_ab_index]) + " must not be negative";
    }
    // The model's own test comes last, so that the specific messages above are preferred to this
    // general one.
    return can_evaluate(parameters_of(options, values)) ? "" : "the parameters are outside the model's range";
}

std::string terms_text(const OptionChoices& options) {
    const SiteScheme s = site_scheme(options);
    if (s == SiteScheme::none) return "SAFT-VR Mie";
    return std::string("SAFT-VR Mie, ") + scheme_name(s) + " association";
}

// ---- The model's own isotherms ----------------------------------------------

constexpr double gas_constant = avogadro_per_mol * boltzmann_J_per_K;  // J/(mol K), exact

// One isotherm of the model at a diameter formed once: p/(RT) (mol/cm^3)
// and its density derivative from a jet in the density.
class Isotherm {
public:
    // The diameter depends on temperature alone, so it is formed here once. Each density on the
    // isotherm then skips a quadrature of 3 panels with 16 nodes each.
    Isotherm(const Model& model, double T_K)
        : model_(model), T_(T_K), d_(barker_henderson_diameter_A(model, T_K)),
          rho_per_eta_(1.0 / (pi / 6.0 * model.parameters.m * avogadro_per_mol_A3_per_cc *
                              model.parameters.sigma_A * model.parameters.sigma_A * model.parameters.sigma_A)) {}

    // The molar density (mol/cm^3) at the packing fraction eta = (pi/6) rho_s sigma^3.
    double rho_at(double eta) const { return eta * rho_per_eta_; }

    // p/(RT) (mol/cm^3), its density derivative, and optionally the
    // chemical potential over RT up to a constant of T, ln rho + a_res + Z - 1.
    void evaluate(double rho, double& p_over_RT, double& slope, double* mu = nullptr) const {
        // Density is the one independent variable of the jet; temperature and diameter go in as
        // constants. So a.v is the residual Helmholtz energy over NkT, a.g[0] its first density
        // derivative and a.h[0] its second.
        const Jet<1> a = contributions_of(model_, segment_state_at_diameter(model_, Jet<1>(T_),
                                                                            Jet<1>::variable(rho, 0), Jet<1>(d_)))
                             .a_res;
        // From Z = 1 + rho a' follows p/(RT) = rho + rho^2 a'. With a' = 0 this is the ideal gas,
        // p/(RT) = rho.
        p_over_RT = rho * (1.0 + rho * a.g[0]);
        // Derivative of rho + rho^2 a', that is 1 + 2 rho a' + rho^2 a''. Its sign tells a
        // mechanically stable state from an unstable one.
        slope = 1.0 + rho * (2.0 * a.g[0] + rho * a.h[0]);
        // Here rho a' stands for Z - 1. The dropped function of temperature cancels when two
        // phases on the same isotherm are compared, so values from different isotherms must not be
        // subtracted.
        if (mu) *mu = std::log(rho) + a.v + rho * a.g[0];
    }
    // A slope that is not finite is reported as plus infinity, so a density where the model breaks
    // down cannot win the search for the least slope.
    double slope(double rho) const {
        double p, s;
        evaluate(rho, p, s);
        return std::isfinite(s) ? s : std::numeric_limits<double>::infinity();
    }

private:
    // Held by reference: the Model must outlive the Isotherm, so do not build one from a temporary
    // Model.
    const Model& model_;
    double T_, d_, rho_per_eta_;
};

// The least slope of the isotherm over packing fractions 0.01 to 0.45 and
// where it lies (a coarse scan, then a golden-section search around the
// least point of the scan).
struct LeastSlope {
    double slope, rho;
};
LeastSlope least_slope(const Isotherm& iso) {
    // The last point, k = 22, lies at 0.01 + 0.02 * 22 = 0.45.
    constexpr int n = 23;
    constexpr double eta0 = 0.01, step = 0.02;
    int best = 0;
    double best_slope = std::numeric_limits<double>::infinity();
    for (int k = 0; k < n; ++k) {
        const double s = iso.slope(iso.rho_at(eta0 + step * k));
        if (s < best_slope) {
            best_slope = s;
            best = k;
        }
    }
    // Brackets the minimum by the scan points on both sides of the best one, clamped at the ends:
    // best = 5 gives [0.09, 0.13], best = 0 gives [0.01, 0.03].
    double a = eta0 + step * std::max(best - 1, 0), b = eta0 + step * std::min(best + 1, n - 1);
    // The golden ratio's inverse, about 0.618, satisfies ratio^2 = 1 - ratio. After a cut one of
    // the two inner points therefore falls where the next step needs it, and each step costs a
    // single new evaluation.
    const double ratio = 0.5 * (std::sqrt(5.0) - 1.0);
    double c = b - ratio * (b - a), d = a + ratio * (b - a);
    double fc = iso.slope(iso.rho_at(c)), fd = iso.slope(iso.rho_at(d));
    // A bracket of width 0.04 shrinks by 0.618 a step and is below 1e-10 after 42 steps.
    while (b - a > 1e-10) {
        // With c < d, a lower value at c puts the minimum in [a, d]; otherwise it is in [c, b].
        // The inner value that survives must be moved before the new point is formed.
        if (fc < fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - ratio * (b - a);
            fc = iso.slope(iso.rho_at(c));
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + ratio * (b - a);
            fd = iso.slope(iso.rho_at(d));
        }
    }
    // The scan's best point stays a candidate, so the refinement cannot return a larger slope than
    // the scan found, even if the slope has more than one dip in the bracket.
    LeastSlope out{best_slope, iso.rho_at(eta0 + step * best)};
    if (fc < out.slope) out = {fc, iso.rho_at(c)};
    if (fd < out.slope) out = {fd, iso.rho_at(d)};
    return out;
}

// The density (mol/cm^3) at which p/(RT) is `target` by Newton's method from
// rho. Dense liquid (convex isotherm) from either side, dilute gas (concave)
// from below: the iterates approach the root monotonically after at most one
// step. Empty when the slope is not positive on the way (a spinodal).
std::optional<double> density_at(const Isotherm& iso, double target, double rho) {
    for (int i = 0; i < 100; ++i) {
        double p, s;
        iso.evaluate(rho, p, s);
        // With a slope of zero or below, a Newton step would divide by zero or head away from the
        // wanted branch.
        if (!std::isfinite(p) || !std::isfinite(s) || !(s > 0.0)) return std::nullopt;
        const double next = rho - (p - target) / s;
        // A step to zero or negative density is given up rather than clipped, since ln rho would
        // have no value there.
        if (!(next > 0.0)) return std::nullopt;
        if (std::fabs(next - rho) <= 1e-14 * rho) return next;
        rho = next;
    }
    // A hundred steps without convergence count as no root, the same as a spinodal.
    return std::nullopt;
}

// The model's saturated liquid density (mol/cm^3) at T_K: from the liquid
// of zero pressure (Newton from a packing fraction of 0.6, where the
// pressure is positive), Newton's method on ln p for equal chemical
// potentials of liquid and vapour, d(mu_l - mu_v)/d ln p = Z_l - Z_v. Empty
// without a liquid of zero pressure (near and above Tc); the zero-pressure
// liquid when the vapour cannot be found.
std::optional<double> saturated_liquid_density(const Model& model, double T_K) {
    const Isotherm iso(model, T_K);
    // A packing fraction of 0.6 lies beyond the 0.45 where least_slope stops, so Newton starts on
    // the dense side of the liquid root.
    const double dense = iso.rho_at(0.6);
    double p0, s0;
    iso.evaluate(dense, p0, s0);
    if (!(p0 > 0.0)) return std::nullopt;
    const std::optional<double> zero_pressure = density_at(iso, 0.0, dense);
    if (!zero_pressure) return std::nullopt;
    double rho_l = *zero_pressure;
    double p_l, s_l, mu_l;
    iso.evaluate(rho_l, p_l, s_l, &mu_l);
    // The variable is ln of p/(RT) in mol/cm^3, not of a pressure in Pa, so it can be compared
    // directly with ln rho.
    double ln_p = mu_l;  // an ideal vapour: ln rho_v = mu_l
    for (int i = 0; i < 50; ++i) {
        const double target = std::exp(ln_p);
        // The liquid search starts from the last liquid density and the vapour search from the
        // ideal-gas density, which equals p/(RT). The different starts keep the two on their own
        // branches.
        const std::optional<double> l = density_at(iso, target, rho_l);
        const std::optional<double> v = density_at(iso, target, target);
        // Both searches may land on one branch, where the chemical potentials agree trivially and
        // Z_l - Z_v vanishes. Asking for a liquid more than twice as dense as the vapour rules
        // that out and falls back on the zero-pressure liquid.
        if (!l || !v || !(*l > 2.0 * *v)) return zero_pressure;
        double p_v, s_v, mu_v;
        iso.evaluate(*l, p_l, s_l, &mu_l);
        iso.evaluate(*v, p_v, s_v, &mu_v);
        rho_l = *l;
        // Z = p/(rho RT), and target is already p/(RT).
        const double z_l = target / *l, z_v = target / *v;
        const double step = (mu_l - mu_v) / (z_l - z_v);
        if (!std::isfinite(step)) return zero_pressure;
        // The pressure changes by at most a factor e per pass. If the liquid has the higher
        // potential, then with Z_l < Z_v the step is negative and the pressure rises, as it must.
        ln_p -= std::max(-1.0, std::min(1.0, step));
        // Convergence is judged on the uncapped step, so a capped one cannot pass for a small one.
        if (std::fabs(step) < 1e-12) return rho_l;
    }
    return rho_l;
}

// ---- Starting sets ----------------------------------------------------------

// Reduced association pairs of the starting sets: epsilon_AB/epsilon and
// K_AB/sigma^3. The published 4C water (Dufal et al. 2015: 7.44, 3.74) and
// 3B methanol (6.70, 3.12) lie near the first; the others are weaker or
// tighter bonds.
struct AssociationPair {
    // Both members are dimensionless, so scaling epsilon and sigma leaves the reduced fluid
    // unchanged.
    double energy_ratio, volume_ratio;
};
constexpr AssociationPair association_pairs[] = {{7.0, 3.5}, {5.0, 3.5}, {7.0, 1.5}};

// These grids multiply out to 5 * 3 = 15 seeds without association; the associating ones give 3 *
// 2 * 3 = 18 with the pairs above.
constexpr double nonassociating_m[] = {1.0, 1.4, 2.0, 2.8, 4.0};
constexpr double nonassociating_lambda_r[] = {12.0, 15.0, 20.0};
constexpr double associating_m[] = {1.0, 1.6, 2.4};
constexpr double associating_lambda_r[] = {12.0, 18.0};

// Taken when the parameter is not held and the start values hold nothing usable; epsilon also
// looks for a critical temperature first.
constexpr double fallback_sigma_A = 3.5;
constexpr double fallback_epsilon_K = 250.0;

// The pair pointer refers to an element of association_pairs, which has static storage, so seeds
// can be copied freely.
struct Seed {
    double m, lambda_r;
    const AssociationPair* pair;  // null without association
};

// Screens numbers before they are used as divisors or under a logarithm. NaN, infinity, zero and
// negative values count as absent.
bool usable(double v) { return std::isfinite(v) && v > 0.0; }

// m and lambda_r are read from the finished parameters, so a held value is shown instead of the
// seed's. The pair's ratios are left out where a held parameter overrode them.
std::string origin_of(const Parameters& p, const Seed& seed, const ParameterMask& held) {
    std::string o = "m " + shortest(p.m) + ", lambda_r " + shortest(p.lambda_r);
    if (seed.pair) {
        if (!held[epsilon_ab_index]) o += ", epsilon_AB/epsilon " + shortest(seed.pair->energy_ratio);
        if (!held[k_ab_index]) o += ", K_AB/sigma^3 " + shortest(seed.pair->volume_ratio);
    }
    return o;
}

// Steps on ln x to bring ln(model/target) to zero: the secant through the
// last two points when its slope has the expected sign, else the expected
// slope itself (d ln(model)/d ln x: 1 for Tc in epsilon, -3 for a density
// or pressure in sigma, which is exact when the model scales so), at most
// a factor 2 at a time.
class LogSecant {
public:
    explicit LogSecant(double expected_slope) : expected_(expected_slope) {}
    // The next x from x and ratio = model/target there.
    double next(double x, double ratio) {
        // Both arguments must be positive; the callers ensure this with usable() or by testing
        // that a critical point was found.
        const double lx = std::log(x), r = std::log(ratio);
        double slope = expected_;
        // Two equal x would make the secant divide by zero, so the expected slope is used again.
        if (has_previous_ && lx != x_previous_) {
            const double secant = (r - r_previous_) / (lx - x_previous_);
            // A secant of the wrong sign would send x away from the target. It can arise from
            // rounding once both ratios are close to 1.
            if (std::isfinite(secant) && secant * expected_ > 0.0) slope = secant;
        }
        has_previous_ = true;
        x_previous_ = lx;
        r_previous_ = r;
        // With the expected slope -3 and a model density 1.331 times the target, r = 0.286 and the
        // step is 0.0953, so sigma grows by the factor 1.1, and 1.1^3 = 1.331. The cap of 0.7
        // limits the factor to exp(0.7), about 2.
        const double step = std::max(-0.7, std::min(0.7, -r / slope));
        return std::exp(lx + step);
    }

private:
    double expected_;
    bool has_previous_ = false;
    double x_previous_ = 0.0, r_previous_ = 0.0;
};

// One starting set: epsilon_K such that the model's critical temperature
// is the data's, sigma_A such that its saturated liquid density at the
// data's liquid temperature is the data's (else its critical density, else
// its critical pressure). With the association pair in reduced form both are
// exact in one step (Tc/epsilon and rho sigma^3 depend on the reduced
// parameters alone); a held association parameter makes them an iteration.
std::optional<StartingSet> starting_set(const OptionChoices& options, const StartHints& hints,
                                           const ParameterValues& start, const ParameterMask& held,
                                           const Seed& seed) {
    // Throughout, a held parameter keeps its start value, and the seed fills in the others.
    Parameters p;
    p.sites = site_scheme(options);
    p.m = held[m_index] ? start[m_index] : seed.m;
    p.lambda_r = held[lambda_r_index] ? start[lambda_r_index] : seed.lambda_r;
    // A held exponent is taken as given, even out of range; the final cannot_evaluate then drops
    // the set. One that is not held must be finite and above 4, or 6 is used.
    p.lambda_a = held[lambda_a_index] || (std::isfinite(start[lambda_a_index]) && start[lambda_a_index] > 4.0)
                     ? start[lambda_a_index]
                     : 6.0;
    const bool fit_epsilon = !held[epsilon_index] && usable(hints.Tc_K);
    // The first guess assumes a reduced critical temperature of 1.3, so Tc = 325 K gives epsilon =
    // 250 K. The loop below corrects it.
    double epsilon = held[epsilon_index] ? start[epsilon_index]
                     : usable(hints.Tc_K) ? hints.Tc_K / 1.3
                     : usable(start[epsilon_index]) ? start[epsilon_index]
                                                    : fallback_epsilon_K;
    double sigma = held[sigma_index] || usable(start[sigma_index]) ? start[sigma_index] : fallback_sigma_A;
    // Must be called after each change of epsilon or sigma and before p is used, because the
    // association parameters follow them. The pair {7, 3.5} with epsilon = 250 K and sigma = 4 A
    // gives 1750 K and 3.5 * 64 = 224 A^3.
    const auto set_energy_and_size = [&] {
        p.epsilon_K = epsilon;
        p.sigma_A = sigma;
        const bool pair = seed.pair != nullptr;
        p.epsilon_AB_K = held[epsilon_ab_index] ? start[epsilon_ab_index] : pair ? seed.pair->energy_ratio * epsilon : 0.0;
        p.K_AB_A3 = held[k_ab_index] ? start[k_ab_index] : pair ? seed.pair->volume_ratio * sigma * sigma * sigma : 0.0;
    };
    const bool liquid_hint = usable(hints.T_liquid_K) && usable(hints.rho_liquid_mol_per_cc);
    // Each unknown has its own secant history; a shared one would mix points of different
    // functions.
    LogSecant epsilon_steps(1.0), sigma_steps(-3.0);
    // Epsilon is adjusted first and sigma second, because the liquid density at a fixed
    // temperature depends on both, while in reduced form Tc does not depend on sigma.
    for (int iteration = 0; iteration < 40; ++iteration) {
        bool changed = false;
        set_energy_and_size();
        if (!can_evaluate(p)) return std::nullopt;
        if (fit_epsilon) {
            const ModelCriticalPoint critical = model_critical_point(p);
            if (!critical.found) return std::nullopt;
            const double ratio = critical.T_K / hints.Tc_K;
            // The ratio belongs to the epsilon before this update, so the pass that ends the loop
            // still applies one last, tiny correction.
            changed = changed || std::fabs(ratio - 1.0) > 1e-10;
            epsilon = epsilon_steps.next(epsilon, ratio);
            set_energy_and_size();
            if (!can_evaluate(p)) return std::nullopt;
        }
        if (!held[sigma_index]) {
            // The model's density (or pressure) over the data's, and how
            // closely the model's value is known: the critical density lies
            // in a flat least slope, to about 1e-8.
            double ratio = 0.0, tolerance = 1e-10;
            if (liquid_hint) {
                const Model model(p);
                // No liquid is found when the hint's temperature is near or above the model's own
                // critical point. The ratio then stays 0 and the critical data below are tried.
                if (const std::optional<double> rho = saturated_liquid_density(model, hints.T_liquid_K))
                    ratio = *rho / hints.rho_liquid_mol_per_cc;
            }
            if (ratio == 0.0 && (usable(hints.rhoc_mol_per_cc) || usable(hints.pc_kPa))) {
                const ModelCriticalPoint c = model_critical_point(p);
                if (c.found && usable(hints.rhoc_mol_per_cc)) {
                    ratio = c.rho_mol_per_cc / hints.rhoc_mol_per_cc;
                    tolerance = 1e-7;
                } else if (c.found) {
                    // Reached when the critical density is no usable hint, so by the enclosing
                    // condition pc_kPa is usable. The factor 1e3 turns kPa into Pa.
                    ratio = c.p_Pa / (hints.pc_kPa * 1e3);
                }
            }
            // With no data to match, sigma stays at its first guess and does not prolong the loop.
            if (usable(ratio)) {
                changed = changed || std::fabs(ratio - 1.0) > tolerance;
                sigma = sigma_steps.next(sigma, ratio);
            }
        }
        if (!changed) break;
    }
    // Sigma may have moved since p was last filled, so p is brought up to date before it is copied
    // out.
    set_energy_and_size();
    StartingSet c;
    c.X.fill(0.0);
    c.X[m_index] = p.m;
    c.X[sigma_index] = p.sigma_A;
    c.X[epsilon_index] = p.epsilon_K;
    c.X[lambda_r_index] = p.lambda_r;
    c.X[lambda_a_index] = p.lambda_a;
    c.X[epsilon_ab_index] = held[epsilon_ab_index] ? start[epsilon_ab_index] : p.epsilon_AB_K;
    c.X[k_ab_index] = held[k_ab_index] ? start[k_ab_index] : p.K_AB_A3;
    // Checks the complete value array under the caller's options; this also catches held values
    // outside the model's range.
    if (!cannot_evaluate(options, c.X).empty()) return std::nullopt;
    c.origin = origin_of(p, seed, held);
    return c;
}

std::vector<StartingSet> start_candidates(const OptionChoices& options, const StartHints& hints,
                                             const ParameterValues& start, const ParameterMask& held) {
    const bool associating = site_scheme(options) != SiteScheme::none;
    std::vector<Seed> seeds;
    if (associating) {
        for (double m : associating_m)
            for (double lambda_r : associating_lambda_r)
                for (const AssociationPair& pair : association_pairs) seeds.push_back({m, lambda_r, &pair});
    } else {
        for (double m : nonassociating_m)
            for (double lambda_r : nonassociating_lambda_r) seeds.push_back({m, lambda_r, nullptr});
    }
    std::vector<StartingSet> candidates;
    for (const Seed& seed : seeds) {
        std::optional<StartingSet> c = starting_set(options, hints, start, held, seed);
        if (!c) continue;
        // Holding a parameter makes seeds coincide: with m held, the 15 seeds without association
        // give at most 3 different sets. Exact comparison suffices, since equal inputs follow the
        // same arithmetic.
        const bool repeated = std::any_of(candidates.begin(), candidates.end(),
                                          [&](const StartingSet& other) { return other.X == c->X; });
        if (!repeated) candidates.push_back(std::move(*c));
    }
    // The caller gets at least one set: its own start values, unchecked, when no seed led to a
    // result.
    if (candidates.empty()) candidates.push_back({start, "start"});
    return candidates;
}

// ---- Exports ----------------------------------------------------------------

using ordered = nlohmann::ordered_json;

// A CSV field, quoted as RFC 4180 asks when it holds a comma, a quote or a
// line break.
std::string csv_field(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        // A quote inside the field is doubled, so a"b becomes "a""b".
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// A Clapeyron database file: two title lines padded to the columns, the
// header and one row.
std::string clapeyron_table(const std::string& title, const std::vector<std::string>& header,
                            const std::vector<std::string>& row) {
    // One comma fewer than there are columns: 10 columns give 9. The header must not be empty, or
    // the unsigned subtraction wraps round.
    const std::string pad(header.size() - 1, ',');
    std::string text = "Clapeyron Database File" + pad + "\n" + title + pad + "\n";
    for (std::size_t i = 0; i < header.size(); ++i) text += (i ? "," : "") + header[i];
    text += "\n";
    for (std::size_t i = 0; i < row.size(); ++i) text += (i ? "," : "") + csv_field(row[i]);
    return text + "\n";
}

// Clapeyron's association file beside the like file: "x_assoc.csv" for
// "x.csv", "x_assoc.csv" for "x".
std::string assoc_path(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory, so run.1/x becomes run.1/x_assoc.csv. A
    // name that starts with its last dot has no extension either; without a slash, npos + 1 wraps
    // to 0 and the same test covers a bare .csv.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        return path + "_assoc.csv";
    return path.substr(0, dot) + "_assoc" + path.substr(dot);
}

// A refusal carries its reason and no files; a successful export carries an empty reason and its
// files.
ExportText refused(std::string why) { return {std::move(why), {}}; }

ExportText feos_export(const Parameters& p, const std::string& name, double molar_mass, const std::string& path) {
    if (p.sites != SiteScheme::none)
        return refused(
            "cannot export to feos: its SAFT-VR Mie association takes a site geometry (rc_ab, with the site "
            "distance fixed at 0.4 sigma) and the hard-sphere contact value, not a bonding volume K_AB with the "
            "Lennard-Jones kernel of this model, so no rc_ab gives the same fluid; export to clapeyron instead");
    // The ordered JSON type writes the keys in the order they are set here, not alphabetically.
    ordered record;
    record["identifier"] = {{"name", name}};
    record["molarweight"] = molar_mass;
    record["m"] = p.m;
    record["sigma"] = p.sigma_A;
    record["epsilon_k"] = p.epsilon_K;
    record["lr"] = p.lambda_r;
    record["la"] = p.lambda_a;
    return {"", {{path, ordered::array({record}).dump(4) + "\n"}}};
}

ExportText clapeyron_export(const Parameters& p, const std::string& name, double molar_mass,
                            const std::string& path) {
    const SiteCounts n = site_counts(p.sites);
    // An unknown molar mass arrives as 0 and is written as an empty cell, which import_clapeyron
    // reads back as 0.
    const std::string mw = molar_mass > 0.0 ? shortest(molar_mass) : "";
    const std::string source = "vlefit fit";
    ExportText out;
    out.files.push_back(
        {path, clapeyron_table("SAFTVRMie Like Parameters",
                               {"species", "Mw", "segment", "sigma", "epsilon", "lambda_r", "lambda_a", "n_H", "n_e",
                                "source"},
                               {name, mw, shortest(p.m), shortest(p.sigma_A), shortest(p.epsilon_K),
                                shortest(p.lambda_r), shortest(p.lambda_a), std::to_string(n.h),
                                std::to_string(n.e), source})});
    // One row for the H-e pair is enough, because the model has a single bonding energy and
    // volume. The numbers of sites are in the first file.
    if (p.sites != SiteScheme::none)
        // The bonding volume in m^3 (1 A^3 = 1e-30 m^3), the energy in K.
        out.files.push_back({assoc_path(path), clapeyron_table("SAFTVRMie Assoc Parameters",
                                                               {"species1", "site1", "species2", "site2",
                                                                "epsilon_assoc", "bondvol", "source"},
                                                               {name, "H", name, "e", shortest(p.epsilon_AB_K),
                                                                shortest(p.K_AB_A3 * 1e-30), source})});
    return out;
}

ExportText teqp_export(const Parameters& p, const std::string& name, const std::string& path) {
    if (p.sites != SiteScheme::none)
        return refused(
            "cannot export to teqp: its SAFT-VR-Mie model has no association term, and the Dufal rule of its "
            "generic SAFT association evaluates a kernel I(T*, rho*, lambda_r) fitted to Mie fluids, not the "
            "Lennard-Jones kernel of this model; export to clapeyron instead");
    ordered coeff;
    coeff["name"] = name;
    coeff["BibTeXKey"] = "vlefit";
    coeff["m"] = p.m;
    // The key asks for metres: 3.7 A is written as 3.7e-10.
    coeff["sigma_m"] = p.sigma_A * 1e-10;
    coeff["epsilon_over_k"] = p.epsilon_K;
    coeff["lambda_r"] = p.lambda_r;
    coeff["lambda_a"] = p.lambda_a;
    ordered model;
    model["kind"] = "SAFT-VR-Mie";
    model["model"] = {{"coeffs", ordered::array({coeff})}};
    return {"", {{path, model.dump(4) + "\n"}}};
}

ExportText export_text(ExportTarget target, const OptionChoices& options, const ParameterValues& values,
                       const std::string& fluid, double molar_mass_g_per_mol, const std::string& path) {
    const char* program = target == ExportTarget::feos ? "feos" : target == ExportTarget::clapeyron ? "clapeyron" : "teqp";
    // Runs before the values are converted, so the writers below receive parameters the model can
    // evaluate.
    const std::string why = cannot_evaluate(options, values);
    if (!why.empty()) return refused(std::string("cannot export to ") + program + ": " + why);
    const Parameters p = parameters_of(options, values);
    const std::string name = printable_text(fluid);
    // NaN, infinity, zero and negative molar masses all become 0, the mark for unknown that the
    // writers receive.
    const double molar_mass = std::isfinite(molar_mass_g_per_mol) && molar_mass_g_per_mol > 0.0 ? molar_mass_g_per_mol : 0.0;
    switch (target) {
        case ExportTarget::feos: return feos_export(p, name, molar_mass, path);
        case ExportTarget::clapeyron: return clapeyron_export(p, name, molar_mass, path);
        case ExportTarget::teqp: return teqp_export(p, name, path);
    }
    // Reached when target holds a value outside the enumeration's names.
    return refused(std::string("cannot export to ") + program + ": unknown program");
}

// ---- Files of other programs read back -------------------------------------

ImportedSet import_error(std::string message) {
    ImportedSet out;
    out.status = ImportedSet::Status::error;
    out.message = std::move(message);
    return out;
}

// A missing key or a value that is not a number leaves the output untouched, so an optional field
// keeps its default.
bool json_number(const nlohmann::json& j, const char* key, double& value) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return false;
    value = it->get<double>();
    return std::isfinite(value);
}

// The default options mean no association; import_clapeyron sets the scheme and both association
// values afterwards.
ImportedSet mie_set(double m, double sigma_A, double epsilon_K, double lambda_r, double lambda_a) {
    ImportedSet out;
    out.status = ImportedSet::Status::ok;
    out.options = default_options();
    out.values[m_index] = m;
    out.values[sigma_index] = sigma_A;
    out.values[epsilon_index] = epsilon_K;
    out.values[lambda_r_index] = lambda_r;
    out.values[lambda_a_index] = lambda_a;
    return out;
}

ImportedSet import_feos(const std::string& text) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        // Text that does not parse gives a default result without a message. Error messages are
        // kept for files that show signs of this model.
        return {};
    }
    if (doc.is_array()) {
        if (doc.size() != 1 || !doc[0].is_object()) {
            // Several records are worth a message if the first has the key lr. An empty array is
            // tested for before its first element is touched.
            if (!doc.empty() && doc[0].is_object() && doc[0].contains("lr"))
                return import_error("holds " + std::to_string(doc.size()) + " records; this reads a file of one");
            return {};
        }
        // The assignment takes its right side by value, so the element is copied before the array
        // holding it is released.
        doc = doc[0];
    }
    // The repulsive exponent's key is what marks a record as SAFT-VR Mie.
    if (!doc.is_object() || !doc.contains("lr")) return {};
    double m = 0.0, sigma = 0.0, epsilon = 0.0, lr = 0.0, la = 0.0;
    if (!json_number(doc, "m", m) || !json_number(doc, "sigma", sigma) || !json_number(doc, "epsilon_k", epsilon) ||
        !json_number(doc, "lr", lr) || !json_number(doc, "la", la))
        return import_error("a SAFT-VR Mie record needs the numbers m, sigma, epsilon_k, lr and la");
    // An empty list of sites means no association and is accepted.
    if (const auto sites = doc.find("association_sites"); sites != doc.end() && !sites->empty())
        return import_error(
            "association_sites: feos's SAFT-VR Mie association takes a site geometry (rc_ab), which has no "
            "bonding volume K_AB of this model's Lennard-Jones kernel; read Clapeyron's file instead");
    ImportedSet out = mie_set(m, sigma, epsilon, lr, la);
    // The result is ignored on purpose: the molar mass is optional.
    json_number(doc, "molarweight", out.molar_mass_g_per_mol);
    if (const auto id = doc.find("identifier"); id != doc.end() && id->is_object() && id->contains("name") &&
                                                (*id)["name"].is_string())
        out.fluid = (*id)["name"].get<std::string>();
    return out;
}

ImportedSet import_teqp(const std::string& text) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        return {};
    }
    // A missing kind becomes JSON null, and comparing JSON values copes with a kind of another
    // type, where reading it as a string would throw.
    if (!doc.is_object() || doc.value("kind", nlohmann::json()) != nlohmann::json("SAFT-VR-Mie")) return {};
    const nlohmann::json* coeffs = nullptr;
    if (const auto model = doc.find("model"); model != doc.end() && model->is_object() && model->contains("coeffs"))
        coeffs = &(*model)["coeffs"];
    // The order of the tests matters: each one makes the next access valid.
    if (coeffs == nullptr || !coeffs->is_array() || coeffs->size() != 1 || !(*coeffs)[0].is_object())
        return import_error("model.coeffs: this reads a model of one fluid");
    const nlohmann::json& c = (*coeffs)[0];
    double m = 0.0, sigma = 0.0, epsilon = 0.0, lr = 0.0, la = 0.0;
    // A length in angstroms is preferred; otherwise metres are converted, 3.7e-10 m giving 3.7 A.
    bool have_sigma = json_number(c, "sigma_Angstrom", sigma);
    if (!have_sigma && json_number(c, "sigma_m", sigma)) have_sigma = true, sigma *= 1e10;
    if (!json_number(c, "m", m) || !have_sigma || !json_number(c, "epsilon_over_k", epsilon) ||
        !json_number(c, "lambda_r", lr) || !json_number(c, "lambda_a", la))
        return import_error("model.coeffs: needs the numbers m, sigma_m, epsilon_over_k, lambda_r and lambda_a");
    ImportedSet out = mie_set(m, sigma, epsilon, lr, la);
    if (c.contains("name") && c["name"].is_string()) out.fluid = c["name"].get<std::string>();
    return out;
}

ImportedSet import_clapeyron(const std::string& text, const std::string& assoc_text) {
    const ClapeyronTable t = read_clapeyron_table(text);
    // This title is the one clapeyron_export writes; a table with another title gives the default
    // result without a message.
    if (!t.ok || t.title != "SAFTVRMie Like Parameters") return {};
    if (t.rows.size() != 1) return import_error("holds " + std::to_string(t.rows.size()) + " rows; this reads a file of one");
    const std::vector<std::string>& row = t.rows[0];
    // Returns an empty text on success, and also when an optional cell is missing or empty, in
    // which case v keeps its initial 0. The column index is tested for being negative before it is
    // cast to an unsigned type.
    const auto cell = [&](const char* name, double& v, bool required) -> std::string {
        const int c = t.column(name);
        if (c < 0 || static_cast<std::size_t>(c) >= row.size() || row[c].empty())
            return required ? std::string("has no ") + name : std::string();
        if (!field_number(row[c], v)) return std::string(name) + " is not a number";
        return "";
    };
    double m = 0.0, sigma = 0.0, epsilon = 0.0, lr = 0.0, la = 0.0, n_h = 0.0, n_e = 0.0, mw = 0.0;
    // The braced list makes all eight reads, from left to right, before the loop body runs, so the
    // first failure in this order is the one reported.
    for (const std::string& why : {cell("segment", m, true), cell("sigma", sigma, true), cell("epsilon", epsilon, true),
                                   cell("lambda_r", lr, true), cell("lambda_a", la, true), cell("n_H", n_h, false),
                                   cell("n_e", n_e, false), cell("Mw", mw, false)})
        if (!why.empty()) return import_error(why);
    ImportedSet out = mie_set(m, sigma, epsilon, lr, la);
    out.molar_mass_g_per_mol = mw;
    if (const int s = t.column("species"); s >= 0 && static_cast<std::size_t>(s) < row.size()) out.fluid = row[s];
    int scheme = -1;
    for (int c = 0; c < 4; ++c) {
        const SiteCounts n = site_counts(association_schemes[c]);
        // The counts are accepted with the kinds swapped, so n_H = 2, n_e = 1 is 3B as well. The
        // schemes' counts differ from one another, so at most one matches, and a fractional count
        // matches none.
        if ((n.h == n_h && n.e == n_e) || (n.h == n_e && n.e == n_h)) scheme = c;
    }
    if (scheme < 0)
        return import_error("n_H = " + shortest(n_h) + ", n_e = " + shortest(n_e) + " is none of the schemes 2B, 3B, 4C");
    // Without sites the association file is not looked at.
    if (scheme == 0) return out;
    const ClapeyronTable a = read_clapeyron_table(assoc_text);
    if (!a.ok || a.rows.size() != 1)
        return import_error("has association sites (n_H, n_e) but no association file of one row beside it (<stem>_assoc.csv)");
    const std::vector<std::string>& arow = a.rows[0];
    const int ce = a.column("epsilon_assoc"), cb = a.column("bondvol");
    double epsilon_ab = 0.0, bondvol_m3 = 0.0;
    // Negative indices are ruled out first; after that, testing the larger index against the row's
    // length covers both columns.
    if (ce < 0 || cb < 0 || static_cast<std::size_t>(std::max(ce, cb)) >= arow.size() ||
        !field_number(arow[ce], epsilon_ab) || !field_number(arow[cb], bondvol_m3))
        return import_error("the association file needs the numbers epsilon_assoc and bondvol");
    out.options[association_option] = scheme;
    out.values[epsilon_ab_index] = epsilon_ab;
    out.values[k_ab_index] = bondvol_m3 * 1e30;  // m^3 -> A^3
    return out;
}

// The association text matters for Clapeyron alone; the JSON readers do not receive it.
ImportedSet import_text(ExportTarget target, const std::string& text, const std::string& assoc_text) {
    switch (target) {
        case ExportTarget::feos: return import_feos(text);
        case ExportTarget::clapeyron: return import_clapeyron(text, assoc_text);
        case ExportTarget::teqp: return import_teqp(text);
    }
    return {};
}

// The entries are positional and must follow the member order of FamilyDescription. The number
// after a table is its length, and a null pointer marks a hook this family does not supply.
constexpr FamilyDescription description{
    "SAFT-VR Mie",
    "SAFT-VR Mie (Lafitte et al. 2013) for pure fluids: chains of Mie segments with repulsive and attractive "
    "exponents lambda_r and lambda_a, and association of the Dufal et al. (2015) form",
    parameter_infos.data(),
    static_cast<int>(parameter_count),
    option_table,
    1,
    default_options,
    unit,
    default_bounds,
    inert,
    cannot_evaluate,
    start_candidates,
    terms_text,
    export_text,
    nullptr,  // derived
    0,
    nullptr,  // results_model
    nullptr,  // alternatives
    0,
    nullptr,  // check_held
    nullptr,  // check_fitted
    nullptr,  // file_keys_text
    nullptr,  // console_order
    0,
    nullptr,  // fitted_caption
    nullptr,  // final_caption
    nullptr,  // record_order
    0,
    nullptr,  // console_terms
    import_text,
};

}  // namespace

// The table has static storage, so the reference stays valid for the whole run.
const FamilyDescription& family_description() { return description; }

SiteScheme site_scheme(const OptionChoices& options) {
    const int c = options[association_option];
    // An index outside the list counts as no association, which keeps the lookup below within its
    // four entries.
    if (c < 0 || c >= 4) return SiteScheme::none;
    return association_schemes[c];
}

Parameters parameters_of(const OptionChoices& options, const ParameterValues& values) {
    Parameters p;
    p.m = values[m_index];
    p.sigma_A = values[sigma_index];
    p.epsilon_K = values[epsilon_index];
    p.lambda_r = values[lambda_r_index];
    p.lambda_a = values[lambda_a_index];
    p.sites = site_scheme(options);
    const bool associating = p.sites != SiteScheme::none;
    // Values left in the inert slots are replaced by zero, so two sets that differ only there give
    // the same Parameters.
    p.epsilon_AB_K = associating ? values[epsilon_ab_index] : 0.0;
    p.K_AB_A3 = associating ? values[k_ab_index] : 0.0;
    return p;
}

// The least slope of the isotherm is negative below Tc and positive above
// it. The scan goes up from 0.3 epsilon/k_B by factors of 1.2 to the first
// positive one (not from far above: the association kernel's polynomial in
// T* leaves its range there, and at 20 epsilon/k_B it gives water an
// isotherm of negative slope again), then bisection in ln T to a bracket of
// 1e-3, then the Illinois variant of the false position to 1e-13.
ModelCriticalPoint model_critical_point(const Parameters& p) {
    // The early returns hand back this default-constructed result; found, temperature, density and
    // pressure are filled in only at the end, and callers test found first.
    ModelCriticalPoint out;
    if (!can_evaluate(p)) return out;
    const Model model(p);
    // The temporary Isotherm lives until least_slope has returned its plain numbers, and it refers
    // to the Model declared above.
    const auto least = [&](double T) { return least_slope(Isotherm(model, T)); };
    double lo = 0.3 * p.epsilon_K, f_lo = least(lo).slope;
    // A slope that is not negative at the lowest temperature leaves no sign change to climb
    // towards.
    if (!(f_lo < 0.0)) return out;
    double hi = lo, f_hi = f_lo;
    while (!(f_hi > 0.0)) {
        // The old upper end becomes the lower one, so the bracket spans a single factor of 1.2. A
        // fluid with Tc = 1.3 epsilon/k_B is caught between 1.29 and 1.55. The limit of 10 epsilon
        // allows 19 steps.
        lo = hi;
        f_lo = f_hi;
        hi = 1.2 * lo;
        if (hi > 10.0 * p.epsilon_K) return out;
        f_hi = least(hi).slope;
        if (std::isnan(f_hi)) return out;
    }
    while (hi / lo > 1.001) {
        // The geometric mean halves ln(hi/lo). From a ratio of 1.2, eight halvings bring it under
        // 1.001.
        const double mid = std::sqrt(lo * hi);
        const double f = least(mid).slope;
        if (!std::isfinite(f)) return out;
        if (f < 0.0) {
            lo = mid;
            f_lo = f;
        } else {
            hi = mid;
            f_hi = f;
        }
    }
    // Remembers which end moved last: -1 for the lower, 1 for the upper, 0 before the first step.
    int side = 0;
    for (int i = 0; i < 100 && hi - lo > 1e-13 * hi; ++i) {
        // Where the straight line through both ends crosses zero. With slopes -1 at 100 K and 3 at
        // 101 K it gives (300 + 101)/4 = 100.25 K.
        const double T = (lo * f_hi - hi * f_lo) / (f_hi - f_lo);
        const double f = least(T).slope;
        if (!std::isfinite(f)) return out;
        // An exact zero closes the bracket on T, so the midpoint below returns it unchanged.
        if (f == 0.0) {
            lo = hi = T;
            break;
        }
        if (f < 0.0) {
            lo = T;
            f_lo = f;
            // When the lower end moves twice running, the value stored for the upper end is
            // halved, which pulls the next point towards that end. Otherwise a curved function
            // could leave one end fixed and the bracket would not shrink to 1e-13.
            if (side == -1) f_hi *= 0.5;
            side = -1;
        } else {
            hi = T;
            f_hi = f;
            if (side == 1) f_lo *= 0.5;
            side = 1;
        }
    }
    const double Tc = 0.5 * (lo + hi);
    const Isotherm iso(model, Tc);
    // The critical density is where the least slope touches zero. The slope is flat there, so the
    // density is known less closely than the temperature.
    const LeastSlope at = least_slope(iso);
    double p_over_RT, slope;
    iso.evaluate(at.rho, p_over_RT, slope);
    out.found = std::isfinite(p_over_RT);
    out.T_K = Tc;
    out.rho_mol_per_cc = at.rho;
    // mol/cm^3 times 1e6 is mol/m^3, and times RT in J/mol this is Pa. For example, 0.005 mol/cm^3
    // at 300 K gives 5000 * 8.314 * 300, about 12.5 MPa.
    out.p_Pa = p_over_RT * 1e6 * gas_constant * Tc;
    return out;
}

}  // namespace vlefit::saft_vr_mie
