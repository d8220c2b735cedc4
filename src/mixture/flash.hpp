// The isothermal-isobaric flash of a mixture's feed z at (T, p), and the
// three-phase pressure of a binary at T.
//
// The flash (M. L. Michelsen, Fluid Phase Equilib. 9 (1982) 21, "The
// isothermal flash problem. Part II. Phase-split calculation"): the feed's
// stability first (stability.hpp); a stable feed is one phase. Otherwise
// the split starts from the unstable trial, K_i = w_i / z_i, and successive
// substitution ln K_i = ln phi_i(A) - ln phi_i(B) (eq. 4) with the
// Rachford-Rice equation sum_i z_i (K_i - 1) / (1 + beta (K_i - 1)) = 0 for
// the phase fraction solved inside (H. H. Rachford and J. D. Rice, J. Pet.
// Technol. 4 (1952) 19; by Newton's method kept within the bracket of its
// poles) until the K-factors change by less than a switch value, then
// Newton's method on the Gibbs energy in the amounts of phase B (eqs. 21-24;
// the Hessian from the exact n d ln phi_i / d n_j of both phases, each step
// kept inside 0 < n_B < z and shortened while the Gibbs energy rises) to
// equal fugacities at rounding level. Each phase takes the density root of
// lower Gibbs energy; a split of two liquid roots is liquid-liquid.
//
// The three-phase pressure of a binary at T: two liquids and a vapour of
// equal fugacities, from the liquid-liquid split of a feed at a pressure
// above it and the bubble point of the first liquid, solved by cminpack's
// hybrid method in the mole fractions (as logits) and ln p.
#pragma once

#include <string>
#include <vector>

#include "mixture/stability.hpp"

namespace vlefit {

enum class FlashStatus {
    one_phase,       // the feed is stable
    vapour_liquid,   // two phases, one of them on its vapour root
    liquid_liquid,   // two phases on liquid roots
    failed,          // unstable feed, but no split was converged (message)
    invalid,         // the inputs are outside the model's range
};

// "one-phase", "vapour-liquid", "liquid-liquid", "failed", "invalid".
const char* flash_status_name(FlashStatus status);

struct FlashPhase {
    MixturePhase kind = MixturePhase::liquid;
    double fraction = 0.0;     // moles of the phase per mole of feed
    std::vector<double> x;     // mole fractions
    double rho = 0.0;          // mol/cm^3
    std::vector<double> ln_phi;
};

struct FlashSettings {
    StabilitySettings stability;
    int substitutions = 100;         // at most, before Newton's method
    double newton_switch = 1e-3;     // largest |change of ln K| of a substitution that hands over
    int newton_iterations = 40;
    double tolerance = 1e-12;        // largest |ln f_i(A) - ln f_i(B)| of the answer
    long* eos_calls = nullptr;
};

struct FlashResult {
    FlashStatus status = FlashStatus::failed;
    double T_K = NAN;
    double p_kPa = NAN;
    // One phase (fraction 1) or two, the less dense first; empty when
    // failed or invalid.
    std::vector<FlashPhase> phases;
    double g = NAN;        // sum over phases of fraction * reduced Gibbs energy (stability.hpp)
    double g_feed = NAN;   // the feed's as one phase
    double largest_fugacity_difference = NAN;  // max_i |ln f_i(A) - ln f_i(B)| (two phases)
    StabilityResult stability;
    int substitutions = 0;
    int newton_iterations = 0;
    std::string message;
};

FlashResult tp_flash(const PcSaftMixture& mixture, double T_K, double p_kPa, const std::vector<double>& z,
                     const FlashSettings& settings = {}, const CriticalConstants* critical = nullptr);

// The solution x of the Rachford-Rice equation in the bracket of its poles
// (NaN when every K is above 1 or every K below 1, or K is not finite and
// positive).
double rachford_rice(const std::vector<double>& z, const std::vector<double>& K);

enum class ThreePhaseStatus {
    solved,     // two liquids and a vapour of equal fugacities
    not_found,  // no liquid-liquid split above the vapour pressures, or the solve ended elsewhere
    invalid,    // not a binary, or T not positive and finite
};

const char* three_phase_status_name(ThreePhaseStatus status);

struct ThreePhaseEquilibrium {
    ThreePhaseStatus status = ThreePhaseStatus::not_found;
    double T_K = NAN;
    double p_kPa = NAN;
    std::vector<double> x_liquid1, x_liquid2, y;  // the liquid poorer in component 1 first
    double rho_liquid1 = NAN, rho_liquid2 = NAN, rho_vapour = NAN;
    double largest_fugacity_difference = NAN;
    std::string message;
};

ThreePhaseEquilibrium binary_three_phase_pressure(const PcSaftMixture& mixture, double T_K,
                                                  const FlashSettings& settings = {},
                                                  const CriticalConstants* critical = nullptr);

}  // namespace vlefit
