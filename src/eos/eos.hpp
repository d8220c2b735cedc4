// Assembly of the residual Helmholtz energy of the SAFT model from its
// contributions: hard sphere, chain, dispersion (HR or PC), association and a
// polar (dipolar or quadrupolar) term.
#pragma once

namespace vlefit {

// Which contributions are present and the fixed and fitted parameters of the
// fluid. Built once per parameter vector; read-only during evaluations.
struct EosModel {
    int dispersion_kind = 0;  // 0: HR dispersion; any other value: PC dispersion
    int polar_kind = 0;       // 1: dipolar, 2: quadrupolar, other: none
    int association = 0;      // 1: association term on, other: off
    int site_count = 0;       // association sites (2, 3 or 4 are modelled)

    double v00 = 0.0;         // segment volume, cm^3/mol
    double u0_K = 0.0;        // segment energy u0/k, K
    double m = 1.0;           // segment number
    double kappa = 0.0;       // association volume
    double epsilon_K = 0.0;   // association energy eps/k, K
    double e_ii_K = 0.0;      // HR temperature parameter e/k, K
    double moment = 0.0;      // dipole (debye) or quadrupole (debye*A) moment
    double xp = 0.0;          // fraction of polar segments

    double sigma_A = 0.0;     // segment_diameter_A(v00), A; set with v00
};

// Temperature-independent segment diameter in A from v00 in cm^3/mol:
// sigma = (6 * 0.74048 * v00 / (pi * N_A))^(1/3), arithmetic order fixed.
double segment_diameter_A(double v00);

// Cube of the diameter ratio d/sigma = 1 - 0.12 exp(-3 u0/T).
double temperature_factor(double u0_K, double T_K);

// Segment packing fraction eta = rho* m pi/6 f, arithmetic order fixed.
double packing_fraction(double rho_star, double m, double f);

struct ResidualProperties {
    double a_res = 0.0;  // A_res/(NkT) per molecule
    double z_res = 0.0;  // Z - 1
};

// Residual properties at temperature T_K (K) and reduced density rho_star
// (molecules per sigma^3). model.sigma_A must hold segment_diameter_A(model.v00).
// No range is checked: a packing fraction of 1 gives non-finite results.
ResidualProperties eos_residual(const EosModel& model, double T_K, double rho_star);

}  // namespace vlefit
