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
// A kind says which state of the model its points are taken at (`state`):
// the saturation point at the datum's temperature (the classic kinds and the
// caloric properties of the saturated liquid), the single-phase state at the
// datum's temperature and pressure, the model at T alone (the second virial
// coefficient), or the model's critical point (targets of the fit file).
// The classic kinds take their value from the solved `PointResult`; a
// further kind computes it with the properties layer (`model_value`) once
// the state is solved, into `PointResult::value`.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "models/fluid_model.hpp"
#include "equilibrium/saturation.hpp"
#include "properties/properties.hpp"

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
    // The model's value of a kind computed from the state (DataKind::model_value),
    // in the kind's unit; NaN for the classic kinds.
    double value = NAN;
};

struct DataPoint;

// How a kind's points are compared with the model.
//   relative: (computed - experimental) / experimental, reported in per cent
//     (the classic kinds and every kind that keeps one sign and stays away
//     from zero);
//   absolute: computed - experimental in the kind's unit, divided in the fit
//     by the point's uncertainty or else the kind's default uncertainty, and
//     reported in the kind's unit: a kind whose values cross zero (the second
//     virial coefficient near the Boyle temperature), where a relative
//     deviation has no scale and a point of B = 2 cm3/mol would outweigh
//     every other datum.
enum class DeviationForm { relative, absolute };

// The state of the model a kind's points are compared at.
enum class KindState {
    saturation,     // the saturation point at the datum's T (solved like the classic kinds)
    single_phase,   // the stable single-phase state at the datum's T and p (density_at_pressure)
    temperature,    // the model at T alone, no solve (the second virial coefficient)
    critical_point  // the model's critical point, solved once per evaluation when asked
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
    KindState state = KindState::saturation;
    // For a kind beyond the classic ones: the model's value at the solved
    // state `r` of `point` (its densities: the saturated pair, or the
    // single phase's in rho_liquid), in `unit`; 0 at a state without a
    // physical answer (the classic kinds' zero results: a residual of -1),
    // NaN where the model has none (a speed of sound without cp0). Null
    // for the classic kinds and the critical point's (whose values
    // evaluate_points takes from the critical point itself).
    double (*model_value)(const FluidModel& model, const FluidConstants& fluid, const DataPoint& point,
                          const PointResult& r) = nullptr;
    // Whether the value needs the ideal-gas heat capacity and the molar mass.
    bool needs_heat_capacity = false;
    DeviationForm deviation = DeviationForm::relative;
    // An absolute kind's standard uncertainty of a point that has none (a
    // u_ column or the [[data]] key uncertainty give their own), in `unit`.
    double default_uncertainty = 0.0;
};

// The unit of a kind's deviations in every document: "%" for a relative
// kind, the kind's unit for an absolute one.
inline const char* deviation_unit(const DataKind& kind) {
    return kind.deviation == DeviationForm::absolute ? kind.unit : "%";
}

// A point's signed deviation in deviation_unit(kind): computed - experimental
// for an absolute kind, 100 (computed - experimental) / |experimental|
// otherwise.
inline double signed_deviation(const DataKind& kind, double computed, double experimental) {
    if (kind.deviation == DeviationForm::absolute) return computed - experimental;
    return (computed - experimental) / std::fabs(experimental) * 100.0;
}

// The kinds, in the order of the sets of every fit: the first set is solved
// first, from the fixed start with the vapour-pressure retries; the others
// after it, each chained from the first set's first answer with the
// liquid-density retries. The residual vector is the sets in this order.
extern const DataKind vapour_pressure_kind;  // kPa (vapour_pressure.cpp)
extern const DataKind liquid_density_kind;   // mol/cm3 (liquid_density.cpp)
extern const DataKind vapour_density_kind;   // mol/cm3 (vapour_density.cpp)
// Further kinds (caloric_kinds.cpp, state_kinds.cpp):
extern const DataKind enthalpy_of_vaporization_kind;  // kJ/mol, h_V - h_L at saturation
extern const DataKind liquid_speed_of_sound_kind;     // m/s, saturated liquid
extern const DataKind liquid_heat_capacity_kind;      // J/(mol K), cp of the saturated liquid
extern const DataKind density_kind;                   // mol/cm3, single phase at (T, p)
extern const DataKind speed_of_sound_kind;            // m/s, single phase at (T, p)
extern const DataKind second_virial_kind;             // cm3/mol, B(T)
extern const DataKind critical_temperature_kind;      // K, the model's critical point
extern const DataKind critical_pressure_kind;         // kPa, the model's critical point
inline constexpr std::array<const DataKind*, 11> data_set_kinds{
    &vapour_pressure_kind,          &liquid_density_kind,        &vapour_density_kind,
    &enthalpy_of_vaporization_kind, &liquid_speed_of_sound_kind, &liquid_heat_capacity_kind,
    &density_kind,                  &speed_of_sound_kind,        &second_virial_kind,
    &critical_temperature_kind,     &critical_pressure_kind};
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
    // Standard uncertainty, same unit: the point's residual is then
    // (computed - experimental)/u, a weight 1/u^2 on its square.
    std::optional<double> uncertainty;
    double p_kPa = NAN;  // the state's pressure of a single-phase point, kPa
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

// The scale of a point's relative residual: experimental/u with an
// uncertainty (the residual is then (computed - experimental)/u), else 1.
inline double uncertainty_scale(const DataPoint& point) {
    return point.uncertainty && *point.uncertainty > 0.0 ? point.value / *point.uncertainty : 1.0;
}

// Whether a point of `kind` has the residual (computed - experimental) / u
// with the kind's default uncertainty u: a point of an absolute kind
// without an uncertainty of its own.
inline bool takes_default_uncertainty(const DataKind& kind, const DataPoint& point) {
    return kind.deviation == DeviationForm::absolute && !(point.uncertainty && *point.uncertainty > 0.0);
}

// The uncertainty that divides an absolute kind's point's deviation: its
// own, else the kind's default.
inline double absolute_uncertainty(const DataKind& kind, const DataPoint& point) {
    return takes_default_uncertainty(kind, point) ? kind.default_uncertainty : *point.uncertainty;
}

// A point's residual before the fit's clamp and loss: an absolute kind's
// (computed - experimental)/u (a datum of 0 included); a relative kind's
// relative, or scaled by its uncertainty to (computed - experimental)/u. A
// relative point without an uncertainty keeps the digits of
// (computed - experimental)/experimental.
inline double point_residual_of(const DataKind& kind, const DataPoint& point, double computed) {
    if (kind.deviation == DeviationForm::absolute) return (computed - point.value) / absolute_uncertainty(kind, point);
    double F = relative_residual(computed, point.value);
    if (point.uncertainty) F *= uncertainty_scale(point);
    return F;
}

// The position of `kind` in the list (data_kind_count when not listed).
inline std::size_t kind_position(const DataKind& kind) {
    std::size_t k = 0;
    while (k < data_kind_count && data_set_kinds[k] != &kind) ++k;
    return k;
}

}  // namespace vlefit
