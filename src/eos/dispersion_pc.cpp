// PC dispersion contribution: first- and second-order perturbation terms of a
// chain fluid, with the perturbation integrals I1 and I2 as polynomials of
// degree 6 in eta whose coefficients depend on m.
#include "eos/dispersion_pc.hpp"

#include "eos/constants.hpp"
#include "eos/jet.hpp"
#include "eos/pc_compressibility.hpp"
#include "eos/segment.hpp"

namespace vlefit {

const double pc_universal_constants[7][6] = {
    {0.91056314451539, -0.3084016918272, -0.09061483509767,
     0.72409469413165, -0.5755498075345, 0.09768831158356},
    {0.63612814494991, 0.18605311591713, 0.4527842806392,
     2.2382791860938, 0.69950955214436, -0.255757498161},
    {2.68613478913903, -2.50300472586548, 0.59627007280101,
     -4.0025849484634195, 3.8925673389530697, -9.155856152973211},
    {-26.5473624914884, 21.4197936296668, -1.72418291311787,
     -21.00357681484648, -17.21547164777212, 20.64207597439724},
    {97.7592087835073, -65.2558853303492, -4.13021125311661,
     26.8556413626615, 192.6722644652495, -38.80443005206285},
    {-159.5915408656, 83.3186804808856, 13.7766318697211,
     206.5513384066188, -161.8264616487648, 93.6267740770146},
    {91.2977740839123, -33.7469229297323, -8.67284703679646,
     -355.60235612207947, -165.2076934555607, -29.66690558514725},
};

namespace {

// pi and 2 pi with ten significant digits, like the rest of the model;
// pi/6 is formed as 3.141592654 / 6 = 0.5235987756666667.
constexpr double pi = constants::pi;
constexpr double two_pi = 6.283185308;
constexpr double pi_over_6 = constants::pi / 6.0;

}  // namespace

PcCoefficients pc_coefficients(double m) { return pc_coefficients_of(m); }

template <class P>
PcCoefficientsT<P> pc_coefficients_of(const P& m) {
    const P m1 = 1.0 - 1.0 / m;
    const P m12 = m1 * (1.0 - 2.0 / m);
    PcCoefficientsT<P> c;
    for (int i = 0; i < 7; ++i) {
        const double* u = pc_universal_constants[i];
        c.pc_a[i] = u[0] + m1 * u[1] + m12 * u[2];
        c.pc_b[i] = u[3] + m1 * u[4] + m12 * u[5];
    }
    return c;
}

template <class S, class P>
PcDispersionStateT<S, P> pc_dispersion_state(const P& m, const P& u0_K, const S& T_K, const S& f) {
    PcDispersionStateT<S, P> s;
    s.m = m;
    s.c = pc_coefficients_of(m);
    for (int i = 0; i < 7; ++i) {
        // The products of the sums below, formed once: n c and (n i) c.
        const double n = static_cast<double>(i + 1);
        s.n_a[i] = n * s.c.pc_a[i];
        s.n_b[i] = n * s.c.pc_b[i];
        s.ni_a[i] = n * i * s.c.pc_a[i];
        s.ni_b[i] = n * i * s.c.pc_b[i];
    }
    // Energy factors m^2 (u0/T) and m^2 (u0/T)^2.
    s.e1 = m * m * u0_K / T_K;
    s.e2 = s.e1 * u0_K / T_K;
    // f is the cube of d/sigma used by the assembly to form eta.
    s.eta_per_rho = m * pi_over_6 * f;
    return s;
}

namespace {

// The first-derivative part shared by dispersion_pc and dispersion_pc_second.
template <class S>
struct PcSums {
    S i1 = 0.0, i2 = 0.0;  // I1, I2
    S j1 = 0.0, j2 = 0.0;  // d(eta I1)/deta, d(eta I2)/deta
};

template <class S, class P>
TermDerivativesT<S> pc_first(const PcDispersionStateT<S, P>& s, const S& eta, const PcSums<S>& sums,
                             const C1TermsT<S>& c1_terms) {
    const P m = s.m;
    const S c1 = 1.0 / c1_terms.inv_c1;
    const S c1_eta = c1_terms.c1_eta;
    // Reduced density recovered from eta: rho* = eta / (m (pi/6) f).
    const S rho_star = eta / s.eta_per_rho;
    // k = rho*/eta, independent of eta; at eta = 0 take its limit instead of 0/0.
    const S k = value(eta) != 0.0 ? rho_star / eta : 1.0 / s.eta_per_rho;

    // d(eta C1 I2)/deta.
    const S g1 = c1_eta * eta * sums.i2 + c1 * sums.j2;

    TermDerivativesT<S> r;
    // First-order term -2 pi rho* I1 m^2 (u0/T), second-order term
    // -pi rho* m C1 I2 m^2 (u0/T)^2.
    r.a = -(two_pi * rho_star * sums.i1 * s.e1 + pi * m * rho_star * c1 * sums.i2 * s.e2);
    r.a_eta = -(pi * k * m * s.e2 * g1 + two_pi * k * s.e1 * sums.j1);
    return r;
}

}  // namespace

template <class S, class P>
TermDerivativesT<S> dispersion_pc(const PcDispersionStateT<S, P>& s, const S& eta) {
    // I1, I2 and the eta derivatives of eta*I1 and eta*I2.
    PcSums<S> sums;
    S eta_pow = 1.0;
    for (int i = 0; i < 7; ++i) {
        sums.i1 += s.c.pc_a[i] * eta_pow;
        sums.i2 += s.c.pc_b[i] * eta_pow;
        sums.j1 += s.n_a[i] * eta_pow;
        sums.j2 += s.n_b[i] * eta_pow;
        eta_pow *= eta;
    }
    return pc_first(s, eta, sums, pc_c1_terms(s.m, eta));
}

template PcDispersionStateT<double> pc_dispersion_state(const double&, const double&, const double&,
                                                       const double&);
template PcDispersionStateT<DensityDual> pc_dispersion_state(const double&, const double&, const DensityDual&,
                                                             const DensityDual&);
template PcDispersionStateT<StateJet> pc_dispersion_state(const double&, const double&, const StateJet&,
                                                          const StateJet&);
template PcDispersionStateT<long double> pc_dispersion_state(const double&, const double&, const long double&,
                                                             const long double&);
#define VLEFIT_INSTANTIATE(K)                                                                                   \
    template PcDispersionStateT<ParameterDual<K>, ParameterDual<K>> pc_dispersion_state(                        \
        const ParameterDual<K>&, const ParameterDual<K>&, const ParameterDual<K>&, const ParameterDual<K>&);    \
    template TermDerivativesT<ParameterDual<K>> dispersion_pc(const PcDispersionStateT<ParameterDual<K>, ParameterDual<K>>&, \
                                                              const ParameterDual<K>&);
VLEFIT_PARAMETER_DUALS(VLEFIT_INSTANTIATE)
#undef VLEFIT_INSTANTIATE
template TermDerivativesT<double> dispersion_pc(const PcDispersionStateT<double>&, const double&);
template TermDerivativesT<DensityDual> dispersion_pc(const PcDispersionStateT<DensityDual>&,
                                                     const DensityDual&);
template TermDerivativesT<StateJet> dispersion_pc(const PcDispersionStateT<StateJet>&, const StateJet&);
template TermDerivativesT<long double> dispersion_pc(const PcDispersionStateT<long double>&, const long double&);

TermDerivatives dispersion_pc(double m, double eta, double u0_K, double T_K) {
    return dispersion_pc_with_factor(m, eta, u0_K, T_K, temperature_factor(u0_K, T_K));
}

TermDerivatives dispersion_pc_with_factor(double m, double eta, double u0_K, double T_K,
                                          double f) {
    return dispersion_pc(pc_dispersion_state(m, u0_K, T_K, f), eta);
}

TermSecondDerivatives dispersion_pc_second(const PcDispersionState& s, double eta) {
    // As dispersion_pc, and eta I2 with the second eta derivatives of eta I1
    // and eta I2 (the first ones are j1 and j2).
    PcSums<double> sums;
    double v = 0.0, u2 = 0.0, v2 = 0.0;
    double eta_pow = 1.0;     // eta^i
    double eta_pow_m1 = 0.0;  // eta^(i-1)
    for (int i = 0; i < 7; ++i) {
        sums.i1 += s.c.pc_a[i] * eta_pow;
        sums.i2 += s.c.pc_b[i] * eta_pow;
        sums.j1 += s.n_a[i] * eta_pow;
        sums.j2 += s.n_b[i] * eta_pow;
        v += s.c.pc_b[i] * eta_pow * eta;
        u2 += s.ni_a[i] * eta_pow_m1;
        v2 += s.ni_b[i] * eta_pow_m1;
        eta_pow_m1 = eta_pow;
        eta_pow *= eta;
    }
    const C1Terms c1_terms = pc_c1_terms(s.m, eta);
    const TermDerivatives first = pc_first(s, eta, sums, c1_terms);
    const double m = s.m;
    const double c1 = 1.0 / c1_terms.inv_c1;
    const double c1_eta = c1_terms.c1_eta;
    const double c1_eta_eta = pc_c1_eta_eta(m, eta, c1_terms);
    const double k = 1.0 / s.eta_per_rho;  // rho*/eta
    TermSecondDerivatives r;
    r.a = first.a;
    r.a_eta = first.a_eta;
    r.a_eta_eta = -k * (two_pi * s.e1 * u2 +
                        pi * m * s.e2 * (c1_eta_eta * v + 2.0 * c1_eta * sums.j2 + c1 * v2));
    return r;
}

double dispersion_pc_eta_eta(double m, double eta, double u0_K, double T_K, double f) {
    return dispersion_pc_second(pc_dispersion_state(m, u0_K, T_K, f), eta).a_eta_eta;
}

}  // namespace vlefit
