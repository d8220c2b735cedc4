// Binary PC-SAFT: the Helmholtz energy density of the mixture as a function
// of the two partial number densities, written once and differentiated
// exactly by forward-mode dual numbers. With Phi = rho a_res (molecules per
// A^3), mu_i^res/kT = dPhi/drho_i and Z - 1 = (sum rho_i mu_i^res - Phi)/rho.
#include "mixture/mixture_eos.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "eos/constants.hpp"
#include "eos/dispersion_pc.hpp"
#include "eos/segment.hpp"

namespace vlefit {

namespace {

constexpr double pi = constants::pi;  // the model's ten-digit pi

// A value with its derivatives by the two partial densities.
struct PartialDual {
    double v = 0.0;
    double d[2] = {0.0, 0.0};
    PartialDual() = default;
    PartialDual(double value) : v(value) {}  // NOLINT: constants promote implicitly
    PartialDual(double value, double d0, double d1) : v(value), d{d0, d1} {}
};

PartialDual operator+(const PartialDual& a, const PartialDual& b) { return {a.v + b.v, a.d[0] + b.d[0], a.d[1] + b.d[1]}; }
PartialDual operator-(const PartialDual& a, const PartialDual& b) { return {a.v - b.v, a.d[0] - b.d[0], a.d[1] - b.d[1]}; }
PartialDual operator-(const PartialDual& a) { return {-a.v, -a.d[0], -a.d[1]}; }
PartialDual operator*(const PartialDual& a, const PartialDual& b) {
    return {a.v * b.v, a.d[0] * b.v + a.v * b.d[0], a.d[1] * b.v + a.v * b.d[1]};
}
PartialDual operator/(const PartialDual& a, const PartialDual& b) {
    const double q = a.v / b.v;
    return {q, (a.d[0] - q * b.d[0]) / b.v, (a.d[1] - q * b.d[1]) / b.v};
}
PartialDual operator*(double s, const PartialDual& a) { return {s * a.v, s * a.d[0], s * a.d[1]}; }
PartialDual log(const PartialDual& a) { return {std::log(a.v), a.d[0] / a.v, a.d[1] / a.v}; }
// ln(1 + a), exact for small a.
PartialDual log1p(const PartialDual& a) {
    const double s = 1.0 / (1.0 + a.v);
    return {std::log1p(a.v), a.d[0] * s, a.d[1] * s};
}

// Segment-number dependent coefficient of the perturbation integrals,
// c0 + (1 - 1/m) c1 + (1 - 1/m)(1 - 2/m) c2 (Gross and Sadowski 2001, eqs.
// A.18-A.19), at the mean segment number.
struct PcSeries {
    PartialDual a[7], b[7];
};

PcSeries pc_series(const PartialDual& m_mean) {
    const PartialDual m1 = PartialDual(1.0) - PartialDual(1.0) / m_mean;
    const PartialDual m12 = m1 * (PartialDual(1.0) - PartialDual(2.0) / m_mean);
    PcSeries s;
    for (int i = 0; i < 7; ++i) {
        const double* u = pc_universal_constants[i];
        s.a[i] = PartialDual(u[0]) + m1 * PartialDual(u[1]) + m12 * PartialDual(u[2]);
        s.b[i] = PartialDual(u[3]) + m1 * PartialDual(u[4]) + m12 * PartialDual(u[5]);
    }
    return s;
}

// Fractions of molecules not bonded at a site of kind A or B of each
// component, X_A[i] and X_B[i], at number densities rho_N (1/A^3) and
// association strengths delta (A^3): the solution of
//   X_A[i] = 1 / (1 + sum_j rho_j n_B[j] X_B[j] Delta_ij),
//   X_B[i] = 1 / (1 + sum_j rho_j n_A[j] X_A[j] Delta_ij),
// by Newton's method on X (1 + M X) = 1 from successive substitution
// (Michelsen and Hendriks 2001), to the last digits.
struct SiteFractions {
    double a[2] = {1.0, 1.0};
    double b[2] = {1.0, 1.0};
};

SiteFractions site_fractions(const MixtureState& s, const double rho_N[2], const double delta[2][2]) {
    // Unknowns 0,1: X_A of components 1,2; 2,3: X_B. M[k][l] couples site k to l.
    double M[4][4] = {};
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            M[i][2 + j] = rho_N[j] * s.sites_b[j] * delta[i][j];
            M[2 + i][j] = rho_N[j] * s.sites_a[j] * delta[i][j];
        }
    }
    double X[4] = {1.0, 1.0, 1.0, 1.0};
    // A few substitution steps bring X near the root from X = 1.
    for (int it = 0; it < 5; ++it) {
        double next[4];
        for (int k = 0; k < 4; ++k) {
            double sum = 0.0;
            for (int l = 0; l < 4; ++l) sum += M[k][l] * X[l];
            next[k] = 1.0 / (1.0 + sum);
        }
        for (int k = 0; k < 4; ++k) X[k] = 0.5 * (X[k] + next[k]);
    }
    for (int it = 0; it < 60; ++it) {
        // F_k = X_k (1 + sum_l M_kl X_l) - 1 and its Jacobian, as one
        // augmented 4 x 5 system solved by elimination with partial pivoting.
        double A[4][5];
        for (int k = 0; k < 4; ++k) {
            double sum = 0.0;
            for (int l = 0; l < 4; ++l) sum += M[k][l] * X[l];
            for (int l = 0; l < 4; ++l) A[k][l] = X[k] * M[k][l];
            A[k][k] += 1.0 + sum;
            A[k][4] = X[k] * (1.0 + sum) - 1.0;
        }
        for (int c = 0; c < 4; ++c) {
            int pivot = c;
            for (int k = c + 1; k < 4; ++k)
                if (std::fabs(A[k][c]) > std::fabs(A[pivot][c])) pivot = k;
            if (pivot != c)
                for (int l = 0; l < 5; ++l) std::swap(A[c][l], A[pivot][l]);
            for (int k = c + 1; k < 4; ++k) {
                const double factor = A[k][c] / A[c][c];
                for (int l = c; l < 5; ++l) A[k][l] -= factor * A[c][l];
            }
        }
        double step[4];
        for (int k = 3; k >= 0; --k) {
            double v = A[k][4];
            for (int l = k + 1; l < 4; ++l) v -= A[k][l] * step[l];
            step[k] = v / A[k][k];
        }
        double largest = 0.0;
        for (int k = 0; k < 4; ++k) {
            double next = X[k] - step[k];
            // Stay inside (0, 1]: a step past the bounds goes part of the way.
            if (!(next > 0.0)) next = 0.2 * X[k];
            if (next > 1.0) next = 1.0;
            largest = std::max(largest, std::fabs(next - X[k]) / X[k]);
            X[k] = next;
        }
        if (largest < 1e-15) break;
    }
    SiteFractions r;
    for (int i = 0; i < 2; ++i) {
        r.a[i] = s.sites_a[i] > 0 ? X[i] : 1.0;
        r.b[i] = s.sites_b[i] > 0 ? X[2 + i] : 1.0;
    }
    return r;
}

// Phi = rho a_res (1/A^3) at the partial number densities rho_N (1/A^3).
PartialDual helmholtz_density(const MixtureState& s, const double rho_N_value[2]) {
    const PartialDual rho[2] = {PartialDual(rho_N_value[0], 1.0, 0.0), PartialDual(rho_N_value[1], 0.0, 1.0)};
    const PartialDual rho_total = rho[0] + rho[1];

    // zeta_n = (pi/6) sum_i rho_i m_i d_i^n (eq. A.8).
    PartialDual zeta[4];
    for (int n = 0; n < 4; ++n) {
        PartialDual sum(0.0);
        for (int i = 0; i < 2; ++i) sum = sum + (s.m[i] * std::pow(s.d_A[i], n)) * rho[i];
        zeta[n] = (pi / 6.0) * sum;
    }
    const PartialDual one_minus = PartialDual(1.0) - zeta[3];
    const PartialDual ln_one_minus = log1p(-zeta[3]);
    const PartialDual z2_cubed = zeta[2] * zeta[2] * zeta[2];

    // Hard spheres (BMCSL, eq. A.6), rho m_mean a_hs = (6/pi) [...].
    const PartialDual hs = (6.0 / pi) * (3.0 * (zeta[1] * zeta[2]) / one_minus +
                                  z2_cubed / (zeta[3] * one_minus * one_minus) +
                                  (z2_cubed / (zeta[3] * zeta[3]) - zeta[0]) * ln_one_minus);

    // Pair contact values g_ij (eq. A.7).
    PartialDual g[2][2];
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            const double dij = s.d_A[i] * s.d_A[j] / (s.d_A[i] + s.d_A[j]);
            g[i][j] = PartialDual(1.0) / one_minus + (3.0 * dij) * zeta[2] / (one_minus * one_minus) +
                      (2.0 * dij * dij) * (zeta[2] * zeta[2]) / (one_minus * one_minus * one_minus);
        }
    }

    // Chain formation: -sum_i rho_i (m_i - 1) ln g_ii (eq. A.4).
    PartialDual chain(0.0);
    for (int i = 0; i < 2; ++i) chain = chain - (s.m[i] - 1.0) * (rho[i] * log(g[i][i]));

    // Dispersion (eqs. A.10-A.17): rho^2 m^2 eps sigma^3 and rho^2 m^2 eps^2
    // sigma^3 as sums over pairs of partial densities.
    PartialDual m_mean = (s.m[0] * rho[0] + s.m[1] * rho[1]) / rho_total;
    PartialDual sum1(0.0), sum2(0.0);
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            const double mm = s.m[i] * s.m[j] * s.sigma3_A3[i][j];
            const double e = s.epsilon_over_T[i][j];
            const PartialDual rr = rho[i] * rho[j];
            sum1 = sum1 + (mm * e) * rr;
            sum2 = sum2 + (mm * e * e) * rr;
        }
    }
    const PcSeries series = pc_series(m_mean);
    PartialDual I1(0.0), I2(0.0), eta_pow(1.0);
    const PartialDual& eta = zeta[3];
    for (int i = 0; i < 7; ++i) {
        I1 = I1 + series.a[i] * eta_pow;
        I2 = I2 + series.b[i] * eta_pow;
        eta_pow = eta_pow * eta;
    }
    // C1 = (1 + Z_hc + rho dZ_hc/drho)^-1 (eq. A.11).
    const PartialDual om2 = one_minus * one_minus;
    const PartialDual om4 = om2 * om2;
    const PartialDual two_minus = PartialDual(2.0) - eta;
    const PartialDual eta2 = eta * eta;
    const PartialDual inv_c1 =
        PartialDual(1.0) + m_mean * (8.0 * eta - 2.0 * eta2) / om4 +
        (PartialDual(1.0) - m_mean) *
            (20.0 * eta - 27.0 * eta2 + 12.0 * (eta2 * eta) - 2.0 * (eta2 * eta2)) /
            ((one_minus * two_minus) * (one_minus * two_minus));
    const PartialDual dispersion =
        -((2.0 * pi) * (I1 * sum1) + pi * (m_mean * (I2 * sum2) / inv_c1));

    // Association (Michelsen-Hendriks form, stationary in X):
    // sum_i rho_i sum_sites (ln X - X + 1)
    //   - 1/2 sum_ij rho_i rho_j (n_A,i n_B,j X_A,i X_B,j + n_B,i n_A,j X_B,i X_A,j) Delta_ij.
    PartialDual association(0.0);
    if (s.associating) {
        double delta[2][2];
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) delta[i][j] = s.bond_A3[i][j] * g[i][j].v;
        const SiteFractions X = site_fractions(s, rho_N_value, delta);
        for (int i = 0; i < 2; ++i) {
            const double own = s.sites_a[i] * (std::log(X.a[i]) - X.a[i] + 1.0) +
                               s.sites_b[i] * (std::log(X.b[i]) - X.b[i] + 1.0);
            association = association + own * rho[i];
        }
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                if (s.bond_A3[i][j] == 0.0) continue;
                const double sites = s.sites_a[i] * s.sites_b[j] * X.a[i] * X.b[j] +
                                     s.sites_b[i] * s.sites_a[j] * X.b[i] * X.a[j];
                association = association - (0.5 * sites * s.bond_A3[i][j]) * (rho[i] * rho[j] * g[i][j]);
            }
        }
    }
    return hs + chain + dispersion + association;
}

std::array<int, 2> site_counts(AssociationScheme scheme) {
    switch (scheme) {
        case AssociationScheme::two_site: return {1, 1};
        case AssociationScheme::three_site: return {2, 1};
        case AssociationScheme::four_site: return {2, 2};
        default: return {0, 0};
    }
}

bool positive_finite(double v) { return std::isfinite(v) && v > 0.0; }

}  // namespace

std::optional<EosModel> component_model(const ModelChoice& model, const ParameterValues& values, std::string& error) {
    if (model.family != 0) {
        error = std::string("the mixture model is PC-SAFT: a component of the ") + model.description().name +
                " family has no mixture form here";
        return std::nullopt;
    }
    return saft::make_model(model.options, values);
}

MixtureBuild make_binary_mixture(const MixtureComponent& first, const MixtureComponent& second,
                                 const InteractionParameter& kij) {
    MixtureBuild build;
    const MixtureComponent* parts[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        const EosModel& model = parts[i]->model;
        const std::string who = "component " + std::to_string(i + 1) +
                                (parts[i]->name.empty() ? std::string() : " (" + parts[i]->name + ")");
        if (model.dispersion != Dispersion::pc) {
            build.error = who + ": HR dispersion has no mixture form here; only PC-SAFT mixtures are modelled";
            return build;
        }
        if (model.polar != PolarTerm::none) {
            build.error = who + ": the " + std::string(polar_name(model.polar)) +
                          " term has no mixture form here; polar components cannot be mixed";
            return build;
        }
        if (!positive_finite(model.m) || !positive_finite(model.sigma_A) || !positive_finite(model.u0_K)) {
            build.error = who + ": m, the segment diameter and u0 must be positive and finite (m = " +
                          std::to_string(model.m) + ", sigma = " + std::to_string(model.sigma_A) +
                          " A, u0 = " + std::to_string(model.u0_K) + " K)";
            return build;
        }
        if (model.association != AssociationScheme::none &&
            !(std::isfinite(model.kappa) && model.kappa >= 0.0 && std::isfinite(model.epsilon_K))) {
            build.error = who + ": the association volume must be finite and not negative and the "
                                "association energy finite";
            return build;
        }
    }
    if (!std::isfinite(kij.a) || !std::isfinite(kij.b_K)) {
        build.error = "the interaction parameter k_ij = a + b/T must be finite";
        return build;
    }
    build.mixture = BinaryMixture{{first, second}, kij};
    return build;
}

BinaryMixture with_interaction(BinaryMixture mixture, const InteractionParameter& kij) {
    mixture.kij = kij;
    return mixture;
}

MixtureState::MixtureState(const BinaryMixture& mix, double T) : mixture(&mix), T_K(T) {
    const EosModel* c[2] = {&mix.components[0].model, &mix.components[1].model};
    const double k12 = mix.kij.at(T);
    for (int i = 0; i < 2; ++i) {
        m[i] = c[i]->m;
        d_A[i] = hot_diameter_A(c[i]->sigma_A, c[i]->u0_K, T);
        const std::array<int, 2> n = site_counts(c[i]->association);
        sites_a[i] = n[0];
        sites_b[i] = n[1];
    }
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            const double sigma_ij = i == j ? c[i]->sigma_A : 0.5 * (c[i]->sigma_A + c[j]->sigma_A);
            sigma3_A3[i][j] = sigma_ij * sigma_ij * sigma_ij;
            const double eps_ij = i == j ? c[i]->u0_K : std::sqrt(c[i]->u0_K * c[j]->u0_K) * (1.0 - k12);
            epsilon_over_T[i][j] = eps_ij / T;
            if (sites_a[i] + sites_b[i] == 0 || sites_a[j] + sites_b[j] == 0) continue;
            // Wolbach and Sandler: eps_AB arithmetic mean, kappa_ij =
            // sqrt(kappa_i kappa_j) (sqrt(sigma_i sigma_j) / sigma_ij)^3.
            double kappa_ij = c[i]->kappa;
            double eps_ab = c[i]->epsilon_K;
            if (i != j) {
                const double r = std::sqrt(c[i]->sigma_A * c[j]->sigma_A) / sigma_ij;
                kappa_ij = std::sqrt(c[i]->kappa * c[j]->kappa) * (r * r * r);
                eps_ab = 0.5 * (c[i]->epsilon_K + c[j]->epsilon_K);
            }
            bond_A3[i][j] = sigma3_A3[i][j] * kappa_ij * std::expm1(eps_ab / T);
            if (bond_A3[i][j] != 0.0) associating = true;
        }
    }
}

double mixture_density_of_packing(const MixtureState& s, double eta, const Composition& x) {
    double sum = 0.0;
    for (int i = 0; i < 2; ++i) sum += x[i] * s.m[i] * s.d_A[i] * s.d_A[i] * s.d_A[i];
    return eta / ((pi / 6.0) * sum) / constants::avogadro_e24;
}

double mixture_packing_fraction(const MixtureState& s, double rho, const Composition& x) {
    double sum = 0.0;
    for (int i = 0; i < 2; ++i) sum += x[i] * s.m[i] * s.d_A[i] * s.d_A[i] * s.d_A[i];
    return (pi / 6.0) * sum * rho * constants::avogadro_e24;
}

MixtureProperties mixture_properties(const MixtureState& s, double rho, const Composition& x) {
    if (s.eos_calls != nullptr) ++*s.eos_calls;
    // Number densities in molecules per A^3: N_A is 0.602252e24 per mole and
    // 1 cm^3 = 1e24 A^3.
    const double rho_N_total = rho * constants::avogadro_e24;
    const double rho_N[2] = {rho_N_total * x[0], rho_N_total * x[1]};
    const PartialDual phi = helmholtz_density(s, rho_N);
    MixtureProperties r;
    r.a_res = phi.v / rho_N_total;
    r.z_res = (rho_N[0] * phi.d[0] + rho_N[1] * phi.d[1] - phi.v) / rho_N_total;
    const double ln_z = std::log1p(r.z_res);
    for (int i = 0; i < 2; ++i) {
        r.mu_res[i] = phi.d[i];
        r.ln_phi[i] = phi.d[i] - ln_z;
    }
    r.p_kPa = pressure_kPa(r.z_res, rho, s.T_K);
    r.eta = mixture_packing_fraction(s, rho, x);
    return r;
}

MixtureProperties mixture_properties(const BinaryMixture& mixture, double T_K, double rho,
                                     const Composition& x) {
    return mixture_properties(MixtureState(mixture, T_K), rho, x);
}

}  // namespace vlefit
