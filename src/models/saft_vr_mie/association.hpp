// Association contribution of SAFT-VR Mie for a pure fluid: Wertheim's
// first-order theory with the association strength
// Delta = F_AB K_AB I(T*, rho*), F_AB = exp(epsilon_AB/kT) - 1, the bonding
// volume K_AB and the kernel I of the Lennard-Jones reference fluid
// (Dufal et al., Mol. Phys. 113 (2015) 948).
//
// The site fractions of the 2B, 3B and 4C schemes of a pure fluid solve a
// quadratic, taken in its cancellation-free root (no iteration):
//   2B: X = 1/(1 + y X),              X = 2/(1 + sqrt(1 + 4y));
//   3B: X = 1/(1 + y X') for the two sites of one kind, X' = 1/(1 + 2y X) =
//       2X - 1 for the other: 2y X^2 + (1 - y) X - 1 = 0,
//       X = 2/(1 - y + sqrt(1 + 6y + y^2)) = (y - 1 + sqrt(1 + 6y + y^2))/(4y);
//   4C: X = 1/(1 + 2 y X),            X = 2/(1 + sqrt(1 + 8y));
// with y = rho_N Delta (rho_N molecules per A^3), and
// a_assoc = sum over sites (ln X_a - X_a/2 + 1/2).
#pragma once

#include "eos/jet.hpp"
#include "models/saft_vr_mie/coefficients.hpp"
#include "models/saft_vr_mie/model.hpp"
#include "models/saft_vr_mie/segment_state.hpp"

namespace vlefit::saft_vr_mie {

template <class S>
struct AssociationTermsT {
    S I;        // reduced association kernel
    S delta_A3; // association strength Delta, A^3
    S X;        // fraction of the sites of the doubled (or only) kind not bonded
    S a_assoc;  // A_assoc/(NkT) per molecule
};

// I = sum_i sum_j c_ij rho*^i T*^j, i + j <= 10 (Horner in both), at the
// reduced density rho* = rho_s sigma^3 and temperature T* = kT/epsilon.
template <class S>
S association_kernel(const S& rho_star, const S& T_star) {
    S I = 0.0;
    for (int i = 10; i >= 0; --i) {
        S row = association_c[i][10 - i];
        for (int j = 9 - i; j >= 0; --j) row = row * T_star + association_c[i][j];
        I = I * rho_star + row;
    }
    return I;
}

template <class S>
AssociationTermsT<S> association_terms(const Model& model, const SegmentStateT<S>& s) {
    using std::exp;
    using std::log;
    using std::sqrt;
    const Parameters& p = model.parameters;
    AssociationTermsT<S> r;
    r.I = 0.0;
    r.delta_A3 = 0.0;
    r.X = 1.0;
    r.a_assoc = 0.0;
    if (p.sites == SiteScheme::none || p.K_AB_A3 == 0.0) return r;

    const S rho_star = s.rho_s * (p.sigma_A * p.sigma_A * p.sigma_A);
    const S T_star = s.T_K / p.epsilon_K;
    r.I = association_kernel(rho_star, T_star);
    // Delta = (exp(eps_AB/kT) - 1) K_AB I.
    const S F = exp(p.epsilon_AB_K / s.T_K) - 1.0;
    r.delta_A3 = (F * p.K_AB_A3) * r.I;
    const S y = (s.rho_s / p.m) * r.delta_A3;

    switch (p.sites) {
        case SiteScheme::two_b: {
            const S X = 2.0 / (1.0 + sqrt(1.0 + 4.0 * y));
            r.X = X;
            r.a_assoc = 2.0 * (log(X) - 0.5 * X + 0.5);
            break;
        }
        case SiteScheme::three_b: {
            // Both forms of the root are exact; each avoids the cancellation of
            // (y - 1) against s on its side of y = 1, and of 2X - 1 (which tends
            // to 0 as X tends to 1/2 at large y) by X_other = (1 - X)/(X y).
            const S s3 = sqrt(1.0 + y * (6.0 + y));
            const bool strong = value(y) > 1.0;
            const S X = strong ? ((y - 1.0) + s3) / (4.0 * y) : 2.0 / ((1.0 - y) + s3);
            const S X_other = strong ? (1.0 - X) / (X * y) : 2.0 * X - 1.0;
            r.X = X;
            r.a_assoc = 2.0 * (log(X) - 0.5 * X + 0.5) + (log(X_other) - 0.5 * X_other + 0.5);
            break;
        }
        case SiteScheme::four_c: {
            const S X = 2.0 / (1.0 + sqrt(1.0 + 8.0 * y));
            r.X = X;
            r.a_assoc = 4.0 * (log(X) - 0.5 * X + 0.5);
            break;
        }
        case SiteScheme::none:
            break;
    }
    return r;
}

}  // namespace vlefit::saft_vr_mie
