// Parameters for other programs (see export.hpp).
#include "report/export.hpp"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "format/number_text.hpp"
#include "input/text_excerpt.hpp"
#include "eos/constants.hpp"
#include "eos/segment.hpp"
#include "format/text_encoding.hpp"

namespace vlefit {

namespace {

using ordered = nlohmann::ordered_json;

// A CSV field, quoted as RFC 4180 asks when it holds a comma, a quote or a line break.
std::string csv_field(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// The fluid's name as every export writes it: UTF-8 without control
// characters (an invalid byte, a line break, a tab or an escape each become
// U+FFFD), so that no name can end a line, a field or a string early; each
// format then quotes it as it quotes text (JSON strings, RFC 4180 fields).
std::string export_name(const std::string& name) { return printable_text(name); }

bool polar_term_present(const ModelSpec& m) {
    // Both polar terms vanish identically without a moment or without polar segments.
    return m.polar != PolarTerm::none && m.moment != 0.0 && m.xp != 0.0;
}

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

std::string scheme_name(AssociationScheme s) {
    switch (s) {
        case AssociationScheme::two_site: return "2B";
        case AssociationScheme::three_site: return "3B";
        case AssociationScheme::four_site: return "4C";
        case AssociationScheme::none: break;
    }
    return "none";
}

bool associating(const ModelSpec& m) { return m.association != AssociationScheme::none; }

double sigma_of(const ParameterRecord& r) { return segment_diameter_A(r.parameters.v00); }

std::string feos_text(const ParameterRecord& r) {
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

std::string teqp_text(const ParameterRecord& r) {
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

// A Clapeyron database file: two title lines padded to the columns, the
// header and one row.
std::string clapeyron_table(const std::string& title, const std::vector<std::string>& header,
                            const std::vector<std::string>& row) {
    const std::string pad(header.size() - 1, ',');
    std::string text = "Clapeyron Database File" + pad + "\n" + title + pad + "\n";
    for (size_t i = 0; i < header.size(); ++i) text += (i ? "," : "") + header[i];
    text += "\n";
    for (size_t i = 0; i < row.size(); ++i) text += (i ? "," : "") + csv_field(row[i]);
    return text + "\n";
}

std::vector<ExportFile> clapeyron_files(const ParameterRecord& r, const std::string& path) {
    const bool hr = r.model.dispersion == Dispersion::hr;
    const std::string model = hr ? "CKSAFT" : "PCSAFT";
    const SiteCounts n = site_counts(r.model.association);
    const std::string mw = r.molar_mass_g_per_mol > 0.0 ? shortest(r.molar_mass_g_per_mol) : "";
    const std::string source = "vlefit fit";
    std::vector<ExportFile> files;
    if (hr) {
        // CK-SAFT takes v00 itself (vol, cm^3/mol) and the HR e/k (c, K).
        files.push_back({path, clapeyron_table(model + " Like Parameters",
                                               {"species", "Mw", "segment", "vol", "epsilon", "c", "n_H", "n_e", "source"},
                                               {export_name(r.name), mw, shortest(r.parameters.m), shortest(r.parameters.v00),
                                                shortest(r.parameters.u0_K), shortest(r.model.e_ii_K),
                                                std::to_string(n.a), std::to_string(n.b), source})});
    } else {
        files.push_back({path, clapeyron_table(model + " Like Parameters",
                                               {"species", "Mw", "segment", "sigma", "epsilon", "n_H", "n_e", "source"},
                                               {export_name(r.name), mw, shortest(r.parameters.m), shortest(sigma_of(r)),
                                                shortest(r.parameters.u0_K), std::to_string(n.a),
                                                std::to_string(n.b), source})});
    }
    if (associating(r.model))
        files.push_back({clapeyron_assoc_path(path),
                         clapeyron_table(model + " Assoc Parameters",
                                         {"species1", "site1", "species2", "site2", "epsilon_assoc", "bondvol", "source"},
                                         {export_name(r.name), "H", export_name(r.name), "e", shortest(r.parameters.epsilon_K),
                                          shortest(r.parameters.kappa), source})});
    return files;
}

std::string json_text(const ParameterRecord& r) {
    ordered doc;
    doc["format"] = "vlefit parameters";
    doc["version"] = 1;
    doc["name"] = export_name(r.name);
    doc["molar_mass_g_per_mol"] = r.molar_mass_g_per_mol;
    doc["model"] = {{"dispersion", r.model.dispersion == Dispersion::hr ? "HR" : "PC"},
                    {"association", scheme_name(r.model.association)},
                    {"polar", polar_name(r.model.polar)},
                    {"e_ii_K", r.model.e_ii_K},
                    {"moment", r.model.moment},
                    {"xp", r.model.xp}};
    doc["parameters"] = {{"v00_cc_per_mol", r.parameters.v00},
                         {"u0_K", r.parameters.u0_K},
                         {"m", r.parameters.m},
                         {"kappa", r.parameters.kappa},
                         {"epsilon_K", r.parameters.epsilon_K}};
    doc["sigma_A"] = sigma_of(r);  // derived from v00; not read back
    return doc.dump(2) + "\n";
}

// Reading the json format back.
class RecordReader {
public:
    RecordReader(const nlohmann::json& doc, const std::string& file) : doc_(doc), file_(file) {}

    ParameterRecord read() {
        expect_object(doc_, "");
        // A JSON file that is not a record is not quoted.
        if (string_at(doc_, "format") != "vlefit parameters")
            fail("format", "is not \"vlefit parameters\"");
        only_keys(doc_, "", {"format", "version", "name", "molar_mass_g_per_mol", "model", "parameters", "sigma_A"});
        const double version = number_at(doc_, "", "version");
        if (version != 1.0) fail("version", "is " + shortest(version) + "; this program reads version 1");
        ParameterRecord r;
        r.name = string_at(doc_, "name");
        r.molar_mass_g_per_mol = number_at(doc_, "", "molar_mass_g_per_mol");
        if (!(r.molar_mass_g_per_mol >= 0.0)) fail("molar_mass_g_per_mol", "is negative");

        const nlohmann::json& model = member(doc_, "", "model");
        expect_object(model, "model");
        only_keys(model, "model.", {"dispersion", "association", "polar", "e_ii_K", "moment", "xp"});
        const std::string dispersion = string_at(model, "dispersion", "model.");
        if (dispersion == "PC")
            r.model.dispersion = Dispersion::pc;
        else if (dispersion == "HR")
            r.model.dispersion = Dispersion::hr;
        else
            fail("model.dispersion", "is " + quoted_excerpt(dispersion) + ", not \"PC\" or \"HR\"");
        const std::string scheme = string_at(model, "association", "model.");
        if (scheme == "none")
            r.model.association = AssociationScheme::none;
        else if (scheme == "2B")
            r.model.association = AssociationScheme::two_site;
        else if (scheme == "3B")
            r.model.association = AssociationScheme::three_site;
        else if (scheme == "4C")
            r.model.association = AssociationScheme::four_site;
        else
            fail("model.association", "is " + quoted_excerpt(scheme) + ", not \"none\", \"2B\", \"3B\" or \"4C\"");
        const std::string polar = string_at(model, "polar", "model.");
        if (polar == "none")
            r.model.polar = PolarTerm::none;
        else if (polar == "dipolar")
            r.model.polar = PolarTerm::dipolar;
        else if (polar == "quadrupolar")
            r.model.polar = PolarTerm::quadrupolar;
        else
            fail("model.polar", "is " + quoted_excerpt(polar) + ", not \"none\", \"dipolar\" or \"quadrupolar\"");
        r.model.e_ii_K = number_at(model, "model.", "e_ii_K");
        r.model.moment = number_at(model, "model.", "moment");
        r.model.xp = number_at(model, "model.", "xp");
        if (!(r.model.moment >= 0.0)) fail("model.moment", "is negative");
        if (!(r.model.xp >= 0.0 && r.model.xp <= 1.0)) fail("model.xp", "is not between 0 and 1");

        const nlohmann::json& p = member(doc_, "", "parameters");
        expect_object(p, "parameters");
        only_keys(p, "parameters.", {"v00_cc_per_mol", "u0_K", "m", "kappa", "epsilon_K"});
        r.parameters.v00 = positive(p, "v00_cc_per_mol");
        r.parameters.u0_K = positive(p, "u0_K");
        r.parameters.m = positive(p, "m");
        r.parameters.kappa = number_at(p, "parameters.", "kappa");
        r.parameters.epsilon_K = number_at(p, "parameters.", "epsilon_K");
        if (!(r.parameters.kappa >= 0.0)) fail("parameters.kappa", "is negative");
        if (!(r.parameters.epsilon_K >= 0.0)) fail("parameters.epsilon_K", "is negative");
        return r;
    }

private:
    [[noreturn]] void fail(const std::string& key, const std::string& what) const {
        throw ParameterRecordError(file_ + ": key " + quoted_excerpt(key) + ": " + what);
    }
    void expect_object(const nlohmann::json& j, const std::string& key) const {
        if (!j.is_object()) {
            if (key.empty()) throw ParameterRecordError(file_ + ": the record is not a JSON object");
            fail(key, "is not an object");
        }
    }
    void only_keys(const nlohmann::json& j, const std::string& prefix,
                   std::initializer_list<const char*> known) const {
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool found = false;
            for (const char* k : known) found = found || it.key() == k;
            if (!found) fail(prefix + it.key(), "is not a key of this record");
        }
    }
    const nlohmann::json& member(const nlohmann::json& j, const std::string& prefix, const char* key) const {
        const auto it = j.find(key);
        if (it == j.end()) fail(prefix + key, "is missing");
        return *it;
    }
    std::string string_at(const nlohmann::json& j, const char* key, const std::string& prefix = "") const {
        const nlohmann::json& v = member(j, prefix, key);
        if (!v.is_string()) fail(prefix + key, "is not a string");
        return v.get<std::string>();
    }
    double number_at(const nlohmann::json& j, const std::string& prefix, const char* key) const {
        const nlohmann::json& v = member(j, prefix, key);
        if (!v.is_number()) fail(prefix + key, "is not a number");
        const double x = v.get<double>();
        if (!std::isfinite(x)) fail(prefix + key, "is not finite");
        return x;
    }
    double positive(const nlohmann::json& j, const char* key) const {
        const double x = number_at(j, "parameters.", key);
        if (!(x > 0.0)) fail(std::string("parameters.") + key, "must be positive");
        return x;
    }

    const nlohmann::json& doc_;
    const std::string& file_;
};

}  // namespace

std::optional<ExportFormat> export_format(std::string_view name) {
    for (ExportFormat f : {ExportFormat::feos, ExportFormat::clapeyron, ExportFormat::teqp, ExportFormat::json})
        if (name == export_format_name(f)) return f;
    return std::nullopt;
}

std::string_view export_format_name(ExportFormat format) {
    switch (format) {
        case ExportFormat::feos: return "feos";
        case ExportFormat::clapeyron: return "clapeyron";
        case ExportFormat::teqp: return "teqp";
        case ExportFormat::json: return "json";
    }
    return "";
}

std::string export_refusal(ExportFormat format, const ModelSpec& model) {
    if (format == ExportFormat::json) return "";
    const std::string name(export_format_name(format));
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
    if (model.dispersion == Dispersion::hr && format != ExportFormat::clapeyron)
        return "cannot export to " + name +
               ": it has no Chen-Kreglewski (HR) dispersion (clapeyron's CKSAFT has it; or export to json)";
    if (format == ExportFormat::teqp && associating(model))
        return "cannot export to teqp: its PC-SAFT model has no association term of this form "
               "(sigma^3 kappa g_hs(d) (exp(eps/kT) - 1)); export to feos, clapeyron or json";
    return "";
}

std::string clapeyron_assoc_path(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1)
        return path + "_assoc.csv";
    return path.substr(0, dot) + "_assoc" + path.substr(dot);
}

std::vector<ExportFile> export_files(ExportFormat format, const ParameterRecord& record,
                                     const std::string& path) {
    const std::string refused = export_refusal(format, record.model);
    if (!refused.empty()) throw std::invalid_argument(refused);
    switch (format) {
        case ExportFormat::feos: return {{path, feos_text(record)}};
        case ExportFormat::clapeyron: return clapeyron_files(record, path);
        case ExportFormat::teqp: return {{path, teqp_text(record)}};
        case ExportFormat::json: return {{path, json_text(record)}};
    }
    return {};
}

ParameterRecord parse_parameter_record(std::string_view text, const std::string& path) {
    // As the messages name it: a name from another file may hold control characters.
    const std::string file = escaped_text(path);
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        throw ParameterRecordError(file + ": not JSON (byte " + std::to_string(e.byte) + ")");
    } catch (const nlohmann::json::out_of_range&) {
        throw ParameterRecordError(file + ": not JSON: a number is beyond the range of a double");
    }
    return RecordReader(doc, file).read();
}

ParameterRecord read_parameter_record(const std::string& path, NamedBy named_by) {
    const InputText text = read_input_file(path, InputKind::parameter_record, named_by);
    if (!text.ok()) throw ParameterRecordError(text.message(path));
    return parse_parameter_record(text.text, path);
}

}  // namespace vlefit
