// How every summary of a fit reports a data set's deviations from the model:
// one description per set (its names, the statistic, the statistic's unit,
// the number of points), so that the console, the page, the figures and the
// batch summaries say the same thing of every set. Whether a kind's
// deviations are relative (%) or absolute (in the kind's own unit) is said in
// one place, `deviation_measure`.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace vlefit {

struct DataKind;
struct RunInputs;
struct AverageDeviations;

// How the deviations of a kind are measured.
struct DeviationMeasure {
    bool relative = true;    // 100 (model - datum) / |datum|, in %; else model - datum
    const char* unit = "%";  // of a point's deviation and of the set's average
};

// The measure of a kind's deviations, from the kind's description
// (`DataKind::deviation`; a kind whose values cross zero, the second virial
// coefficient, is measured absolutely, in its own unit). A point's signed
// deviation in that measure is `signed_deviation` of data_sets.hpp.
DeviationMeasure deviation_measure(const DataKind& kind);

// One set as every summary names it. Plain values (the figures module reads
// it): the helpers below are inline.
struct SetSummary {
    std::size_t set = 0;     // position in data_set_kinds
    std::string name;        // "vapour_density": keys of the documents
    std::string label;       // "vapour density": table rows, legends
    std::string plural;      // "vapour densities": sentences
    std::string statistic = "AAD";                       // short, for legends and headings
    std::string statistic_words = "average absolute deviation";
    std::string unit = "%";  // of the statistic
    std::size_t points = 0;
    double value = NAN;      // the statistic; NaN without points or without a value

    bool known() const { return points > 0 && std::isfinite(value); }
    // The statistic and its unit with `decimals` decimals: "AAD 0.31 %";
    // "no points" for an empty set.
    std::string text(int decimals) const {
        if (points == 0) return "no points";
        return statistic + " " + number(decimals) + " " + unit;
    }
    // The value alone, "n/a" when not known.
    std::string number(int decimals) const {
        if (!known()) return "n/a";
        char out[64];
        std::snprintf(out, sizeof out, "%.*f", decimals, value);
        return out;
    }
    // The unit in a name: "percent", "cm3_per_mol", "J_per_mol_K".
    std::string unit_token() const {
        if (unit == "%") return "percent";
        std::string out;
        for (char c : unit) {
            if (c == '/') {
                out += "_per_";
            } else if (c == ' ') {
                out += '_';
            } else if (c != '(' && c != ')') {
                out += c;
            }
        }
        return out;
    }
    // A column's name: "aad_vapour_density_percent".
    std::string key() const { return "aad_" + name + "_" + unit_token(); }
};

// The description of set `set` (a position in data_set_kinds) with `points`
// points and its statistic `value` (average_deviations).
SetSummary set_summary(std::size_t set, std::size_t points, double value);

// Every set a run's documents list (`listed`: the classic two always, a
// further kind with points), in list order, with its statistic from `aad`.
std::vector<SetSummary> set_summaries(const RunInputs& inputs, const AverageDeviations& aad);

// The sets of `summaries` as a sentence: "the vapour pressures, liquid
// densities and vapour densities".
std::string sets_in_words(const std::vector<SetSummary>& summaries);

}  // namespace vlefit
