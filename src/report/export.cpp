// Parameters for other programs (see export.hpp).
#include "report/export.hpp"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "format/number_text.hpp"
#include "input/text_excerpt.hpp"
#include "format/text_encoding.hpp"

namespace vlefit {

namespace {

using ordered = nlohmann::ordered_json;

ExportTarget target_of(ExportFormat format) {
    switch (format) {
        case ExportFormat::feos: return ExportTarget::feos;
        case ExportFormat::clapeyron: return ExportTarget::clapeyron;
        default: return ExportTarget::teqp;
    }
}

std::string json_text(const ParameterRecord& r) {
    const FamilyDescription& family = r.model.description();
    ordered doc;
    doc["format"] = "vlefit parameters";
    doc["version"] = 1;
    doc["name"] = export_name(r.name);
    doc["molar_mass_g_per_mol"] = r.molar_mass_g_per_mol;
    if (r.model.family != 0) doc["family"] = family.name;
    ordered model = ordered::object();
    for (int i = 0; i < family.option_count; ++i)
        model[family.options[i].name] = family.options[i].choices[r.model.options[i]];
    ordered parameters = ordered::object();
    std::vector<int> held;
    if (family.record_order != nullptr) held.assign(family.record_order, family.record_order + family.record_count);
    for (int j = 0; j < family.parameter_count; ++j) {
        const ParameterInfo& p = family.parameters[j];
        if (p.fitted_by_default)
            parameters[record_key(p)] = r.values[j];
        else if (family.record_order == nullptr)
            held.push_back(j);
    }
    for (int j : held) model[record_key(family.parameters[j])] = r.values[j];
    doc["model"] = model;
    doc["parameters"] = parameters;
    // Derived parameters (not read back).
    for (int i = 0; i < family.derived_count; ++i)
        doc[family.derived[i].name] = family.derived[i].map(r.values[family.derived[i].from]);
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
        ParameterRecord r;
        if (doc_.contains("family")) {
            const std::string name = string_at(doc_, "family");
            r.model.family = family_index(name);
            if (r.model.family < 0) fail("family", "is " + quoted_excerpt(name) + ", not a model family of this program");
        }
        const FamilyDescription& family = r.model.description();
        r.model.options = family.default_options();
        std::vector<std::string> top = {"format", "version", "name", "molar_mass_g_per_mol", "model", "parameters",
                                        "family"};
        for (int i = 0; i < family.derived_count; ++i) top.push_back(family.derived[i].name);
        only_keys(doc_, "", top);
        const double version = number_at(doc_, "", "version");
        if (version != 1.0) fail("version", "is " + shortest(version) + "; this program reads version 1");
        r.name = string_at(doc_, "name");
        r.molar_mass_g_per_mol = number_at(doc_, "", "molar_mass_g_per_mol");
        if (!(r.molar_mass_g_per_mol >= 0.0)) fail("molar_mass_g_per_mol", "is negative");

        const nlohmann::json& model = member(doc_, "", "model");
        expect_object(model, "model");
        const nlohmann::json& p = member(doc_, "", "parameters");
        expect_object(p, "parameters");
        std::vector<std::string> model_keys, parameter_keys;
        for (int i = 0; i < family.option_count; ++i) model_keys.push_back(family.options[i].name);
        for (int j = 0; j < family.parameter_count; ++j)
            (family.parameters[j].fitted_by_default ? parameter_keys : model_keys).push_back(record_key(family.parameters[j]));
        only_keys(model, "model.", model_keys);
        only_keys(p, "parameters.", parameter_keys);
        for (int i = 0; i < family.option_count; ++i) {
            const ModelOption& option = family.options[i];
            const std::string choice = string_at(model, option.name, "model.");
            const int c = choice_index(option, choice);
            if (c < 0) {
                std::string list;
                for (int k = 0; k < option.choice_count; ++k)
                    list += std::string(k == 0 ? "" : k + 1 == option.choice_count ? " or " : ", ") + "\"" +
                            option.choices[k] + "\"";
                fail(std::string("model.") + option.name, "is " + quoted_excerpt(choice) + ", not " + list);
            }
            r.model.options[i] = c;
        }
        for (int j = 0; j < family.parameter_count; ++j) {
            const ParameterInfo& info = family.parameters[j];
            const std::string prefix = info.fitted_by_default ? "parameters." : "model.";
            const double v = number_at(info.fitted_by_default ? p : model, prefix, record_key(info));
            const bool ok = (info.accepted_min_open ? v > info.accepted_min : v >= info.accepted_min) && v <= info.accepted_max;
            if (!ok)
                fail(prefix + record_key(info), "is " + shortest(v) + ", outside the accepted range " +
                                                     shortest(info.accepted_min) + " to " + shortest(info.accepted_max));
            r.values[j] = v;
        }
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
    void only_keys(const nlohmann::json& j, const std::string& prefix, const std::vector<std::string>& known) const {
        for (auto it = j.begin(); it != j.end(); ++it) {
            bool found = false;
            for (const std::string& k : known) found = found || it.key() == k;
            if (!found) fail(prefix + it.key(), "is not a key of this record");
        }
    }
    const nlohmann::json& member(const nlohmann::json& j, const std::string& prefix, const std::string& key) const {
        const auto it = j.find(key);
        if (it == j.end()) fail(prefix + key, "is missing");
        return *it;
    }
    std::string string_at(const nlohmann::json& j, const std::string& key, const std::string& prefix = "") const {
        const nlohmann::json& v = member(j, prefix, key);
        if (!v.is_string()) fail(prefix + key, "is not a string");
        return v.get<std::string>();
    }
    double number_at(const nlohmann::json& j, const std::string& prefix, const std::string& key) const {
        const nlohmann::json& v = member(j, prefix, key);
        if (!v.is_number()) fail(prefix + key, "is not a number");
        const double x = v.get<double>();
        if (!std::isfinite(x)) fail(prefix + key, "is not finite");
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

std::string export_refusal(ExportFormat format, const ModelChoice& model, const ParameterValues& values) {
    if (format == ExportFormat::json) return "";
    return model.description()
        .export_text(target_of(format), model.options, values, "", 0.0, "refusal.check")
        .refusal;
}

std::vector<ExportFile> export_files(ExportFormat format, const ParameterRecord& record,
                                     const std::string& path) {
    if (format == ExportFormat::json) return {{path, json_text(record)}};
    const FamilyDescription& family = record.model.description();
    const ExportText text = family.export_text(target_of(format), record.model.options, record.values, record.name,
                                               record.molar_mass_g_per_mol, path);
    if (!text.refusal.empty()) throw std::invalid_argument(text.refusal);
    std::vector<ExportFile> files;
    for (const auto& [file, content] : text.files) files.push_back({file, content});
    return files;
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

ModelFileName model_file_name(const std::string& name) {
    for (ExportFormat f : {ExportFormat::feos, ExportFormat::clapeyron, ExportFormat::teqp}) {
        const std::string prefix = std::string(export_format_name(f)) + ":";
        if (name.rfind(prefix, 0) == 0) return {f, name.substr(prefix.size())};
    }
    return {std::nullopt, name};
}

ParameterRecord parse_foreign_parameters(ExportFormat format, const std::string& text, const std::string& assoc_text,
                                         const std::string& path) {
    const std::string file = escaped_text(path);
    const ExportTarget target = target_of(format);
    for (int family = 0; family < family_count; ++family) {
        const FamilyDescription& d = family_at(family);
        if (d.import_text == nullptr) continue;
        const ImportedSet set = d.import_text(target, text, assoc_text);
        if (set.status == ImportedSet::Status::not_this_family) continue;
        if (set.status == ImportedSet::Status::error)
            throw ParameterRecordError(file + ": " + std::string(export_format_name(format)) + " file of the " + d.name +
                                       " family: " + set.message);
        ParameterRecord r;
        r.model.family = family;
        r.model.options = set.options;
        r.values = set.values;
        r.molar_mass_g_per_mol = set.molar_mass_g_per_mol > 0.0 ? set.molar_mass_g_per_mol : 0.0;
        r.name = !set.fluid.empty() ? set.fluid : std::filesystem::path(path).stem().string();
        const ParameterMask inert = d.inert(r.model.options);
        for (int j = 0; j < d.parameter_count; ++j) {
            const ParameterInfo& info = d.parameters[j];
            const double v = r.values[j];
            const bool ok = (info.accepted_min_open ? v > info.accepted_min : v >= info.accepted_min) && v <= info.accepted_max;
            if (!ok && !inert[j])
                throw ParameterRecordError(file + ": " + info.name + " = " + shortest(v) + " is outside the accepted range " +
                                           shortest(info.accepted_min) + " to " + shortest(info.accepted_max));
        }
        const std::string why = d.cannot_evaluate(r.model.options, r.values);
        if (!why.empty()) throw ParameterRecordError(file + ": the parameters cannot be evaluated: " + why);
        return r;
    }
    throw ParameterRecordError(file + ": not a " + std::string(export_format_name(format)) +
                               " parameter file of one fluid of any model family of this program");
}

ParameterRecord read_model_file(const std::string& name, NamedBy named_by) {
    const ModelFileName n = model_file_name(name);
    if (!n.format) return read_parameter_record(n.path, named_by);
    const InputText text = read_input_file(n.path, InputKind::parameter_record, named_by);
    if (!text.ok()) throw ParameterRecordError(text.message(n.path));
    std::string assoc;
    if (*n.format == ExportFormat::clapeyron) {
        const std::string assoc_path = clapeyron_assoc_path(n.path);
        std::error_code ec;
        if (std::filesystem::exists(assoc_path, ec)) {
            const InputText a = read_input_file(assoc_path, InputKind::parameter_record, NamedBy::file);
            if (!a.ok()) throw ParameterRecordError(a.message(assoc_path));
            assoc = a.text;
        }
    }
    return parse_foreign_parameters(*n.format, text.text, assoc, n.path);
}

}  // namespace vlefit
