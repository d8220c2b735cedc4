// The properties of a mixture at (T, rho, x) as every family's mixture
// model gives them, and their assembly from the Helmholtz energy density
// Phi(rho_1..rho_N) (per kT, 1/A^3), its gradient and Hessian in the number
// densities, which each family computes its own way.
#pragma once

#include <cmath>
#include <vector>

namespace vlefit {

// Pressure and its density derivative at fixed composition (one jet of
// first and second order in the density).
struct MixturePressure {
    double a_res = 0.0;
    double z_res = 0.0;                   // Z - 1
    double p_kPa = 0.0;
    double dp_drho_kPa_cc_per_mol = 0.0;  // (dp/drho)_{T,x}
};

// Residual chemical potentials and fugacity coefficients. The vectors are
// resized to N; an object reused over calls allocates once.
struct MixtureFugacity {
    double a_res = 0.0;
    double z_res = 0.0;
    double p_kPa = 0.0;
    std::vector<double> mu_res;  // mu_i^res / kT at (T, V)
    std::vector<double> ln_phi;  // mu_res - ln Z
};

// The same with the second derivatives: (dp/drho)_{T,x} and
// n d ln phi_i / d n_j at (T, p) for a total amount n, N x N row by row
// (symmetric; sum_i x_i of each column is 0).
struct MixtureFugacityDerivatives {
    MixtureFugacity fugacity;
    double dp_drho_kPa_cc_per_mol = 0.0;
    std::vector<double> dln_phi_dn;
};

// Caloric properties at (T, rho, x), residual ones relative to the ideal-gas
// mixture at the same T and rho (the gas constant of the model's pressure,
// 82.0535 x 101.325e-3 J/(mol K)), the formulas of the pure model's
// properties (src/properties) with rho* replaced by the molar density.
// cp0_J_per_mol_K holds each component's ideal-gas cp at T (empty or NaN
// entries: the total heat capacities are NaN); x of another size than N
// gives NaN throughout.
struct MixtureCaloric {
    double a_res = 0.0;
    double z_res = 0.0;
    double p_kPa = 0.0;
    double h_res_kJ_per_mol = 0.0;   // RT (-T a_T + Z - 1)
    double s_res_J_per_mol_K = 0.0;  // R (-a - T a_T), at (T, rho)
    double cv_res_J_per_mol_K = 0.0;
    double cp_res_J_per_mol_K = 0.0;  // cp - cp0 of the mixture
    double dp_drho_kPa_cc_per_mol = 0.0;
    double dp_dT_kPa_per_K = 0.0;
    double cp0_J_per_mol_K = NAN;     // sum_i x_i cp0_i
    double cv_J_per_mol_K = NAN;
    double cp_J_per_mol_K = NAN;
};

// The fugacity derivatives of a state of total number density r (1/A^3,
// molar density rho mol/cm^3) and composition x from Phi, its gradient and
// its Hessian H (n x n, row by row) at rho_N = x r: a_res = Phi/r, z_res =
// (sum_i rho_i dPhi_i - Phi)/r, mu_res_i = dPhi_i, ln phi_i = mu_res_i -
// ln Z; with P_i = d(p/kT)/d rho_i = 1 + sum_k rho_k Phi_ik, dp/drho = RT
// sum_i x_i P_i and n d ln phi_i/d n_j at (T, p) = r Phi_ij + 1 - r P_i P_j
// / sum_k rho_k P_k. `pressure_kPa(z_res)` is the family's pressure, RT its
// R T (kPa cm^3/mol).
template <class Pressure>
MixtureFugacityDerivatives fugacity_derivatives_of(int n, double r, const double* x, const double* rho_N, double phi,
                                                   const double* gradient, const std::vector<double>& H, double RT,
                                                   const Pressure& pressure_kPa) {
    MixtureFugacityDerivatives d;
    MixtureFugacity& f = d.fugacity;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += rho_N[i] * gradient[i];
    f.a_res = phi / r;
    f.z_res = (sum - phi) / r;
    f.p_kPa = pressure_kPa(f.z_res);
    const double ln_z = std::log1p(f.z_res);
    f.mu_res.resize(n);
    f.ln_phi.resize(n);
    for (int i = 0; i < n; ++i) {
        f.mu_res[i] = gradient[i];
        f.ln_phi[i] = gradient[i] - ln_z;
    }
    std::vector<double> P(static_cast<std::size_t>(n));
    double rho_P = 0.0, x_P = 0.0;
    for (int i = 0; i < n; ++i) {
        double v = 1.0;
        for (int k = 0; k < n; ++k) v += rho_N[k] * H[i * n + k];
        P[i] = v;
        rho_P += rho_N[i] * v;
        x_P += x[i] * v;
    }
    d.dp_drho_kPa_cc_per_mol = RT * x_P;
    d.dln_phi_dn.resize(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) d.dln_phi_dn[i * n + j] = r * H[i * n + j] + 1.0 - r * P[i] * P[j] / rho_P;
    return d;
}

}  // namespace vlefit
