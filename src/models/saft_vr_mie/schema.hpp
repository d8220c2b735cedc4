// The parameter schema of the SAFT-VR Mie family, as plain data: for each
// parameter its name, unit, meaning, the bounds a fit starts with, the range
// the equation of state accepts, whether a fit adjusts it unless told, and
// its name in the parameter files of other tools.
#pragma once

#include <cstddef>

namespace vlefit::saft_vr_mie {

struct ParameterSchema {
    const char* name;         // as in Parameters
    const char* unit;         // "" for a pure number
    const char* description;
    double lower;             // default bounds of a fit
    double upper;
    double accepted_min;      // the range a_res accepts (see can_evaluate)
    double accepted_max;
    bool fitted_by_default;   // false: held at its value unless asked
    const char* feos_name;    // FeOs saftvrmie pure record
    const char* clapeyron_name;  // Clapeyron SAFTVRMie like (or assoc) file column
    const char* teqp_name;    // teqp "SAFT-VR-Mie" coefficients
};

// The other tools' units differ: Clapeyron stores sigma in A in its like
// file and the bonding volume in m^3 in its assoc file; teqp stores sigma in
// m, and the association energy in J/mol and the bonding volume in m^3 in its
// association block; FeOs stores sigma in A and the association energy in its
// association record ("epsilon_k_ab"), with a site geometry rc_ab instead of
// a bonding volume (so no FeOs name for K_AB_A3). The accepted ranges are
// open at their ends (lambda_a > 4: the integral J of the perturbation terms
// has a removable 0/0 at lambda = 4).
inline constexpr double infinity = 1.0e300;
inline constexpr ParameterSchema parameter_schema[] = {
    {"m", "", "segments per molecule", 1.0, 10.0, 1.0, infinity, true, "m", "segment", "m"},
    {"sigma_A", "A", "segment diameter", 2.5, 6.0, 0.0, infinity, true, "sigma", "sigma", "sigma_m"},
    {"epsilon_K", "K", "depth of the Mie potential over k_B", 100.0, 800.0, 0.0, infinity, true, "epsilon_k",
     "epsilon", "epsilon_over_k"},
    {"lambda_r", "", "repulsive exponent of the Mie potential", 8.0, 40.0, 6.0, infinity, true, "lr", "lambda_r",
     "lambda_r"},
    {"lambda_a", "", "attractive exponent of the Mie potential", 5.0, 7.0, 4.0, infinity, false, "la",
     "lambda_a", "lambda_a"},
    {"epsilon_AB_K", "K", "association energy over k_B", 500.0, 5000.0, 0.0, infinity, true, "epsilon_k_ab",
     "epsilon_assoc", "epsilon_HB / J/mol"},
    {"K_AB_A3", "A^3", "bonding volume of an association site pair", 1.0, 400.0, 0.0, infinity, true, "",
     "bondvol", "K_HB / m^3"},
};
inline constexpr std::size_t parameter_count = sizeof(parameter_schema) / sizeof(parameter_schema[0]);

}  // namespace vlefit::saft_vr_mie
