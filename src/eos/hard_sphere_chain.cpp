// Hard-sphere (Carnahan-Starling) and chain-formation contributions.
//
// The arithmetic below is kept in the order in which the model's reference
// results were produced; regrouping changes the last digits.
#include "eos/hard_sphere_chain.hpp"

#include <cmath>

namespace vlefit {

TermDerivatives hard_sphere_term(double eta) {
    const double g = 1.0 - eta;
    const double g2 = g * g;
    // Numerator of (4 eta - 3 eta^2) / (1 - eta)^2, order kept.
    const double n = eta * 4.0 - (eta * eta) * 3.0;

    TermDerivatives r;
    r.a = n / g2;
    r.a_eta = (4.0 - eta * 6.0) / g2 + (n * 2.0) / (g2 * g);
    return r;
}

TermDerivatives chain_term(double m, double eta) {
    const double h = 1.0 - eta;
    const double h2 = h * h;
    const double h3 = h2 * h;
    // 1 - eta/2 and 1 - eta*0.5 are the same double (halving is exact).
    const double c = 1.0 - eta * 0.5;

    // Carnahan-Starling contact value of the hard-sphere radial distribution
    // function, g_hs(d) = (1 - eta/2) / (1 - eta)^3, and its eta derivative.
    const double contact = c / h3;
    const double contact_eta = c * 3.0 / (h2 * h2) - 1.0 / (h3 * 2.0);

    const double one_minus_m = 1.0 - m;
    TermDerivatives r;
    r.a = std::log(contact) * one_minus_m;
    r.a_eta = (one_minus_m / contact) * contact_eta;
    return r;
}

}  // namespace vlefit
