// Monomer (segment) contribution of SAFT-VR Mie: the hard-sphere reference
// and the first-, second- and third-order perturbation terms of the Mie
// segment (Lafitte et al., J. Chem. Phys. 139 (2013) 154504).
#pragma once

#include "eos/jet.hpp"
#include "models/saft_vr_mie/model.hpp"
#include "models/saft_vr_mie/segment_state.hpp"

namespace vlefit::saft_vr_mie {

template <class S>
struct MonomerTermsT {
    S a_hs;        // hard-sphere A/(N_s kT) per segment
    S a1_K;        // a_1/k_B per segment, K
    S a2_K2;       // a_2/k_B^2 per segment, K^2
    S a3_K3;       // a_3/k_B^3 per segment, K^3
    S a_mono;      // A_mono/(NkT) per molecule
    S K_hs;        // isothermal compressibility of the hard-sphere fluid, K_HS
    S zeta_K_hs_zeta;  // zeta_x dK_HS/dzeta_x
    S chi;         // correction chi of the second-order term
};

template <class S>
MonomerTermsT<S> monomer_terms(const Model& model, const SegmentStateT<S>& s) {
    using std::exp;
    const Parameters& p = model.parameters;
    const double eps = p.epsilon_K;
    const double C = model.C;
    MonomerTermsT<S> r;
    const S& z = s.zeta_x;
    const S one_minus = 1.0 - z;
    // Carnahan-Starling, the one-diameter case of Boublik's a_HS; Eq. A6.
    r.a_hs = (z * (4.0 - 3.0 * z)) / (one_minus * one_minus);

    // P = 2 pi rho_s eps d^3, K.
    const S P = (2.0 * pi * eps) * s.rho_s * (s.d_A * s.d_A * s.d_A);
    // a1 = C (x0^la (a^S_1 + B)(la) - x0^lr (a^S_1 + B)(lr)); Eq. A11.
    r.a1_K = (C * P) * (s.x0_pow[la] * s.h[la] - s.x0_pow[lr] * s.h[lr]);

    // K_HS = (1 - z)^4/(1 + 4z + 4z^2 - 4z^3 + z^4); Eq. A21.
    const S om2 = one_minus * one_minus;
    const S den = 1.0 + z * (4.0 + z * (4.0 + z * (-4.0 + z)));
    r.K_hs = (om2 * om2) / den;
    const S den_z = 4.0 + z * (8.0 + z * (-12.0 + 4.0 * z));
    r.zeta_K_hs_zeta = z * ((-4.0 * (om2 * one_minus)) * den - (om2 * om2) * den_z) / (den * den);
    // chi = f1 zbar + f2 zbar^5 + f3 zbar^8; Eq. A22.
    const S& zb = s.zeta_bar;
    const S zb2 = zb * zb;
    const S zb4 = zb2 * zb2;
    const S zb5 = zb4 * zb;
    const S zb8 = zb4 * zb4;
    r.chi = model.f[0] * zb + model.f[1] * zb5 + model.f[2] * zb8;
    // a2 = 1/2 K_HS (1 + chi) eps C^2 (x0^2la h(2la) - 2 x0^(la+lr) h(la+lr) + x0^2lr h(2lr)) P; Eq. A20.
    const S Q = (s.x0_pow[two_la] * s.h[two_la] - 2.0 * (s.x0_pow[la_lr] * s.h[la_lr])) +
                s.x0_pow[two_lr] * s.h[two_lr];
    r.a2_K2 = (0.5 * eps * C * C) * (r.K_hs * (1.0 + r.chi)) * (P * Q);
    // a3 = -eps^3 f4 zbar exp(f5 zbar + f6 zbar^2); Eq. A25.
    r.a3_K3 = (-(eps * eps * eps) * model.f[3]) * zb * exp(model.f[4] * zb + model.f[5] * zb2);

    // a_mono = m (a_HS + a1/kT + a2/(kT)^2 + a3/(kT)^3); Eq. A5.
    const S beta = 1.0 / s.T_K;
    r.a_mono = p.m * (r.a_hs + beta * (r.a1_K + beta * (r.a2_K2 + beta * r.a3_K3)));
    return r;
}

}  // namespace vlefit::saft_vr_mie
