/*
 * Turns the kinds' descriptions and a fit's averages into plain summaries: set_summaries picks the
 * sets, set_summary fills each entry with the unit from deviation_measure, and sets_in_words joins
 * their plurals.
 */
#include "fit/set_deviations.hpp"

#include "fit/data_sets.hpp"
#include "fit/fit.hpp"
#include "fit/run_inputs.hpp"

namespace vlefit {

DeviationMeasure deviation_measure(const DataKind& kind) {
    return {kind.deviation == DeviationForm::relative, deviation_unit(kind)};
}

SetSummary set_summary(std::size_t set, std::size_t points, double value) {
    const DataKind& kind = *data_set_kinds[set];
    const DeviationMeasure measure = deviation_measure(kind);
    SetSummary s;
    s.set = set;
    s.name = kind.name;
    s.label = kind.figure_label;
    s.plural = kind.plural;
    s.unit = measure.unit;
    s.points = points;
    // An empty set gets NaN whatever value was passed in.
    s.value = points > 0 ? value : NAN;
    return s;
}

std::vector<SetSummary> set_summaries(const RunInputs& inputs, const AverageDeviations& aad) {
    std::vector<SetSummary> out;
    for (std::size_t k = 0; k < data_kind_count; ++k) {
        const std::size_t points = inputs.sets[k].points.size();
        // Skipped sets leave no gap, so an entry's position in out can differ from k, which its
        // set field keeps.
        if (listed(*data_set_kinds[k], points)) out.push_back(set_summary(k, points, aad.sets[k]));
    }
    return out;
}

std::string sets_in_words(const std::vector<SetSummary>& summaries) {
    std::string out;
    // A lone set is both first and last; testing i == 0 first gives "the A", not " and A".
    for (std::size_t i = 0; i < summaries.size(); ++i)
        out += (i == 0 ? "the " : i + 1 == summaries.size() ? " and " : ", ") + summaries[i].plural;
    return out;
}

}  // namespace vlefit
