// Quadrupolar hard-sphere segments: second-order term A2 and the two- and
// three-body third-order terms A3b, A3c combined in the Pade form
// a = A2^2 / (A2 - A3b - A3c) = A2 / (1 - (A3b + A3c)/A2).
//
// The reduced quadrupole is formed in SI units with Boltzmann's constant.
// The hard-sphere integrals are fifth-degree polynomials in the reduced
// segment density. The arithmetic is kept in the order in which the model's
// reference results were produced.
#include <cmath>

#include "eos/constants.hpp"
#include "eos/jet.hpp"
#include "eos/polar.hpp"
#include "eos/segment.hpp"

namespace vlefit {

namespace {

// Polynomial coefficients c0..c5 of the integrals. The constant terms of J10
// and J15 are their zero-density values 4 pi/7 and pi/3 to four decimals.
constexpr double j10_coef[6] = {1.7952, 1.7551, 1.0376, 0.389, 0.1561, -0.0082};
constexpr double j15_coef[6] = {1.0472, 1.1631, 0.8552, 0.4506, 0.1913, 0.1465};
constexpr double kqq_coef[6] = {532.9586, 1287.3491, 1447.9762, 1026.3847, 608.4235, -20.5065};

template <class S>
struct Powers {
    S r, r2, r3, r4, r5;
};

// c0 + c1 rho + ... + c5 rho^5, summed from the constant term upwards.
template <class S>
S poly5(const double (&c)[6], const Powers<S>& p) {
    return c[0] + c[1] * p.r + c[2] * p.r2 + c[3] * p.r3 + c[4] * p.r4 + c[5] * p.r5;
}

// c1 + 2 c2 rho + 3 c3 rho^2 + 4 c4 rho^3 + 5 c5 rho^4.
template <class S>
S poly5_rho(const double (&c)[6], const Powers<S>& p) {
    return c[1] + 2.0 * c[2] * p.r + 3.0 * c[3] * p.r2 + 4.0 * c[4] * p.r3 + 5.0 * c[5] * p.r4;
}

}  // namespace

template <class S>
QuadrupoleIntegralsT<S> quadrupole_integrals(const S& rho) {
    Powers<S> p;
    p.r = rho;
    p.r2 = rho * rho;
    p.r3 = p.r2 * rho;
    p.r4 = p.r2 * p.r2;
    p.r5 = p.r4 * rho;
    QuadrupoleIntegralsT<S> q;
    q.j10 = poly5(j10_coef, p);
    q.j15 = poly5(j15_coef, p);
    q.k_qq = poly5(kqq_coef, p);
    q.j10_rho = poly5_rho(j10_coef, p);
    q.j15_rho = poly5_rho(j15_coef, p);
    q.k_qq_rho = poly5_rho(kqq_coef, p);
    return q;
}

template <class S, class P>
QuadrupolarStateT<S, P> quadrupolar_state(const PolarInputsT<S, P>& in) {
    QuadrupolarStateT<S, P> s;
    s.vanishes = value(in.moment) == 0.0 || value(in.xp) == 0.0;
    if (s.vanishes) return s;
    s.m = in.m;
    s.xp = in.xp;
    // Temperature-dependent segment diameter in A.
    const S d = hot_diameter_A(in.sigma_A, in.u0_K, in.T_K);
    const S d2 = d * d;
    const S d5 = d2 * d2 * d;
    // Q*^2 = Q^2 / (d^5 k T): debye^2 A^2 -> J m^5 (1e-69), A^5 -> m^5 (1e-50).
    s.q2 = in.moment * in.moment * 1e-69 / (d5 * constants::boltzmann_J_per_K * in.T_K * 1e-50);
    s.q4 = s.q2 * s.q2;
    s.q6 = s.q4 * s.q2;
    return s;
}

PolarResult quadrupolar_term(double rho_star, const PolarInputs& in) {
    return quadrupolar_term(quadrupolar_state(in), rho_star);
}

template <class S, class P>
PolarResultT<S> quadrupolar_term(const QuadrupolarStateT<S, P>& state, const S& rho_star) {
    // Reduced segment density: uses sigma (inside rho*), not d.
    const S rho = state.m * rho_star;
    const P x = state.xp;
    // Without quadrupoles or at zero density every perturbation term is zero
    // and the Pade quotient is 0/0; its limit is 0.
    if (state.vanishes || is_zero(rho)) {
        return PolarResultT<S>{};
    }
    const S q4 = state.q4;
    const S q6 = state.q6;

    const QuadrupoleIntegralsT<S> J = quadrupole_integrals(rho);
    const P x2 = x * x;
    const P x3 = x2 * x;
    const S rho2 = rho * rho;
    const S rho3 = rho2 * rho;

    // A jet at zero density in value only (never a double): the quotient with
    // the factor rho taken out of A2, A3b and A3c, a = rho A2'^2 / ((A2' -
    // A3b') - rho A3c'') with A2 = rho A2', A3b = rho A3b', A3c = rho^2 A3c'',
    // which holds there with its derivatives; z_polar is left zero.
    if (value(rho) == 0.0) {
        const S A2p = -(7.0 * x2 * q4 * J.j10) / 10.0;
        const S A3bp = (36.0 * x2 * q6 * J.j15) / 245.0;
        const S A3cpp = (x3 * q6 * J.k_qq) / 6400.0;
        PolarResultT<S> r;
        r.a_polar = rho * (A2p * A2p) / ((A2p - A3bp) - rho * A3cpp);
        return r;
    }

    const S A2 = -rho * (7.0 * x2 * q4 * J.j10) / 10.0;
    const S A3b = rho * (36.0 * x2 * q6 * J.j15) / 245.0;
    const S A3c = rho2 * (x3 * q6 * J.k_qq) / 6400.0;

    // A moment or fraction so small that A2 underflows to zero (a moment
    // below about 1e-80 debye*A, or xp below about 1e-160) leaves the Pade
    // quotient 0/0. Its limit is 0: a = A2 / (1 - (A3b + A3c)/A2), whose
    // ratio of the third- to the second-order terms stays bounded.
    if (value(A2) == 0.0) {
        return PolarResultT<S>{};
    }

    PolarResultT<S> r;
    r.a_polar = A2 * A2 / ((A2 - A3b) - A3c);

    // rho times the rho derivative of each term at fixed T.
    const S P2 = A2 - rho2 * (7.0 * x2 * q4 * J.j10_rho) / 10.0;
    const S P3b = rho2 * (36.0 * x2 * q6 * J.j15_rho) / 245.0 + A3b;
    const S P3c = rho3 * (x3 * q6 * J.k_qq_rho) / 6400.0 + 2.0 * A3c;

    const S w = r.a_polar / A2;
    r.z_polar = 2.0 * w * P2 - w * w * (P2 - P3b - P3c);
    return r;
}

template QuadrupoleIntegralsT<double> quadrupole_integrals(const double&);
template QuadrupoleIntegralsT<DensityDual> quadrupole_integrals(const DensityDual&);
template QuadrupoleIntegralsT<StateJet> quadrupole_integrals(const StateJet&);
template QuadrupoleIntegralsT<long double> quadrupole_integrals(const long double&);
template QuadrupolarStateT<double> quadrupolar_state(const PolarInputsT<double>&);
template QuadrupolarStateT<DensityDual> quadrupolar_state(const PolarInputsT<DensityDual>&);
template QuadrupolarStateT<StateJet> quadrupolar_state(const PolarInputsT<StateJet>&);
template QuadrupolarStateT<long double> quadrupolar_state(const PolarInputsT<long double>&);
template PolarResultT<double> quadrupolar_term(const QuadrupolarStateT<double>&, const double&);
template PolarResultT<DensityDual> quadrupolar_term(const QuadrupolarStateT<DensityDual>&,
                                                    const DensityDual&);
template PolarResultT<StateJet> quadrupolar_term(const QuadrupolarStateT<StateJet>&, const StateJet&);
template PolarResultT<long double> quadrupolar_term(const QuadrupolarStateT<long double>&, const long double&);
#define VLEFIT_INSTANTIATE(K)                                                                          \
    template QuadrupolarStateT<ParameterDual<K>, ParameterDual<K>> quadrupolar_state(                  \
        const PolarInputsT<ParameterDual<K>, ParameterDual<K>>&);                                      \
    template PolarResultT<ParameterDual<K>> quadrupolar_term(                                          \
        const QuadrupolarStateT<ParameterDual<K>, ParameterDual<K>>&, const ParameterDual<K>&);
VLEFIT_PARAMETER_DUALS(VLEFIT_INSTANTIATE)
#undef VLEFIT_INSTANTIATE

}  // namespace vlefit
