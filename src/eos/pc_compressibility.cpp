// Hard-chain compressibility expression of the second-order PC dispersion
// term, C1 = (1 + Z_hc + rho dZ_hc/drho)^-1, and its eta derivative.
#include "eos/pc_compressibility.hpp"

#include "eos/jet.hpp"

namespace vlefit {

template <class S, class P>
C1TermsT<S> pc_c1_terms(const P& m, const S& eta) {
    const S eta2 = eta * eta;
    const S eta3 = eta2 * eta;
    const S eta4 = eta3 * eta;

    const S w = 1.0 - eta;
    const S w2 = w * w;
    const S w4 = w2 * w2;
    const S w5 = w4 * w;
    const S q = w * (2.0 - eta);
    const S q2 = q * q;
    const S q3 = q2 * q;
    const P one_minus_m = 1.0 - m;

    // X = 1/C1: the hard-sphere part carries m, the chain correction 1 - m.
    const S x = 1.0 + m * (8.0 * eta - 2.0 * eta2) / w4 +
                     one_minus_m * (20.0 * eta - 27.0 * eta2 + 12.0 * eta3 - 2.0 * eta4) / q2;
    const S x_eta = m * (8.0 + 20.0 * eta - 4.0 * eta2) / w5 +
                         one_minus_m * (40.0 - 48.0 * eta + 12.0 * eta2 + 2.0 * eta3) / q3;

    C1TermsT<S> r;
    r.inv_c1 = x;
    r.c1_eta = -x_eta / (x * x);  // d(1/X)/deta
    return r;
}

template C1TermsT<double> pc_c1_terms(const double&, const double&);
template C1TermsT<DensityDual> pc_c1_terms(const double&, const DensityDual&);
template C1TermsT<StateJet> pc_c1_terms(const double&, const StateJet&);
template C1TermsT<long double> pc_c1_terms(const double&, const long double&);
#define VLEFIT_INSTANTIATE(K) \
    template C1TermsT<ParameterDual<K>> pc_c1_terms(const ParameterDual<K>&, const ParameterDual<K>&);
VLEFIT_PARAMETER_DUALS(VLEFIT_INSTANTIATE)
#undef VLEFIT_INSTANTIATE

double pc_c1_eta_eta(double m, double eta) { return pc_c1_eta_eta(m, eta, pc_c1_terms(m, eta)); }

double pc_c1_eta_eta(double m, double eta, const C1Terms& c) {
    const double eta2 = eta * eta;
    const double eta3 = eta2 * eta;
    const double w = 1.0 - eta;
    const double w5 = (w * w) * (w * w) * w;
    const double q = w * (2.0 - eta);
    const double q3 = q * q * q;
    const double q_eta = 2.0 * eta - 3.0;
    const double one_minus_m = 1.0 - m;

    const double x = c.inv_c1;
    const double x_eta = -c.c1_eta * (x * x);
    const double hs_num = 8.0 + 20.0 * eta - 4.0 * eta2;
    const double chain_num = 40.0 - 48.0 * eta + 12.0 * eta2 + 2.0 * eta3;
    const double x_eta_eta =
        m * ((20.0 - 8.0 * eta) / w5 + 5.0 * hs_num / (w5 * w)) +
        one_minus_m * ((-48.0 + 24.0 * eta + 6.0 * eta2) / q3 - 3.0 * chain_num * q_eta / (q3 * q));
    return -x_eta_eta / (x * x) + 2.0 * x_eta * x_eta / (x * x * x);
}

}  // namespace vlefit
