// Hard-sphere (Carnahan-Starling) and chain-formation contributions.
//
// Sources: N. F. Carnahan and K. E. Starling, J. Chem. Phys. 51 (1969) 635
// (the hard-sphere free energy and contact value); W. G. Chapman, K. E.
// Gubbins, G. Jackson and M. Radosz, Ind. Eng. Chem. Res. 29 (1990) 1709, and
// S. H. Huang and M. Radosz, Ind. Eng. Chem. Res. 29 (1990) 2284 (the chain
// term (1 - m) ln g_hs(d) of the segment-chain fluid).
#pragma once

#include "eos/term_derivatives.hpp"

namespace vlefit {

// Carnahan-Starling residual Helmholtz energy per segment,
// a = (4 eta - 3 eta^2) / (1 - eta)^2, and da/deta. S: double, DensityDual or
// StateJet (eos/jet.hpp).
template <class S>
TermDerivativesT<S> hard_sphere_term(const S& eta);

// d^2 a/deta^2 of the hard-sphere term.
double hard_sphere_term_eta_eta(double eta);

// Chain-formation contribution per molecule, (1 - m) ln g_hs(contact), with the
// Carnahan-Starling contact value g = (1 - eta/2) / (1 - eta)^3, and its eta
// derivative.
template <class S, class P>
TermDerivativesT<S> chain_term(const P& m, const S& eta);

// d^2 a/deta^2 of the chain term.
double chain_term_eta_eta(double m, double eta);

// Both terms with their second derivatives in one pass: bit for bit the
// functions above.
TermSecondDerivatives hard_sphere_second(double eta);
TermSecondDerivatives chain_second(double m, double eta);

}  // namespace vlefit
