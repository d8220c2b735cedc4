// Wertheim first-order association contribution in the closed forms of the
// 2B, 3B and 4C bonding schemes.
#pragma once

namespace vlefit {

// Association part of A_res/(NkT) per molecule and its part of Z - 1,
// z_assoc = rho d(a_assoc)/drho at constant T.
struct AssociationResult {
    double a_assoc = 0.0;
    double z_assoc = 0.0;
};

// rho_star: reduced molecular density rho N_A sigma^3; eta: segment packing
// fraction (proportional to rho_star at fixed T); sigma_A in A; epsilon_K in K.
// Site counts other than 2, 3 and 4 give zeros (no association).
AssociationResult association_term(double T_K, double rho_star, double eta, double sigma_A,
                             double kappa, double epsilon_K, int site_count);

}  // namespace vlefit
