#include "report/figure_inputs.hpp"

#include <cmath>
#include <filesystem>

#include "report/results.hpp"
#include "format/text_encoding.hpp"

namespace vlefit {

namespace {

double signed_deviation_percent(PointStatus status, double computed, double experimental) {
    if (!is_physical(status)) return NAN;
    return (computed - experimental) / std::fabs(experimental) * 100.0;  // |exp|: B may be negative
}

}  // namespace

FitFigures fit_figures(const RunInputs& inputs, const Evaluation& evaluation, std::string deck) {
    FitFigures figures;
    // The deck has no name field for the fluid: its file name's stem names it.
    // The figures' titles and the page are UTF-8 text.
    figures.fluid = printable_text(std::filesystem::path(deck).stem().string());
    figures.deck = printable_text(deck);
    figures.model = inputs.family().terms_text(inputs.model.options);
    for (size_t i = 0; i < inputs.vapour().size() && i < evaluation.vapour().size(); ++i) {
        const DataPoint& d = inputs.vapour()[i];
        const PointResult& r = evaluation.vapour()[i];
        figures.vapour.push_back({d.T, d.value, r.status, r.rho_liquid, r.rho_vapour, r.p_kPa,
                                  signed_deviation_percent(r.status, r.p_kPa, d.value)});
    }
    for (size_t i = 0; i < inputs.density().size() && i < evaluation.density().size(); ++i) {
        const DataPoint& d = inputs.density()[i];
        const PointResult& r = evaluation.density()[i];
        figures.density.push_back({d.T, d.value, r.status, r.rho_liquid, r.rho_vapour, r.p_kPa,
                                   signed_deviation_percent(r.status, r.rho_liquid, d.value)});
    }
    const AverageDeviations aad = average_deviations(inputs, evaluation);
    for (size_t k = 0; k < data_kind_count; ++k) {
        const DataKind& kind = *data_set_kinds[k];
        const std::vector<DataPoint>& data = inputs.sets[k].points;
        if (!listed(kind, data.size())) continue;
        SetComparison set{kind.name, kind.figure_label, kind.unit, set_summary(k, data.size(), aad.sets[k]), {}};
        for (size_t i = 0; i < data.size() && i < evaluation.sets[k].size(); ++i) {
            const PointResult& r = evaluation.sets[k][i];
            const double model = kind.predicted(r);
            set.points.push_back({data[i].T, data[i].value, model,
                                  is_physical(r.status) ? signed_deviation(kind, model, data[i].value) : NAN,
                                  r.status});
        }
        figures.sets.push_back(std::move(set));
    }
    return figures;
}

std::vector<ParameterEntry> parameter_entries(const ModelChoice& model, const ParameterVector& X) {
    const FamilyDescription& family = model.description();
    std::vector<ParameterEntry> entries;
    for (int j = 0; j < family.parameter_count; ++j) {
        const ParameterInfo& p = family.parameters[j];
        if (!p.fitted_by_default) continue;
        entries.push_back({p.label != nullptr ? p.label : p.name,
                           p.display_unit != nullptr ? p.display_unit : family.unit(model.options, j), X[j], true,
                           std::nullopt});
    }
    return entries;
}

}  // namespace vlefit
