// High-precision references for the derivative tests: the model's a_res
// evaluated in long double (the same templates as the double model) and
// differentiated by central differences with one Richardson step (error
// O(h^4); rounding about 1e-19 / h^2), and a table of models covering every
// term.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "eos/eos.hpp"
#include "eos/segment.hpp"

namespace vlefit::testing_reference {

inline long double a_res_ld(const EosModel& model, long double T_K, long double rho_star) {
    return eos_residual(EosStateT<long double>(model, T_K), rho_star).a_res;
}

struct ReferenceDerivatives {
    long double a, a_T, a_rho, a_TT, a_rhorho, a_Trho;
};

// Central differences with two Richardson steps (h, h/2, h/4: error
// O(h^6)). Steps: 3e-3 T in temperature; in density the smaller of 1e-3 of
// the density of packing fraction 1 (the scale on which the segment terms
// vary) and 2e-2 of the density at which the association strength
// y = rho* kappa (exp(eps/T) - 1) g is 1 (the scale of the association
// term). The step is not limited by rho* itself: a is analytic through zero
// density (every term is a series in rho* there), so a vapour's differences
// may reach past rho* = 0. A step relative to rho* would not do at low
// density: the terms are formed from quantities of order 1 (the contact
// value, 1 - eta), so a of order eta carries rounding of order eps, and the
// second difference over a step h of rho* loses eps/h^2.
inline long double density_step(const EosModel& model, double T_K) {
    const long double rho_scale = reduced_density_of_packing(1.0, model.m, temperature_factor(model.u0_K, T_K));
    long double hr = 1e-3L * rho_scale;
    if (model.association != AssociationScheme::none && model.kappa > 0.0) {
        const long double strength =
            model.kappa * std::expm1(static_cast<long double>(model.epsilon_K) / T_K);
        hr = std::min(hr, 2e-2L / strength);
    }
    return hr;
}

inline long double temperature_step(double T_K) { return 3e-3L * T_K; }

// d/dx of f at x: central differences over h, h/2, h/4, extrapolated to O(h^6).
template <class F>
long double richardson_first(const F& f, long double x, long double h) {
    const auto d = [&](long double s) { return (f(x + s) - f(x - s)) / (2 * s); };
    const long double d1 = d(h), d2 = d(h / 2), d4 = d(h / 4);
    const long double r1 = (4 * d2 - d1) / 3, r2 = (4 * d4 - d2) / 3;
    return (16 * r2 - r1) / 15;
}

inline ReferenceDerivatives reference_derivatives(const EosModel& model, double T_K, double rho_star) {
    const auto f = [&](long double t, long double r) { return a_res_ld(model, t, r); };
    const long double T = T_K, r = rho_star;
    const long double hr = density_step(model, T_K);
    const long double hT = temperature_step(T_K);
    const long double f0 = f(T, r);
    const auto first_T = [&](long double h) { return (f(T + h, r) - f(T - h, r)) / (2 * h); };
    const auto first_r = [&](long double h) { return (f(T, r + h) - f(T, r - h)) / (2 * h); };
    const auto second_T = [&](long double h) { return (f(T + h, r) - 2 * f0 + f(T - h, r)) / (h * h); };
    const auto second_r = [&](long double h) { return (f(T, r + h) - 2 * f0 + f(T, r - h)) / (h * h); };
    const auto mixed = [&](long double s) {
        const long double h = hT * s, k = hr * s;
        return (f(T + h, r + k) - f(T + h, r - k) - f(T - h, r + k) + f(T - h, r - k)) / (4 * h * k);
    };
    const auto extrapolate = [](auto&& d, long double h) {
        const long double d1 = d(h), d2 = d(h / 2), d4 = d(h / 4);
        const long double r1 = (4 * d2 - d1) / 3, r2 = (4 * d4 - d2) / 3;
        return (16 * r2 - r1) / 15;
    };
    ReferenceDerivatives d;
    d.a = f0;
    d.a_T = extrapolate(first_T, hT);
    d.a_rho = extrapolate(first_r, hr);
    d.a_TT = extrapolate(second_T, hT);
    d.a_rhorho = extrapolate(second_r, hr);
    d.a_Trho = extrapolate(mixed, 1.0L);
    return d;
}

// One model of every kind of term, with a temperature and liquid-like and
// vapour-like packing fractions.
struct ModelCase {
    std::string name;
    ModelSpec terms;
    SegmentParameters p;
    double T_K;
};

inline ModelSpec spec_of(Dispersion d, PolarTerm polar, AssociationScheme a, double e_ii = 0.0,
                         double moment = 0.0, double xp = 0.0) {
    ModelSpec s;
    s.dispersion = d;
    s.polar = polar;
    s.association = a;
    s.e_ii_K = e_ii;
    s.moment = moment;
    s.xp = xp;
    return s;
}

inline std::vector<ModelCase> model_cases() {
    using D = Dispersion;
    using P = PolarTerm;
    using A = AssociationScheme;
    return {
        {"PC methane", spec_of(D::pc, P::none, A::none), {21.6392, 150.03, 1.0, 0.0, 0.0}, 150.0},
        {"PC n-hexane", spec_of(D::pc, P::none, A::none), {23.33626, 236.77, 3.0576, 0.0, 0.0}, 400.0},
        {"HR n-hexane", spec_of(D::hr, P::none, A::none, 10.0), {12.475, 202.72, 4.724, 0.0, 0.0}, 400.0},
        {"PC methanol 2B", spec_of(D::pc, P::none, A::two_site), {14.35063, 188.9, 1.5255, 0.035176, 2899.5},
         400.0},
        {"HR water 3B", spec_of(D::hr, P::none, A::three_site, 1.0), {10.0, 528.17, 1.179, 0.01593, 1809.0},
         500.0},
        {"PC water 4C", spec_of(D::pc, P::none, A::four_site), {7.72312, 180.3, 1.5, 0.0942, 1804.22}, 500.0},
        {"PC dipolar", spec_of(D::pc, P::dipolar, A::none, 0.0, 2.88, 0.3), {14.94786, 232.99, 2.7447, 0.0, 0.0},
         400.0},
        {"PC quadrupolar", spec_of(D::pc, P::quadrupolar, A::none, 0.0, 4.4, 0.4),
         {13.7838, 163.33, 1.5131, 0.0, 0.0}, 260.0},
        {"HR dipolar 2B", spec_of(D::hr, P::dipolar, A::two_site, 10.0, 1.7, 0.5),
         {12.0, 216.13, 1.776, 0.0486, 2714.0}, 420.0},
    };
}

// Reduced density of a packing fraction eta for the model at T_K.
inline double rho_star_at_packing(const EosModel& model, double T_K, double eta) {
    return reduced_density_of_packing(eta, model.m, temperature_factor(model.u0_K, T_K));
}

}  // namespace vlefit::testing_reference
