// The first family's exports (export.hpp).
#include "models/saft/export.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "eos/eos.hpp"
#include "eos/segment.hpp"
#include "format/number_text.hpp"
#include "models/export_text.hpp"
#include "models/saft/family.hpp"

namespace vlefit::saft {

namespace {

using ordered = nlohmann::ordered_json;

// Compares exactly with zero, so a model whose polar option is chosen but whose moment or xp is 0
// counts as having no polar term, and refusal lets it be exported.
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

// A 3B model is written as {2, 1}; scheme_of_sites reads both 2, 1 and 1, 2 back as that scheme,
// so the choice of the doubled side does not matter on import.
SiteCounts site_counts(AssociationScheme s) {
    switch (s) {
        case AssociationScheme::two_site: return {1, 1};
        case AssociationScheme::three_site: return {2, 1};
        case AssociationScheme::four_site: return {2, 2};
        case AssociationScheme::none: break;
    }
    return {0, 0};
}

// What the writers below need of a fluid, with the family's options and values already turned into
// model terms and segment parameters by export_text.
struct Record {
    std::string name;
    double molar_mass_g_per_mol;
    ModelSpec model;
    SegmentParameters parameters;
};

// The parameter set holds the segment volume v00, while feos, teqp and the PCSAFT table take a
// diameter. pc_set makes the opposite conversion on import.
double sigma_of(const Record& r) { return segment_diameter_A(r.parameters.v00); }

const char* target_name(ExportTarget t) {
    switch (t) {
        case ExportTarget::feos: return "feos";
        case ExportTarget::clapeyron: return "clapeyron";
        case ExportTarget::teqp: return "teqp";
    }
    return "";
}

// The reason the model cannot be written for the target; an empty string means that it can. Only
// the first reason found is given: an associating HR model for teqp is refused for its dispersion
// and the association is not mentioned. The writers rely on this check having passed, since they
// write no polar term whatever the model holds.
std::string refusal(ExportTarget target, const ModelSpec& model) {
    const std::string name = target_name(target);
    if (polar_term_present(model)) {
        const std::string term = model.polar == PolarTerm::dipolar ? "dipolar" : "quadrupolar";
        // Both branches refuse, so a polar term that is present stops the export to each target;
        // xp only picks the message. With xp = 0.5 the fraction is named as the reason, with xp =
        // 1 the different form of the term.
        if (model.xp < 1.0)
            return "cannot export to " + name + ": the " + term + " term acts on a fraction xp = " +
                   shortest(model.xp) + " < 1 of the segments, which " + name +
                   " has no counterpart of (its polar terms act on whole molecules); export to json instead";
        return "cannot export to " + name + ": this program's " + term +
               " term (the Pade form over polar segments) is not the polar term of " + name +
               ", which would compute a different fluid; export to json instead";
    }
    // clapeyron_files switches to the CKSAFT table for this dispersion; feos_text and teqp_text
    // have no field for it and would write the set as plain PC-SAFT.
    if (model.dispersion == Dispersion::hr && target != ExportTarget::clapeyron)
        return "cannot export to " + name +
               ": it has no Chen-Kreglewski (HR) dispersion (clapeyron's CKSAFT has it; or export to json)";
    if (target == ExportTarget::teqp && associating(model))
        return "cannot export to teqp: its PC-SAFT model has no association term of this form "
               "(sigma^3 kappa g_hs(d) (exp(eps/kT) - 1)); export to feos, clapeyron or json";
    return "";
}

// Keys appear in the order they are assigned, because ordered_json keeps insertion order.
std::string feos_text(const Record& r) {
    ordered record;
    record["identifier"] = {{"name", export_name(r.name)}};
    record["molarweight"] = r.molar_mass_g_per_mol;
    record["m"] = r.parameters.m;
    record["sigma"] = sigma_of(r);
    record["epsilon_k"] = r.parameters.u0_K;
    // The key is left out altogether for a model without association, which import_feos reads as
    // scheme 0.
    if (associating(r.model)) {
        const SiteCounts n = site_counts(r.model.association);
        record["association_sites"] = ordered::array({ordered{{"na", static_cast<double>(n.a)},
                                                              {"nb", static_cast<double>(n.b)},
                                                              {"kappa_ab", r.parameters.kappa},
                                                              {"epsilon_k_ab", r.parameters.epsilon_K}}});
    }
    // The record is wrapped in an array of one; import_feos takes this form and also a bare
    // object.
    return ordered::array({record}).dump(4) + "\n";
}

// Writes neither association nor polar terms, which is complete only because refusal has turned
// such models away for teqp. The molar mass is not written either, so it does not survive a round
// trip through this format.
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

// Gives one file, or two when the model associates. The dispersion decides both the title and the
// columns, and import_clapeyron recognises a table by exactly these titles, so the two must change
// together.
ExportText clapeyron_files(const Record& r, const std::string& path) {
    const bool hr = r.model.dispersion == Dispersion::hr;
    const std::string model = hr ? "CKSAFT" : "PCSAFT";
    const SiteCounts n = site_counts(r.model.association);
    // A molar mass that is zero, negative or NaN becomes an empty cell instead of a number;
    // import_clapeyron accepts the empty cell and returns 0 for it.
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
        // Here the size column is the diameter, converted from v00, and there is no c column,
        // since e_ii_K belongs to the HR dispersion alone.
        out.files.push_back({path, clapeyron_table(model + " Like Parameters",
                                                   {"species", "Mw", "segment", "sigma", "epsilon", "n_H", "n_e", "source"},
                                                   {export_name(r.name), mw, shortest(r.parameters.m), shortest(sigma_of(r)),
                                                    shortest(r.parameters.u0_K), std::to_string(n.a),
                                                    std::to_string(n.b), source})});
    }
    // One row is enough for each scheme: sites of kind H bond only with sites of kind e, and how
    // many there are of each stands in n_H and n_e of the first table.
    if (associating(r.model))
        out.files.push_back({clapeyron_assoc_path(path),
                             clapeyron_table(model + " Assoc Parameters",
                                             {"species1", "site1", "species2", "site2", "epsilon_assoc", "bondvol", "source"},
                                             {export_name(r.name), "H", export_name(r.name), "e", shortest(r.parameters.epsilon_K),
                                              shortest(r.parameters.kappa), source})});
    return out;
}

}  // namespace

// Builds the record, asks refusal, and only then writes. When refused, the result carries the
// message and no files.
ExportText export_text(ExportTarget target, const OptionChoices& options, const ParameterValues& values,
                       const std::string& fluid, double molar_mass_g_per_mol, const std::string& path) {
    // The terms must be resolved before the check, because refusal judges the model's polar,
    // dispersion and association terms and not the raw option numbers.
    const Record r{fluid, molar_mass_g_per_mol, terms_of(options, values), segments_of(values)};
    ExportText out;
    out.refusal = refusal(target, r.model);
    if (!out.refusal.empty()) return out;
    switch (target) {
        case ExportTarget::feos: out.files.push_back({path, feos_text(r)}); break;
        // Returns its own result in place of out; nothing is lost, as out holds only an empty
        // refusal at this point.
        case ExportTarget::clapeyron: return clapeyron_files(r, path);
        case ExportTarget::teqp: out.files.push_back({path, teqp_text(r)}); break;
    }
    return out;
}

}  // namespace vlefit::saft

namespace vlefit::saft {

namespace {

using json = nlohmann::json;

// Used where the text is recognised as the format but cannot be taken over. Text that is not of
// the format gets a default ImportedSet instead, so the two cases must be kept apart in the
// importers.
ImportedSet import_error(std::string message) {
    ImportedSet out;
    out.status = ImportedSet::Status::error;
    out.message = std::move(message);
    return out;
}

// The scheme of na donor and nb acceptor sites (either way round); -1: none of ours.
int scheme_of_sites(double na, double nb) {
    // The results 0 to 3 are stored directly as the value of association_option. Counts are
    // compared exactly, so 1.5 sites, or one donor without an acceptor, give -1.
    if (na == 0.0 && nb == 0.0) return 0;
    if (na == 1.0 && nb == 1.0) return 1;
    if ((na == 2.0 && nb == 1.0) || (na == 1.0 && nb == 2.0)) return 2;
    if (na == 2.0 && nb == 2.0) return 3;
    return -1;
}

// A JSON number member; false when absent or not a finite number.
bool number_of(const json& j, const char* key, double& value) {
    // A missing or non-numeric member leaves value untouched, which lets callers preset a default
    // and ignore the result for optional members.
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number()) return false;
    value = it->get<double>();
    // The difference is 0 for a finite number and NaN for an infinity or a NaN, and NaN compares
    // unequal to 0.
    return value - value == 0.0;
}

// The common start of the importers: sigma becomes the stored volume v00, and the remaining values
// keep their defaults. Callers add association or HR dispersion afterwards and must have checked
// that sigma is positive.
ImportedSet pc_set(double m_value, double sigma, double u0_value) {
    ImportedSet out;
    out.status = ImportedSet::Status::ok;
    out.options = OptionChoices{};  // PC dispersion, no association, no polar term
    out.values[v00] = segment_volume_cc_per_mol(sigma);
    out.values[u0] = u0_value;
    out.values[m] = m_value;
    return out;
}

// Works in two stages: until the text is known to be a PC-SAFT record, a mismatch returns the
// default set; after that, each problem returns an error that names it.
ImportedSet import_feos(const std::string& text) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception&) {
        return {};
    }
    if (doc.is_array()) {
        if (doc.size() != 1 || !doc[0].is_object()) {
            // An array of the wrong length is reported only if its first element looks like a
            // PC-SAFT record: three such records give "holds 3 records", while an empty array or
            // one of other objects counts as another format.
            if (!doc.empty() && doc[0].is_object() && doc[0].contains("sigma") && !doc[0].contains("lr"))
                return import_error("holds " + std::to_string(doc.size()) + " records; this reads a file of one");
            return {};
        }
        // The assignment takes its argument by value, so the element is copied before the array
        // that contains it is released.
        doc = doc[0];
    }
    // A record with the key lr is treated as another format even though it has sigma; the array
    // check above applies the same test.
    if (!doc.is_object() || doc.contains("lr") || !doc.contains("sigma")) return {};
    double m_value = 0.0, sigma = 0.0, u0_value = 0.0;
    if (!number_of(doc, "m", m_value) || !number_of(doc, "sigma", sigma) || !number_of(doc, "epsilon_k", u0_value))
        return import_error("a PC-SAFT record needs the numbers m, sigma and epsilon_k");
    if (!(sigma > 0.0)) return import_error("sigma = " + shortest(sigma) + " is not positive");
    // A moment given as 0 passes like an absent one. Any other number is refused, because dropping
    // it silently would change the fluid.
    for (const char* polar : {"mu", "q"}) {
        double moment_value = 0.0;
        if (number_of(doc, polar, moment_value) && moment_value != 0.0)
            return import_error(std::string("has a polar moment (") + polar +
                                "): feos's polar terms are not this program's, which would compute another fluid");
    }
    ImportedSet out = pc_set(m_value, sigma, u0_value);
    // The result is ignored on purpose: without a molarweight the set keeps its default molar
    // mass.
    number_of(doc, "molarweight", out.molar_mass_g_per_mol);
    if (const auto id = doc.find("identifier"); id != doc.end() && id->is_object() && id->contains("name") &&
                                                (*id)["name"].is_string())
        out.fluid = (*id)["name"].get<std::string>();
    // An absent, null or empty association_sites means no association, and the options stay as
    // pc_set left them.
    if (const auto sites = doc.find("association_sites"); sites != doc.end() && !sites->empty()) {
        if (!sites->is_array() || sites->size() != 1 || !(*sites)[0].is_object())
            return import_error("association_sites: this reads one site record");
        const json& site = (*sites)[0];
        double na = 0.0, nb = 0.0, kappa_ab = 0.0, epsilon_ab = 0.0;
        // Either count may be absent and is then 0, whereas kappa_ab and epsilon_k_ab are required
        // as soon as a site record exists.
        number_of(site, "na", na);
        number_of(site, "nb", nb);
        if (!number_of(site, "kappa_ab", kappa_ab) || !number_of(site, "epsilon_k_ab", epsilon_ab))
            return import_error("association_sites: needs the numbers kappa_ab and epsilon_k_ab");
        const int scheme = scheme_of_sites(na, nb);
        if (scheme < 0)
            return import_error("association_sites: na = " + shortest(na) + ", nb = " + shortest(nb) +
                                " is none of the schemes 2B, 3B, 4C");
        out.options[association_option] = scheme;
        out.values[kappa] = kappa_ab;
        out.values[epsilon] = epsilon_ab;
    }
    return out;
}

ImportedSet import_teqp(const std::string& text) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception&) {
        return {};
    }
    // A missing kind yields a null value, which differs from "PCSAFT", so one comparison covers
    // both the absent and the different kind. Past this line the text is taken to be a teqp model,
    // and problems become errors.
    if (!doc.is_object() || doc.value("kind", json()) != json("PCSAFT")) return {};
    // Points into doc, so doc must stay unchanged while coeffs and c are in use.
    const json* coeffs = nullptr;
    if (const auto model = doc.find("model"); model != doc.end() && model->is_object() && model->contains("coeffs"))
        coeffs = &(*model)["coeffs"];
    if (coeffs == nullptr || !coeffs->is_array() || coeffs->size() != 1 || !(*coeffs)[0].is_object())
        return import_error("model.coeffs: this reads a model of one fluid");
    const json& c = (*coeffs)[0];
    double m_value = 0.0, sigma = 0.0, u0_value = 0.0;
    if (!number_of(c, "m", m_value) || !number_of(c, "sigma_Angstrom", sigma) || !number_of(c, "epsilon_over_k", u0_value))
        return import_error("model.coeffs: needs the numbers m, sigma_Angstrom and epsilon_over_k");
    if (!(sigma > 0.0)) return import_error("sigma_Angstrom = " + shortest(sigma) + " is not positive");
    ImportedSet out = pc_set(m_value, sigma, u0_value);
    if (c.contains("name") && c["name"].is_string()) out.fluid = c["name"].get<std::string>();
    return out;
}

// The title alone decides between PCSAFT and CKSAFT, and with it which size column is read and
// whether c is required. assoc_text is consulted only when the site counts call for it.
ImportedSet import_clapeyron(const std::string& text, const std::string& assoc_text) {
    const ClapeyronTable t = read_clapeyron_table(text);
    const bool hr = t.title == "CKSAFT Like Parameters";
    if (!t.ok || (!hr && t.title != "PCSAFT Like Parameters")) return {};
    if (t.rows.size() != 1) return import_error("holds " + std::to_string(t.rows.size()) + " rows; this reads a file of one");
    const std::vector<std::string>& row = t.rows[0];
    // Returns why a cell cannot be used, or an empty string. An empty or missing optional cell
    // leaves v at its preset 0, but text that is not a number is an error even in an optional
    // column.
    const auto cell = [&](const char* name, double& v, bool required) -> std::string {
        const int c = t.column(name);
        // The sign is tested before the cast, since -1 would turn into a huge index; the size test
        // covers a row shorter than the header.
        if (c < 0 || static_cast<size_t>(c) >= row.size() || row[c].empty())
            return required ? std::string("has no ") + name : std::string();
        if (!field_number(row[c], v)) return std::string(name) + " is not a number";
        return "";
    };
    double m_value = 0.0, size = 0.0, u0_value = 0.0, c_value = 0.0, n_h = 0.0, n_e = 0.0, mw = 0.0;
    // The whole list is built before the loop starts, so each cell has been read by then, and the
    // order of the list decides which problem is reported first.
    for (const std::string& why : {cell("segment", m_value, true), cell(hr ? "vol" : "sigma", size, true),
                                   cell("epsilon", u0_value, true), hr ? cell("c", c_value, true) : std::string(),
                                   cell("n_H", n_h, false), cell("n_e", n_e, false), cell("Mw", mw, false)})
        if (!why.empty()) return import_error(why);
    if (!(size > 0.0)) return import_error(std::string(hr ? "vol" : "sigma") + " = " + shortest(size) + " is not positive");
    // In an HR table the size is already a volume, so the one pc_set computes from 1.0 serves no
    // purpose and is overwritten with vol below.
    ImportedSet out = pc_set(m_value, hr ? 1.0 : size, u0_value);
    if (hr) {
        out.options[dispersion_option] = 1;
        out.values[v00] = size;
        out.values[e_ii] = c_value;
    }
    out.molar_mass_g_per_mol = mw;
    if (const int s = t.column("species"); s >= 0 && static_cast<size_t>(s) < row.size()) out.fluid = row[s];
    const int scheme = scheme_of_sites(n_h, n_e);
    if (scheme < 0)
        return import_error("n_H = " + shortest(n_h) + ", n_e = " + shortest(n_e) + " is none of the schemes 2B, 3B, 4C");
    // Without sites the second file is never looked at, so assoc_text may hold anything here.
    if (scheme == 0) return out;
    const ClapeyronTable a = read_clapeyron_table(assoc_text);
    if (!a.ok || a.rows.size() != 1)
        return import_error("has association sites (n_H, n_e) but no association file of one row beside it (<stem>_assoc.csv)");
    const std::vector<std::string>& arow = a.rows[0];
    const int ce = a.column("epsilon_assoc"), cb = a.column("bondvol");
    double epsilon_ab = 0.0, kappa_ab = 0.0;
    // The order of the tests matters: both columns must exist and the larger index must lie inside
    // the row before either cell is read. With the header clapeyron_files writes, the indices are
    // 4 and 5, so the row needs at least six cells.
    if (ce < 0 || cb < 0 || static_cast<size_t>(std::max(ce, cb)) >= arow.size() || !field_number(arow[ce], epsilon_ab) ||
        !field_number(arow[cb], kappa_ab))
        return import_error("the association file needs the numbers epsilon_assoc and bondvol");
    out.options[association_option] = scheme;
    out.values[kappa] = kappa_ab;
    out.values[epsilon] = epsilon_ab;
    return out;
}

}  // namespace

// Only the Clapeyron format spreads a fluid over two texts; for the others assoc_text is ignored.
ImportedSet import_text(ExportTarget target, const std::string& text, const std::string& assoc_text) {
    switch (target) {
        case ExportTarget::feos: return import_feos(text);
        case ExportTarget::clapeyron: return import_clapeyron(text, assoc_text);
        case ExportTarget::teqp: return import_teqp(text);
    }
    return {};
}

}  // namespace vlefit::saft
