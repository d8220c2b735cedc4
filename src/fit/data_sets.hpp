// The kinds of data a fit can read, as values: each kind is one descriptor
// (its name, the unit of its values, the model's value at a solved saturation
// point, its columns in the documents and its label in the figures), and a
// fit's data are one set of points per kind. The list `data_set_kinds` below
// is the one place that names them; the residuals, the fit's weights, the
// results documents, the deviations figure and the batch summary loop over
// it.
//
// Adding a kind of data: one new file beside `vapour_density.cpp` that
// defines its descriptor, and its entry (with its declaration) in the list.
// Every point of every kind is a saturation point at its temperature, so a
// kind needs nothing from the equilibrium layer but the model's value taken
// from a solved `PointResult`.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "equilibrium/saturation.hpp"

namespace vlefit {

// The computed values of one data point: its saturation point at the point's
// temperature.
struct PointResult {
    PointStatus status = PointStatus::failed;
    int code = 0;               // equation solver's code of the last attempt
    double rho_liquid = 0.0;    // saturated liquid density, mol/cm^3
    double rho_vapour = 0.0;    // saturated vapour density, mol/cm^3
    double p_kPa = 0.0;         // saturation pressure (the vapour side's), kPa
    DensityGuess answer;        // reduced densities of a physical answer (else zero)
};

// One kind of data.
struct DataKind {
    const char* name;          // "vapour_pressure": the "set" of the documents' points
    const char* unit;          // of the values: "kPa", "mol/cm3"
    const char* csv_column;    // the CSV column of the experimental value
    // The classic two kinds are in every document (CSV column, counts,
    // deviations, weights, variances); a further kind only when the run has
    // points of it, so that documents of runs without any stay as they were.
    bool always_listed;
    const char* figure_label;  // the deviations figure's legend
    const char* plural;        // "vapour pressures": in sentences
    // The console label of a point that has no physical equilibrium (the
    // classic run's "icode in dneqnf1 at exit = ").
    const char* diagnostic_label;
    // The model's value at a solved saturation point, in `unit`.
    double (*predicted)(const PointResult& r);
};

// The kinds, in the order of the sets of every fit: the first set is solved
// first, from the fixed start with the vapour-pressure retries; the others
// after it, each chained from the first set's first answer with the
// liquid-density retries. The residual vector is the sets in this order.
extern const DataKind vapour_pressure_kind;  // kPa (vapour_pressure.cpp)
extern const DataKind liquid_density_kind;   // mol/cm3 (liquid_density.cpp)
extern const DataKind vapour_density_kind;   // mol/cm3 (vapour_density.cpp)
inline constexpr std::array<const DataKind*, 3> data_set_kinds{&vapour_pressure_kind, &liquid_density_kind,
                                                               &vapour_density_kind};
inline constexpr std::size_t data_kind_count = data_set_kinds.size();

// Positions of the classic deck's two kinds in the list.
inline constexpr std::size_t vapour_pressure_set = 0;
inline constexpr std::size_t liquid_density_set = 1;

// One datum: a value of its set's kind at temperature T.
struct DataPoint {
    DataPoint() = default;
    DataPoint(double T_K, double value_in_unit, std::optional<double> standard_uncertainty = std::nullopt)
        : T(T_K), value(value_in_unit), uncertainty(standard_uncertainty) {}

    double T = 0.0;      // K
    double value = 0.0;  // in the kind's unit
    std::optional<double> uncertainty;  // standard uncertainty, same unit; reported, not yet used as a weight
};

// The points of one kind, with the weight of their squared residuals.
// The weights of the first two kinds come from the fit's options
// (--weights WP,WRHO); `weight` is that of every further kind.
struct DataSet {
    std::vector<DataPoint> points;
    double weight = 1.0;
};

// Whether the documents of a run with `count` points of `kind` list it.
inline bool listed(const DataKind& kind, std::size_t count) { return kind.always_listed || count > 0; }

// The relative residual (computed - experimental) / experimental.
inline double relative_residual(double computed, double experimental) {
    return (computed - experimental) / experimental;
}

}  // namespace vlefit
