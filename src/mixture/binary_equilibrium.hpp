// Vapour-liquid equilibrium of a binary mixture at a given temperature: the
// bubble point (T, x) -> (p, y), the dew point (T, y) -> (p, x), the
// isothermal p-x-y curve traced from the pure components' saturation points,
// the density roots of a phase and the stability of a phase by the
// tangent-plane distance (Michelsen, Fluid Phase Equilib. 9 (1982) 1).
//
// A bubble or dew point is solved by Powell's hybrid method (cminpack hybrd
// through solve_equations) in the unknowns (ln p, ln K_1, ln K_2), K_i = y_i /
// x_i, from the equations
//   ln K_i = ln phi_i(liquid) - ln phi_i(vapour), i = 1, 2,
//   sum_i x_i K_i = 1 (bubble point) or sum_i y_i / K_i = 1 (dew point),
// where each phase takes its density root at (T, p) and its composition:
// the liquid its densest mechanically stable root, the vapour its least dense.
#pragma once

#include <string>
#include <vector>

#include "mixture/mixture_eos.hpp"
#include "mixture/phase_density.hpp"
#include "solvers/equations.hpp"

namespace vlefit {

// The mechanically stable density roots (dp/drho > 0) of p(rho) = p_kPa at
// the state's temperature and composition z, ascending, in mol/cm^3, found
// by a scan of the packing fraction up to 0.74 and refined by TOMS 748
// (mixture_density_roots).
std::vector<double> density_roots(const MixtureState& state, double p_kPa, const Composition& z);

// The liquid (densest) or vapour (least dense) root; 0 when there is none
// (mixture_phase_density: Newton's method from a dense or an ideal-gas
// start, the scan where that fails).
double phase_density(const MixtureState& state, double p_kPa, const Composition& z, MixturePhase phase);

// Tangent-plane distance of a phase of composition z at density rho (mol/cm^3)
// and pressure p_kPa: tpd(w) = sum_i w_i (ln w_i + ln phi_i(w) - ln z_i - ln
// phi_i(z)) over a grid of trial compositions w, each at its liquid and its
// vapour density root (mixture_phase_density; a phase with another root of
// lower Gibbs energy counts as unstable through w = z). A phase is stable
// when no trial is below -tolerance. A pure phase (z_i = 0) is checked for
// its root only.
struct StabilityCheck {
    bool stable = true;
    double min_tpd = 0.0;   // the lowest distance found
    double w1 = 0.0;        // mole fraction of component 1 of that trial
    double rho_trial = 0.0; // its density, mol/cm^3
};

StabilityCheck phase_stability(const MixtureState& state, double p_kPa, const Composition& z,
                               double rho_mol_per_cc, double tolerance = 1e-9);

// How a binary equilibrium was found.
enum class EquilibriumStatus {
    solved,      // converged to a non-trivial equilibrium of two stable phases
    trivial,     // converged to one phase (x = y at the same density)
    not_stable,  // converged, but a phase fails the tangent-plane check
    failed,      // the equation solve did not converge
    invalid,     // the composition or temperature is outside the model's range
};

// "solved", "trivial", "not-stable", "failed", "invalid".
const char* equilibrium_status_name(EquilibriumStatus status);

// One equilibrium of a binary mixture at T_K. x the liquid, y the vapour.
struct BinaryEquilibrium {
    EquilibriumStatus status = EquilibriumStatus::failed;
    double T_K = 0.0;
    double p_kPa = 0.0;
    Composition x{};  // liquid mole fractions
    Composition y{};  // vapour mole fractions
    double rho_liquid = 0.0;  // mol/cm^3
    double rho_vapour = 0.0;  // mol/cm^3
    EquationStatus solver = EquationStatus::converged;
    int function_evaluations = 0;
    std::string message;  // why the status is not solved
};

struct EquilibriumSettings {
    // hybrd's settings: xtol 1e-13 on the whole vector (ln p, ln K_1, ln K_2)
    // and 200 iterations of three unknowns.
    EquationSettings equations{1e-13, 800, 0.0, true, 100.0};
    // |y_1 - x_1| and |rho_l - rho_v| / rho_l below these: one phase.
    double trivial_composition = 1e-6;
    double trivial_density = 1e-4;
    bool check_stability = true;
    double stability_tolerance = 1e-9;
    // Largest step in the mole fraction of a continuation from a pure end,
    // halved when a step fails down to min_step.
    double step = 0.05;
    double min_step = 1e-4;
    // The work of the solves: where they count their calls of the mixture's
    // equation of state (null: not counted), and the count at which they
    // stop (0: no limit). A solve that finds the count at the limit fails
    // with a message that says so (eos_call_limit_message).
    long* eos_calls = nullptr;
    long eos_call_limit = 0;
};

// The message of a solve stopped at EquilibriumSettings::eos_call_limit.
inline constexpr const char* eos_call_limit_message =
    "not solved: the budget of equation-of-state evaluations was spent";

// Bubble point at T_K of the liquid x1. Without a start the start comes from
// the pure saturation pressures (Raoult's law) and, when that fails or a
// component has no saturation point at T_K, from a continuation from a pure
// end. A start (a neighbouring solved equilibrium) is used as it is.
BinaryEquilibrium bubble_point(const BinaryMixture& mixture, double T_K, double x1,
                               const EquilibriumSettings& settings = {},
                               const BinaryEquilibrium* start = nullptr);

// Dew point at T_K of the vapour y1, likewise.
BinaryEquilibrium dew_point(const BinaryMixture& mixture, double T_K, double y1,
                            const EquilibriumSettings& settings = {},
                            const BinaryEquilibrium* start = nullptr);

// Every bubble or dew point at T_K of x1 or y1 that the N-component search
// finds (equilibria_n: a scan of the pressure, then hybrd at each change of
// sign), ascending in p: a dew point between the mixture's critical
// temperature and its cricondentherm has two (bubble_point and dew_point
// return the one their start leads to). Each is solved, or not_stable where
// the given phase fails the tangent-plane test; empty when there is none or
// the input is outside the range.
std::vector<BinaryEquilibrium> bubble_points(const BinaryMixture& mixture, double T_K, double x1);
std::vector<BinaryEquilibrium> dew_points(const BinaryMixture& mixture, double T_K, double y1);

// The pure component's saturation at T_K as an equilibrium of the mixture
// (x = y = the pure composition), from the pure model's saturation solve;
// status failed above its critical temperature.
BinaryEquilibrium pure_saturation(const BinaryMixture& mixture, int component, double T_K);

// The isothermal p-x-y curve: bubble points from each pure end whose
// saturation point exists, in steps of at most settings.step in x1, each
// solved from its neighbour, until the other end or, when a step cannot be
// solved even at min_step (nor found stable, with settings.check_stability),
// the mixture's critical region. Solved points only, ascending in x1.
struct PxyCurve {
    double T_K = 0.0;
    std::vector<BinaryEquilibrium> points;
    bool reaches_x1_zero = false;
    bool reaches_x1_one = false;
};

PxyCurve trace_pxy(const BinaryMixture& mixture, double T_K, const EquilibriumSettings& settings = {});

}  // namespace vlefit
