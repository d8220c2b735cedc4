// Starting values of the five parameters from the data alone, for a fit
// without literature values: the critical point of the data's own curve
// (Lee-Kesler vapour pressures and a Guggenheim-type liquid density law, or
// the width and diameter of the coexistence curve), from
// it a table of candidate parameter sets by corresponding states (u0 from the
// critical temperature, v00 from the liquid density, m from the acentric
// factor and a grid around it; association energies and volumes from a small
// table), each screened by the fit's own sum of squares at the data.
//
// Pure: the same inputs give the same answer bit for bit, on any thread.
#pragma once

#include <iosfwd>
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
// its other coefficients for a given Tc): within 5 % for normal fluids, 12 %
// (water) and 28 % (methanol) high for hydrogen-bonded ones. When the data
// hold saturated vapour densities at liquid-density temperatures (3 or more,
// the highest above 0.75 of the Tc they give), Tc and rhoc come instead from
// the width rhoL - rhoV = B t^0.325 + C t^0.825 (t = 1 - T/Tc) and the
// rectilinear diameter (rhoL + rhoV)/2 = rhoc + A t of the coexistence curve:
// within 2 % for all six reference fluids. pc and omega are Lee-Kesler's at
// that Tc.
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
// weights, fixed parameters and bounds of `options`: a fixed parameter, and
// a free one flagged in `given` (a start the user gave for it, while the
// others are to be found), keeps its value of inputs.start in every
// candidate; every other free one is placed inside options.bounds (when
// given) at least 1 % of the box width from its edges. Without association
// kappa and epsilon are 0. Candidates that are equal after that are screened
// once. Ties keep the order of generation.
// The screen's evaluations run on options.threads threads (0: one per
// hardware thread); each starts from the fixed pair, so the answer does not
// depend on the threads. options.starts is not read.
//
// Candidates (PC and HR alike; m on a grid of ratio 1.4 from 1, u0 from the
// data's Tc for that m, v00 from the liquid density near 0.6 Tc):
//   without association: m 1 .. 5.6 (PC) or 8 (HR) and the m of the
//     acentric factor, u0 x 1, 0.85, 1.15 (18 to 24 sets);
//   with association: m 1, 1.5, 2.2, 3.2, u0 x 0.75, 0.6, 0.45, and (kappa,
//     epsilon/Tc) (0.03, 4.5), (0.01, 4.5), (0.06, 4.5), (0.03, 3), (0.01, 6),
//     (0.06, 3) (72 sets).
// `limits` bound each candidate's evaluation (EvaluationLimits); a candidate
// whose evaluation they cut short ranks last, with an infinite sum.
AutomaticStart automatic_start(const RunInputs& inputs, const FitOptions& options,
                               const ParameterFlags& given = {}, const EvaluationLimits& limits = {});

// Up to `count` starting points for a multi-start fit from the ranked list:
// the best, then in rank order each candidate that differs from every one
// already taken by more than 15 % in some free parameter (kappa and epsilon
// count only with association); when too few differ, the next ranked ones
// fill the list. With more wanted than there are candidates, all of them.
std::vector<ParameterVector> distinct_starts(const AutomaticStart& start, const RunInputs& inputs,
                                             const ParameterFlags& fixed, int count);

// The fit of a start chosen automatically.
struct AutomaticFit {
    AutomaticStart start;  // the screen
    FitResult fit;         // the best of the fits from its starts
};

// Screens the candidates (automatic_start with `given`), then fits from
// options.starts of them (distinct_starts; when there are fewer candidates,
// the rest from the Halton spread around the best, spread_starts), each once
// with `options` otherwise, on options.threads threads. The best fit (lowest
// sum of squares, ties to the lower index) is returned as fit_parameters
// returns a fit; its point diagnostics go to `console` once all are done,
// and fit.starts summarises every start as a multi-start fit does (within
// 1e-6 relative or 1e-12 per residual of the best: the same optimum).
// Options that make no sense (option_error) throw std::invalid_argument.
AutomaticFit fit_from_automatic_start(const RunInputs& inputs, const FitOptions& options,
                                      std::ostream& console, const ParameterFlags& given = {});

}  // namespace vlefit
