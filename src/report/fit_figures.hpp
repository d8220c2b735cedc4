// What the figures and the report page of a fit show, as plain values: the
// data, the model's value at every data point, the average deviations and
// the model's coexistence curve continued from the solved data points up to
// its critical point.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "equilibrium/coexistence.hpp"
#include "equilibrium/critical_point.hpp"
#include "equilibrium/saturation.hpp"

namespace vlefit {

// One vapour-pressure point: the datum and the model there.
struct VapourPressureComparison {
    double T_K = 0.0;
    double P_exp_kPa = 0.0;
    PointStatus status = PointStatus::failed;
    double rho_liquid = 0.0;         // computed, mol/cm^3
    double rho_vapour = 0.0;         // computed, mol/cm^3
    double P_kPa = 0.0;              // computed saturation pressure
    double deviation_percent = 0.0;  // signed, 100 (P - P_exp) / P_exp; NaN without an equilibrium
};

// One saturated-liquid-density point: the datum and the model there.
struct LiquidDensityComparison {
    double T_K = 0.0;
    double rho_exp = 0.0;  // mol/cm^3
    PointStatus status = PointStatus::failed;
    double rho_liquid = 0.0;         // computed, mol/cm^3
    double rho_vapour = 0.0;         // computed, mol/cm^3
    double P_kPa = 0.0;              // computed saturation pressure
    double deviation_percent = 0.0;  // signed, 100 (rho_liquid - rho_exp) / rho_exp; NaN without one
};

// One point of a data set of any kind: the datum and the model there.
struct SetPoint {
    double T_K = 0.0;
    double datum = 0.0;              // in the kind's unit
    double model = 0.0;              // the model's value there (DataKind::predicted)
    double deviation_percent = 0.0;  // signed, 100 (model - datum) / datum; NaN without an equilibrium
    PointStatus status = PointStatus::failed;
};

// One data set, for the deviations figure and the page's tables.
struct SetComparison {
    std::string name;                   // the kind's, e.g. "vapour_density"
    std::string label;                  // e.g. "vapour density"
    std::string unit;                   // e.g. "mol/cm3"
    std::optional<double> aad_percent;  // none for an empty set
    std::vector<SetPoint> points;       // in point order
};

// One state of the model's coexistence curve.
struct CoexistenceState {
    double T_K = 0.0;
    double p_kPa = 0.0;
    double rho_liquid = 0.0;  // mol/cm^3
    double rho_vapour = 0.0;  // mol/cm^3
    // No equilibrium on the branch of the state before was found up to this
    // one: the curve has a gap here and is not drawn across it.
    bool gap_before = false;
};

// The model's coexistence curve in increasing temperature, in segments
// separated by gaps. When it ends at the critical point, the last state is
// that point (rho_liquid = rho_vapour), on the last segment.
struct CoexistenceCurve {
    std::vector<CoexistenceState> states;
    bool ends_at_critical = false;
};

// Everything the three figures show.
struct FitFigures {
    std::string deck;   // the deck's file name, e.g. "methane_pc.txt"
    std::string fluid;  // the fluid's name: the deck's when it has one, else its file name's stem
    std::string model;  // e.g. "PC-SAFT, 2B association"
    std::vector<VapourPressureComparison> vapour;
    std::vector<LiquidDensityComparison> density;
    std::optional<double> vapour_aad_percent;   // none for an empty set
    std::optional<double> density_aad_percent;  // none for an empty set
    // One per kind of data the run lists (data_set_kinds: the classic two
    // always, a further kind when it has points), in list order.
    std::vector<SetComparison> sets;
    CoexistenceCurve curve;
    std::optional<CriticalPoint> critical;  // none when the model's is not known
};

// The model's name: PC-SAFT or SAFT (HR), with its polar term and
// association scheme, e.g. "PC-SAFT, 2B association" or "SAFT (HR), dipolar
// term".
std::string model_description(const ModelSpec& terms);

// The temperature spacing of a coexistence curve.
struct CurveGrid {
    int states = 64;             // the spacing of this many states between the bottom and Tc
    double below_data = 0.03;    // the curve starts this fraction of (Tc - T_lowest) below the data
    double top_gap = 1e-4;       // the last state below Tc is at Tc (1 - top_gap)
};

// The model's coexistence curve continued from `solved` (physical
// equilibria of the model, e.g. the data points of a fit; any order, one
// per temperature): every solved state is on the curve as it is; between
// neighbouring ones, downwards from the lowest (to below_data of the range
// below it) and upwards from the highest (to Tc (1 - top_gap), in steps
// uniform in sqrt(1 - T/Tc), dense near Tc) states are continued one from
// the other (continue_coexistence: each solved from its neighbour's answer,
// kept only when stable and on the neighbour's branch; a failed step is
// halved a few times). Where the continuation fails the curve has a gap
// (gap_before of the next solved state) or ends; a solved state that the
// continuation from its neighbour does not reach starts a new segment. The
// curve ends at `critical` when that is found and the continuation reaches
// Tc (1 - top_gap) with the critical density between its phases; without
// it, the curve goes up from the highest solved state until the
// continuation fails.
CoexistenceCurve model_coexistence_curve(const EosModel& model,
                                         const std::vector<CoexistencePoint>& solved,
                                         const std::optional<CriticalPoint>& critical,
                                         const SolveSettings& settings,
                                         const CurveGrid& grid = {});

// The curve as CSV (RFC 4180, CRLF line ends; numbers in shortest
// round-trip form): header T_K,p_kPa,rho_l_mol_per_cc,rho_v_mol_per_cc, one
// row per state in increasing T (the critical point last, when the curve
// ends there), and a row of four empty fields at each gap.
std::string model_curve_csv(const CoexistenceCurve& curve);

}  // namespace vlefit
