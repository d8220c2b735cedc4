// Chain contribution of SAFT-VR Mie, from the contact value of the radial
// distribution function of the Mie monomer fluid, g_Mie(sigma), expanded to
// second order in beta epsilon around the hard-sphere fluid (Lafitte et al.,
// J. Chem. Phys. 139 (2013) 154504).
#pragma once

#include "eos/jet.hpp"
#include "models/saft_vr_mie/model.hpp"
#include "models/saft_vr_mie/monomer.hpp"
#include "models/saft_vr_mie/segment_state.hpp"

namespace vlefit::saft_vr_mie {

template <class S>
struct ChainTermsT {
    S ln_g_hs;  // ln g_HS(sigma) of the hard spheres of diameter d
    S g1;       // first-order term g_1(sigma)
    S g2;       // second-order term g_2(sigma) = (1 + gamma_c) g_2^MCA
    S a_chain;  // A_chain/(NkT) per molecule
};

template <class S>
ChainTermsT<S> chain_terms(const Model& model, const SegmentStateT<S>& s, const MonomerTermsT<S>& mono) {
    using std::exp;
    using std::log;
    const Parameters& p = model.parameters;
    const double C = model.C;
    ChainTermsT<S> r;
    const S& z = s.zeta_x;
    const S om = 1.0 - z;
    const S om2 = om * om;
    const S om3 = om2 * om;
    const S z2 = z * z;
    const S z3 = z2 * z;
    const S z4 = z2 * z2;
    // k_0..k_3 of g_HS at x0; Eq. A30-A33.
    const S k0 = -log(om) + (42.0 * z - 39.0 * z2 + 9.0 * z3 - 2.0 * z4) / (6.0 * om3);
    const S k1 = (z4 + 6.0 * z2 - 12.0 * z) / (2.0 * om3);
    const S k2 = (-3.0 * z2) / (8.0 * om2);
    const S k3 = (-z4 + 3.0 * z2 + 3.0 * z) / (6.0 * om3);
    // g_HS(sigma) = exp(k0 + k1 x0 + k2 x0^2 + k3 x0^3); Eq. A29.
    r.ln_g_hs = k0 + s.x0 * (k1 + s.x0 * (k2 + s.x0 * k3));

    // g_1 = (3 da1/drho_s - C la x0^la (a^S_1 + B)(la)/rho_s + C lr x0^lr (a^S_1 + B)(lr)/rho_s)
    //       / (2 pi eps d^3); Eq. A34. With (a^S_1 + B) = P h and P proportional to rho_s,
    // da1/drho_s / (2 pi eps d^3) = C sum +-x0^l (h + zeta h').
    const S& xa = s.x0_pow[la];
    const S& xr = s.x0_pow[lr];
    r.g1 = 3.0 * C * (xa * (s.h[la] + s.zeta_h_zeta[la]) - xr * (s.h[lr] + s.zeta_h_zeta[lr])) -
           C * (p.lambda_a * (xa * s.h[la]) - p.lambda_r * (xr * s.h[lr]));

    // g_2^MCA = (3 d(a2/(1 + chi))/drho_s - eps K_HS C^2 (lr x0^2lr (a^S_1 + B)(2lr)
    //           - (la + lr) x0^(la+lr) (a^S_1 + B)(la+lr) + la x0^2la (a^S_1 + B)(2la))/rho_s)
    //           / (2 pi eps^2 d^3); Eq. A36.
    const S Q = (s.x0_pow[two_la] * s.h[two_la] - 2.0 * (s.x0_pow[la_lr] * s.h[la_lr])) +
                s.x0_pow[two_lr] * s.h[two_lr];
    const S zQ = (s.x0_pow[two_la] * s.zeta_h_zeta[two_la] - 2.0 * (s.x0_pow[la_lr] * s.zeta_h_zeta[la_lr])) +
                 s.x0_pow[two_lr] * s.zeta_h_zeta[two_lr];
    const S weighted = (p.lambda_r * (s.x0_pow[two_lr] * s.h[two_lr]) -
                        (p.lambda_a + p.lambda_r) * (s.x0_pow[la_lr] * s.h[la_lr])) +
                       p.lambda_a * (s.x0_pow[two_la] * s.h[two_la]);
    const S g2_mca = (1.5 * C * C) * (mono.K_hs * (Q + zQ) + mono.zeta_K_hs_zeta * Q) -
                     (C * C) * (mono.K_hs * weighted);
    // gamma_c = phi_7,0 (1 - tanh(phi_7,1 (phi_7,2 - alpha))) zbar theta
    //           exp(phi_7,3 zbar + phi_7,4 zbar^2), theta = exp(beta eps) - 1; Eq. A37.
    const S beta_eps = p.epsilon_K / s.T_K;
    const S& zb = s.zeta_bar;
    const S theta = exp(beta_eps) - 1.0;
    const S gamma_c = model.gamma_c_shape * zb * theta * exp(phi[6][3] * zb + phi[6][4] * (zb * zb));
    r.g2 = (1.0 + gamma_c) * g2_mca;  // Eq. A35

    // ln g_Mie = ln g_HS + (beta eps g1 + (beta eps)^2 g2)/g_HS; Eq. A28.
    // a_chain = -(m - 1) ln g_Mie(sigma); Eq. A27.
    const S g_hs = exp(r.ln_g_hs);
    const S ln_g_mie = r.ln_g_hs + beta_eps * (r.g1 + beta_eps * r.g2) / g_hs;
    r.a_chain = -(p.m - 1.0) * ln_g_mie;
    return r;
}

}  // namespace vlefit::saft_vr_mie
