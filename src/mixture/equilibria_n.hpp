// Bubble and dew points of a mixture of N components: the pressure at a
// temperature and the temperature at a pressure, with every root that a
// scan finds (a dew point at T between the mixture's critical temperature
// and its cricondentherm has two pressures, the retrograde one among them),
// never one chosen silently.
//
// The scan: over ln p (or T) on a grid between bounds from Wilson's
// K-factors and the components' critical points, the given phase z (the
// liquid of a bubble point, the vapour of a dew point) on its own density
// root, and the incipient phase of the other kind found by successive
// substitution ln W_i = ln z_i + ln phi_i(z) - ln phi_i(W) from Wilson's
// K-factors (then from the previous grid point's answer). ln(sum W) changes
// sign where z is at the edge of stability towards that incipient phase
// (Michelsen, Fluid Phase Equilib. 9 (1982) 1, eq. 22). Each change of sign
// (or end of the incipient phase next to a positive value) starts Powell's
// hybrid method (cminpack hybrd through solve_equations) on the usual
// equations in the unknowns (ln K_i, ln p or ln T):
//   ln K_i + ln phi_i(incipient) - ln phi_i(z) = 0,
//   sum_i z_i K_i - 1 = 0 (bubble) or sum_i z_i / K_i - 1 = 0 (dew),
// the incipient phase's composition z_i K_i (bubble) or z_i / K_i (dew).
// Roots that converge and have a liquid denser than the vapour by more than
// trivial_density are kept (the density tells the trivial solution: K = 1
// at two densities is an azeotrope, a root), each once, ascending; the given
// phase's tangent-plane stability is checked for each (a bubble point inside
// a liquid-liquid region is metastable).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mixture/stability.hpp"
#include "solvers/equations.hpp"

namespace vlefit {

enum class SaturationKind { bubble, dew };

enum class SaturationSearchStatus {
    solved,         // one root
    several_roots,  // two or more roots (each in `roots`)
    not_found,      // no root in the scanned range (`roots` empty; the point's values NaN)
    invalid,        // not a composition, or T or p not positive and finite
};

// "solved", "several-roots", "not-found", "invalid".
const char* saturation_search_status_name(SaturationSearchStatus status);

struct MixtureSaturationPoint {
    double T_K = NAN;
    double p_kPa = NAN;
    std::vector<double> x;  // liquid mole fractions
    std::vector<double> y;  // vapour mole fractions
    double rho_liquid = NAN;  // mol/cm^3
    double rho_vapour = NAN;
    double largest_residual = NAN;
    // The given phase passes the tangent-plane test (false: metastable or
    // unstable, e.g. a bubble point of a liquid that splits into two).
    bool stable = true;
};

struct SaturationSearch {
    SaturationSearchStatus status = SaturationSearchStatus::not_found;
    std::vector<MixtureSaturationPoint> roots;  // ascending in the unknown
    std::string message;
    // The first root, or NaN values when there is none.
    MixtureSaturationPoint first() const { return roots.empty() ? MixtureSaturationPoint{} : roots.front(); }
};

struct SaturationSettings {
    int scan_points = 60;
    int substitutions = 200;      // of the incipient phase at each scan point
    double substitution_tolerance = 1e-9;
    // Scan bounds (0: from Wilson's estimates and the critical points:
    // p from 1e-2 of the lowest vapour-pressure estimate to 20 times the
    // highest critical pressure; T from 0.25 of the lowest to 1.5 times the
    // highest critical temperature).
    double p_min_kPa = 0.0, p_max_kPa = 0.0;
    double T_min_K = 0.0, T_max_K = 0.0;
    // A root whose phases' densities differ by less than this (relative)
    // is taken for the trivial solution's neighbourhood and dropped.
    double trivial_density = 1e-3;
    bool check_stability = true;
    EquationSettings equations{1e-13, 4000, 0.0, true, 100.0};
    long* eos_calls = nullptr;
};

SaturationSearch bubble_pressure(const PcSaftMixture& mixture, double T_K, const std::vector<double>& x,
                                 const SaturationSettings& settings = {}, const CriticalConstants* critical = nullptr);
SaturationSearch dew_pressure(const PcSaftMixture& mixture, double T_K, const std::vector<double>& y,
                              const SaturationSettings& settings = {}, const CriticalConstants* critical = nullptr);
SaturationSearch bubble_temperature(const PcSaftMixture& mixture, double p_kPa, const std::vector<double>& x,
                                    const SaturationSettings& settings = {},
                                    const CriticalConstants* critical = nullptr);
SaturationSearch dew_temperature(const PcSaftMixture& mixture, double p_kPa, const std::vector<double>& y,
                                 const SaturationSettings& settings = {}, const CriticalConstants* critical = nullptr);

// One bubble or dew point solved from a start (a neighbouring answer, e.g.
// the same point at slightly other interaction parameters): hybrd from the
// start's K-factors and its pressure or temperature, with no scan. The
// search's checks apply (converged, not trivial, a liquid denser than the
// vapour); nullopt where the solve ends elsewhere. `fixed` is T for a
// pressure, p for a temperature.
enum class SaturationUnknown { pressure, temperature };
std::optional<MixtureSaturationPoint> saturation_point_from(const PcSaftMixture& mixture, SaturationKind kind,
                                                            SaturationUnknown unknown, double fixed,
                                                            const std::vector<double>& z,
                                                            const MixtureSaturationPoint& start,
                                                            const SaturationSettings& settings = {},
                                                            const CriticalConstants* critical = nullptr);

}  // namespace vlefit
