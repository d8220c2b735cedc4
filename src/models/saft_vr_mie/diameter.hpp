// Barker-Henderson diameter of the Mie segment,
// d(T) = int_0^sigma (1 - exp(-u(r)/kT)) dr (Lafitte et al. 2013, Eq. A9),
// by Gauss-Legendre quadrature, differentiable in T through the number type.
//
// Below a cutoff r_c the integrand is 1 to double precision
// (u(r_c)/kT = 40, exp(-40) = 4e-18), so d = r_c + int_{r_c}^sigma ... . r_c
// is found from the temperature's value alone: its own T derivative would
// enter multiplied by exp(-u(r_c)/kT), below rounding. The remaining
// integrand is smooth but has a shoulder where u/kT is of order one; a
// rule of quadrature_points nodes in each of quadrature_panels equal panels
// of [r_c, sigma] integrates it to rounding (the tests compare with an
// adaptive Simpson integration in long double).
#pragma once

#include <cmath>

#include "eos/jet.hpp"
#include "models/saft_vr_mie/model.hpp"

namespace vlefit::saft_vr_mie {

inline constexpr int quadrature_points = 16;
inline constexpr int quadrature_panels = 3;
// u(r_c)/kT at the cutoff.
inline constexpr double cutoff_reduced_energy = 40.0;

// Nodes (on [-1, 1]) and weights of the n-point Gauss-Legendre rule.
template <int n>
struct GaussLegendre {
    double x[n] = {};
    double w[n] = {};
};

// The rule by Newton's method on the Legendre polynomial P_n from the
// asymptotic guesses cos(pi (i + 3/4)/(n + 1/2)).
template <int n>
GaussLegendre<n> make_gauss_legendre() {
    GaussLegendre<n> rule;
    for (int i = 0; i < n; ++i) {
        double x = std::cos(pi * (i + 0.75) / (n + 0.5));
        double dp = 1.0;
        for (int iteration = 0; iteration < 100; ++iteration) {
            double p0 = 1.0;
            double p1 = x;
            for (int k = 2; k <= n; ++k) {  // (k) P_k = (2k - 1) x P_{k-1} - (k - 1) P_{k-2}
                const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (x * p1 - p0) / (x * x - 1.0);
            const double step = p1 / dp;
            x -= step;
            if (std::fabs(step) < 1e-16) break;
        }
        rule.x[i] = x;
        rule.w[i] = 2.0 / ((1.0 - x * x) * dp * dp);
    }
    return rule;
}

// The rule used for the diameter, formed once (thread-safe static, constant
// after its initialisation).
inline const GaussLegendre<quadrature_points>& diameter_rule() {
    static const GaussLegendre<quadrature_points> rule = make_gauss_legendre<quadrature_points>();
    return rule;
}

// x_c = sigma/r_c > 1 where C epsilon/T (x^lr - x^la) = cutoff_reduced_energy.
// g(x) = theta (x^lr - x^la) - K is increasing and convex for x >= 1, and
// g >= 0 at x = (1 + K/theta)^(1/(lr - la)): Newton from there descends
// monotonically onto the root and never passes it, so every iterate is a
// valid cutoff.
inline double diameter_cutoff_x(const Model& model, double T_K) {
    const Parameters& p = model.parameters;
    const double theta = model.C * p.epsilon_K / T_K;
    const double K = cutoff_reduced_energy;
    double x = std::pow(1.0 + K / theta, 1.0 / (p.lambda_r - p.lambda_a));
    for (int iteration = 0; iteration < 100; ++iteration) {
        const double xr = std::pow(x, p.lambda_r);
        const double xa = std::pow(x, p.lambda_a);
        const double g = theta * (xr - xa) - K;
        const double g_x = theta * (p.lambda_r * xr - p.lambda_a * xa) / x;
        const double step = g / g_x;
        if (!(step > 1e-15 * x)) break;  // converged (or g at rounding level)
        x -= step;
    }
    return x;
}

// d in A at T_K (S: double, long double, Dual, Jet).
template <class S>
S barker_henderson_diameter_A(const Model& model, const S& T_K) {
    using std::exp;
    const Parameters& p = model.parameters;
    const double x_c = diameter_cutoff_x(model, static_cast<double>(value(T_K)));
    const double r_c = p.sigma_A / x_c;
    const S minus_beta_C_eps = -(model.C * p.epsilon_K) / T_K;  // -C eps/(kT)
    const GaussLegendre<quadrature_points>& rule = diameter_rule();
    const double panel = (p.sigma_A - r_c) / quadrature_panels;
    S integral = 0.0;
    for (int k = 0; k < quadrature_panels; ++k) {
        const double mid = r_c + (k + 0.5) * panel;
        S sum = 0.0;
        for (int i = 0; i < quadrature_points; ++i) {
            const double r = mid + 0.5 * panel * rule.x[i];
            const double s = p.sigma_A / r;
            const double u_shape = std::pow(s, p.lambda_r) - std::pow(s, p.lambda_a);  // u/(C eps); Eq. A2
            sum += rule.w[i] * (1.0 - exp(minus_beta_C_eps * u_shape));
        }
        integral += sum;
    }
    return r_c + (0.5 * panel) * integral;
}

}  // namespace vlefit::saft_vr_mie
