// The parameters of a pure SAFT-VR Mie fluid, and the exact SI constants the
// family works with.
#pragma once

namespace vlefit::saft_vr_mie {

// The constants of the 2019 SI, exact by definition: a set exported to
// another tool evaluates there to the last digits.
inline constexpr double boltzmann_J_per_K = 1.380649e-23;
inline constexpr double avogadro_per_mol = 6.02214076e23;
// Molecules per A^3 of one mol/cm^3: N_A * 1e-24 (1 cm^3 = 1e24 A^3).
inline constexpr double avogadro_per_mol_A3_per_cc = 6.02214076e-1;
// Full-precision pi (a new family: none of the first family's stored digits).
inline constexpr double pi = 3.14159265358979323846;

// Association sites of a molecule: none; 2B (one site of each of two kinds);
// 3B (two sites of one kind, one of the other); 4C (two of each).
enum class SiteScheme { none = 0, two_b = 2, three_b = 3, four_c = 4 };

struct Parameters {
    double m = 1.0;              // segments per molecule
    double sigma_A = 0.0;        // segment diameter, A
    double epsilon_K = 0.0;      // depth of the Mie potential over k_B, K
    double lambda_r = 12.0;      // repulsive exponent
    double lambda_a = 6.0;       // attractive exponent
    double epsilon_AB_K = 0.0;   // association energy over k_B, K
    double K_AB_A3 = 0.0;        // bonding volume, A^3
    SiteScheme sites = SiteScheme::none;
};

// Whether a_res is defined for the parameters: at least one segment, positive
// size and energy, 4 < lambda_a < lambda_r (the integrals I and J of the
// perturbation terms diverge at lambda = 3 and J is 0/0 at lambda = 4),
// non-negative association parameters. NaNs fail every comparison.
inline bool can_evaluate(const Parameters& p) {
    return p.m >= 1.0 && p.sigma_A > 0.0 && p.epsilon_K > 0.0 && p.lambda_a > 4.0 && p.lambda_r > p.lambda_a &&
           p.epsilon_AB_K >= 0.0 && p.K_AB_A3 >= 0.0;
}

}  // namespace vlefit::saft_vr_mie
