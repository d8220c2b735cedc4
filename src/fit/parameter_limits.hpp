// The ranges where the model is defined and the physics makes sense: what a
// deck may hold, what bounds may be set, where a fitted set is a result.
#pragma once

#include <cstdint>

namespace vlefit {

// Accepted ranges; the README's "Accepted values" table lists the same.
namespace deck_limits {
inline constexpr double v00_min = 0.1;        // cm^3/mol: a segment diameter of 0.62 A
inline constexpr double v00_max = 1000.0;     // cm^3/mol: a segment diameter of 13 A
inline constexpr double u0_max = 10000.0;     // K
inline constexpr double m_min = 0.001;
inline constexpr double m_max = 1000.0;
inline constexpr int32_t max_iterations_max = 10000;  // bounds the call budget iterations * (N + 1)
inline constexpr double T_max = 10000.0;      // K
inline constexpr double rho_max = 1.0;        // mol/cm^3, denser than any liquid
}  // namespace deck_limits

// Accepted starts and bounds of the model inputs a fit file fits (moment,
// polar fraction 0 .. 1, e_ii/k); the default box (default_bounds) lies
// within them.
namespace model_input_limits {
inline constexpr double moment_max = 100.0;     // debye or debye*A
inline constexpr double e_ii_min_K = -1000.0;   // K
inline constexpr double e_ii_max_K = 10000.0;   // K
}  // namespace model_input_limits

}  // namespace vlefit
