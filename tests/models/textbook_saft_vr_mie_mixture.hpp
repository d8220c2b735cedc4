// SAFT-VR Mie of a mixture written independently for the tests, the way the
// equations read in Lafitte et al. (2013), Section II and Appendix A, and in
// Dufal et al. (2015) for cross association: long double throughout, mole
// fractions and segment fractions as the paper writes them (not partial
// densities), the pure components' diameters by the pure textbook's adaptive
// Simpson integration, the density derivatives inside g_1 and g_2 by the
// complex step, the site fractions of all components by successive
// substitution, a_assoc in its textbook form sum x_i sum_a (ln X - X/2 + 1/2).
// It shares no code with src/models; only the published table of the
// association kernel's c_ij is read from there.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

#include "models/saft_vr_mie/coefficients.hpp"
#include "textbook_saft_vr_mie.hpp"

namespace vlefit::textbook {

class TextbookMieMixture {
public:
    // kij: N x N row by row (empty: all zero); eps_ab, K: N x N published
    // cross-association values (empty or NaN entries: the combining rules).
    TextbookMieMixture(std::vector<MieFluid> fluids, std::vector<R> kij = {}, std::vector<R> eps_ab = {},
                       std::vector<R> K = {})
        : f_(std::move(fluids)) {
        n_ = static_cast<int>(f_.size());
        if (kij.empty()) kij.assign(n_ * n_, R(0));
        if (eps_ab.empty()) eps_ab.assign(n_ * n_, R(NAN));
        if (K.empty()) K.assign(n_ * n_, R(NAN));
        k_ = std::move(kij);
        eps_ab_ = std::move(eps_ab);
        K_ = std::move(K);
    }

    // The components' diameters at T (A).
    std::vector<R> diameters(R T) const {
        std::vector<R> d(n_);
        for (int i = 0; i < n_; ++i) d[i] = TextbookMie(f_[i]).diameter(T);
        return d;
    }

    // a_res = A_res/(NkT) at T (K), rho (mol/cm^3) and mole fractions x.
    R a_res(R T, R rho, const std::vector<R>& x) const { return a_res_at(T, rho, x, diameters(T)); }

    // The same at the diameters d (of this T, computed once for many states).
    R a_res_at(R T, R rho, const std::vector<R>& x, const std::vector<R>& d) const {
        const int n = n_;
        R m_bar = 0;
        for (int i = 0; i < n; ++i) m_bar += x[i] * f_[i].m;
        std::vector<R> xs(n);
        for (int i = 0; i < n; ++i) xs[i] = x[i] * f_[i].m / m_bar;
        const R rho_s = rho * NA() * 1e-24L * m_bar;

        // Hard spheres: Boublik with zeta_l = pi/6 rho_s sum x_s,i d_i^l (A6, A7).
        R zeta[4];
        for (int l = 0; l < 4; ++l) {
            zeta[l] = 0;
            for (int i = 0; i < n; ++i) zeta[l] += xs[i] * std::pow(d[i], R(l));
            zeta[l] *= PI() / 6 * rho_s;
        }
        const R a_hs = 6 / (PI() * rho_s) *
                       ((zeta[2] * zeta[2] * zeta[2] / (zeta[3] * zeta[3]) - zeta[0]) * std::log(1 - zeta[3]) +
                        3 * zeta[1] * zeta[2] / (1 - zeta[3]) +
                        zeta[2] * zeta[2] * zeta[2] / (zeta[3] * (1 - zeta[3]) * (1 - zeta[3])));

        // The pairs' parameters (combining rules of Section II).
        std::vector<Pair> pair(n * n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) pair[i * n + j] = make_pair(i, j, d[i], d[j]);
        R sum_d3 = 0, sum_s3 = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                sum_d3 += xs[i] * xs[j] * std::pow(pair[i * n + j].d, R(3));
                sum_s3 += xs[i] * xs[j] * std::pow(pair[i * n + j].sigma, R(3));
            }
        // zeta_x(rho_s) is linear in rho_s at fixed composition: the complex
        // step carries it.
        const R zx_per_rho = PI() / 6 * sum_d3;
        const R zb = PI() / 6 * rho_s * sum_s3;

        R a1 = 0, a2 = 0, a3 = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const Pair& p = pair[i * n + j];
                const R w = xs[i] * xs[j];
                a1 += w * std::real(pair_a1(p, Z(rho_s), zx_per_rho));
                a2 += w * std::real(pair_a2_over_1_plus_chi(p, Z(rho_s), zx_per_rho)) *
                      (1 + fk(p.alpha, 1) * zb + fk(p.alpha, 2) * std::pow(zb, R(5)) +
                       fk(p.alpha, 3) * std::pow(zb, R(8)));
                a3 += w * -std::pow(p.eps, R(3)) * fk(p.alpha, 4) * zb *
                      std::exp(fk(p.alpha, 5) * zb + fk(p.alpha, 6) * zb * zb);
            }
        const R a_mono = m_bar * (a_hs + a1 / T + a2 / (T * T) + a3 / (T * T * T));

        // Chain: each component from g_ii^Mie(sigma_ii) at the mixture's zeta_x.
        R a_chain = 0;
        const R zx = zx_per_rho * rho_s;
        for (int i = 0; i < n; ++i) {
            if (f_[i].m == 1) continue;
            const Pair& p = pair[i * n + i];
            const R x0 = p.sigma / p.d;
            const R k0 = -std::log(1 - zx) + (42 * zx - 39 * zx * zx + 9 * zx * zx * zx - 2 * zx * zx * zx * zx) /
                                                 (6 * std::pow(1 - zx, R(3)));
            const R k1 = (std::pow(zx, R(4)) + 6 * zx * zx - 12 * zx) / (2 * std::pow(1 - zx, R(3)));
            const R k2 = -3 * zx * zx / (8 * (1 - zx) * (1 - zx));
            const R k3 = (-std::pow(zx, R(4)) + 3 * zx * zx + 3 * zx) / (6 * std::pow(1 - zx, R(3)));
            const R g_hs = std::exp(k0 + k1 * x0 + k2 * x0 * x0 + k3 * x0 * x0 * x0);
            const R h = 1e-40L * rho_s;
            const R dd3 = p.d * p.d * p.d;
            const R da1 = std::imag(pair_a1(p, Z(rho_s, h), zx_per_rho)) / h;
            const R g1 = 1 / (2 * PI() * p.eps * dd3) *
                         (3 * da1 - p.C * p.la * std::pow(x0, p.la) * std::real(aS1B(p, Z(rho_s), zx_per_rho, p.la)) / rho_s +
                          p.C * p.lr * std::pow(x0, p.lr) * std::real(aS1B(p, Z(rho_s), zx_per_rho, p.lr)) / rho_s);
            const R da2 = std::imag(pair_a2_over_1_plus_chi(p, Z(rho_s, h), zx_per_rho)) / h;
            const R KHS = std::pow(1 - zx, R(4)) / (1 + 4 * zx + 4 * zx * zx - 4 * zx * zx * zx + zx * zx * zx * zx);
            const R e = p.eps * KHS * p.C * p.C / rho_s;
            const R g2mca =
                1 / (2 * PI() * p.eps * p.eps * dd3) *
                (3 * da2 - e * p.lr * std::pow(x0, 2 * p.lr) * std::real(aS1B(p, Z(rho_s), zx_per_rho, 2 * p.lr)) +
                 e * (p.lr + p.la) * std::pow(x0, p.lr + p.la) *
                     std::real(aS1B(p, Z(rho_s), zx_per_rho, p.lr + p.la)) -
                 e * p.la * std::pow(x0, 2 * p.la) * std::real(aS1B(p, Z(rho_s), zx_per_rho, 2 * p.la)));
            const R theta = std::exp(p.eps / T) - 1;
            const R gamma_c =
                10 * (1 - std::tanh(10 * (0.57L - p.alpha))) * zb * theta * std::exp(-6.7L * zb - 8 * zb * zb);
            const R g2 = (1 + gamma_c) * g2mca;
            const R g_mie = g_hs * std::exp((p.eps / T * g1 + p.eps * p.eps / (T * T) * g2) / g_hs);
            a_chain -= x[i] * (f_[i].m - 1) * std::log(g_mie);
        }

        const R a_assoc = association(T, rho, x, pair, rho_s * sum_s3);
        return a_mono + a_chain + a_assoc;
    }

private:
    struct Pair {
        R sigma = 0, d = 0, eps = 0, lr = 0, la = 0, C = 0, alpha = 0, eps_ab = 0, K = 0;
    };

    static R PI() { return 3.141592653589793238462643383279502884L; }
    static R NA() { return 6.02214076e23L; }

    Pair make_pair(int i, int j, R di, R dj) const {
        const MieFluid& a = f_[i];
        const MieFluid& b = f_[j];
        Pair p;
        p.sigma = (a.sigma_A + b.sigma_A) / 2;
        p.d = (di + dj) / 2;
        p.eps = (1 - k_[i * n_ + j]) * std::sqrt(std::pow(a.sigma_A, R(3)) * std::pow(b.sigma_A, R(3))) /
                std::pow(p.sigma, R(3)) * std::sqrt(a.epsilon_K * b.epsilon_K);
        p.lr = 3 + std::sqrt((a.lambda_r - 3) * (b.lambda_r - 3));
        p.la = 3 + std::sqrt((a.lambda_a - 3) * (b.lambda_a - 3));
        p.C = p.lr / (p.lr - p.la) * std::pow(p.lr / p.la, p.la / (p.lr - p.la));
        p.alpha = p.C * (1 / (p.la - 3) - 1 / (p.lr - 3));
        p.eps_ab = std::sqrt(a.epsilon_AB_K * b.epsilon_AB_K);
        p.K = std::pow((std::cbrt(a.K_AB_A3) + std::cbrt(b.K_AB_A3)) / 2, R(3));
        if (i != j && !std::isnan(eps_ab_[i * n_ + j])) p.eps_ab = eps_ab_[i * n_ + j];
        if (i != j && !std::isnan(K_[i * n_ + j])) p.K = K_[i * n_ + j];
        return p;
    }

    static R fk(R alpha, int k) {  // Table II, Eq. A26
        static const R phi[6][7] = {
            {7.5365557L, -37.60463L, 71.745953L, -46.83552L, -2.467982L, -0.50272L, 8.0956883L},
            {-359.44L, 1825.6L, -3168.0L, 1884.2L, -0.82376L, -3.1935L, 3.7090L},
            {1550.9L, -5070.1L, 6534.6L, -3288.7L, -2.7171L, 2.0883L, 0.0L},
            {-1.19932L, 9.063632L, -17.9482L, 11.34027L, 20.52142L, -56.6377L, 40.53683L},
            {-1911.28L, 21390.175L, -51320.7L, 37064.54L, 1103.742L, -3264.61L, 2556.181L},
            {9236.9L, -129430.0L, 357230.0L, -315530.0L, 1390.2L, -4518.2L, 4241.6L},
        };
        const R* p = phi[k - 1];
        R num = 0, den = 1;
        for (int i = 0; i <= 3; ++i) num += p[i] * std::pow(alpha, R(i));
        for (int i = 4; i <= 6; ++i) den += p[i] * std::pow(alpha, R(i - 3));
        return num / den;
    }

    // a^S_1 + B of a pair at exponent lambda (A12, A14-A18), at the
    // mixture's zeta_x = zx_per_rho rho_s, rho_s complex.
    static Z aS1B(const Pair& p, Z rho_s, R zx_per_rho, R lambda) {
        const R x0 = p.sigma / p.d;
        const Z zx = zx_per_rho * rho_s;
        const R il = 1 / lambda;
        const R c1 = 0.81096L + 1.7888L * il - 37.578L * il * il + 92.284L * il * il * il;
        const R c2 = 1.0205L - 19.341L * il + 151.26L * il * il - 463.50L * il * il * il;
        const R c3 = -1.9057L + 22.845L * il - 228.14L * il * il + 973.92L * il * il * il;
        const R c4 = 1.0885L - 6.1962L * il + 106.98L * il * il - 677.64L * il * il * il;
        const Z zeff = c1 * zx + c2 * zx * zx + c3 * zx * zx * zx + c4 * zx * zx * zx * zx;
        const R d3 = p.d * p.d * p.d;
        const Z aS1 = -2 * PI() * rho_s * (p.eps * d3 / (lambda - 3)) * (Z(1) - zeff / R(2)) /
                      ((Z(1) - zeff) * (Z(1) - zeff) * (Z(1) - zeff));
        const R I = -(std::pow(x0, 3 - lambda) - 1) / (lambda - 3);
        const R J = -(std::pow(x0, 4 - lambda) * (lambda - 3) - std::pow(x0, 3 - lambda) * (lambda - 4) - 1) /
                    ((lambda - 3) * (lambda - 4));
        const Z om3 = (Z(1) - zx) * (Z(1) - zx) * (Z(1) - zx);
        const Z B = 2 * PI() * rho_s * d3 * p.eps *
                    ((Z(1) - zx / R(2)) / om3 * I - R(9) * zx * (Z(1) + zx) / (R(2) * om3) * J);
        return aS1 + B;
    }

    static Z pair_a1(const Pair& p, Z rho_s, R zx_per_rho) {  // A11 for the pair
        const R x0 = p.sigma / p.d;
        return p.C * (std::pow(x0, p.la) * aS1B(p, rho_s, zx_per_rho, p.la) -
                      std::pow(x0, p.lr) * aS1B(p, rho_s, zx_per_rho, p.lr));
    }

    static Z pair_a2_over_1_plus_chi(const Pair& p, Z rho_s, R zx_per_rho) {  // A20 without (1 + chi)
        const R x0 = p.sigma / p.d;
        const Z zx = zx_per_rho * rho_s;
        const Z khs = std::pow(Z(1) - zx, R(4)) /
                      (Z(1) + R(4) * zx + R(4) * zx * zx - R(4) * zx * zx * zx + zx * zx * zx * zx);
        return R(0.5) * khs * p.eps * p.C * p.C *
               (std::pow(x0, 2 * p.la) * aS1B(p, rho_s, zx_per_rho, 2 * p.la) -
                R(2) * std::pow(x0, p.la + p.lr) * aS1B(p, rho_s, zx_per_rho, p.la + p.lr) +
                std::pow(x0, 2 * p.lr) * aS1B(p, rho_s, zx_per_rho, 2 * p.lr));
    }

    // Wertheim's first-order theory for the mixture; the kernel I of each
    // pair at T/eps_ij and rho_s sigma_x^3 (Dufal et al. 2015).
    R association(R T, R rho, const std::vector<R>& x, const std::vector<Pair>& pair, R rho_star) const {
        const int n = n_;
        bool any = false;
        for (int i = 0; i < n; ++i) any = any || (f_[i].sites_A + f_[i].sites_B > 0 && f_[i].K_AB_A3 > 0);
        if (!any) return 0;
        const auto& c = saft_vr_mie::association_c;
        std::vector<R> delta(n * n, R(0));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const Pair& p = pair[i * n + j];
                if (p.K == 0 || p.eps_ab == 0) continue;
                const R T_star = T / p.eps;
                R I = 0;
                for (int a = 0; a <= 10; ++a)
                    for (int b = 0; a + b <= 10; ++b)
                        I += R(c[a][b]) * std::pow(rho_star, R(a)) * std::pow(T_star, R(b));
                delta[i * n + j] = (std::exp(p.eps_ab / T) - 1) * p.K * I;
            }
        const R rho_N = rho * NA() * 1e-24L;
        std::vector<R> XA(n, R(1)), XB(n, R(1));
        for (int it = 0; it < 200000; ++it) {
            R change = 0;
            std::vector<R> nA(n), nB(n);
            for (int i = 0; i < n; ++i) {
                R sA = 0, sB = 0;
                for (int j = 0; j < n; ++j) {
                    sA += rho_N * x[j] * f_[j].sites_B * XB[j] * delta[i * n + j];
                    sB += rho_N * x[j] * f_[j].sites_A * XA[j] * delta[i * n + j];
                }
                nA[i] = 1 / (1 + sA);
                nB[i] = 1 / (1 + sB);
                change += std::fabs(nA[i] - XA[i]) + std::fabs(nB[i] - XB[i]);
            }
            for (int i = 0; i < n; ++i) {
                XA[i] = (XA[i] + nA[i]) / 2;
                XB[i] = (XB[i] + nB[i]) / 2;
            }
            if (change < 1e-21L) break;
        }
        R a = 0;
        for (int i = 0; i < n; ++i)
            a += x[i] * (f_[i].sites_A * (std::log(XA[i]) - XA[i] / 2 + R(0.5)) +
                         f_[i].sites_B * (std::log(XB[i]) - XB[i] / 2 + R(0.5)));
        return a;
    }

    std::vector<MieFluid> f_;
    std::vector<R> k_, eps_ab_, K_;
    int n_ = 0;
};

}  // namespace vlefit::textbook
