// Starting values of the five parameters from the data alone, for a fit
// without literature values: the critical point of the data's own curve
// (Lee-Kesler vapour pressures, a Guggenheim-type liquid density law), from
// it a table of candidate parameter sets by corresponding states (u0 from the
// critical temperature, v00 from the liquid density, m from the acentric
// factor and a grid around it; association energies and volumes from a small
// table), each screened by the fit's own sum of squares at the data.
//
// Pure: the same inputs give the same answer bit for bit, on any thread.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "fit/fit.hpp"
#include "fit/run_inputs.hpp"

namespace vlefit {

// The critical point of the data, without a model. The vapour pressures are
// fitted by Lee-Kesler's corresponding-states form
//   ln(p / pc) = f0(T/Tc) + omega f1(T/Tc)
// (Lee and Kesler, AIChE J. 21 (1975) 510) and the liquid densities by
//   rhoL = rhoc + A (1 - T/Tc)^(1/3) + B (1 - T/Tc)
// (Guggenheim's law, J. Chem. Phys. 13 (1945) 253, with free A and B); Tc
// minimises the sum of both mean squared relative deviations (each linear in
// its other coefficients for a given Tc).
struct CriticalEstimate {
    double Tc_K = 0.0;
    double pc_kPa = 0.0;             // 0 without at least 3 vapour pressures
    double rhoc_mol_per_cc = 0.0;    // 0 without at least 3 liquid densities
    double acentric_factor = 0.0;    // omega of the fitted Lee-Kesler curve; 0 without it
    bool from_data = false;          // false: no usable set, Tc a guess from the temperatures
};

CriticalEstimate estimate_critical_point(const RunInputs& inputs);

// One screened starting set.
struct StartCandidate {
    ParameterVector X{};  // v00 cm^3/mol, u0 K, m, kappa, epsilon K
    // The fit's objective at X (weighted as the fit weighs); infinity when
    // the model cannot be evaluated there.
    double sum_of_squares = std::numeric_limits<double>::infinity();
    int solved_points = 0;  // data points with a physical equilibrium at X
    std::string origin;     // how it was made, e.g. "m 2, u0 x1"
};

struct AutomaticStart {
    CriticalEstimate critical;
    std::vector<StartCandidate> ranked;  // every candidate, lowest sum of squares first
    int evaluations = 0;                 // evaluations of the data made for the screen
    // The best candidate (never empty: there is always at least one).
    const ParameterVector& best() const { return ranked.front().X; }
};

// Candidates for the model of `inputs` screened on its data sets, with the
// weights, fixed parameters and bounds of `options`: a fixed parameter keeps
// its value of inputs.start in every candidate, every free one is placed
// inside options.bounds (when given) at least 1 % of the box width from its
// edges. Without association kappa and epsilon are 0. Candidates that are
// equal after that are screened once. Ties keep the order of generation.
AutomaticStart automatic_start(const RunInputs& inputs, const FitOptions& options);

// Up to `count` starting points for a multi-start fit from the ranked list:
// the best, then in rank order each candidate that differs from every one
// already taken by more than 15 % in some free parameter (kappa and epsilon
// count only with association); when too few differ, the next ranked ones
// fill the list.
std::vector<ParameterVector> distinct_starts(const AutomaticStart& start, const RunInputs& inputs,
                                             const ParameterFlags& fixed, int count);

}  // namespace vlefit
