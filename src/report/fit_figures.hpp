// What the figures and the report page of a fit show, as plain values: the
// data, the model's value at every data point, the average deviations and
// the model's coexistence curve up to its critical point.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

// One state of the model's coexistence curve.
struct CoexistenceState {
    double T_K = 0.0;
    double p_kPa = 0.0;
    double rho_liquid = 0.0;  // mol/cm^3
    double rho_vapour = 0.0;  // mol/cm^3
};

// The model's coexistence curve in increasing temperature. When it ends at
// the critical point, the last state is that point (rho_liquid = rho_vapour).
struct CoexistenceCurve {
    std::vector<CoexistenceState> states;
    bool ends_at_critical = false;
};

// Everything the three figures show.
struct FitFigures {
    std::string deck;   // the fluid's deck name, e.g. "methane_pc.txt"
    std::string model;  // e.g. "PC dispersion, 2-site association"
    std::vector<VapourPressureComparison> vapour;
    std::vector<LiquidDensityComparison> density;
    std::optional<double> vapour_aad_percent;   // none for an empty set
    std::optional<double> density_aad_percent;  // none for an empty set
    CoexistenceCurve curve;
    std::optional<CriticalPoint> critical;  // none when the model's is not known
};

// A short name of the model: dispersion, polar term and association scheme,
// e.g. "PC dispersion, 2-site association".
std::string model_description(const ModelSpec& terms);

// The temperature grid of a coexistence curve.
struct CurveGrid {
    int states = 64;             // grid temperatures below Tc
    double below_data = 0.03;    // the grid starts this fraction of (Tc - T_lowest) below the data
    double top_gap = 1e-4;       // the last grid temperature is Tc (1 - top_gap)
};

// The model's coexistence curve from a little below T_lowest_K (the lowest
// data temperature) up to its critical point: saturation solves on a grid
// that is dense near Tc (uniform in sqrt(1 - T/Tc)), each continued from the
// previous answer. A grid temperature without a physical equilibrium, or one
// whose answer does not continue the curve (liquid denser and vapour thinner
// than at the state before), is left out; the first above the model's
// critical temperature ends the grid. The curve ends at `critical`.
CoexistenceCurve model_coexistence_curve(const EosModel& model, double T_lowest_K,
                                         const CriticalPoint& critical,
                                         const SolveSettings& settings,
                                         const CurveGrid& grid = {});

// The same when only the critical temperature is known: the curve ends at
// its last solved state below Tc_K (ends_at_critical is false).
CoexistenceCurve model_coexistence_curve(const EosModel& model, double T_lowest_K, double Tc_K,
                                         const SolveSettings& settings,
                                         const CurveGrid& grid = {});

}  // namespace vlefit
