// Hard-chain compressibility expression entering the second-order PC
// dispersion term: C1 = (1 + Z_hc + rho dZ_hc/drho)^-1.
//
// Source: J. Gross and G. Sadowski, Ind. Eng. Chem. Res. 40 (2001) 1244,
// eq. A.11 (C1) and eq. A.31 (C2 = dC1/deta).
#pragma once

namespace vlefit {

template <class S>
struct C1TermsT {
    S inv_c1 = 1.0;  // X = 1/C1 = 1 + Z_hc + rho dZ_hc/drho
    S c1_eta = 0.0;  // dC1/deta = -X'/X^2
};
using C1Terms = C1TermsT<double>;

// S: double, DensityDual or StateJet (eos/jet.hpp).
template <class S, class P>
C1TermsT<S> pc_c1_terms(const P& m, const S& eta);

// d^2 C1/deta^2 = -X''/X^2 + 2 X'^2/X^3.
double pc_c1_eta_eta(double m, double eta);

// The same from the already computed pc_c1_terms(m, eta).
double pc_c1_eta_eta(double m, double eta, const C1Terms& c);

}  // namespace vlefit
