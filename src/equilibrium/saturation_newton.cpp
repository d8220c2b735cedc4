/*
 * Runs the Newton solve and the polish through visit_state, which picks the state's concrete type
 * once, outside the iteration loops.
 */
#include "equilibrium/saturation_newton.hpp"

#include "equilibrium/saturation_newton_steps.hpp"

namespace vlefit {

// One visit per solve: the steps run on the family's own state.
PolishedSaturation polish_saturation(const FluidState& state, double tolerance, const DensityGuess& answer) {
    return visit_state(state, [&](const auto& s) { return saturation_newton_detail::polish_saturation(s, tolerance, answer); });
}

// Evaluates neither phase at the start, so both must come from this same state: every chord step
// divides by their p_rho.
PolishedSaturation polish_saturation(const FluidState& state, double tolerance, const NewtonPhase& liquid,
                                     const NewtonPhase& vapour) {
    return visit_state(state, [&](const auto& s) {
        return saturation_newton_detail::polish_saturation(s, tolerance, liquid, vapour);
    });
}

// Without convergence the returned phases stay zero, but eos_calls still counts the evaluations
// spent.
NewtonSaturation newton_saturation(const FluidState& state, double tolerance, const DensityGuess& start) {
    return visit_state(state, [&](const auto& s) { return saturation_newton_detail::newton_saturation(s, tolerance, start); });
}

}  // namespace vlefit
