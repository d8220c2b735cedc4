// Dipolar and quadrupolar segment contributions (perturbation theory of polar
// hard spheres in the Pade form). Both are per segment: the assembly weights
// them by m.
#pragma once

namespace vlefit {

// Polar part of A_res/(NkT) per segment and its part of Z - 1 per segment,
// z_polar = rho d(a_polar)/drho at constant T.
struct PolarResult {
    double a_polar = 0.0;
    double z_polar = 0.0;
};

// Everything the polar terms need besides the density.
struct PolarInputs {
    double T_K = 0.0;      // temperature, K
    double u0_K = 0.0;     // segment energy u0/k, K (enters the T-dependent diameter)
    double sigma_A = 0.0;  // temperature-independent segment diameter, A
    double m = 0.0;        // segment number
    double xp = 0.0;       // fraction of segments carrying the moment, 0..1
    double moment = 0.0;   // dipole moment in debye, or quadrupole moment in debye*A
};

// Dipolar term, per segment.
PolarResult dipolar_term(double rho_star, const PolarInputs& in);

// Core of the dipolar term from the reduced segment density rho, the dipole
// fraction x and the reduced temperature T* = 1/mu*^2.
PolarResult dipolar_core(double rho, double x, double T_star);

// Quadrupolar term, per segment.
PolarResult quadrupolar_term(double rho_star, const PolarInputs& in);

}  // namespace vlefit
