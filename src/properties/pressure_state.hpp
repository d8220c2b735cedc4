// The single-phase state of the model at a given temperature and pressure:
// the density root of p(T, rho) = p that is stable (lowest Gibbs energy)
// among the mechanically stable roots.
#pragma once

#include "models/fluid_model.hpp"

namespace vlefit {

struct PressureState {
    bool found = false;
    double rho_mol_per_cc = 0.0;
    int roots = 0;  // mechanically stable roots found (1 in a single-phase region, 2 inside the two-phase dome)
    // With two roots: whether the state chosen is the denser one (a liquid).
    bool dense = false;
};

// Every sign change of p(eta) - p_kPa on a grid of packing fractions from
// 1e-12 to 0.7 (geometric below 0.01, then linear) is refined by the
// equation solver in ln eta to the relative tolerance 1e-13; roots with
// (dp/drho)_T > 0 compete by their molar Gibbs energy, a_res + Z + ln rho
// (the ideal-gas terms of one temperature cancel). Not found: no root (a
// pressure above the model's at close packing, or a non-positive one).
PressureState density_at_pressure(const FluidModel& model, double T_K, double p_kPa);

}  // namespace vlefit
