// The first family's description (family.hpp).
#include "models/saft/family.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "eos/constants.hpp"
#include "eos/segment.hpp"
#include "models/saft/export.hpp"

namespace vlefit::saft {

namespace {

constexpr double unbounded = 1e300;

// Accepted ranges: what a deck may hold, what bounds may be set. The default
// box is wide enough for every published set and every whole-range optimum
// of the real fluids (water's v00 of 4 cm^3/mol with kappa 0.42 among them;
// the smallest m is 0.96, HR methane), tight enough to exclude the
// non-physical basins: few huge segments (m near 0.25 with v00 of hundreds
// of cm^3/mol) and the basin of m 0.65-0.75 with v00 near 30 cm^3/mol and a
// high u0 that HR fits of methane and carbon dioxide fall into. A molecule
// is at least one segment; 0.8 leaves room below it. The model inputs, when
// fitted: a dipole moment 0 .. 6 debye (the published sets of polar fluids
// lie within 0 .. 4.5: water 1.85, acetonitrile 3.9), a polar fraction
// 0.01 .. 1 (a fraction of 0 switches the term off and leaves the moment
// undetermined), e_ii/k 0 .. 500 K (HR's published values lie within
// 0 .. 300 K); a quadrupole moment 0 .. 10 debye*A (carbon dioxide -4.3,
// acetylene 5.5, benzene -8.7 in magnitude). Released bounds: the accepted
// range, kappa 0 .. 100, epsilon 0 .. 100000 K; none where the default
// bound is a limit of physics or of the model (a moment of 0, a polar
// fraction of 1 or near 0).
// Fields: name, unit, description, default box, accepted range, released
// bounds, fitted by default, file key, accepted minimum open, moves the
// densities, record key.
constexpr ParameterInfo schema[parameter_count] = {
    {"v00", "cm3/mol", "temperature-independent segment volume", 2.0, 60.0, 0.1, 1000.0, true, 0.1, true, 1000.0,
     true, "v00_cc_per_mol", false, true, nullptr, 0.0, nullptr, "cm\u00B3/mol"},
    {"u0", "K", "segment energy u0/k", 20.0, 2000.0, 0.0, 10000.0, true, 0.0, true, 10000.0, true, "u0_K", true,
     true, nullptr, 0.0, "u0/k"},
    {"m", "", "segment number", 0.8, 20.0, 0.001, 1000.0, true, 0.001, true, 1000.0, true, nullptr, false, true},
    {"kappa", "", "association volume", 1e-5, 1.0, 0.0, unbounded, true, 0.0, true, 100.0, true},
    {"epsilon", "K", "association energy eps/k", 100.0, 10000.0, 0.0, unbounded, true, 0.0, true, 100000.0, true,
     "epsilon_K", false, false, nullptr, 0.0, "epsilon/k"},
    {"moment", "debye", "dipole (debye) or quadrupole (debye*A) moment", 0.0, 6.0, 0.0, 100.0, false, 0.0, true,
     100.0, false},
    {"xp", "", "fraction of polar segments", 0.01, 1.0, 0.0, 1.0, false, 0.0, false, 0.0, false, "polar_fraction",
     false, false, "xp"},
    {"e_ii", "K", "HR temperature parameter e/k", 0.0, 500.0, -1000.0, 10000.0, true, -1000.0, true, 10000.0, false,
     "e_ii_K"},
};

constexpr const char* dispersion_choices[] = {"PC", "HR"};
constexpr const char* association_choices[] = {"none", "2B", "3B", "4C"};
constexpr const char* polar_choices[] = {"none", "dipolar", "quadrupolar"};
constexpr ModelOption options[option_count] = {
    {"dispersion", "the dispersion term: perturbed-chain (PC) or Chen-Kreglewski (HR)", dispersion_choices, 2, 0, true},
    {"association", "the association scheme: sites per molecule", association_choices, 4, 0},
    {"polar", "the polar term of the polar segments", polar_choices, 3, 0},
};

OptionChoices default_options() { return {0, 0, 0, 0}; }

const char* unit(const OptionChoices& o, int j) {
    if (j == moment && o[polar_option] == 2) return "debye*A";
    return schema[j].unit;
}

void default_bounds(const OptionChoices& o, ParameterValues& lower, ParameterValues& upper) {
    lower = {};
    upper = {};
    for (int j = 0; j < parameter_count; ++j) {
        lower[j] = schema[j].lower;
        upper[j] = schema[j].upper;
    }
    if (o[polar_option] == 2) upper[moment] = 10.0;  // debye*A
}

ParameterMask inert(const OptionChoices& o) {
    ParameterMask mask{};
    if (o[association_option] == 0) mask[kappa] = mask[epsilon] = true;
    return mask;
}

// A polar fraction within 0 to 1, and a segment volume and number that are
// positive with a finite segment diameter (else there is no packing fraction).
std::string cannot_evaluate(const OptionChoices& o, const ParameterValues& X) {
    if (can_evaluate(terms_of(o, X), segments_of(X))) return "";
    char text[160];
    if (X[xp] > 1.0 || X[xp] < 0.0)
        std::snprintf(text, sizeof text, "the polar fraction xp = %.17g is not within 0 to 1", X[xp]);
    else
        std::snprintf(text, sizeof text, "v00 = %.17g cm3/mol and m = %.17g give no packing fraction", X[v00], X[m]);
    return text;
}

// Reduced critical temperature k Tc / u of the dispersion alone as a function
// of m, from the published sets of non-polar fluids (PC: Gross and Sadowski,
// Ind. Eng. Chem. Res. 40 (2001) 1244, methane to n-decane; HR: Huang and
// Radosz, Ind. Eng. Chem. Res. 29 (1990) 2284, with u = u0 (1 + e/kT) at Tc).
double reduced_critical_temperature(bool pc, double m) {
    const double L = std::log(std::max(m, 1.0));
    return pc ? 1.27 + 0.78 * L + 0.05 * L * L : 1.0 + 0.75 * L + 0.12 * L * L;
}

// m of a non-associating chain from the acentric factor (the same sets).
double segment_number_from_omega(bool pc, double omega) {
    const double slope = pc ? 6.5 : 12.0;
    return std::clamp(1.0 + slope * (omega - 0.01), 1.0, 12.0);
}

// The packing fraction of the saturated liquid at T/Tc: near 0.44 at the
// triple point, 0.37 at 0.9 Tc (the published sets at their data).
double liquid_packing_fraction(double Tr) { return std::clamp(0.52 - 0.17 * Tr, 0.25, 0.5); }

// "m 2, u0 x0.85" (and ", kappa 0.03, epsilon 4.5 Tc" with association).
std::string origin_of(double m_value, double u0_factor, const double* kappa_value, const double* epsilon_over_Tc) {
    char text[96];
    if (kappa_value)
        std::snprintf(text, sizeof text, "m %.3g, u0 x%.3g, kappa %.3g, epsilon %.3g Tc", m_value, u0_factor,
                      *kappa_value, *epsilon_over_Tc);
    else
        std::snprintf(text, sizeof text, "m %.3g, u0 x%.3g", m_value, u0_factor);
    return text;
}

// Candidates (PC and HR alike; m on a grid of ratio 1.4 from 1, u0 from the
// data's Tc for that m, v00 from the liquid density near 0.6 Tc):
//   without association: m 1 .. 5.6 (PC) or 8 (HR) and the m of the
//     acentric factor, u0 x 1, 0.85, 1.15 (18 to 24 sets);
//   with association: m 1, 1.5, 2.2, 3.2, u0 x 0.75, 0.6, 0.45, and (kappa,
//     epsilon/Tc) (0.03, 4.5), (0.01, 4.5), (0.06, 4.5), (0.03, 3), (0.01, 6),
//     (0.06, 3) (72 sets).
std::vector<StartingSet> start_candidates(const OptionChoices& o, const StartHints& hints,
                                             const ParameterValues& start, const ParameterMask& held) {
    const bool pc = o[dispersion_option] == 0;
    const bool associating = o[association_option] != 0;
    const double Tc = hints.Tc_K;
    // u0 of a chain of m segments whose dispersion alone gives the data's Tc.
    // (A negative e/k, outside every published set, is not allowed to turn
    // u0 negative.)
    const auto u0_for = [&](double m_value) {
        double u = Tc / reduced_critical_temperature(pc, m_value);
        if (!pc) u /= std::max(1.0 + start[e_ii] / Tc, 0.1);
        return u;
    };
    // v00 that gives the liquid its packing fraction at the density point
    // nearest 0.6 Tc: eta = tau rho m v00 (d/sigma)^3. Without liquid
    // densities: a segment volume typical of the published sets, scaled
    // with 1/m.
    const auto v00_for = [&](double m_value, double u) {
        if (!(hints.rho_liquid_mol_per_cc > 0.0)) return 30.0 / std::sqrt(m_value);
        const double T = hints.T_liquid_K;
        const double eta = liquid_packing_fraction(T / Tc);
        return eta / (constants::close_packing * hints.rho_liquid_mol_per_cc * m_value * temperature_factor(u, T));
    };

    // The segment numbers: a grid of ratio 1.4 from one segment, and (for a
    // fluid without association, whose acentric factor is that of its
    // chain) the corresponding-states value.
    std::vector<double> ms;
    if (held[m]) {
        ms.push_back(start[m]);
    } else {
        const double grid_pc[] = {1.0, 1.4, 2.0, 2.8, 4.0, 5.6};
        const double grid_hr[] = {1.0, 1.4, 2.0, 2.8, 4.0, 5.6, 8.0};
        const double grid_assoc[] = {1.0, 1.5, 2.2, 3.2};
        if (associating)
            ms.assign(std::begin(grid_assoc), std::end(grid_assoc));
        else if (pc)
            ms.assign(std::begin(grid_pc), std::end(grid_pc));
        else
            ms.assign(std::begin(grid_hr), std::end(grid_hr));
        if (!associating && hints.acentric_factor > 0.0)
            ms.insert(ms.begin(), segment_number_from_omega(pc, hints.acentric_factor));
    }
    // Without association the dispersion (and a polar term) carries the
    // whole cohesion: u0 near its corresponding-states value. With it the
    // hydrogen bonds carry much of it (u0 0.5-0.8 of that value for water and
    // methanol), and epsilon is 3-6 Tc.
    const std::vector<double> u0_factors = held[u0]        ? std::vector<double>{1.0}
                                           : associating ? std::vector<double>{0.75, 0.6, 0.45}
                                                         : std::vector<double>{1.0, 0.85, 1.15};
    struct Site {
        double kappa, epsilon_over_Tc;
    };
    const std::vector<Site> sites = associating ? std::vector<Site>{{0.03, 4.5}, {0.01, 4.5}, {0.06, 4.5},
                                                                     {0.03, 3.0}, {0.01, 6.0}, {0.06, 3.0}}
                                                : std::vector<Site>{{0.0, 0.0}};
    std::vector<StartingSet> out;
    for (const Site& site : sites)
        for (double m_value : ms)
            for (double f : u0_factors) {
                StartingSet c;
                c.X[m] = m_value;
                c.X[u0] = held[u0] ? start[u0] : f * u0_for(m_value);
                c.X[v00] = v00_for(m_value, c.X[u0]);
                c.X[kappa] = site.kappa;
                c.X[epsilon] = site.epsilon_over_Tc * Tc;
                c.origin = associating ? origin_of(m_value, f, &site.kappa, &site.epsilon_over_Tc)
                                       : origin_of(m_value, f, nullptr, nullptr);
                out.push_back(std::move(c));
            }
    return out;
}

std::string terms_text(const OptionChoices& o) {
    std::string text = o[dispersion_option] == 1 ? "SAFT (HR)" : "PC-SAFT";
    if (o[polar_option] == 1) text += ", dipolar term";
    if (o[polar_option] == 2) text += ", quadrupolar term";
    if (o[association_option] != 0) text += std::string(", ") + association_choices[o[association_option]] + " association";
    return text;
}

// PC's segment diameter sigma = segment_diameter_A(v00), the relation by
// which the published PC-SAFT sigma values give v00 (se(sigma) = sigma
// se(v00) / (3 v00)); not for HR, whose segment diameter depends on
// temperature.
bool pc_only(const OptionChoices& o) { return o[dispersion_option] == 0; }
constexpr DerivedRule derived[] = {{"sigma_A", "sigma", "A", v00, segment_diameter_A, 3.0, pc_only, "\u00C5"}};

// The results document's model: the terms and the model inputs at the
// fitted values.
std::vector<DocumentEntry> results_model(const OptionChoices& o, const ParameterValues& X) {
    using T = DocumentEntry::Type;
    const ModelSpec t = terms_of(o, X);
    return {{"dispersion", T::text, dispersion_name(t.dispersion), 0.0, true},
            {"polar_term", T::text, polar_name(t.polar), 0.0, true},
            {"association_sites", T::integer, "", static_cast<double>(static_cast<int>(t.association)), true},
            {"moment", T::number, "", t.moment},
            {"moment_unit", T::text, t.polar == PolarTerm::quadrupolar ? "debye*A" : "debye", 0.0},
            {"xp", T::number, "", t.xp},
            {"e_ii_K", T::number, "", t.e_ii_K}};
}

// A PC model may give its segment size as the diameter sigma_A (the
// published sets' form), converted to v00 by segment_volume_cc_per_mol.
std::string sigma_refusal(const OptionChoices& o) {
    return o[dispersion_option] == 0 ? "" : "is a PC parameter; an HR model takes v00_cc_per_mol";
}
double v00_of_sigma(double sigma_A) { return segment_volume_cc_per_mol(sigma_A); }
constexpr AlternativeKey alternatives[] = {
    {"sigma_A", v00, " (as v00, cm3/mol)", v00_of_sigma, "sigma must be > 0 A", sigma_refusal}};

// The polar term needs its moment and polar fraction, held or fitted, and
// has none without a term; HR needs its e_ii, held or fitted.
InputProblem check_held(const OptionChoices& o, const ParameterMask& given, const ParameterValues& X,
                        const ParameterMask& fitted) {
    const std::string polar = polar_choices[o[polar_option]];
    if (o[polar_option] != 0) {
        if (!given[moment] && !fitted[moment]) return {-1, false, "moment is missing (the " + polar + " term needs it)"};
        if (!given[xp] && !fitted[xp])
            return {-1, false, "polar_fraction is missing (the " + polar + " term needs it)"};
        if (given[moment] && X[moment] < 0.0) return {moment, true, "must be >= 0"};
        if (given[xp] && (X[xp] < 0.0 || X[xp] > 1.0)) return {xp, true, "must be within 0 to 1"};
    } else if (given[moment] || given[xp]) {
        return {given[moment] ? moment : xp, false,
                std::string(given[moment] ? "moment" : "polar_fraction") + " without a polar term (polar = \"none\")"};
    }
    if (o[dispersion_option] == 1 && !given[e_ii] && !fitted[e_ii])
        return {-1, false, "e_ii_K is missing (the HR dispersion term needs it)"};
    return {};
}

std::string check_fitted(const OptionChoices& o, int j) {
    if ((j == moment || j == xp) && o[polar_option] == 0)
        return std::string("the model has no polar term (polar = \"none\"): there is no ") + file_key(schema[j]) +
               " to fit";
    if (j == e_ii && o[dispersion_option] != 1)
        return "is the HR dispersion's temperature parameter: a PC model has none to fit";
    return "";
}

// The classic report's order of the fitted parameters: m, v00, u0, kappa,
// epsilon, xp.
constexpr int console_order[] = {m, v00, u0, kappa, epsilon, xp};
// A record's model inputs, in the order records have always had them.
constexpr int record_order[] = {e_ii, moment, xp};

std::string console_terms(const OptionChoices& o) {
    return std::string(dispersion_choices[o[dispersion_option]]) + " dispersion, association " +
           association_choices[o[association_option]] + ", polar term " + polar_choices[o[polar_option]];
}

const FamilyDescription description = {
    "SAFT",
    "hard-sphere chain with HR or PC dispersion, Wertheim association and a dipolar or quadrupolar term",
    schema,
    parameter_count,
    options,
    option_count,
    default_options,
    unit,
    default_bounds,
    inert,
    cannot_evaluate,
    start_candidates,
    terms_text,
    export_text,
    derived,
    1,
    results_model,
    alternatives,
    1,
    check_held,
    check_fitted,
    "m, v00_cc_per_mol, sigma_A, u0_K, kappa, epsilon_K, moment, polar_fraction, e_ii_K",
    console_order,
    6,
    "Final fitted parameters m,v00,u0,kappa,epsilon,xp, lambda:",
    "Final fitted parameters m,v00,u0,kappa,epsilon,xp:",
    record_order,
    3,
    console_terms,
    import_text,
};

}  // namespace

const FamilyDescription& family_description() { return description; }

OptionChoices options_of(const ModelSpec& t) {
    OptionChoices o{};
    o[dispersion_option] = t.dispersion == Dispersion::pc ? 0 : 1;
    switch (t.association) {
        case AssociationScheme::none: o[association_option] = 0; break;
        case AssociationScheme::two_site: o[association_option] = 1; break;
        case AssociationScheme::three_site: o[association_option] = 2; break;
        case AssociationScheme::four_site: o[association_option] = 3; break;
    }
    o[polar_option] = t.polar == PolarTerm::none ? 0 : t.polar == PolarTerm::dipolar ? 1 : 2;
    return o;
}

ModelSpec terms_of(const OptionChoices& o, const ParameterValues& X) {
    static constexpr AssociationScheme schemes[] = {AssociationScheme::none, AssociationScheme::two_site,
                                                    AssociationScheme::three_site, AssociationScheme::four_site};
    static constexpr PolarTerm polars[] = {PolarTerm::none, PolarTerm::dipolar, PolarTerm::quadrupolar};
    ModelSpec t;
    t.dispersion = o[dispersion_option] == 0 ? Dispersion::pc : Dispersion::hr;
    t.association = schemes[std::clamp(o[association_option], 0, 3)];
    t.polar = polars[std::clamp(o[polar_option], 0, 2)];
    t.moment = X[moment];
    t.xp = X[xp];
    t.e_ii_K = X[e_ii];
    return t;
}

SegmentParameters segments_of(const ParameterValues& X) {
    SegmentParameters p;
    p.v00 = X[v00];
    p.u0_K = X[u0];
    p.m = X[m];
    p.kappa = X[kappa];
    p.epsilon_K = X[epsilon];
    return p;
}

ParameterValues values_of(const SegmentParameters& p, const ModelSpec& t) {
    ParameterValues X{};
    X[v00] = p.v00;
    X[u0] = p.u0_K;
    X[m] = p.m;
    X[kappa] = p.kappa;
    X[epsilon] = p.epsilon_K;
    X[moment] = t.moment;
    X[xp] = t.xp;
    X[e_ii] = t.e_ii_K;
    return X;
}

}  // namespace vlefit::saft
