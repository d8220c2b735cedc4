// Physical and model constants shared by the equation of state, the
// saturation solve and the residual function.
//
// Several values are deliberately not the most accurate ones available: the
// model's published parameters were obtained with exactly these numbers, and
// results are reproduced to the last digit only when they are used as stored.
#pragma once

namespace vlefit::constants {

// pi written with ten significant digits; differs from full-precision pi by
// 4.1e-10. Used for sigma, eta and the packing-fraction guard.
inline constexpr double pi = 3.141592654;

// Avogadro's number in units of 1e24 per mole: turns cm^3/mol into
// A^3 per molecule (1 cm^3 = 1e24 A^3).
inline constexpr double avogadro_e24 = 0.602252;

// Packing fraction of close-packed spheres, pi*sqrt(2)/6 to five digits; used
// only in the segment diameter from v00.
inline constexpr double close_packing = 0.74048;

// Temperature coefficient of the segment diameter, d = sigma*(1 - 0.12
// exp(-3 u0/T)). Held in single precision: the value used is
// 0.11999999731779099, not the double nearest to 0.12.
inline constexpr double diameter_coefficient = static_cast<double>(0.12f);

// Gas constant, cm^3 atm / (mol K).
inline constexpr double gas_constant_cc_atm = 82.0535;

// kPa per standard atmosphere: computed pressures are reported in kPa, the
// unit of the input deck's vapour pressures.
inline constexpr double kpa_per_atm = 101.325;

// Boltzmann's constant, J/K (quadrupolar term, which works in SI units).
inline constexpr double boltzmann_J_per_K = 1.3806622169047228e-23;

}  // namespace vlefit::constants
