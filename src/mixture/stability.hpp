// Phase stability of a mixture at given temperature and pressure by the
// tangent-plane criterion: a phase of composition z is stable when no trial
// phase w has a negative tangent-plane distance
//   tpd(w) = sum_i w_i (ln w_i + ln phi_i(w) - ln z_i - ln phi_i(z)).
// The distance is minimised from several trial phases (M. L. Michelsen,
// Fluid Phase Equilib. 9 (1982) 1, "The isothermal flash problem. Part I.
// Stability", sec. 3: the modified distance tm(W) = 1 + sum_i W_i (ln W_i +
// ln phi_i(W) - d_i - 1) of unnormalised amounts W, whose stationary points
// have tm = 1 - sum W; its successive substitution ln W_i = d_i - ln phi_i(W)
// (eq. 19) and, after a few substitutions, Newton's method in the variables
// alpha_i = 2 sqrt(W_i), whose Hessian is nearly the identity (eq. 28),
// with the exact composition derivatives of ln phi). The trials: a
// vapour-like and a liquid-like one from Wilson's K-factors (G. M. Wilson,
// 65th AIChE National Meeting, 1968: ln K_i = ln(pc_i / p) + 5.373 (1 +
// omega_i)(1 - Tc_i / T)) and one nearly pure in each component. Every trial
// phase takes the density root of lower Gibbs energy at its composition.
#pragma once

#include <string>
#include <vector>

#include "mixture/phase_density.hpp"
#include "models/saft/mixture_model.hpp"

namespace vlefit {

// The pure components' critical temperature and pressure and acentric
// factor, as the model gives them (for Wilson's K-factors only: starting
// values, never results).
struct CriticalConstants {
    std::vector<double> Tc_K, pc_kPa, omega;
};

// From each component's critical point and its vapour pressure at 0.7 Tc; a
// component whose critical point is not found gets estimates from its
// segment energy and number.
CriticalConstants critical_constants(const PcSaftMixture& mixture);

// Wilson's K_i = y_i / x_i at T and p.
std::vector<double> wilson_k(const CriticalConstants& c, double T_K, double p_kPa);

// A phase at (T, p) of composition x: the density root of lower Gibbs
// energy (or of the kind asked for), its fugacity coefficients and its
// reduced Gibbs energy g = sum_i x_i (ln x_i + ln phi_i) (G/RT less the
// ideal-gas terms common to all phases at T and p).
struct MixturePhaseState {
    bool found = false;     // a density root exists
    double rho = 0.0;       // mol/cm^3
    MixturePhase kind = MixturePhase::liquid;  // the root taken (the densest or the least dense)
    bool single_root = false;  // both searches found the same root
    MixtureFugacity fugacity;
    double g = 0.0;
};

MixturePhaseState mixture_phase_at(const PcSaftMixtureState& state, double p_kPa, const double* x,
                                   long* eos_calls = nullptr);
MixturePhaseState mixture_phase_at(const PcSaftMixtureState& state, double p_kPa, const double* x,
                                   MixturePhase kind, long* eos_calls = nullptr);

// The reduced Gibbs energy of a phase.
double reduced_gibbs_energy(const double* x, const std::vector<double>& ln_phi);

struct StabilitySettings {
    int substitutions = 8;        // successive substitutions before Newton's method
    int max_iterations = 60;      // of each trial, both methods together
    double tolerance = 1e-10;     // on the largest |d tm / d alpha_i|
    double unstable_below = -1e-8;  // tm at a stationary point below this: unstable
    double trivial_distance = 1e-6;  // sum_i (ln w_i - ln z_i)^2 below this: the trivial solution
    long* eos_calls = nullptr;
};

struct StabilityTrialResult {
    std::vector<double> w;  // normalised composition of the stationary point
    double tm = 0.0;        // 1 - sum W
    double tpd = 0.0;       // sum_i w_i (ln w_i + ln phi_i(w) - d_i) = ln(sum W) there
    double rho = 0.0;       // its density
    MixturePhase kind = MixturePhase::liquid;
    bool converged = false;
    bool trivial = false;   // found the phase itself
    int iterations = 0;
    std::string origin;     // "Wilson vapour", "Wilson liquid", "pure 2", ...
};

enum class StabilityStatus {
    stable,     // every trial converged to the phase itself or to tm >= unstable_below
    unstable,   // a trial has tm < unstable_below
    failed,     // the phase has no density root at (T, p), or z is not a composition
};

const char* stability_status_name(StabilityStatus status);

struct StabilityResult {
    StabilityStatus status = StabilityStatus::failed;
    double min_tm = NAN;        // the lowest tm of a converged non-trivial trial (NaN: none)
    StabilityTrialResult best;  // that trial
    std::vector<StabilityTrialResult> trials;
    std::string message;
};

// Stability of the phase z at (T, p) (the state's T), at the density
// rho_z (mol/cm^3; 0: the root of lower Gibbs energy). `critical` gives the
// Wilson trials (empty: critical_constants of the mixture is computed).
StabilityResult tangent_plane_stability(const PcSaftMixture& mixture, const PcSaftMixtureState& state,
                                        double p_kPa, const std::vector<double>& z, double rho_z = 0.0,
                                        const CriticalConstants* critical = nullptr,
                                        const StabilitySettings& settings = {});

}  // namespace vlefit
