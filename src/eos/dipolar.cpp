// Dipolar hard-sphere segments: second- and third-order perturbation terms
// combined in the Pade form a = a2 / (1 - a3/a2).
//
// a2 = -(2 pi/9) rho x^2 I6 / T*^2 and a3 = (5 pi^2/162) rho^2 x^3 I15 / T*^3,
// with I6 and I15 rational fits of the hard-sphere integrals. Pair terms scale
// with x^2, the triplet term with x^3. All single-precision constants come
// from dipolar_constants; the arithmetic is kept in the order in which the
// model's reference results were produced.
#include <cmath>

#include "eos/constants.hpp"
#include "eos/jet.hpp"
#include "eos/polar.hpp"
#include "eos/segment.hpp"

namespace vlefit {

template <class S, class P>
PolarResultT<S> dipolar_core(const S& rho, const P& x, const S& T_star) {
    namespace c = dipolar_constants;
    const S inv_T = 1.0 / T_star;  // 1/T*, mu*^2 up to rounding
    // Without dipoles or at zero density every term vanishes; the derivative
    // below would be 0/0 at rho = 0. A jet at zero density in value only goes
    // on: a_polar and its derivatives hold there.
    if (is_zero(rho) || value(x) == 0.0 || is_zero(inv_T)) {
        return PolarResultT<S>{};
    }

    const S rho2 = rho * rho;
    const S rho3 = rho2 * rho;

    // Second-order integral I6 = P6 / t^2.
    const S t = 1.0 - c::i6_d1 * rho;
    const S t2 = t * t;
    const S i6 = (1.0 - c::i6_c1 * rho - c::i6_c2 * rho2 + c::i6_c3 * rho3) / t2;

    // Third-order integral I15 = P15 / Q15.
    const S q15 = 1.0 - c::i15_f1 * rho + c::i15_f2 * rho2;
    const S i15 = (1.0 + c::i15_e1 * rho - c::i15_e2 * rho2) / q15;

    const double pre2 = -(2.0 * c::pi / 9.0);  // second-order prefactor
    const double pre3 = 5.0 * c::pi / 36.0;    // ratio -a3/a2 prefactor
    const P x2 = x * x;

    const S a2 = pre2 * (inv_T * inv_T) * rho * x2 * i6;
    const S q = pre3 * inv_T * rho * x * i15 / i6;  // -a3/a2

    PolarResultT<S> r;
    r.a_polar = a2 / (1.0 + q);

    // rho derivatives of the fits; the derivative coefficients are their own
    // single-precision values.
    const S i6_rho =
        ((-c::i6_c1 - c::i6_2c2 * rho + c::i6_3c3 * rho2) + c::i6_2d1 * i6 * t) / t2;
    const S i15_rho =
        (c::i15_e1 - c::i15_2e2 * rho - (c::i15_2f2 * rho - c::i15_f1) * i15) / q15;

    // Pade form as N / D with D = I6 + B.
    const S N = pre2 * (inv_T * inv_T) * rho * x2 * (i6 * i6);
    const S B = pre3 * inv_T * rho * x * i15;
    const S D = i6 + B;
    const S N_rho = N / rho + 2.0 * (N / i6) * i6_rho;
    const S B_rho = B / rho + (B / i15) * i15_rho;
    const S D_rho = i6_rho + B_rho;
    const S a_rho = (N_rho - D_rho * r.a_polar) / D;
    r.z_polar = a_rho * rho;
    return r;
}

template <class S, class P>
DipolarStateT<S, P> dipolar_state(const PolarInputsT<S, P>& in) {
    DipolarStateT<S, P> s;
    s.vanishes = value(in.moment) == 0.0;  // mu*^2 = 0: T* would be infinite
    if (s.vanishes) return s;
    // Temperature-dependent segment diameter in A.
    const S d = hot_diameter_A(in.sigma_A, in.u0_K, in.T_K);
    const S d3 = d * d * d;
    // Reduced squared dipole; debye^2 / A^3 converted to K.
    const S mu_star2 =
        in.moment * in.moment / (d3 * dipolar_constants::debye2_per_A3_K * in.T_K);
    s.T_star = 1.0 / mu_star2;
    s.m = in.m;
    s.xp = in.xp;
    return s;
}

template <class S, class P>
PolarResultT<S> dipolar_term(const DipolarStateT<S, P>& state, const S& rho_star) {
    if (state.vanishes) return PolarResultT<S>{};
    // Reduced segment density: uses sigma (inside rho*), not d.
    return dipolar_core(state.m * rho_star, state.xp, state.T_star);
}

template PolarResultT<double> dipolar_core(const double&, const double&, const double&);
template PolarResultT<DensityDual> dipolar_core(const DensityDual&, const double&, const DensityDual&);
template PolarResultT<StateJet> dipolar_core(const StateJet&, const double&, const StateJet&);
template PolarResultT<long double> dipolar_core(const long double&, const double&, const long double&);
template DipolarStateT<double> dipolar_state(const PolarInputsT<double>&);
template DipolarStateT<DensityDual> dipolar_state(const PolarInputsT<DensityDual>&);
template DipolarStateT<StateJet> dipolar_state(const PolarInputsT<StateJet>&);
template DipolarStateT<long double> dipolar_state(const PolarInputsT<long double>&);
template PolarResultT<double> dipolar_term(const DipolarStateT<double>&, const double&);
template PolarResultT<DensityDual> dipolar_term(const DipolarStateT<DensityDual>&, const DensityDual&);
template PolarResultT<StateJet> dipolar_term(const DipolarStateT<StateJet>&, const StateJet&);
template PolarResultT<long double> dipolar_term(const DipolarStateT<long double>&, const long double&);
#define VLEFIT_INSTANTIATE(K)                                                                                   \
    template DipolarStateT<ParameterDual<K>, ParameterDual<K>> dipolar_state(                                   \
        const PolarInputsT<ParameterDual<K>, ParameterDual<K>>&);                                               \
    template PolarResultT<ParameterDual<K>> dipolar_term(const DipolarStateT<ParameterDual<K>, ParameterDual<K>>&, \
                                                         const ParameterDual<K>&);
VLEFIT_PARAMETER_DUALS(VLEFIT_INSTANTIATE)
#undef VLEFIT_INSTANTIATE

PolarResult dipolar_term(double rho_star, const PolarInputs& in) {
    return dipolar_term(dipolar_state(in), rho_star);
}

}  // namespace vlefit
