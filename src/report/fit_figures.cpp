#include "report/fit_figures.hpp"

#include <cmath>
#include <utility>

namespace vlefit {

namespace {

CoexistenceCurve solve_curve(const EosModel& model, double T_lowest_K, double Tc_K,
                             const SolveSettings& settings, const CurveGrid& grid) {
    CoexistenceCurve curve;
    if (!(Tc_K > T_lowest_K) || grid.states < 2) return curve;
    const double T_first = T_lowest_K - grid.below_data * (Tc_K - T_lowest_K);
    // Coexisting densities differ like sqrt(Tc - T) near Tc: a grid uniform
    // in u = sqrt(1 - T/Tc) spaces the states evenly along the curve.
    const double u_first = std::sqrt(1.0 - T_first / Tc_K);
    const double u_last = std::sqrt(grid.top_gap);
    DensityGuess start = fixed_start(model.m);
    for (int i = 0; i < grid.states; ++i) {
        const double u = u_first + (u_last - u_first) * i / (grid.states - 1);
        const double T_K = Tc_K * (1.0 - u * u);
        const SaturationPoint s =
            solve_saturation_point(model, T_K, settings, start, vapour_pressure_retries);
        if (s.status == PointStatus::above_critical) break;
        if (!is_physical(s.status) || !std::isfinite(s.p_vapour_kPa) || !(s.p_vapour_kPa > 0.0) ||
            !(s.rho_liquid > s.rho_vapour)) {
            continue;
        }
        if (!curve.states.empty()) {
            const CoexistenceState& before = curve.states.back();
            if (!(s.rho_liquid < before.rho_liquid && s.rho_vapour > before.rho_vapour)) continue;
        }
        curve.states.push_back({T_K, s.p_vapour_kPa, s.rho_liquid, s.rho_vapour});
        start = s.next_start;
    }
    return curve;
}

}  // namespace

std::string model_description(const ModelSpec& terms) {
    std::string text = terms.dispersion == Dispersion::hr ? "HR dispersion" : "PC dispersion";
    if (terms.polar == PolarTerm::dipolar) text += ", dipolar";
    if (terms.polar == PolarTerm::quadrupolar) text += ", quadrupolar";
    if (terms.association != AssociationScheme::none) {
        text += ", " + std::to_string(static_cast<int>(terms.association)) + "-site association";
    }
    return text;
}

CoexistenceCurve model_coexistence_curve(const EosModel& model, double T_lowest_K,
                                         const CriticalPoint& critical,
                                         const SolveSettings& settings, const CurveGrid& grid) {
    CoexistenceCurve curve = solve_curve(model, T_lowest_K, critical.T_K, settings, grid);
    curve.states.push_back({critical.T_K, critical.p_kPa, critical.rho_mol_per_cc, critical.rho_mol_per_cc});
    curve.ends_at_critical = true;
    return curve;
}

CoexistenceCurve model_coexistence_curve(const EosModel& model, double T_lowest_K, double Tc_K,
                                         const SolveSettings& settings, const CurveGrid& grid) {
    return solve_curve(model, T_lowest_K, Tc_K, settings, grid);
}

}  // namespace vlefit
