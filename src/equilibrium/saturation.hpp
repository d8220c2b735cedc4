// Vapour-liquid equilibrium of the pure model fluid at one temperature: the
// coexisting liquid and vapour densities (equal pressure and equal chemical
// potential) and the saturation pressure.
#pragma once

#include "models/fluid_model.hpp"

namespace vlefit {

// Reduced densities (molecules per sigma^3) from which a solve starts.
struct DensityGuess {
    double liquid = 0.0;
    double vapour = 0.0;
};

// The liquid-like and vapour-like pair every residual evaluation starts from.
inline DensityGuess fixed_start(double m) { return {0.8 / m, 0.001 / m}; }

// Settings of every equation solve of a run.
struct SolveSettings {
    double tolerance = 1e-10;  // relative error bound of the equation solver
    int max_iterations = 100;  // its iteration limit: calls <= max_iterations * (N + 1)
    // true: each attempt is first solved by Newton's method on the exact
    // Jacobian (newton_saturation), and by the hybrid method only when that
    // does not converge to a physical equilibrium; false: the hybrid method
    // alone, the classic run's solve.
    bool newton = false;
    // true: every physical answer is polished by Newton's method until the
    // equilibrium conditions hold to `tolerance` (polish_saturation), and
    // its pressures and densities are the equation of state's there; false:
    // the answer as the equation solver left it (the classic run's).
    bool polish = true;
};

// Retry policy of one family of solves: after a failed attempt the next start
// is answer * answer_weight + previous start * previous_weight.
struct RetryPolicy {
    int attempt_limit;
    double answer_weight;
    double previous_weight;
    // Whether a solve whose attempts all fail locates the equilibrium from
    // the equation of state alone; without, such a point is `failed`.
    bool model_search;
};

// Vapour-pressure points: weights held in single precision (0.4000000059604645
// and 0.6000000238418579 as doubles).
inline constexpr RetryPolicy vapour_pressure_retries{50, static_cast<double>(0.4f),
                                                     static_cast<double>(0.6f), true};
inline constexpr RetryPolicy liquid_density_retries{5, 0.5, 0.5, true};
// A start close to the answer (the same point's answer at nearby
// parameters): one attempt; when it fails the caller solves from its usual
// start with its usual policy.
inline constexpr RetryPolicy warm_start_attempt{1, 0.5, 0.5, false};
// The same with Newton's method alone (settings.newton; no hybrid attempt):
// when it does not converge the point is `failed` with the code no_progress.
inline constexpr RetryPolicy newton_attempt{0, 0.5, 0.5, false};

// Penalties: values far above any relative deviation or scaled equation
// residual of a real solution, so that a solver steps away from such points.
// 100000 in both saturation equations for inadmissible variables (a density
// not positive, or eta >= 1), and in every residual of the fit for a
// parameter set that cannot be evaluated; 10000 in both equations for the
// trivial solution (both variables describe one phase).
inline constexpr double inadmissible_penalty = 100000.0;
inline constexpr double trivial_penalty = 10000.0;

// How the answer of a point was found.
enum class PointStatus {
    solved,          // the equation solver reached a physical equilibrium
    model_search,    // located from the equation of state alone, then polished
    above_critical,  // no van der Waals loop: above the model's critical temperature
    not_stable,      // the solver converged, but not to a stable two-phase equilibrium
    failed,          // every attempt failed and the search found nothing
};

inline bool is_physical(PointStatus s) {
    return s == PointStatus::solved || s == PointStatus::model_search;
}

// The answer of one saturation solve.
struct SaturationPoint {
    PointStatus status = PointStatus::failed;
    int code = 0;                // equation solver's code of the last attempt (0: converged)
    double rho_liquid = 0.0;     // mol/cm^3
    double rho_vapour = 0.0;     // mol/cm^3
    double p_liquid_kPa = 0.0;   // pressure of the liquid phase
    double p_vapour_kPa = 0.0;   // pressure of the vapour phase: the saturation pressure
    DensityGuess next_start;     // where the next point starts: this answer when it is
                                 // physical, otherwise the (usable) start of this solve
    int eos_calls = 0;           // equation-of-state evaluations the solve made
    bool by_newton = false;      // solved by Newton's method (settings.newton) without the hybrid solve
};

// Solves the equilibrium at T_K from `start`. A start without a decimal
// logarithm (not positive or not finite) is replaced by fixed_start(m).
// With settings.newton and the policy's search, a point
// Newton's method does not solve is first scanned for a van der Waals loop:
// without one, and with dp/drho at least 0.01 (reduced; 1 for the ideal
// gas) at the flattest state, the point is above_critical at once with the
// values the search would give it after the retries (the flattest state)
// and code no_progress (Newton's), without the retries. Closer to the
// critical temperature the retries come first as before. The search itself
// then reuses the scan and does not seek a saturation pressure below the
// smallest normal double (reduced p sigma^3/kT): a point whose equilibrium
// would lie there is failed at once.
SaturationPoint solve_saturation_point(const FluidModel& model, double T_K,
                                       const SolveSettings& settings, const DensityGuess& start,
                                       const RetryPolicy& retries);

// The saturation equations in the scaled variables X = (rho*_l 10^n_liquid,
// rho*_v 10^n_vapour): F1 = p_liquid - p_vapour (kPa), F2 = (mu_l - mu_v)/kT;
// the penalties in both for inadmissible or trivial variables.
struct SaturationEquations {
    const FluidModel& model;
    double T_K;
    int n_liquid = 0;  // power-of-ten scale exponent of the liquid variable
    int n_vapour = 0;  // of the vapour variable
};

void saturation_equations(const double X[2], double F[2], const SaturationEquations& equations);

// Power-of-ten exponent n that brings a positive start value s into
// 0.1 < s 10^n < 10: n = -trunc(log10(s)), limited to |n| <= 300 so that
// 10^n stays finite for any finite s.
int scale_exponent(double start_value);

}  // namespace vlefit
