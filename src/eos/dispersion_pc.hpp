// PC (second-order perturbation) dispersion contribution.
//
// Source: J. Gross and G. Sadowski, Ind. Eng. Chem. Res. 40 (2001) 1244,
// Appendix A: a_disp (eq. A.10), C1 (eq. A.11), the perturbation integrals I1
// and I2 as polynomials in eta (eqs. A.16, A.17) with the m-dependent
// coefficients (eqs. A.18, A.19) and the universal constants of their Table 1.
#pragma once

#include "eos/term_derivatives.hpp"

namespace vlefit {

// Universal constants, rows i = 0..6, columns a0 a1 a2 b0 b1 b2.
extern const double pc_universal_constants[7][6];

// Coefficients of the perturbation integrals I1 (pc_a) and I2 (pc_b) for a
// segment number m.
template <class P>
struct PcCoefficientsT {
    P pc_a[7];
    P pc_b[7];
};
using PcCoefficients = PcCoefficientsT<double>;

PcCoefficients pc_coefficients(double m);
// The same with m of the number type P (a parameter dual).
template <class P>
PcCoefficientsT<P> pc_coefficients_of(const P& m);

// Dispersion A/(NkT) per molecule and its eta derivative; u0_K and T_K in K.
TermDerivatives dispersion_pc(double m, double eta, double u0_K, double T_K);

// The same with the temperature factor f = temperature_factor(u0_K, T_K)
// supplied by a caller that already holds it (saves one exponential per call;
// the results are identical to those of dispersion_pc).
TermDerivatives dispersion_pc_with_factor(double m, double eta, double u0_K, double T_K,
                                          double f);

// d^2 a/deta^2 of the PC dispersion term, with f as above.
double dispersion_pc_eta_eta(double m, double eta, double u0_K, double T_K, double f);

// What the PC dispersion term fixes for one segment number at one
// temperature: the coefficients of I1 and I2 with their multiples by the
// powers' exponents, the energy factors and d eta/d rho*.
// S is the number type of the temperature-dependent parts (double, or a jet
// of eos/jet.hpp), P that of the parameters (double, or the parameter dual
// S).
template <class S, class P = double>
struct PcDispersionStateT {
    P m = 1.0;
    PcCoefficientsT<P> c{};
    P n_a[7] = {}, n_b[7] = {};    // (i + 1) pc_a[i], (i + 1) pc_b[i]
    P ni_a[7] = {}, ni_b[7] = {};  // (i + 1) i pc_a[i], (i + 1) i pc_b[i]
    S e1 = 0.0, e2 = 0.0;               // m^2 (u0/T), m^2 (u0/T)^2
    S eta_per_rho = 0.0;                // m (pi/6) f
};
using PcDispersionState = PcDispersionStateT<double>;

template <class S, class P>
PcDispersionStateT<S, P> pc_dispersion_state(const P& m, const P& u0_K, const S& T_K, const S& f);

// The term at a state: bit for bit dispersion_pc_with_factor(m, eta, u0_K,
// T_K, f) of the state's inputs.
template <class S, class P>
TermDerivativesT<S> dispersion_pc(const PcDispersionStateT<S, P>& state, const S& eta);

// With the second derivative, bit for bit dispersion_pc_eta_eta as well.
TermSecondDerivatives dispersion_pc_second(const PcDispersionState& state, double eta);

}  // namespace vlefit
