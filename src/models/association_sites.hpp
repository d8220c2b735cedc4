// Wertheim's association of a mixture as every family's mixture model
// writes it: the site fractions of the associating components solved in
// double (successive substitution, then Newton's method on X (1 + M X) = 1,
// Michelsen and Hendriks, Fluid Phase Equilib. 180 (2001) 165), then one
// Newton step on the caller's number type from the converged X, which gives
// X the derivatives of the strengths and densities; and the association's
// Helmholtz energy density in the form stationary in X,
//   sum_i rho_i sum_sites (ln X - X + 1)
//   - 1/2 sum_ij rho_i rho_j (n_A,i n_B,j X_A,i X_B,j + n_B,i n_A,j X_B,i X_A,j) Delta_ij.
// Two kinds of sites, A bonding with B only.
#pragma once

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <vector>

#include "eos/jet.hpp"

namespace vlefit::association_sites {

// The site fractions X of the associating components at number densities
// rho (1/A^3) and strengths delta (A^3, N x N, value parts): unknowns 2k and
// 2k+1 are X_A and X_B of the k-th associating component `who[k]`. The
// solution of X_A,i = 1 / (1 + sum_j rho_j n_B,j X_B,j Delta_ij) and X_B,i = 1
// / (1 + sum_j rho_j n_A,j X_A,j Delta_ij), by successive substitution and
// Newton's method on X (1 + M X) = 1 (Michelsen and Hendriks 2001).
struct SiteSystem {
    int k = 0;                 // unknowns
    std::vector<double> M;     // k x k
    std::vector<double> X;     // k
    std::vector<double> J;     // k x k, LU factors of the last Jacobian
    std::vector<int> pivot;    // k
};

// LU factorisation with partial pivoting of the k x k matrix A (row by
// row), in place; pivot[c] is the row swapped into row c.
inline void lu_factor(std::vector<double>& A, std::vector<int>& pivot, int k) {
    for (int c = 0; c < k; ++c) {
        int p = c;
        for (int r = c + 1; r < k; ++r)
            if (std::fabs(A[r * k + c]) > std::fabs(A[p * k + c])) p = r;
        pivot[c] = p;
        if (p != c)
            for (int l = 0; l < k; ++l) std::swap(A[c * k + l], A[p * k + l]);
        for (int r = c + 1; r < k; ++r) {
            const double f = A[r * k + c] / A[c * k + c];
            A[r * k + c] = f;
            for (int l = c + 1; l < k; ++l) A[r * k + l] -= f * A[c * k + l];
        }
    }
}

// Solves (LU) z = b in place for a right-hand side of any number type.
template <class S>
void lu_solve(const std::vector<double>& LU, const std::vector<int>& pivot, int k, S* b) {
    for (int c = 0; c < k; ++c)
        if (pivot[c] != c) std::swap(b[c], b[pivot[c]]);
    for (int c = 0; c < k; ++c)
        for (int r = c + 1; r < k; ++r) b[r] = b[r] - LU[r * k + c] * b[c];
    for (int r = k - 1; r >= 0; --r) {
        S v = b[r];
        for (int l = r + 1; l < k; ++l) v = v - LU[r * k + l] * b[l];
        b[r] = v / LU[r * k + r];
    }
}

inline void solve_sites(SiteSystem& s) {
    const int k = s.k;
    s.X.assign(k, 1.0);
    std::vector<double> next(k);
    for (int it = 0; it < 5; ++it) {
        for (int a = 0; a < k; ++a) {
            double sum = 0.0;
            for (int b = 0; b < k; ++b) sum += s.M[a * k + b] * s.X[b];
            next[a] = 1.0 / (1.0 + sum);
        }
        for (int a = 0; a < k; ++a) s.X[a] = 0.5 * (s.X[a] + next[a]);
    }
    s.J.assign(k * k, 0.0);
    s.pivot.assign(k, 0);
    std::vector<double> F(k);
    for (int it = 0; it < 60; ++it) {
        for (int a = 0; a < k; ++a) {
            double sum = 0.0;
            for (int b = 0; b < k; ++b) sum += s.M[a * k + b] * s.X[b];
            for (int b = 0; b < k; ++b) s.J[a * k + b] = s.X[a] * s.M[a * k + b];
            s.J[a * k + a] += 1.0 + sum;
            F[a] = s.X[a] * (1.0 + sum) - 1.0;
        }
        lu_factor(s.J, s.pivot, k);
        lu_solve(s.J, s.pivot, k, F.data());
        double largest = 0.0;
        for (int a = 0; a < k; ++a) {
            double x = s.X[a] - F[a];
            // Stay inside (0, 1]: a step past the bounds goes part of the way.
            if (!(x > 0.0)) x = 0.2 * s.X[a];
            if (x > 1.0) x = 1.0;
            largest = std::max(largest, std::fabs(x - s.X[a]) / s.X[a]);
            s.X[a] = x;
        }
        if (largest < 1e-15) break;
    }
    // The Jacobian at the answer, factorised, for the derivative step.
    for (int a = 0; a < k; ++a) {
        double sum = 0.0;
        for (int b = 0; b < k; ++b) sum += s.M[a * k + b] * s.X[b];
        for (int b = 0; b < k; ++b) s.J[a * k + b] = s.X[a] * s.M[a * k + b];
        s.J[a * k + a] += 1.0 + sum;
    }
    lu_factor(s.J, s.pivot, k);
}

template <class S>
constexpr bool is_plain() {
    return std::is_same<S, double>::value;
}

// The association's Helmholtz energy density (1/A^3) of `n` components at
// number densities rho (1/A^3): `who[0..na)` the associating components,
// sites_a and sites_b their site counts, delta (na x na, A^3) the
// strengths between them.
template <class S>
S helmholtz_density(int n, const S* rho, const int* sites_a, const int* sites_b, const int* who, int na,
                    const std::vector<S>& delta) {
    (void)n;
    using std::log;
    SiteSystem sys;
    sys.k = 2 * na;
    const int k = sys.k;
    sys.M.assign(static_cast<std::size_t>(k) * k, 0.0);
    for (int a = 0; a < na; ++a)
        for (int b = 0; b < na; ++b) {
            const int j = who[b];
            const double dv = value(delta[a * na + b]);
            sys.M[(2 * a) * k + 2 * b + 1] = value(rho[j]) * sites_b[j] * dv;  // X_A,i with X_B,j
            sys.M[(2 * a + 1) * k + 2 * b] = value(rho[j]) * sites_a[j] * dv;  // X_B,i with X_A,j
        }
    solve_sites(sys);
    std::vector<S> X(k);
    for (int a = 0; a < k; ++a) X[a] = S(sys.X[a]);
    if (!is_plain<S>()) {
        // One Newton step on S from the converged X: F = X (1 + M X) - 1
        // carries the derivatives of M, and X - J^-1 F those of X.
        std::vector<S> F(k);
        for (int a = 0; a < na; ++a) {
            S sa(0.0), sb(0.0);
            for (int b = 0; b < na; ++b) {
                const int j = who[b];
                sa = sa + (rho[j] * (sites_b[j] * sys.X[2 * b + 1])) * delta[a * na + b];
                sb = sb + (rho[j] * (sites_a[j] * sys.X[2 * b])) * delta[a * na + b];
            }
            F[2 * a] = sys.X[2 * a] * (1.0 + sa) - 1.0;
            F[2 * a + 1] = sys.X[2 * a + 1] * (1.0 + sb) - 1.0;
        }
        lu_solve(sys.J, sys.pivot, k, F.data());
        for (int a = 0; a < k; ++a) X[a] = sys.X[a] - F[a];
    }
    S association(0.0);
    for (int a = 0; a < na; ++a) {
        const int i = who[a];
        S own(0.0);
        if (sites_a[i] > 0) own = own + sites_a[i] * (log(X[2 * a]) - X[2 * a] + 1.0);
        if (sites_b[i] > 0) own = own + sites_b[i] * (log(X[2 * a + 1]) - X[2 * a + 1] + 1.0);
        association = association + rho[i] * own;
    }
    for (int a = 0; a < na; ++a) {
        const int i = who[a];
        for (int b = 0; b < na; ++b) {
            const int j = who[b];
            if (value(delta[a * na + b]) == 0.0) continue;
            const S sites = (sites_a[i] * sites_b[j]) * (X[2 * a] * X[2 * b + 1]) +
                            (sites_b[i] * sites_a[j]) * (X[2 * a + 1] * X[2 * b]);
            association = association - 0.5 * ((rho[i] * rho[j]) * (sites * delta[a * na + b]));
        }
    }
    return association;
}

}  // namespace vlefit::association_sites
