// Phase diagrams of a binary mixture traced by continuation: the p-x-y
// diagram at a temperature and the T-x-y diagram at a pressure, through
// azeotropes, to the mixture's critical point, with the liquid-liquid tie
// lines and the three-phase line of a binary whose liquids split.
//
// Each point of a two-phase branch solves, at the fixed T (or p), the
// equilibrium of a phase A of composition x and molar density rho_A and a
// phase B of composition y = K x and density rho_B:
//   ln K_i + mu_i^res(B)/kT + ln rho_B - mu_i^res(A)/kT - ln rho_A = 0,  i = 1, 2
//   K_1 x_1 + K_2 x_2 - 1 = 0,
//   p(T, rho_A, x) / p - 1 = 0,   p(T, rho_B, y) / p - 1 = 0,
// (equal chemical potentials and pressures) in the six unknowns u = (x_1,
// ln K_1, ln K_2, ln p or ln T, ln rho_A, ln rho_B), with a sixth equation
// that fixes one unknown (or ln rho_A - ln rho_B) at the value of the
// step. No density root is chosen: each phase's density is an unknown, so
// the branch passes where the phases' roots merge or swap. Newton's method
// takes the exact Jacobian from the Hessian of Phi = rho a_res in the partial
// densities (and its temperature derivatives on an isobar), a jet of the
// mixture model. The continuation (E. L. Allgower and K. Georg, Numerical
// Continuation Methods, 1990, ch. 2 and 6, local parametrisation): the
// tangent from the Jacobian, a predictor along it, the unknown that changes
// most along the tangent held at its predicted value; steps grow after a
// quick solve and are halved after a failed one.
//
// Events along a vapour-liquid branch traced from a pure end (x_1 = 0 or
// 1): an azeotrope (ln K_1 changes sign while the densities differ; solved
// at K_1 = 1 and kept, the branch goes on), the other pure end, the
// three-phase point (the liquid reaches a liquid of the three-phase
// equilibrium of binary_three_phase_pressure) or the mixture's critical
// point: ln(rho_A / rho_B) falls towards 0, the last steps are taken in it
// (halved each time down to critical_density) and the critical point is the
// extrapolation of the last three points to equal densities. The
// liquid-liquid branch is the same system with phase B a second liquid,
// traced in p (isotherm) or T (isobar) from the three-phase liquids.
#pragma once

#include <string>
#include <vector>

#include "mixture/flash.hpp"
#include "models/saft/mixture_model.hpp"

namespace vlefit {

enum class TraceStop {
    pure_end,        // reached the other pure component
    critical_point,  // the phases became one (the critical point is extrapolated)
    three_phase,     // reached a liquid of the three-phase equilibrium
    end_of_range,    // a liquid-liquid branch reached the end of its pressure range
    step_too_small,  // a step could not be solved even at the smallest step (message)
    no_start,        // the branch's first point could not be solved (message)
    invalid,         // not a binary, or T or p not positive and finite
};

// "pure-end", "critical-point", "three-phase", "end-of-range",
// "step-too-small", "no-start", "invalid".
const char* trace_stop_name(TraceStop stop);

// One equilibrium of two phases: on a vapour-liquid branch x1 is the liquid
// and y1 the vapour; on a liquid-liquid branch x1 the liquid poorer in
// component 1 and y1 the other.
struct TracePoint {
    double T_K = NAN;
    double p_kPa = NAN;
    double x1 = NAN, y1 = NAN;
    double rho_a = NAN, rho_b = NAN;  // mol/cm^3, of the phases of x1 and y1
    // max_i |ln f_i(A) - ln f_i(B)| from the model's fugacity coefficients.
    double largest_fugacity_difference = NAN;
    // The phase of x1 passes the tangent-plane test (TraceSettings::check_stability).
    bool stable = true;
};

struct TracedBranch {
    std::vector<TracePoint> points;  // in the order traced
    TraceStop stop = TraceStop::no_start;
    std::string message;
    // The extrapolated critical point of a vapour-liquid branch (stop ==
    // critical_point; NaN otherwise, and on a liquid-liquid branch): x1 =
    // y1, rho_a = rho_b.
    TracePoint critical;
};

enum class TraceKind { isotherm, isobar };

struct BinaryPhaseDiagram {
    TraceKind kind = TraceKind::isotherm;
    double T_K = NAN;    // of an isotherm
    double p_kPa = NAN;  // of an isobar
    // Vapour-liquid branches: from x1 = 0 and, unless that one reaches x1 =
    // 1, from x1 = 1 (each only where the pure component saturates).
    std::vector<TracedBranch> vle;
    std::vector<TracePoint> azeotropes;  // x1 = y1 with distinct densities
    // The three-phase equilibrium: on an isotherm binary_three_phase_pressure
    // at T; on an isobar the temperature where its pressure is p (the secant
    // in 1/T of ln p, from the last stable liquid of a first trace of the
    // isobar; looked for only where a traced liquid is not stable, so only
    // with TraceSettings::check_stability). Status not_found without two
    // liquids.
    ThreePhaseEquilibrium three_phase;
    // The liquid-liquid tie lines from the three-phase equilibrium: on an
    // isotherm up in p to lle_pressure_factor times the three-phase
    // pressure, on an isobar down in T to lle_temperature_factor times the
    // three-phase temperature (empty without three phases).
    TracedBranch lle;
};

struct TraceSettings {
    double first_step = 0.02;   // along the unit tangent of the scaled unknowns
    double max_step = 0.08;
    double min_step = 1e-6;
    int max_points = 4000;      // per branch
    int newton_iterations = 30;
    double tolerance = 1e-12;   // on the largest residual of Newton's method
    double accept = 1e-10;      // on the largest fugacity difference of a kept point
    // ln(rho_A / rho_B) below which the steps go in it towards the critical
    // point, and where they stop.
    double near_critical = 0.15;
    double critical_density = 2e-3;
    bool check_stability = true;
    double lle_pressure_factor = 3.0;
    double lle_temperature_factor = 0.9;
    long* eos_calls = nullptr;
};

BinaryPhaseDiagram trace_pxy(const PcSaftMixture& mixture, double T_K, const TraceSettings& settings = {});
BinaryPhaseDiagram trace_Txy(const PcSaftMixture& mixture, double p_kPa, const TraceSettings& settings = {});

}  // namespace vlefit
