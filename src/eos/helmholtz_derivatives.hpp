// Exact derivatives of the model's residual Helmholtz energy in temperature
// and density, by forward-mode automatic differentiation of the terms
// (second-order jets of eos/jet.hpp through the same templates that give the
// double values).
#pragma once

#include "eos/eos.hpp"

namespace vlefit {

// a = A_res/(NkT) per molecule as a function of T (K) and the reduced
// density rho* (molecules per sigma^3, sigma the temperature-independent
// segment diameter of the model: rho* = rho_molar * reduced_per_molar(model),
// so a derivative in rho* is one in molar density times that constant).
struct HelmholtzDerivatives {
    double a = 0.0;         // a_res, eos_residual's value bit for bit
    double a_T = 0.0;       // da/dT at fixed rho*, 1/K
    double a_rho = 0.0;     // da/drho* at fixed T
    double a_TT = 0.0;      // d2a/dT2, 1/K^2
    double a_rhorho = 0.0;  // d2a/drho*2
    double a_Trho = 0.0;    // d2a/dT drho*, 1/K
    double z_res = 0.0;     // Z - 1 from the terms' own compressibility expressions
                            // (eos_residual's; rho* a_rho up to rounding, except the
                            // dipolar term's, see DEVELOPERS.md)
};

// At T_K (K) and rho_star >= 0; at rho_star = 0 every derivative is the exact
// zero-density limit (a_rho(T, 0) gives the second virial coefficient).
// No range is checked: a packing fraction of 1 gives non-finite results.
HelmholtzDerivatives eos_derivatives(const EosModel& model, double T_K, double rho_star);

}  // namespace vlefit
