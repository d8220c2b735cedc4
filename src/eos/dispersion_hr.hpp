// Chen-Kreglewski (HR) dispersion contribution.
//
// Sources: S. S. Chen and A. Kreglewski, Ber. Bunsenges. Phys. Chem. 81
// (1977) 1048 (the double series in u/kT and eta/tau with the universal
// constants D_ij); S. H. Huang and M. Radosz, Ind. Eng. Chem. Res. 29 (1990)
// 2284 (its use per segment, a = m sum D_ij (u/kT)^i (eta/tau)^j, with
// u = u0 (1 + e/kT)).
#pragma once

#include "eos/constants.hpp"
#include "eos/term_derivatives.hpp"

namespace vlefit {

// Packing fraction of close-packed spheres, tau = (pi/6) sqrt(2), formed in
// double precision from the ten-digit pi: 0.7404804897897478. Deliberately not
// the five-digit 0.74048 used for the segment diameter.
inline constexpr double hr_tau = (constants::pi / 6.0) * 1.4142135623730951;

// The universal constants D_ij, i = 1..4 (power of u/kT), j = 1..9 (power of
// eta/tau), each held in single precision and widened to double.
// Indexed hr_d_table[i-1][j-1].
extern const double hr_d_table[4][9];

// Dispersion A/(NkT) per molecule (the factor m is applied here) and its eta
// derivative. u0_K and e_ii_K in K, T_K in K.
// S: double, DensityDual or StateJet (eos/jet.hpp).
template <class S, class P>
TermDerivativesT<S> dispersion_hr(const P& m, const S& eta, const P& u0_K, const P& e_ii_K, const S& T_K);
inline TermDerivatives dispersion_hr(double m, double eta, double u0_K, double e_ii_K, double T_K) {
    return dispersion_hr<double>(m, eta, u0_K, e_ii_K, T_K);
}

// d^2 a/deta^2 of the HR dispersion term.
double dispersion_hr_eta_eta(double m, double eta, double u0_K, double e_ii_K, double T_K);

}  // namespace vlefit
