// What the figures and the report page of a fit show, as plain values: the
// data, the model's value at every data point, the average deviations and
// the model's coexistence curve (computed by the equilibrium layer and
// given to the figures, which only draw it).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "equilibrium/coexistence_curve.hpp"
#include "equilibrium/critical_point.hpp"
#include "equilibrium/saturation.hpp"
#include "fit/set_deviations.hpp"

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
    double datum = 0.0;      // in the kind's unit
    double model = 0.0;      // the model's value there (DataKind::predicted)
    // Signed, in the set's deviation unit (summary.unit: 100 (model - datum) /
    // |datum| for %, else model - datum); NaN without an equilibrium.
    double deviation = 0.0;
    PointStatus status = PointStatus::failed;
};

// One data set, for the figures and the page's tables.
struct SetComparison {
    std::string name;              // the kind's, e.g. "vapour_density"
    std::string label;             // e.g. "vapour density"
    std::string unit;              // of the values, e.g. "mol/cm3"
    SetSummary summary;            // its deviations as every summary names them (position, statistic, unit)
    std::vector<SetPoint> points;  // in point order
};

// Everything the three figures show.
struct FitFigures {
    std::string deck;   // the deck's file name, e.g. "methane_pc.txt"
    std::string fluid;  // the fluid's name: the deck's when it has one, else its file name's stem
    std::string model;  // e.g. "PC-SAFT, 2B association"
    std::vector<VapourPressureComparison> vapour;
    std::vector<LiquidDensityComparison> density;
    // One per kind of data the run lists (data_set_kinds: the classic two
    // always, a further kind when it has points), in list order.
    std::vector<SetComparison> sets;
    CoexistenceCurve curve;
    std::optional<CriticalPoint> critical;  // none when the model's is not known
};



// The curve as CSV (RFC 4180, CRLF line ends; numbers in shortest
// round-trip form): header T_K,p_kPa,rho_l_mol_per_cc,rho_v_mol_per_cc, one
// row per state in increasing T (the critical point last, when the curve
// ends there), and a row of four empty fields at each gap.
std::string model_curve_csv(const CoexistenceCurve& curve);

}  // namespace vlefit
