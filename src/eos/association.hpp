// Wertheim first-order association contribution in the closed forms of the
// 2B, 3B and 4C bonding schemes.
//
// Sources: W. G. Chapman, K. E. Gubbins, G. Jackson and M. Radosz, Ind. Eng.
// Chem. Res. 29 (1990) 1709 (a_assoc = sum over sites of ln X - X/2 + 1/2,
// with the bonding strength over g_hs(d)); S. H. Huang and M. Radosz, Ind.
// Eng. Chem. Res. 29 (1990) 2284 (the bonding schemes and the closed forms of
// the site fraction X, their Table 7).
#pragma once

namespace vlefit {

// Association part of A_res/(NkT) per molecule and its part of Z - 1,
// z_assoc = rho d(a_assoc)/drho at constant T.
template <class S>
struct AssociationResultT {
    S a_assoc = 0.0;
    S z_assoc = 0.0;
};
using AssociationResult = AssociationResultT<double>;

// rho_star: reduced molecular density rho N_A sigma^3; eta: segment packing
// fraction (proportional to rho_star at fixed T); sigma_A in A; epsilon_K in K.
// Site counts other than 2, 3 and 4 give zeros (no association). S: double,
// DensityDual or StateJet (eos/jet.hpp); a jet at zero density (its value
// zero, its derivatives not) gets the exact derivatives of a_assoc, while its
// z_assoc there is not defined.
template <class S, class P>
AssociationResultT<S> association_term(const S& T_K, const S& rho_star, const S& eta, const P& sigma_A,
                                       const P& kappa, const P& epsilon_K, int site_count);
inline AssociationResult association_term(double T_K, double rho_star, double eta, double sigma_A,
                                          double kappa, double epsilon_K, int site_count) {
    return association_term<double>(T_K, rho_star, eta, sigma_A, kappa, epsilon_K, site_count);
}

}  // namespace vlefit
