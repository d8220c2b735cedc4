// Thermodynamic properties of the model fluid at a state (T, rho) and at
// saturation, from the residual Helmholtz energy and its exact derivatives
// (eos_derivatives), with an ideal-gas heat capacity for the total caloric
// properties.
//
// Residual properties are relative to the ideal gas at the same temperature
// and density (the natural variables of the Helmholtz energy). The gas
// constant is the model's own, R = 82.0535 cm^3 atm/(mol K) x 101.325 kPa/atm
// = 8.3140709 J/(mol K), so that p = Z rho R T is the model's pressure and
// the Clapeyron equation holds within the model; the ideal-gas heat capacity
// keeps the R of its own fit.
#pragma once

#include <cmath>

#include "models/fluid_model.hpp"
#include "equilibrium/saturation.hpp"
#include "properties/ideal_gas.hpp"

namespace vlefit {

// The model's gas constant in the units the properties use.
inline constexpr double model_gas_constant_cc_kPa_per_mol_K = constants::gas_constant_cc_atm * constants::kpa_per_atm;
inline constexpr double model_gas_constant_J_per_mol_K = model_gas_constant_cc_kPa_per_mol_K * 1e-3;

// What the caloric properties need of the fluid besides the model.
struct FluidConstants {
    IdealGasHeatCapacity cp0;               // not given: the totals below are NaN
    double molar_mass_g_per_mol = NAN;      // for the speed of sound
};

struct StateProperties {
    double T_K = 0.0;
    double rho_mol_per_cc = 0.0;
    double rho_star = 0.0;                  // reduced density of the model
    double p_kPa = 0.0;                     // the model's pressure
    double Z = 1.0;                         // compressibility factor
    // Residual (same T and rho as the ideal gas):
    double a_res = 0.0;                     // A_res/(RT)
    double s_res_J_per_mol_K = 0.0;
    double u_res_kJ_per_mol = 0.0;
    double h_res_kJ_per_mol = 0.0;
    double g_res_kJ_per_mol = 0.0;          // A_res + pV - RT = RT (a_res + Z - 1)
    double ln_fugacity_coefficient = 0.0;   // a_res + Z - 1 - ln Z
    double cv_res_J_per_mol_K = 0.0;
    double cp_res_J_per_mol_K = 0.0;        // cp - cp0
    // Mechanical:
    double dp_drho_kPa_cc_per_mol = 0.0;    // (dp/drho)_T
    double dp_dT_kPa_per_K = 0.0;           // (dp/dT)_rho
    double isothermal_compressibility_per_kPa = 0.0;
    // Total, with the ideal-gas heat capacity (NaN without it; the speed of
    // sound NaN without a molar mass and inside the spinodal, (dp/drho)_T <= 0):
    double cp0_J_per_mol_K = NAN;
    double cv_J_per_mol_K = NAN;
    double cp_J_per_mol_K = NAN;
    double speed_of_sound_m_per_s = NAN;
    double joule_thomson_K_per_kPa = NAN;   // (dT/dp)_h
};

// The properties at T_K (K) and molar density rho_mol_per_cc (mol/cm^3, > 0).
// No range is checked: a packing fraction of 1 or more gives non-finite values.
StateProperties state_properties(const FluidModel& model, double T_K, double rho_mol_per_cc,
                                 const FluidConstants& fluid = {});

// Second virial coefficient B(T) = lim (Z - 1)/rho at zero density, cm^3/mol:
// exactly the density derivative of a_res at rho = 0 (not a difference).
double second_virial_cc_per_mol(const FluidModel& model, double T_K);

// The coexisting phases at T_K and the enthalpy of vaporization. The
// equilibrium is the saturation solve's (solve_saturation_point from `start`
// with the vapour-pressure retries and the model-based fallback); when it is
// not physical (status) the properties are NaN.
struct SaturationProperties {
    PointStatus status = PointStatus::failed;
    double T_K = 0.0;
    double p_kPa = NAN;                     // the vapour pressure (the vapour phase's pressure)
    StateProperties liquid, vapour;
    double hvap_kJ_per_mol = NAN;           // h_V - h_L
    double svap_J_per_mol_K = NAN;          // s_V - s_L
};

SaturationProperties saturation_properties(const FluidModel& model, double T_K,
                                           const FluidConstants& fluid = {},
                                           const SolveSettings& settings = {},
                                           const DensityGuess& start = {});

}  // namespace vlefit
