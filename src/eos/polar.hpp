// Dipolar and quadrupolar segment contributions (perturbation theory of polar
// hard spheres in the Pade form). Both are per segment: the assembly weights
// them by m.
//
// Sources: G. S. Rushbrooke, G. Stell and J. S. Hoye, Mol. Phys. 26 (1973)
// 1199, and G. Stell, J. C. Rasaiah and H. Narang, Mol. Phys. 27 (1974) 1393
// (the Pade form a2 / (1 - a3/a2) of the second- and third-order terms);
// P. K. Jog and W. G. Chapman, Mol. Phys. 97 (1999) 307 (a fraction xp of
// polar segments in a chain: pair terms in xp^2, the triplet term in xp^3);
// K. E. Gubbins and C. H. Twu, Chem. Eng. Sci. 33 (1978) 863 (the
// quadrupolar second- and third-order terms and the hard-sphere integrals
// J10, J15 and K).
#pragma once

namespace vlefit {

// Polar part of A_res/(NkT) per segment and its part of Z - 1 per segment,
// z_polar = rho d(a_polar)/drho at constant T.
// S is the number type (double, or a jet of eos/jet.hpp: DensityDual,
// StateJet); a jet at zero density (its value zero, its derivatives not) gets
// the exact derivatives of a_polar, while its z_polar there is not defined.
template <class S>
struct PolarResultT {
    S a_polar = 0.0;
    S z_polar = 0.0;
};
using PolarResult = PolarResultT<double>;

// Everything the polar terms need besides the density.
// P: the number type of the parameters (double, or the parameter dual S).
template <class S, class P = double>
struct PolarInputsT {
    S T_K = 0.0;      // temperature, K
    P u0_K = 0.0;     // segment energy u0/k, K (enters the T-dependent diameter)
    P sigma_A = 0.0;  // temperature-independent segment diameter, A
    P m = 0.0;        // segment number
    P xp = 0.0;       // fraction of segments carrying the moment, 0..1
    P moment = 0.0;   // dipole moment in debye, or quadrupole moment in debye*A
};
using PolarInputs = PolarInputsT<double>;

// Constants of the dipolar term. The fit coefficients of the hard-sphere
// integrals and the term's own pi are held in single precision and widened
// to double; the model's results were produced with exactly these values.
namespace dipolar_constants {
// pi as the single-precision value of 3.1415925 (3.141592502593994), not the
// nearest float to pi.
inline constexpr double pi = static_cast<double>(3.1415925f);
// Fit of the second-order integral I6 = (1 + c1 rho + c2 rho^2 + c3 rho^3) /
// (1 - d1 rho)^2; c1, c2 carry their minus signs in the formula.
inline constexpr double i6_c1 = static_cast<double>(0.3618f);
inline constexpr double i6_c2 = static_cast<double>(0.3205f);
inline constexpr double i6_c3 = static_cast<double>(0.1078f);
inline constexpr double i6_d1 = static_cast<double>(0.5236f);
// Fit of the third-order integral I15 = (1 + e1 rho - e2 rho^2) /
// (1 - f1 rho + f2 rho^2).
inline constexpr double i15_e1 = static_cast<double>(0.62378f);
inline constexpr double i15_e2 = static_cast<double>(0.11658f);
inline constexpr double i15_f1 = static_cast<double>(0.59056f);
inline constexpr double i15_f2 = static_cast<double>(0.20059f);
// Derivative coefficients 2 c2, 3 c3, 2 d1, 2 e2, 2 f2, each rounded to
// single precision on its own (not the double of the products above).
inline constexpr double i6_2c2 = static_cast<double>(0.641f);
inline constexpr double i6_3c3 = static_cast<double>(0.3234f);
inline constexpr double i6_2d1 = static_cast<double>(1.0472f);
inline constexpr double i15_2e2 = static_cast<double>(0.23316f);
inline constexpr double i15_2f2 = static_cast<double>(0.40118f);
// k in units of debye^2 / (A^3 K): mu*^2 = mu^2 / (d^3 * 0.000138026 * T).
// Double precision, and deliberately 0.000138026 rather than 0.0001380662.
inline constexpr double debye2_per_A3_K = 0.000138026;
}  // namespace dipolar_constants

// Dipolar term, per segment.
PolarResult dipolar_term(double rho_star, const PolarInputs& in);

// What the dipolar term fixes at one temperature: the reduced temperature
// T* = 1/mu*^2 from the temperature-dependent diameter.
template <class S, class P = double>
struct DipolarStateT {
    bool vanishes = true;  // no moment
    P m = 0.0;
    P xp = 0.0;
    S T_star = 0.0;
};
using DipolarState = DipolarStateT<double>;

template <class S, class P>
DipolarStateT<S, P> dipolar_state(const PolarInputsT<S, P>& in);

// The term at a state: bit for bit dipolar_term(rho_star, in).
template <class S, class P>
PolarResultT<S> dipolar_term(const DipolarStateT<S, P>& state, const S& rho_star);

// Core of the dipolar term from the reduced segment density rho, the dipole
// fraction x and the reduced temperature T* = 1/mu*^2.
template <class S, class P>
PolarResultT<S> dipolar_core(const S& rho, const P& x, const S& T_star);
inline PolarResult dipolar_core(double rho, double x, double T_star) {
    return dipolar_core<double>(rho, x, T_star);
}

// Hard-sphere integrals of the quadrupolar term at the reduced segment
// density rho: J10 and J15 (4 pi int g_hs r^(2-n) dr, n = 10, 15) and the
// three-body integral K_qq, each a fifth-degree polynomial, with their rho
// derivatives.
template <class S>
struct QuadrupoleIntegralsT {
    S j10 = 0.0;
    S j15 = 0.0;
    S k_qq = 0.0;
    S j10_rho = 0.0;
    S j15_rho = 0.0;
    S k_qq_rho = 0.0;
};
using QuadrupoleIntegrals = QuadrupoleIntegralsT<double>;

template <class S>
QuadrupoleIntegralsT<S> quadrupole_integrals(const S& rho);

// Quadrupolar term, per segment.
PolarResult quadrupolar_term(double rho_star, const PolarInputs& in);

// What the quadrupolar term fixes at one temperature: powers of the reduced
// squared quadrupole Q*^2 = Q^2 / (d^5 k T).
template <class S, class P = double>
struct QuadrupolarStateT {
    bool vanishes = true;  // no moment or no polar segments
    P m = 0.0;
    P xp = 0.0;
    S q2 = 0.0, q4 = 0.0, q6 = 0.0;
};
using QuadrupolarState = QuadrupolarStateT<double>;

template <class S, class P>
QuadrupolarStateT<S, P> quadrupolar_state(const PolarInputsT<S, P>& in);

// The term at a state: bit for bit quadrupolar_term(rho_star, in).
template <class S, class P>
PolarResultT<S> quadrupolar_term(const QuadrupolarStateT<S, P>& state, const S& rho_star);

// A state of one number type as a state of another whose values it has (a
// temperature state lifted to carry density derivatives).
template <class To, class From>
DipolarStateT<To> lift_state(const DipolarStateT<From>& s) {
    DipolarStateT<To> r;
    r.vanishes = s.vanishes;
    r.m = s.m;
    r.xp = s.xp;
    r.T_star = s.T_star;
    return r;
}
template <class To, class From>
QuadrupolarStateT<To> lift_state(const QuadrupolarStateT<From>& s) {
    QuadrupolarStateT<To> r;
    r.vanishes = s.vanishes;
    r.m = s.m;
    r.xp = s.xp;
    r.q2 = s.q2;
    r.q4 = s.q4;
    r.q6 = s.q6;
    return r;
}

}  // namespace vlefit
