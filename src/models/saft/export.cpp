// The first family's exports (export.hpp).
#include "models/saft/export.hpp"

#include <nlohmann/json.hpp>

#include "eos/eos.hpp"
#include "eos/segment.hpp"
#include "format/number_text.hpp"
#include "models/export_text.hpp"
#include "models/saft/family.hpp"

namespace vlefit::saft {

namespace {

using ordered = nlohmann::ordered_json;

bool polar_term_present(const ModelSpec& m) {
    // Both polar terms vanish identically without a moment or without polar segments.
    return m.polar != PolarTerm::none && m.moment != 0.0 && m.xp != 0.0;
}

bool associating(const ModelSpec& m) { return m.association != AssociationScheme::none; }

// Donor and acceptor counts of a scheme: Wertheim sites of two kinds, A
// bonding only with B. 2B: one of each; 3B: two of one kind and one of the
// other (their fractions X and 2X - 1, src/eos/association.cpp); 4C: two of each.
struct SiteCounts {
    int a = 0, b = 0;
};

SiteCounts site_counts(AssociationScheme s) {
    switch (s) {
        case AssociationScheme::two_site: return {1, 1};
        case AssociationScheme::three_site: return {2, 1};
        case AssociationScheme::four_site: return {2, 2};
        case AssociationScheme::none: break;
    }
    return {0, 0};
}

struct Record {
    std::string name;
    double molar_mass_g_per_mol;
    ModelSpec model;
    SegmentParameters parameters;
};

double sigma_of(const Record& r) { return segment_diameter_A(r.parameters.v00); }

const char* target_name(ExportTarget t) {
    switch (t) {
        case ExportTarget::feos: return "feos";
        case ExportTarget::clapeyron: return "clapeyron";
        case ExportTarget::teqp: return "teqp";
    }
    return "";
}

std::string refusal(ExportTarget target, const ModelSpec& model) {
    const std::string name = target_name(target);
    if (polar_term_present(model)) {
        const std::string term = model.polar == PolarTerm::dipolar ? "dipolar" : "quadrupolar";
        if (model.xp < 1.0)
            return "cannot export to " + name + ": the " + term + " term acts on a fraction xp = " +
                   shortest(model.xp) + " < 1 of the segments, which " + name +
                   " has no counterpart of (its polar terms act on whole molecules); export to json instead";
        return "cannot export to " + name + ": this program's " + term +
               " term (the Pade form over polar segments) is not the polar term of " + name +
               ", which would compute a different fluid; export to json instead";
    }
    if (model.dispersion == Dispersion::hr && target != ExportTarget::clapeyron)
        return "cannot export to " + name +
               ": it has no Chen-Kreglewski (HR) dispersion (clapeyron's CKSAFT has it; or export to json)";
    if (target == ExportTarget::teqp && associating(model))
        return "cannot export to teqp: its PC-SAFT model has no association term of this form "
               "(sigma^3 kappa g_hs(d) (exp(eps/kT) - 1)); export to feos, clapeyron or json";
    return "";
}

std::string feos_text(const Record& r) {
    ordered record;
    record["identifier"] = {{"name", export_name(r.name)}};
    record["molarweight"] = r.molar_mass_g_per_mol;
    record["m"] = r.parameters.m;
    record["sigma"] = sigma_of(r);
    record["epsilon_k"] = r.parameters.u0_K;
    if (associating(r.model)) {
        const SiteCounts n = site_counts(r.model.association);
        record["association_sites"] = ordered::array({ordered{{"na", static_cast<double>(n.a)},
                                                              {"nb", static_cast<double>(n.b)},
                                                              {"kappa_ab", r.parameters.kappa},
                                                              {"epsilon_k_ab", r.parameters.epsilon_K}}});
    }
    return ordered::array({record}).dump(4) + "\n";
}

std::string teqp_text(const Record& r) {
    ordered coeff;
    coeff["name"] = export_name(r.name);
    coeff["BibTeXKey"] = "vlefit";
    coeff["m"] = r.parameters.m;
    coeff["sigma_Angstrom"] = sigma_of(r);
    coeff["epsilon_over_k"] = r.parameters.u0_K;
    ordered model;
    model["kind"] = "PCSAFT";
    model["model"] = {{"coeffs", ordered::array({coeff})}};
    return model.dump(4) + "\n";
}

ExportText clapeyron_files(const Record& r, const std::string& path) {
    const bool hr = r.model.dispersion == Dispersion::hr;
    const std::string model = hr ? "CKSAFT" : "PCSAFT";
    const SiteCounts n = site_counts(r.model.association);
    const std::string mw = r.molar_mass_g_per_mol > 0.0 ? shortest(r.molar_mass_g_per_mol) : "";
    const std::string source = "vlefit fit";
    ExportText out;
    if (hr) {
        // CK-SAFT takes v00 itself (vol, cm^3/mol) and the HR e/k (c, K).
        out.files.push_back({path, clapeyron_table(model + " Like Parameters",
                                                   {"species", "Mw", "segment", "vol", "epsilon", "c", "n_H", "n_e", "source"},
                                                   {export_name(r.name), mw, shortest(r.parameters.m), shortest(r.parameters.v00),
                                                    shortest(r.parameters.u0_K), shortest(r.model.e_ii_K),
                                                    std::to_string(n.a), std::to_string(n.b), source})});
    } else {
        out.files.push_back({path, clapeyron_table(model + " Like Parameters",
                                                   {"species", "Mw", "segment", "sigma", "epsilon", "n_H", "n_e", "source"},
                                                   {export_name(r.name), mw, shortest(r.parameters.m), shortest(sigma_of(r)),
                                                    shortest(r.parameters.u0_K), std::to_string(n.a),
                                                    std::to_string(n.b), source})});
    }
    if (associating(r.model))
        out.files.push_back({clapeyron_assoc_path(path),
                             clapeyron_table(model + " Assoc Parameters",
                                             {"species1", "site1", "species2", "site2", "epsilon_assoc", "bondvol", "source"},
                                             {export_name(r.name), "H", export_name(r.name), "e", shortest(r.parameters.epsilon_K),
                                              shortest(r.parameters.kappa), source})});
    return out;
}

}  // namespace

ExportText export_text(ExportTarget target, const OptionChoices& options, const ParameterValues& values,
                       const std::string& fluid, double molar_mass_g_per_mol, const std::string& path) {
    const Record r{fluid, molar_mass_g_per_mol, terms_of(options, values), segments_of(values)};
    ExportText out;
    out.refusal = refusal(target, r.model);
    if (!out.refusal.empty()) return out;
    switch (target) {
        case ExportTarget::feos: out.files.push_back({path, feos_text(r)}); break;
        case ExportTarget::clapeyron: return clapeyron_files(r, path);
        case ExportTarget::teqp: out.files.push_back({path, teqp_text(r)}); break;
    }
    return out;
}

}  // namespace vlefit::saft
