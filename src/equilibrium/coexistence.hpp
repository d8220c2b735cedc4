// Continuation of the pure model fluid's coexistence curve in temperature:
// each equilibrium solved from its neighbour's answer and kept only when it
// is a stable two-phase equilibrium on the same branch as that neighbour.
#pragma once

#include <cmath>
#include <optional>

#include "equilibrium/saturation.hpp"

namespace vlefit {

// One physical two-phase equilibrium of the model.
struct CoexistencePoint {
    double T_K = 0.0;
    DensityGuess reduced;     // liquid and vapour, molecules per sigma^3
    double rho_liquid = 0.0;  // mol/cm^3
    double rho_vapour = 0.0;  // mol/cm^3
    double p_kPa = 0.0;       // saturation pressure (the vapour side's)
};

// Settings of the continuation.
struct ContinuationSettings {
    // A step is on the neighbour's branch when each phase density moves by at
    // most this fraction of the neighbour's density gap (rho_l - rho_v), in
    // the direction of the step (the liquid thins and the vapour densifies
    // as T rises).
    double max_density_move = 0.25;
    // A solved seed reproduces the answer it started from within this
    // relative difference in both densities.
    double same_state = 1e-6;
    // Failed steps are halved at most this many times before the branch
    // is given up.
    int halvings = 6;
};

// The equilibrium at T_K from reduced densities `start` (e.g. the answer of a
// data point of a fit), solved without the model-based search: none when the
// solve does not end on a physical equilibrium or moves off the start by more
// than settings.same_state.
std::optional<CoexistencePoint> coexistence_from(const FluidModel& model, double T_K,
                                                 const DensityGuess& start,
                                                 const SolveSettings& solve,
                                                 const ContinuationSettings& settings = {});

// The equilibrium at T_K continued from `neighbour`: solved from its answer,
// none unless physical and on its branch (see ContinuationSettings).
std::optional<CoexistencePoint> continue_coexistence(const FluidModel& model,
                                                     const CoexistencePoint& neighbour, double T_K,
                                                     const SolveSettings& solve,
                                                     const ContinuationSettings& settings = {});

// Whether `next` lies on the branch of `neighbour` (the test of
// continue_coexistence).
bool on_branch_of(const CoexistencePoint& neighbour, const CoexistencePoint& next,
                  const ContinuationSettings& settings = {});

// Steps from `from` to T_target_K: the whole step first; a failed step is
// halved and the walk goes on from the last state reached with the halved
// step, at most settings.halvings failures in all (so at most
// 2^halvings states). `visit` is called with every state reached, the
// target's last. Returns whether the target was reached.
template <class Visit>
bool walk_coexistence(const FluidModel& model, const CoexistencePoint& from, double T_target_K,
                      const SolveSettings& solve, const ContinuationSettings& settings,
                      Visit&& visit) {
    CoexistencePoint here = from;
    double step = T_target_K - from.T_K;
    int failures = 0;
    while (here.T_K != T_target_K) {
        // Within rounding of the target (halved steps add up to it only
        // within an ulp or so), the step goes to the target itself.
        const bool last_step = std::abs(T_target_K - here.T_K) <= std::abs(step) * (1.0 + 1e-9);
        const double T_K = last_step ? T_target_K : here.T_K + step;
        const std::optional<CoexistencePoint> next =
            continue_coexistence(model, here, T_K, solve, settings);
        if (!next) {
            if (++failures > settings.halvings) return false;
            step = 0.5 * (T_K - here.T_K);
            continue;
        }
        here = *next;
        visit(here);
    }
    return true;
}

}  // namespace vlefit
