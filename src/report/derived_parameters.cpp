#include "report/derived_parameters.hpp"

#include <cmath>

namespace vlefit {

std::vector<DerivedEstimate> derived_estimates(const ModelChoice& model, const ParameterVector& X,
                                               const std::vector<ParameterEstimate>& estimates) {
    const FamilyDescription& family = model.description();
    std::vector<DerivedEstimate> out;
    for (int i = 0; i < family.derived_count; ++i) {
        const DerivedRule& rule = family.derived[i];
        if (rule.applies != nullptr && !rule.applies(model.options)) continue;
        const double x = X[rule.from];
        const ParameterEstimate& from = estimates[static_cast<size_t>(rule.from)];
        DerivedEstimate d;
        d.short_name = rule.short_name;
        d.unit = rule.unit;
        d.from = family.parameters[rule.from].name;
        d.from_index = rule.from;
        d.display_unit = rule.display_unit;
        d.from_name = family.parameters[rule.from].name;
        ParameterEstimate& e = d.estimate;
        e.name = rule.name;
        e.value = rule.map(x);
        e.fitted = from.fitted;
        e.determined = from.determined;
        if (from.standard_error) {
            e.standard_error = e.value * *from.standard_error / (rule.inverse_elasticity * x);
            e.relative_error_percent = 100.0 * *e.standard_error / e.value;
        }
        if (from.ci95 && from.ci95->low > 0.0) e.ci95 = Interval{rule.map(from.ci95->low), rule.map(from.ci95->high)};
        out.push_back(std::move(d));
    }
    return out;
}

std::vector<DocumentEntry> model_entries(const ModelChoice& model, const ParameterVector& X) {
    using T = DocumentEntry::Type;
    const FamilyDescription& family = model.description();
    if (family.results_model != nullptr) {
        std::vector<DocumentEntry> entries = family.results_model(model.options, X);
        if (model.family != 0) entries.insert(entries.begin(), {"family", T::text, family.name, 0.0, true});
        return entries;
    }
    std::vector<DocumentEntry> entries{{"family", T::text, family.name, 0.0, true}};
    for (int i = 0; i < family.option_count; ++i)
        entries.push_back({family.options[i].name, T::text, family.options[i].choices[model.options[i]], 0.0, true});
    for (int j = 0; j < family.parameter_count; ++j)
        if (!family.parameters[j].fitted_by_default) entries.push_back({family.parameters[j].name, T::number, "", X[j]});
    return entries;
}

nlohmann::json entries_json(const std::vector<DocumentEntry>& entries, bool summary_only) {
    nlohmann::json doc = nlohmann::json::object();
    for (const DocumentEntry& e : entries) {
        if (summary_only && !e.in_summary) continue;
        switch (e.type) {
            case DocumentEntry::Type::text: doc[e.key] = e.text; break;
            case DocumentEntry::Type::number: doc[e.key] = e.number; break;
            case DocumentEntry::Type::integer: doc[e.key] = static_cast<long long>(e.number); break;
        }
    }
    return doc;
}

nlohmann::json model_json(const ModelChoice& model, const ParameterVector& X) {
    return entries_json(model_entries(model, X));
}

std::string unit_suffix(const std::string& unit) {
    if (unit.empty()) return "";
    std::string out = "_";
    for (char c : unit) {
        if (c == '/')
            out += "_per_";
        else if (c != '^')  // A^3: A3
            out += c;
    }
    return out;
}

}  // namespace vlefit
