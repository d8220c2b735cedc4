// Hard-sphere (Carnahan-Starling) and chain-formation contributions.
//
// The arithmetic below is kept in the order in which the model's reference
// results were produced; regrouping changes the last digits.
#include "eos/hard_sphere_chain.hpp"

#include <cmath>

#include "eos/jet.hpp"
#include "eos/segment.hpp"

namespace vlefit {

template <class S>
TermDerivativesT<S> hard_sphere_term(const S& eta) {
    const S g = 1.0 - eta;
    const S g2 = g * g;
    // Numerator of (4 eta - 3 eta^2) / (1 - eta)^2, order kept.
    const S n = eta * 4.0 - (eta * eta) * 3.0;

    TermDerivativesT<S> r;
    r.a = n / g2;
    r.a_eta = (4.0 - eta * 6.0) / g2 + (n * 2.0) / (g2 * g);
    return r;
}

double hard_sphere_term_eta_eta(double eta) {
    const double g = 1.0 - eta;
    const double g2 = g * g;
    const double n = eta * 4.0 - (eta * eta) * 3.0;
    // d/deta of (4 - 6 eta)/g^2 + 2n/g^3.
    return -6.0 / g2 + 4.0 * (4.0 - eta * 6.0) / (g2 * g) + 6.0 * n / (g2 * g2);
}

double chain_term_eta_eta(double m, double eta) {
    const ContactValue contact = contact_value(eta);
    const double ratio = contact.g_eta / contact.g;
    return (1.0 - m) * (contact_value_eta_eta(eta) / contact.g - ratio * ratio);
}

template <class S, class P>
TermDerivativesT<S> chain_term(const P& m, const S& eta) {
    using std::log;
    // Contact value of the hard-sphere radial distribution function.
    const ContactValueT<S> contact = contact_value(eta);
    const P one_minus_m = 1.0 - m;
    TermDerivativesT<S> r;
    r.a = log(contact.g) * one_minus_m;
    r.a_eta = (one_minus_m / contact.g) * contact.g_eta;
    return r;
}

TermSecondDerivatives hard_sphere_second(double eta) {
    const TermDerivatives first = hard_sphere_term(eta);
    return {first.a, first.a_eta, hard_sphere_term_eta_eta(eta)};
}

TermSecondDerivatives chain_second(double m, double eta) {
    const ContactValue contact = contact_value(eta);
    const double one_minus_m = 1.0 - m;
    const double ratio = contact.g_eta / contact.g;
    TermSecondDerivatives r;
    r.a = std::log(contact.g) * one_minus_m;
    r.a_eta = (one_minus_m / contact.g) * contact.g_eta;
    r.a_eta_eta = (1.0 - m) * (contact_value_eta_eta(eta) / contact.g - ratio * ratio);
    return r;
}

template TermDerivativesT<double> hard_sphere_term(const double&);
template TermDerivativesT<DensityDual> hard_sphere_term(const DensityDual&);
template TermDerivativesT<StateJet> hard_sphere_term(const StateJet&);
template TermDerivativesT<long double> hard_sphere_term(const long double&);
template TermDerivativesT<double> chain_term(const double&, const double&);
template TermDerivativesT<DensityDual> chain_term(const double&, const DensityDual&);
template TermDerivativesT<StateJet> chain_term(const double&, const StateJet&);
template TermDerivativesT<long double> chain_term(const double&, const long double&);
#define VLEFIT_INSTANTIATE(K)                                                                          \
    template TermDerivativesT<ParameterDual<K>> hard_sphere_term(const ParameterDual<K>&);             \
    template TermDerivativesT<ParameterDual<K>> chain_term(const ParameterDual<K>&, const ParameterDual<K>&);
VLEFIT_PARAMETER_DUALS(VLEFIT_INSTANTIATE)
#undef VLEFIT_INSTANTIATE

}  // namespace vlefit
