// The parameter schema of the SAFT-VR Mie family, as plain data: for each
// parameter its name, unit, meaning, the bounds a fit starts with, the range
// the equation of state accepts, whether a fit adjusts it unless told, its
// name in the parameter files of other tools, and where a released bound goes.
#pragma once

#include <cstddef>

namespace vlefit::saft_vr_mie {

struct ParameterSchema {
    const char* name;         // as in Parameters
    const char* unit;         // "" for a pure number
    const char* description;
    double lower;             // default bounds of a fit
    double upper;
    // The closed range a start, a bound or a held value must lie in. Its
    // ends may themselves be refused by can_evaluate (sigma_A = 0,
    // lambda_a = 4): the model's own limits are open, and a coupled one
    // (lambda_r > lambda_a) is can_evaluate's alone.
    double accepted_min;
    double accepted_max;
    bool fitted_by_default;   // false: held at its value unless asked
    const char* feos_name;    // FeOs saftvrmie pure record
    const char* clapeyron_name;  // Clapeyron SAFTVRMie like (or assoc) file column
    const char* teqp_name;    // teqp "SAFT-VR-Mie" coefficients
    // Where a default bound is released to, to see what the data alone give;
    // none where the default bound is a limit of the model (m >= 1).
    bool has_released_lower;
    double released_lower;
    bool has_released_upper;
    double released_upper;
};

// The other tools' units differ: Clapeyron stores sigma in A in its like
// file, and the association energy in K and the bonding volume in m^3 in its
// assoc file; teqp stores sigma in m, and its SAFT-VR-Mie model has no
// association term; FeOs stores sigma in A and the association energy in its
// association record ("epsilon_k_ab"), with a site geometry rc_ab instead of
// a bonding volume (so no FeOs name for K_AB_A3). The model's limits are
// open (lambda_a > 4: the integral J of the perturbation terms has a
// removable 0/0 at lambda = 4; lambda_r > lambda_a > 4, so lambda_r too
// exceeds 4).
inline constexpr double infinity = 1.0e300;
inline constexpr ParameterSchema parameter_schema[] = {
    {"m", "", "segments per molecule", 1.0, 10.0, 1.0, infinity, true, "m", "segment", "m", false, 0.0, true,
     60.0},
    {"sigma_A", "A", "segment diameter", 2.5, 6.0, 0.0, infinity, true, "sigma", "sigma", "sigma_m", true, 1.0,
     true, 12.0},
    {"epsilon_K", "K", "depth of the Mie potential over k_B", 100.0, 800.0, 0.0, infinity, true, "epsilon_k",
     "epsilon", "epsilon_over_k", true, 10.0, true, 3000.0},
    {"lambda_r", "", "repulsive exponent of the Mie potential", 8.0, 40.0, 4.0, infinity, true, "lr", "lambda_r",
     "lambda_r", true, 6.5, true, 100.0},
    {"lambda_a", "", "attractive exponent of the Mie potential", 5.0, 7.0, 4.0, infinity, false, "la",
     "lambda_a", "lambda_a", true, 4.5, true, 10.0},
    {"epsilon_AB_K", "K", "association energy over k_B", 500.0, 5000.0, 0.0, infinity, true, "epsilon_k_ab",
     "epsilon_assoc", "", true, 0.0, true, 10000.0},
    {"K_AB_A3", "A^3", "bonding volume of an association site pair", 1.0, 400.0, 0.0, infinity, true, "",
     "bondvol", "", true, 0.0, true, 5000.0},
};
inline constexpr std::size_t parameter_count = sizeof(parameter_schema) / sizeof(parameter_schema[0]);

}  // namespace vlefit::saft_vr_mie
