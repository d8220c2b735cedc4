// Vapour-liquid equilibrium of the pure model fluid at one temperature: the
// coexisting liquid and vapour densities (equal pressure and equal chemical
// potential) and the saturation pressure.
#pragma once

#include <iosfwd>

#include "eos/eos.hpp"
#include "solvers/solvers.hpp"

namespace vlefit {

// Current temperature, the scale exponents of the two variables and what the
// last evaluation of the saturation equations left.
struct SaturationState {
    double T = 0.0;          // K; set by the caller before each solve
    int n_liquid = 0;        // power-of-ten scale exponent of the liquid variable
    int n_vapour = 0;        // power-of-ten scale exponent of the vapour variable
    double p_liquid = 0.0;   // pressure of the liquid phase, kPa
    double p_vapour = 0.0;   // pressure of the vapour phase, kPa
    double rho_liquid = 0.0; // liquid density, mol/cm^3 (reduced after a guard exit)
    double rho_vapour = 0.0; // vapour density, mol/cm^3 (reduced after a guard exit)
};

// Reduced densities (molecules per sigma^3) from which the next solve starts.
struct DensityGuess {
    double liquid = 0.0;
    double vapour = 0.0;
};

// Retry policy of one family of solves: after a failed attempt the next start
// is answer * answer_weight + previous start * previous_weight.
struct SaturationSettings {
    int attempt_limit;
    double answer_weight;
    double previous_weight;
    const char* message;  // written with the code when every attempt failed
};

// Vapour-pressure points: weights held in single precision (0.4000000059604645
// and 0.6000000238418579 as doubles).
inline constexpr SaturationSettings vapour_pressure_settings{
    50, static_cast<double>(0.4f), static_cast<double>(0.6f), "icode in dneqnf1 at exit = "};
inline constexpr SaturationSettings liquid_density_settings{
    5, 0.5, 0.5, "icode in dneqnf2 at exit = "};

// Penalties returned in both equations.
inline constexpr double inadmissible_penalty = 100000.0;  // non-positive density or eta >= 1
inline constexpr double trivial_penalty = 10000.0;        // both variables in one phase

// Everything one saturation solve works with; handed to the equation solver
// through its user pointer.
struct SaturationProblem {
    const EosModel& model;
    SaturationState& state;
    double tolerance;      // relative error bound of the solve
    int max_iterations;    // iteration limit of the solve
    SolverErrorControl& errors;
    std::ostream& console;
};

// The two saturation equations in the scaled variables X = (rho*_l 10^n_l,
// rho*_v 10^n_v): F1 = p_liquid - p_vapour (kPa), F2 = (mu_l - mu_v)/kT.
// Overwrites the result fields of problem.state.
void saturation_equations(const double X[2], double F[2], int N, SaturationProblem& problem);

// How a solve ended.
struct SaturationOutcome {
    int code = 0;           // code of the last solver attempt (0: converged)
    bool physical = false;  // the answer is a stable two-phase equilibrium
};

// Solves the equilibrium at problem.state.T starting from `guess`. On return
// the state holds the answer's pressures and molar densities, and `guess` the
// answer as reduced densities when the answer is physical (otherwise `guess`
// keeps the last physical start).
SaturationOutcome solve_saturation_point(SaturationProblem& problem, DensityGuess& guess,
                                         const SaturationSettings& settings);

// Power-of-ten exponent n that brings a positive start value s into
// 0.1 < s 10^n < 10: n = -trunc(log10(s)).
int scale_exponent(double start_value);

}  // namespace vlefit
