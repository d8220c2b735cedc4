// The saturation equations of a pure fluid solved by Newton's method on their
// exact 2x2 Jacobian, in the logarithms of the reduced densities: the fast
// path of a saturation solve from a start close to the answer. When it does
// not converge the caller solves with the hybrid method as before.
#pragma once

#include "equilibrium/saturation.hpp"

namespace vlefit {

// One phase at reduced density r (molecules per sigma^3): the equation of
// state and what the Newton step needs of it.
struct NewtonPhase {
    double r = 0.0;                 // reduced density
    ResidualProperties properties;  // a_res, z_res at r
    double z_res_rho = 0.0;         // d z_res / d rho*
    double p = 0.0;                 // reduced pressure r (1 + z_res), p sigma^3 / kT
    double mu = 0.0;                // mu/kT up to a function of T: ln r + a_res + z_res
    double p_rho = 0.0;             // d p / d r = 1 + z_res + r dz_res/dr (> 0: mechanically stable)
};

struct NewtonSaturation {
    bool converged = false;  // a physical two-phase equilibrium within the tolerance
    NewtonPhase liquid, vapour;  // at the answer (first-order update of the last evaluation)
    NewtonPhase evaluated_liquid, evaluated_vapour;  // the last iterate, evaluated (where a polish starts)
    int iterations = 0;      // evaluations of both phases
    int eos_calls = 0;       // equation-of-state evaluations made
};

// Newton's method for p_l = p_v, mu_l = mu_v at the state's temperature from
// reduced densities `start`. The unknowns are u = ln rho*, so that the
// densities stay positive; with P = dp/dr > 0 in both phases the Newton step
// has the closed form
//   du_l = (dp - r_v dmu) / (P_l (r_v - r_l)),  du_v = (dp - r_l dmu) / (P_v (r_v - r_l))
// (dp = p_l - p_v, dmu = mu_l - mu_v). A step is limited to a factor e in
// either density and to half the distance of the liquid's packing fraction
// to 1, and halved (up to ten times) when it leads where a phase is not
// mechanically stable or the phases would cross. Converged: the step in
// both ln rho* at most `tolerance` (a relative change of the densities, the
// meaning of the hybrid solve's tolerance), or, once the iteration
// contracts, the error that the last two steps predict for the next
// iterate at most a tenth of `tolerance`; the answer is then the last
// iterate moved by its Newton step, its properties updated to first order
// (an error of the order of the step squared). d z_res/d rho* is the model's
// where it is finite, otherwise a central difference with step 1e-5 rho*;
// the iteration is then taken as only linearly convergent.
NewtonSaturation newton_saturation(const FluidState& state, double tolerance, const DensityGuess& start);

// The last steps of every physical answer: Newton's method on the exact 2x2
// Jacobian (of the start, for every step: the chord method) from reduced
// densities close to the equilibrium, until the
// equilibrium conditions themselves hold,
//   |p_l - p_v| / (rho*_l kT) + |mu_l - mu_v| / kT <= tolerance / 10
// (p in molecules per sigma^3 times kT), or until a step no longer lowers
// that sum (the rounding of the equation of state: about 1e-14), at most
// four steps.
// These are the two conditions that fix the saturation pressure: to first
// order its relative error is (p_l - p_v) / (rho_l kT) - (mu_l - mu_v) / kT.
// The step's own criterion (a step in ln rho* below the tolerance) does not
// bound them: near the triple point a step of 1e-10 in the liquid's
// density moves its pressure by 1e-5 of itself. `improved` false: the start
// is kept (already within the bound, or no step lowered the conditions);
// `conditions` NaN: the start could not be evaluated.
struct PolishedSaturation {
    bool improved = false;
    // The equation of state at the answer (exact, not updated to first order;
    // p_rho and z_res_rho are the start's after a step).
    NewtonPhase liquid, vapour;
    double conditions = 0.0;     // |p_l - p_v| / rho*_l + |mu_l - mu_v| at the answer (p, mu over kT)
    int eos_calls = 0;
};
PolishedSaturation polish_saturation(const FluidState& state, double tolerance, const DensityGuess& answer);
// The same from phases already evaluated exactly (Newton's last iterate).
PolishedSaturation polish_saturation(const FluidState& state, double tolerance, const NewtonPhase& liquid,
                                     const NewtonPhase& vapour);

}  // namespace vlefit
