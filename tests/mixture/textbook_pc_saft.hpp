// A textbook PC-SAFT of N components written straight from the papers for
// the tests, independent of src/mixture and src/models: the per-molecule residual Helmholtz energy of
// Gross and Sadowski, Ind. Eng. Chem. Res. 40 (2001) 1244, eqs. A.2-A.18 in
// mole fractions, the association energy sum_i x_i sum_A (ln X - X/2 + 1/2)
// with the site fractions by plain successive substitution (Chapman et al.,
// Ind. Eng. Chem. Res. 29 (1990) 1709), and chemical potentials and pressure
// as derivatives of the Helmholtz energy by the complex step, df/dx = Im f(x
// + i h)/h (Squire and Trapp, SIAM Rev. 40 (1998) 110), exact to rounding. It shares the
// model's constants only (ten-digit pi, N_A 0.602252e24, R, the
// single-precision 0.12 of the diameter).
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "eos/constants.hpp"
#include "eos/dispersion_pc.hpp"
#include "mixture_fluids.hpp"

namespace vlefit::mixture_test {

class TextbookPcSaft {
public:
    // A binary with one k_12; or N fluids with the N x N matrix k (row by
    // row; empty: all zero).
    TextbookPcSaft(const PcFluid& a, const PcFluid& b, double kij) : f_{a, b}, k_{0.0, kij, kij, 0.0} {}
    TextbookPcSaft(std::vector<PcFluid> fluids, std::vector<double> k)
        : f_(std::move(fluids)), k_(std::move(k)) {
        if (k_.empty()) k_.assign(f_.size() * f_.size(), 0.0);
    }

    int size() const { return static_cast<int>(f_.size()); }

    // A_res / (N k T) at T (K), rho (mol/cm^3), mole fractions x; S is
    // double or std::complex<double>.
    template <typename S>
    S a_res(double T, S rho, const S* x) const {
        using std::abs, std::exp, std::log, std::pow, std::sqrt;
        const int n = size();
        const double pi = constants::pi;
        const S rho_N = rho * constants::avogadro_e24;  // 1/A^3
        std::vector<double> d(n);
        for (int i = 0; i < n; ++i)
            d[i] = f_[i].sigma_A * (1.0 - constants::diameter_coefficient * std::exp(-3.0 * f_[i].u0_K / T));
        S zeta[4];
        for (int k = 0; k < 4; ++k) {
            zeta[k] = 0.0;
            for (int i = 0; i < n; ++i) zeta[k] += x[i] * f_[i].m * std::pow(d[i], k);
            zeta[k] *= pi / 6.0 * rho_N;
        }
        S m_bar = 0.0;
        for (int i = 0; i < n; ++i) m_bar += x[i] * f_[i].m;
        const S e3 = 1.0 - zeta[3];
        const S a_hs = (3.0 * zeta[1] * zeta[2] / e3 + pow(zeta[2], 3) / (zeta[3] * e3 * e3) +
                        (pow(zeta[2], 3) / (zeta[3] * zeta[3]) - zeta[0]) * log(e3)) /
                       zeta[0];
        auto g = [&](int i, int j) {
            const double dd = d[i] * d[j] / (d[i] + d[j]);
            return S(1.0) / e3 + dd * 3.0 * zeta[2] / (e3 * e3) + dd * dd * 2.0 * zeta[2] * zeta[2] / (e3 * e3 * e3);
        };
        S a_hc = m_bar * a_hs;
        for (int i = 0; i < n; ++i) a_hc -= x[i] * (f_[i].m - 1.0) * log(g(i, i));

        const S eta = zeta[3];
        S I1 = 0.0, I2 = 0.0;
        for (int k = 0; k < 7; ++k) {
            const double* u = pc_universal_constants[k];
            const S ak = u[0] + (m_bar - 1.0) / m_bar * u[1] + (m_bar - 1.0) / m_bar * (m_bar - 2.0) / m_bar * u[2];
            const S bk = u[3] + (m_bar - 1.0) / m_bar * u[4] + (m_bar - 1.0) / m_bar * (m_bar - 2.0) / m_bar * u[5];
            I1 += ak * pow(eta, k);
            I2 += bk * pow(eta, k);
        }
        S m2es3 = 0.0, m2e2s3 = 0.0;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const double s = 0.5 * (f_[i].sigma_A + f_[j].sigma_A);
                const double e = std::sqrt(f_[i].u0_K * f_[j].u0_K) * (i == j ? 1.0 : 1.0 - k_[i * n + j]) / T;
                m2es3 += x[i] * x[j] * f_[i].m * f_[j].m * e * s * s * s;
                m2e2s3 += x[i] * x[j] * f_[i].m * f_[j].m * e * e * s * s * s;
            }
        }
        const S C1 = 1.0 / (1.0 + m_bar * (8.0 * eta - 2.0 * eta * eta) / pow(1.0 - eta, 4) +
                            (1.0 - m_bar) * (20.0 * eta - 27.0 * eta * eta + 12.0 * pow(eta, 3) - 2.0 * pow(eta, 4)) /
                                pow((1.0 - eta) * (2.0 - eta), 2));
        const S a_disp = -2.0 * pi * rho_N * I1 * m2es3 - pi * rho_N * m_bar * C1 * I2 * m2e2s3;

        // Association: sites A and B of each component; A bonds to B.
        std::vector<int> nA(n), nB(n);
        for (int i = 0; i < n; ++i) {
            const int sites = static_cast<int>(f_[i].scheme);
            nA[i] = sites == 0 ? 0 : sites - sites / 2;  // 2B: 1, 3B: 2, 4C: 2
            nB[i] = sites / 2;                             // 2B: 1, 3B: 1, 4C: 2
        }
        std::vector<S> delta(n * n);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const double sij = 0.5 * (f_[i].sigma_A + f_[j].sigma_A);
                const double kappa = std::sqrt(f_[i].kappa * f_[j].kappa) *
                                     std::pow(std::sqrt(f_[i].sigma_A * f_[j].sigma_A) / sij, 3);
                const double eps = 0.5 * (f_[i].epsilon_K + f_[j].epsilon_K);
                delta[i * n + j] = nA[i] + nB[i] == 0 || nA[j] + nB[j] == 0
                                       ? S(0.0)
                                       : std::pow(sij, 3) * kappa * (std::exp(eps / T) - 1.0) * g(i, j);
            }
        }
        std::vector<S> XA(n, S(1.0)), XB(n, S(1.0)), nXA(n), nXB(n);
        for (int it = 0; it < 100000; ++it) {
            double change = 0.0;
            for (int i = 0; i < n; ++i) {
                S sa = 0.0, sb = 0.0;
                for (int j = 0; j < n; ++j) {
                    sa += rho_N * x[j] * double(nB[j]) * XB[j] * delta[i * n + j];
                    sb += rho_N * x[j] * double(nA[j]) * XA[j] * delta[i * n + j];
                }
                nXA[i] = 0.5 * XA[i] + 0.5 / (1.0 + sa);
                nXB[i] = 0.5 * XB[i] + 0.5 / (1.0 + sb);
                change = std::max({change, double(abs(nXA[i] - XA[i])), double(abs(nXB[i] - XB[i]))});
            }
            XA = nXA;
            XB = nXB;
            if (change < 1e-17) break;
        }
        S a_assoc = 0.0;
        for (int i = 0; i < n; ++i)
            a_assoc += x[i] * (double(nA[i]) * (log(XA[i]) - XA[i] / 2.0 + 0.5) + double(nB[i]) * (log(XB[i]) - XB[i] / 2.0 + 0.5));
        return a_hc + a_disp + a_assoc;
    }

    // The binary form: x = (x1, 1 - x1).
    template <typename S>
    S a_res(double T, S rho, S x1) const {
        const S x[2] = {x1, 1.0 - x1};
        return a_res(T, rho, x);
    }

    // n A_res/(kT) of amounts n (mol) in V (cm^3).
    template <typename S>
    S helmholtz(double T, S V, const S* amounts) const {
        S n_total = 0.0;
        for (int i = 0; i < size(); ++i) n_total += amounts[i];
        std::vector<S> x(size());
        for (int i = 0; i < size(); ++i) x[i] = amounts[i] / n_total;
        return n_total * a_res(T, n_total / V, x.data());
    }
    template <typename S>
    S helmholtz(double T, S V, S n1, S n2) const {
        const S amounts[2] = {n1, n2};
        return helmholtz(T, V, amounts);
    }

    // Z, p, a_res and mu_i/kT (ideal part ln(rho x_i) included, up to a
    // function of T; mu_res the residual part) at T, rho (mol/cm^3), x.
    struct State {
        double Z, p_kPa, a_res;
        std::vector<double> mu, mu_res;
    };
    State state(double T, double rho, const double* x) const {
        using C = std::complex<double>;
        const int n = size();
        const double V = 1.0 / rho;
        const double h = 1e-30;
        std::vector<C> amounts(n);
        for (int i = 0; i < n; ++i) amounts[i] = C(x[i]);
        State s;
        const double dA_dV = std::imag(helmholtz(T, C(V, h * V), amounts.data())) / (h * V);
        s.Z = 1.0 - V * dA_dV;
        s.p_kPa = s.Z * rho * constants::gas_constant_cc_atm * T * constants::kpa_per_atm;
        s.a_res = std::real(helmholtz(T, C(V), amounts.data()));
        s.mu.resize(n);
        s.mu_res.resize(n);
        for (int i = 0; i < n; ++i) {
            std::vector<C> shifted = amounts;
            shifted[i] += C(0.0, h);
            s.mu_res[i] = std::imag(helmholtz(T, C(V), shifted.data())) / h;
            s.mu[i] = s.mu_res[i] + std::log(rho * x[i]);
        }
        return s;
    }
    State state(double T, double rho, double x1) const {
        const double x[2] = {x1, 1.0 - x1};
        return state(T, rho, x);
    }

private:
    std::vector<PcFluid> f_;
    std::vector<double> k_;
};

}  // namespace vlefit::mixture_test
