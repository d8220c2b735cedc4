// What the monomer and chain terms share at one state: the diameter, the
// packing fractions and, for each exponent of the perturbation terms, the
// reduced integral a^S_1 + B and its packing-fraction derivative. Each law
// is evaluated once here and read by both terms.
#pragma once

#include "eos/jet.hpp"
#include "models/saft_vr_mie/diameter.hpp"
#include "models/saft_vr_mie/model.hpp"

namespace vlefit::saft_vr_mie {

template <class S>
struct SegmentStateT {
    S T_K;
    S d_A;         // Barker-Henderson diameter, A
    S rho_s;       // segments per A^3
    S x0;          // sigma/d
    S zeta_x;      // packing fraction with d, (pi/6) rho_s d^3; Eq. A13
    S zeta_bar;    // packing fraction with sigma, (pi/6) rho_s sigma^3; Eq. A23
    // For each Exponent k: x0^lambda_k, and with P = 2 pi rho_s epsilon d^3
    // the reduced integral h_k = (a^S_1(lambda_k) + B(lambda_k))/P and
    // zeta_x dh_k/dzeta_x at fixed T.
    S x0_pow[exponent_count];
    S h[exponent_count];
    S zeta_h_zeta[exponent_count];
};

// (1 - z/2)/(1 - z)^3 and z times its z derivative, (5/2 - z) z/(1 - z)^4.
template <class S>
void hs_contact_factor(const S& z, S& g, S& z_g_z) {
    const S one_minus = 1.0 - z;
    const S cube = one_minus * one_minus * one_minus;
    g = (1.0 - 0.5 * z) / cube;
    z_g_z = ((2.5 - z) * z) / (cube * one_minus);
}

// The reduced integrals of one pair of segments (the model's sigma, exponents
// and diameter d_A) in a fluid of segment density rho_s whose packing
// fractions zeta_x and zeta_bar are given: a pure fluid's own, or a
// mixture's, whose pairs all see the mixture's packing fractions.
template <class S>
SegmentStateT<S> segment_state_in(const Model& model, const S& T_K, const S& rho_s, const S& d_A, const S& zeta_x,
                                  const S& zeta_bar) {
    using std::exp;
    using std::log;
    const Parameters& p = model.parameters;
    SegmentStateT<S> s;
    s.T_K = T_K;
    s.d_A = d_A;
    s.rho_s = rho_s;
    s.x0 = p.sigma_A / s.d_A;
    s.zeta_x = zeta_x;
    s.zeta_bar = zeta_bar;
    const S ln_x0 = log(s.x0);

    const S& z = s.zeta_x;
    S g_x, z_g_x;
    hs_contact_factor(z, g_x, z_g_x);
    const S one_minus = 1.0 - z;
    const S cube = one_minus * one_minus * one_minus;
    // 9 z (1 + z)/(2 (1 - z)^3) and z times its derivative,
    // 9 z (1 + 4z + z^2)/(2 (1 - z)^4).
    const S q = (4.5 * z * (1.0 + z)) / cube;
    const S z_q_z = (4.5 * z * (1.0 + z * (4.0 + z))) / (cube * one_minus);
    for (int k = 0; k < exponent_count; ++k) {
        const double lambda = model.lambda[k];
        const double* c = model.zeta_eff_coefficients[k];
        s.x0_pow[k] = exp(lambda * ln_x0);
        // I(lambda) = (1 - x0^(3 - lambda))/(lambda - 3); Eq. A14.
        const S x0_3 = exp((3.0 - lambda) * ln_x0);
        const S I = (1.0 - x0_3) / (lambda - 3.0);
        // J(lambda) = (1 - (lambda - 3) x0^(4 - lambda) + (lambda - 4) x0^(3 - lambda))
        //             / ((lambda - 3)(lambda - 4)); Eq. A15.
        const S J = ((1.0 - (lambda - 3.0) * (x0_3 * s.x0)) + (lambda - 4.0) * x0_3) /
                    ((lambda - 3.0) * (lambda - 4.0));
        // zeta_eff = c1 z + c2 z^2 + c3 z^3 + c4 z^4 and z dzeta_eff/dz; Eq. A17.
        const S zeta_eff = z * (c[0] + z * (c[1] + z * (c[2] + z * c[3])));
        const S z_zeta_eff_z = z * (c[0] + z * (2.0 * c[1] + z * (3.0 * c[2] + z * (4.0 * c[3]))));
        const S om_eff = 1.0 - zeta_eff;
        const S g_eff = (1.0 - 0.5 * zeta_eff) / (om_eff * om_eff * om_eff);
        // a^S_1/P = -g(zeta_eff)/(lambda - 3); Eq. A16. B/P = g(zeta_x) I - q J; Eq. A12.
        s.h[k] = (g_x * I - q * J) - g_eff / (lambda - 3.0);
        // z d/dz of the same, with dg/dzeta_eff = (5/2 - zeta_eff)/(1 - zeta_eff)^4.
        const S g_eff_prime = (2.5 - zeta_eff) / (om_eff * om_eff * om_eff * om_eff);
        s.zeta_h_zeta[k] = (z_g_x * I - z_q_z * J) - (g_eff_prime * z_zeta_eff_z) / (lambda - 3.0);
    }
    return s;
}

// At a given segment diameter d_A (A): the tests compare with other
// programs at the diameter their own quadrature gave.
template <class S>
SegmentStateT<S> segment_state_at_diameter(const Model& model, const S& T_K, const S& rho_mol_per_cc, const S& d_A) {
    const Parameters& p = model.parameters;
    const S rho_s = (p.m * avogadro_per_mol_A3_per_cc) * rho_mol_per_cc;
    const S d3 = d_A * d_A * d_A;
    const S zeta_x = (pi / 6.0) * rho_s * d3;
    const S zeta_bar = (pi / 6.0 * p.sigma_A * p.sigma_A * p.sigma_A) * rho_s;
    return segment_state_in(model, T_K, rho_s, d_A, zeta_x, zeta_bar);
}

template <class S>
SegmentStateT<S> segment_state(const Model& model, const S& T_K, const S& rho_mol_per_cc) {
    return segment_state_at_diameter(model, T_K, rho_mol_per_cc, barker_henderson_diameter_A(model, T_K));
}

}  // namespace vlefit::saft_vr_mie
