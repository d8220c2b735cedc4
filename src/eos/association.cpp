// Wertheim first-order association contribution for the 2B, 3B and 4C
// bonding schemes.
//
// The fraction X of molecules not bonded at a site is the positive root of a
// quadratic in X and is taken in closed form; there is no iteration. The
// closed forms below are evaluated in the order in which the model's
// reference results were produced; regrouping changes the last digits.
//
// The closed forms divide by y = rho_N Delta and cancel catastrophically for
// small y (s - 1 with s = sqrt(1 + c y) close to 1). Below
// small_y_threshold the algebraically identical rationalised forms are used,
// e.g. (s - 1)/(2y) = 2/(1 + s), together with log1p(-(1 - X)) for ln X.
// At y = 1e-4 both forms agree to within about 5e-13 in X, so the switch is
// invisible next to the closed forms' own rounding there; above it the
// closed forms are kept so that ordinary states reproduce the reference
// digits.
#include "eos/association.hpp"

#include <cmath>

#include "eos/jet.hpp"
#include "eos/segment.hpp"

namespace vlefit {

namespace {

constexpr double small_y_threshold = 1.0e-4;

template <class S> constexpr bool uses_stable_forms = false;
template <int N> constexpr bool uses_stable_forms<Jet<N>> = true;
template <> constexpr bool uses_stable_forms<long double> = true;

// Site fraction X, its y derivative and the Helmholtz contribution, all in
// cancellation-free form for small |y|. dX_dy is dX/dy; the callers multiply
// by y_rho. u is 1 - X computed without cancellation.

template <class S>
AssociationResultT<S> two_sites_small_y(const S& y, const S& y_rho, const S& rho_N) {
    using std::log1p;
    using std::sqrt;
    const S s = sqrt(1.0 + 4.0 * y);
    const S X = 2.0 / (1.0 + s);
    const S u = (4.0 * y) / ((1.0 + s) * (1.0 + s));
    const S X_rho = -(X * X / s) * y_rho;
    AssociationResultT<S> r;
    // 2 (ln X - X/2) + 1 = 2 ln X + (1 - X)
    r.a_assoc = 2.0 * log1p(-u) + u;
    r.z_assoc = rho_N * (2.0 * (1.0 / X - 0.5) * X_rho);
    return r;
}

template <class S>
AssociationResultT<S> three_sites_small_y(const S& y, const S& y_rho, const S& rho_N) {
    using std::log1p;
    using std::sqrt;
    const S s = sqrt((y + 1.0) * (y + 1.0) + 4.0 * y);
    // s - (1 - y) = 8y / (s + 1 - y) and s - (1 + y) = 4y / (s + 1 + y).
    const S X = 2.0 / (s + 1.0 - y);
    const S u = (4.0 * y) / ((s + 1.0 + y) * (s + 1.0 - y));
    const S X_rho = -(0.5 * X * X) * ((y + 3.0) / s - 1.0) * y_rho;
    AssociationResultT<S> r;
    // ln(2X - 1) + 2 (ln X - X + 1) with 2X - 1 = 1 - 2u
    r.a_assoc = log1p(-2.0 * u) + 2.0 * (log1p(-u) + u);
    r.z_assoc = rho_N * ((2.0 * X_rho) * (1.0 / (2.0 * X - 1.0) + (1.0 / X - 1.0)));
    return r;
}

template <class S>
AssociationResultT<S> four_sites_small_y(const S& y, const S& y_rho, const S& rho_N) {
    using std::log1p;
    using std::sqrt;
    const S s = sqrt(1.0 + 8.0 * y);
    const S X = 2.0 / (1.0 + s);
    const S u = (8.0 * y) / ((1.0 + s) * (1.0 + s));
    const S X_rho = -(2.0 * X * X / s) * y_rho;
    AssociationResultT<S> r;
    // 2 (2 ln X - X + 1) = 2 (2 ln X + (1 - X))
    r.a_assoc = 2.0 * (2.0 * log1p(-u) + u);
    r.z_assoc = rho_N * ((2.0 / X - 1.0) * (2.0 * X_rho));
    return r;
}

}  // namespace

template <class S, class P>
AssociationResultT<S> association_term(const S& T_K, const S& rho_star, const S& eta, const P& sigma_A,
                                       const P& kappa, const P& epsilon_K, int site_count) {
    using std::exp;
    using std::log;
    using std::sqrt;
    AssociationResultT<S> r;
    if (site_count < 2 || site_count > 4) {
        return r;  // no scheme modelled: treated as non-associating
    }

    const P sigma3 = sigma_A * sigma_A * sigma_A;  // A^3
    const S rho_N = rho_star / sigma3;                  // molecules per A^3

    // Carnahan-Starling contact value of the hard-sphere radial distribution
    // function and its eta derivative.
    const ContactValueT<S> contact = contact_value(eta);
    const S g = contact.g;
    const S g_eta = contact.g_eta;

    // Mayer-type factor of the bonding energy, exp(eps/kT) - 1.
    const S f = exp(epsilon_K / T_K) - 1.0;

    // Association strength Delta in A^3. The bonding volume uses the cube of
    // the temperature-independent diameter, not of the diameter inside eta.
    const S sigma3_f = sigma3 * f;
    const S delta = sigma3_f * (g * kappa);
    const S y = rho_N * delta;  // = rho* kappa g f

    // y = 0 (kappa = 0, eps = 0 or zero density): X = 1 and both results
    // vanish; the closed forms are 0/0 there and eta/rho_N may be 0/0. A jet
    // whose y is zero in value only goes on to the small-y forms, which hold
    // at y = 0 and give the derivatives of a_assoc there.
    if (is_zero(y)) {
        return r;
    }

    // dDelta/drho_N; eta is proportional to the density at fixed T, so
    // deta/drho_N = eta/rho_N.
    const S delta_rho = sigma3_f * (((eta / rho_N) * g_eta) * kappa);
    const S y_rho = rho_N * delta_rho + delta;  // dy/drho_N

    // Jets and long double (the tests' high-precision reference) take the
    // cancellation-free forms at every y: the closed forms' rounding of order
    // eps/y in X grows to eps/y^2 in second derivatives.
    if (uses_stable_forms<S> || std::fabs(value(y)) < small_y_threshold) {
        switch (site_count) {
            case 2: return two_sites_small_y(y, y_rho, rho_N);
            case 3: return three_sites_small_y(y, y_rho, rho_N);
            default: return four_sites_small_y(y, y_rho, rho_N);
        }
    }

    S a_rho = 0.0;  // da_assoc/drho_N
    switch (site_count) {
        case 2: {
            // 2B: one site of each of two kinds, y X^2 + X - 1 = 0.
            const S s = sqrt(1.0 + 4.0 * y);
            const S X = (s - 1.0) / (2.0 * y);
            const S X_rho = (1.0 / (s * y) - (s - 1.0) / (2.0 * y * y)) * y_rho;
            r.a_assoc = 2.0 * (log(X) - X / 2.0) + 1.0;
            a_rho = 2.0 * (1.0 / X - 0.5) * X_rho;
            break;
        }
        case 3: {
            // 3B: two sites with fraction X, one with 2X - 1,
            // 2y X^2 + (1 - y) X - 1 = 0.
            const S s = sqrt((y + 1.0) * (y + 1.0) + 4.0 * y);
            const S X = (y - 1.0 + s) / (4.0 * y);
            const S X_rho =
                ((2.0 * (y + 1.0) * y_rho + 4.0 * y_rho) / (2.0 * s) + y_rho) / (4.0 * y) -
                (y - 1.0 + s) * y_rho / (4.0 * y * y);
            r.a_assoc = log(2.0 * X - 1.0) + 2.0 * (log(X) - X + 1.0);
            a_rho = 2.0 * X_rho * (1.0 / (2.0 * X - 1.0) + (1.0 / X - 1.0));
            break;
        }
        default: {
            // 4C: two sites of each kind, all with fraction X,
            // 2y X^2 + X - 1 = 0.
            const S s = sqrt(1.0 + 8.0 * y);
            const S X = (s - 1.0) / (4.0 * y);
            const S X_rho = y_rho / (s * y) - (s - 1.0) * y_rho / (4.0 * y * y);
            r.a_assoc = 2.0 * (2.0 * log(X) - X + 1.0);
            a_rho = (2.0 / X - 1.0) * 2.0 * X_rho;
            break;
        }
    }
    // rho_N da/drho_N = rho* da/drho* (rho_N and rho* are proportional).
    r.z_assoc = rho_N * a_rho;
    return r;
}

template AssociationResultT<double> association_term(const double&, const double&, const double&, const double&,
                                                     const double&, const double&, int);
template AssociationResultT<DensityDual> association_term(const DensityDual&, const DensityDual&,
                                                          const DensityDual&, const double&, const double&,
                                                          const double&, int);
template AssociationResultT<StateJet> association_term(const StateJet&, const StateJet&, const StateJet&,
                                                       const double&, const double&, const double&, int);
template AssociationResultT<long double> association_term(const long double&, const long double&, const long double&,
                                                          const double&, const double&, const double&, int);
#define VLEFIT_INSTANTIATE(K)                                                                              \
    template AssociationResultT<ParameterDual<K>> association_term(                                        \
        const ParameterDual<K>&, const ParameterDual<K>&, const ParameterDual<K>&, const ParameterDual<K>&, \
        const ParameterDual<K>&, const ParameterDual<K>&, int);
VLEFIT_PARAMETER_DUALS(VLEFIT_INSTANTIATE)
#undef VLEFIT_INSTANTIATE

}  // namespace vlefit
