// Hard-sphere (Carnahan-Starling) and chain-formation contributions.
#pragma once

#include "eos/term_derivatives.hpp"

namespace vlefit {

// Carnahan-Starling residual Helmholtz energy per segment,
// a = (4 eta - 3 eta^2) / (1 - eta)^2, and da/deta.
TermDerivatives hard_sphere_term(double eta);

// Chain-formation contribution per molecule, (1 - m) ln g_hs(contact), with the
// Carnahan-Starling contact value g = (1 - eta/2) / (1 - eta)^3, and its eta
// derivative.
TermDerivatives chain_term(double m, double eta);

}  // namespace vlefit
