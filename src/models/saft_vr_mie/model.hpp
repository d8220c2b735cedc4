// What a SAFT-VR Mie parameter set fixes before any state: the Mie
// prefactor, the potential's shape alpha and the functions f_k(alpha), the
// exponents of the perturbation terms. Formed once, read-only during
// evaluations. Meant for parameters that pass can_evaluate; others give
// non-finite values (never undefined behaviour).
#pragma once

#include <cmath>

#include "models/saft_vr_mie/coefficients.hpp"
#include "models/saft_vr_mie/parameters.hpp"

namespace vlefit::saft_vr_mie {

// The exponents at which the first- and second-order terms evaluate their
// integrals: lambda_a, lambda_r (a1) and 2 lambda_a, lambda_a + lambda_r,
// 2 lambda_r (a2).
enum Exponent { la = 0, lr = 1, two_la = 2, la_lr = 3, two_lr = 4, exponent_count = 5 };

struct Model {
    explicit Model(const Parameters& p) : parameters(p) {
        const double l_a = p.lambda_a;
        const double l_r = p.lambda_r;
        // Mie prefactor C = lr/(lr - la) (lr/la)^(la/(lr - la)); Eq. A3.
        C = l_r / (l_r - l_a) * std::pow(l_r / l_a, l_a / (l_r - l_a));
        // van der Waals-like shape alpha = C (1/(la - 3) - 1/(lr - 3)); Eq. A24.
        alpha = C * (1.0 / (l_a - 3.0) - 1.0 / (l_r - 3.0));
        // f_k(alpha), k = 1..6; Eq. A26.
        for (int k = 0; k < 6; ++k) {
            const double* phi_k = phi[k];
            const double num = phi_k[0] + alpha * (phi_k[1] + alpha * (phi_k[2] + alpha * phi_k[3]));
            const double den = 1.0 + alpha * (phi_k[4] + alpha * (phi_k[5] + alpha * phi_k[6]));
            f[k] = num / den;
        }
        // The part of gamma_c that depends on the potential only:
        // phi_7,0 (1 - tanh(phi_7,1 (phi_7,2 - alpha))); Eq. A37.
        gamma_c_shape = phi[6][0] * (1.0 - std::tanh(phi[6][1] * (phi[6][2] - alpha)));
        lambda[la] = l_a;
        lambda[lr] = l_r;
        lambda[two_la] = 2.0 * l_a;
        lambda[la_lr] = l_a + l_r;
        lambda[two_lr] = 2.0 * l_r;
        for (int k = 0; k < exponent_count; ++k) {
            // c_k(lambda) of the effective packing fraction; Eq. A18.
            for (int i = 0; i < 4; ++i) {
                const double* c = zeta_eff_c[i];
                const double inv = 1.0 / lambda[k];
                zeta_eff_coefficients[k][i] = c[0] + inv * (c[1] + inv * (c[2] + inv * c[3]));
            }
        }
    }

    Parameters parameters;
    double C = 0.0;
    double alpha = 0.0;
    double f[6] = {};  // f_1..f_6 at alpha
    double gamma_c_shape = 0.0;
    double lambda[exponent_count] = {};
    double zeta_eff_coefficients[exponent_count][4] = {};
};

}  // namespace vlefit::saft_vr_mie
