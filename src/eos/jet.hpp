// Numbers that carry their own derivatives (forward-mode automatic
// differentiation), for the equation-of-state terms written as templates on
// their number type.
//
// Jet<N> is a truncated Taylor polynomial of second order in N independent
// variables: the value, the gradient and the symmetric Hessian (upper
// triangle, row by row). Dual<N> is the first-order part only.
//
// The value of every operation is computed exactly as the plain double
// operation would be (a.v * b.v, a.v / b.v, std::exp(a.v), ...), so a term
// evaluated on jets has the values of its double instantiation bit for bit;
// the derivative parts follow the rules of differentiation and are exact up to
// rounding. Comparisons in the templates look at value() only.
#pragma once

#include <cmath>

namespace vlefit {

template <int N>
struct Jet {
    static constexpr int hessian_size = N * (N + 1) / 2;
    double v = 0.0;
    double g[N] = {};
    double h[hessian_size] = {};

    Jet() = default;
    Jet(double value) : v(value) {}  // a constant: implicit, as a double would be

    // The independent variable number i (0 <= i < N) at value x.
    static Jet variable(double x, int i) {
        Jet r(x);
        r.g[i] = 1.0;
        return r;
    }
    // Index of the Hessian entry (i, j) in h.
    static constexpr int at(int i, int j) {
        return i <= j ? i * N - (i * (i - 1)) / 2 + (j - i) : at(j, i);
    }
    double hessian(int i, int j) const { return h[at(i, j)]; }
};

template <int N>
struct Dual {
    double v = 0.0;
    double g[N] = {};

    Dual() = default;
    Dual(double value) : v(value) {}

    static Dual variable(double x, int i) {
        Dual r(x);
        r.g[i] = 1.0;
        return r;
    }
};

inline double value(double x) { return x; }
inline long double value(long double x) { return x; }
template <int N> double value(const Jet<N>& x) { return x.v; }
template <int N> double value(const Dual<N>& x) { return x.v; }

// Whether x is zero with all its derivatives (a plain zero for a double).
inline bool is_zero(double x) { return x == 0.0; }
inline bool is_zero(long double x) { return x == 0.0L; }
template <int N>
bool is_zero(const Jet<N>& x) {
    for (double d : x.g) if (d != 0.0) return false;
    for (double d : x.h) if (d != 0.0) return false;
    return x.v == 0.0;
}
template <int N>
bool is_zero(const Dual<N>& x) {
    for (double d : x.g) if (d != 0.0) return false;
    return x.v == 0.0;
}

// ---- Jet<N> -----------------------------------------------------------

// f(u) from f(u.v) = f0, f'(u.v) = f1, f''(u.v) = f2.
template <int N>
Jet<N> chain(const Jet<N>& u, double f0, double f1, double f2) {
    Jet<N> r(f0);
    for (int i = 0; i < N; ++i) r.g[i] = f1 * u.g[i];
    for (int i = 0; i < N; ++i)
        for (int j = i; j < N; ++j) {
            const int k = Jet<N>::at(i, j);
            r.h[k] = f1 * u.h[k] + f2 * (u.g[i] * u.g[j]);
        }
    return r;
}

template <int N>
Jet<N> operator-(const Jet<N>& a) {
    Jet<N> r(-a.v);
    for (int i = 0; i < N; ++i) r.g[i] = -a.g[i];
    for (int k = 0; k < Jet<N>::hessian_size; ++k) r.h[k] = -a.h[k];
    return r;
}

template <int N>
Jet<N> operator+(const Jet<N>& a, const Jet<N>& b) {
    Jet<N> r(a.v + b.v);
    for (int i = 0; i < N; ++i) r.g[i] = a.g[i] + b.g[i];
    for (int k = 0; k < Jet<N>::hessian_size; ++k) r.h[k] = a.h[k] + b.h[k];
    return r;
}
template <int N>
Jet<N> operator+(const Jet<N>& a, double b) {
    Jet<N> r = a;
    r.v = a.v + b;
    return r;
}
template <int N>
Jet<N> operator+(double a, const Jet<N>& b) {
    Jet<N> r = b;
    r.v = a + b.v;
    return r;
}

template <int N>
Jet<N> operator-(const Jet<N>& a, const Jet<N>& b) {
    Jet<N> r(a.v - b.v);
    for (int i = 0; i < N; ++i) r.g[i] = a.g[i] - b.g[i];
    for (int k = 0; k < Jet<N>::hessian_size; ++k) r.h[k] = a.h[k] - b.h[k];
    return r;
}
template <int N>
Jet<N> operator-(const Jet<N>& a, double b) {
    Jet<N> r = a;
    r.v = a.v - b;
    return r;
}
template <int N>
Jet<N> operator-(double a, const Jet<N>& b) {
    Jet<N> r = -b;
    r.v = a - b.v;
    return r;
}

template <int N>
Jet<N> operator*(const Jet<N>& a, const Jet<N>& b) {
    Jet<N> r(a.v * b.v);
    for (int i = 0; i < N; ++i) r.g[i] = a.g[i] * b.v + a.v * b.g[i];
    for (int i = 0; i < N; ++i)
        for (int j = i; j < N; ++j) {
            const int k = Jet<N>::at(i, j);
            r.h[k] = (a.h[k] * b.v + a.v * b.h[k]) + (a.g[i] * b.g[j] + a.g[j] * b.g[i]);
        }
    return r;
}
template <int N>
Jet<N> operator*(const Jet<N>& a, double b) {
    Jet<N> r(a.v * b);
    for (int i = 0; i < N; ++i) r.g[i] = a.g[i] * b;
    for (int k = 0; k < Jet<N>::hessian_size; ++k) r.h[k] = a.h[k] * b;
    return r;
}
template <int N>
Jet<N> operator*(double a, const Jet<N>& b) {
    Jet<N> r(a * b.v);
    for (int i = 0; i < N; ++i) r.g[i] = a * b.g[i];
    for (int k = 0; k < Jet<N>::hessian_size; ++k) r.h[k] = a * b.h[k];
    return r;
}

// q = a/b: q' = (a' - q b')/b, q'' = (a'' - q b'' - q'_i b'_j - q'_j b'_i)/b.
template <int N>
Jet<N> operator/(const Jet<N>& a, const Jet<N>& b) {
    Jet<N> r(a.v / b.v);
    for (int i = 0; i < N; ++i) r.g[i] = (a.g[i] - r.v * b.g[i]) / b.v;
    for (int i = 0; i < N; ++i)
        for (int j = i; j < N; ++j) {
            const int k = Jet<N>::at(i, j);
            r.h[k] = ((a.h[k] - r.v * b.h[k]) - (r.g[i] * b.g[j] + r.g[j] * b.g[i])) / b.v;
        }
    return r;
}
template <int N>
Jet<N> operator/(const Jet<N>& a, double b) {
    Jet<N> r(a.v / b);
    for (int i = 0; i < N; ++i) r.g[i] = a.g[i] / b;
    for (int k = 0; k < Jet<N>::hessian_size; ++k) r.h[k] = a.h[k] / b;
    return r;
}
template <int N>
Jet<N> operator/(double a, const Jet<N>& b) {
    const double q = a / b.v;
    const double inv = 1.0 / b.v;
    // d(a/b) = -q/b db, d2 = 2 q/b^2 db db - q/b d2b
    return chain(b, q, -q * inv, 2.0 * q * inv * inv);
}

template <int N> Jet<N>& operator+=(Jet<N>& a, const Jet<N>& b) { return a = a + b; }
template <int N> Jet<N>& operator-=(Jet<N>& a, const Jet<N>& b) { return a = a - b; }
template <int N> Jet<N>& operator*=(Jet<N>& a, const Jet<N>& b) { return a = a * b; }
template <int N> Jet<N>& operator+=(Jet<N>& a, double b) { return a = a + b; }
template <int N> Jet<N>& operator*=(Jet<N>& a, double b) { return a = a * b; }

template <int N>
Jet<N> exp(const Jet<N>& u) {
    const double e = std::exp(u.v);
    return chain(u, e, e, e);
}
template <int N>
Jet<N> log(const Jet<N>& u) {
    const double inv = 1.0 / u.v;
    return chain(u, std::log(u.v), inv, -inv * inv);
}
template <int N>
Jet<N> log1p(const Jet<N>& u) {
    const double inv = 1.0 / (1.0 + u.v);
    return chain(u, std::log1p(u.v), inv, -inv * inv);
}
template <int N>
Jet<N> sqrt(const Jet<N>& u) {
    const double s = std::sqrt(u.v);
    const double d = 0.5 / s;
    return chain(u, s, d, -d / (2.0 * u.v));
}
template <int N>
Jet<N> pow(const Jet<N>& u, double p) {
    const double f0 = std::pow(u.v, p);
    const double f1 = p * std::pow(u.v, p - 1.0);
    const double f2 = p * (p - 1.0) * std::pow(u.v, p - 2.0);
    return chain(u, f0, f1, f2);
}

// ---- Dual<N> ----------------------------------------------------------

template <int N>
Dual<N> chain(const Dual<N>& u, double f0, double f1) {
    Dual<N> r(f0);
    for (int i = 0; i < N; ++i) r.g[i] = f1 * u.g[i];
    return r;
}

template <int N>
Dual<N> operator-(const Dual<N>& a) {
    Dual<N> r(-a.v);
    for (int i = 0; i < N; ++i) r.g[i] = -a.g[i];
    return r;
}
template <int N>
Dual<N> operator+(const Dual<N>& a, const Dual<N>& b) {
    Dual<N> r(a.v + b.v);
    for (int i = 0; i < N; ++i) r.g[i] = a.g[i] + b.g[i];
    return r;
}
template <int N>
Dual<N> operator+(const Dual<N>& a, double b) {
    Dual<N> r = a;
    r.v = a.v + b;
    return r;
}
template <int N>
Dual<N> operator+(double a, const Dual<N>& b) {
    Dual<N> r = b;
    r.v = a + b.v;
    return r;
}
template <int N>
Dual<N> operator-(const Dual<N>& a, const Dual<N>& b) {
    Dual<N> r(a.v - b.v);
    for (int i = 0; i < N; ++i) r.g[i] = a.g[i] - b.g[i];
    return r;
}
template <int N>
Dual<N> operator-(const Dual<N>& a, double b) {
    Dual<N> r = a;
    r.v = a.v - b;
    return r;
}
template <int N>
Dual<N> operator-(double a, const Dual<N>& b) {
    Dual<N> r = -b;
    r.v = a - b.v;
    return r;
}
template <int N>
Dual<N> operator*(const Dual<N>& a, const Dual<N>& b) {
    Dual<N> r(a.v * b.v);
    for (int i = 0; i < N; ++i) r.g[i] = a.g[i] * b.v + a.v * b.g[i];
    return r;
}
template <int N>
Dual<N> operator*(const Dual<N>& a, double b) {
    Dual<N> r(a.v * b);
    for (int i = 0; i < N; ++i) r.g[i] = a.g[i] * b;
    return r;
}
template <int N>
Dual<N> operator*(double a, const Dual<N>& b) {
    Dual<N> r(a * b.v);
    for (int i = 0; i < N; ++i) r.g[i] = a * b.g[i];
    return r;
}
template <int N>
Dual<N> operator/(const Dual<N>& a, const Dual<N>& b) {
    Dual<N> r(a.v / b.v);
    for (int i = 0; i < N; ++i) r.g[i] = (a.g[i] - r.v * b.g[i]) / b.v;
    return r;
}
template <int N>
Dual<N> operator/(const Dual<N>& a, double b) {
    Dual<N> r(a.v / b);
    for (int i = 0; i < N; ++i) r.g[i] = a.g[i] / b;
    return r;
}
template <int N>
Dual<N> operator/(double a, const Dual<N>& b) {
    const double q = a / b.v;
    return chain(b, q, -q / b.v);
}

template <int N> Dual<N>& operator+=(Dual<N>& a, const Dual<N>& b) { return a = a + b; }
template <int N> Dual<N>& operator-=(Dual<N>& a, const Dual<N>& b) { return a = a - b; }
template <int N> Dual<N>& operator*=(Dual<N>& a, const Dual<N>& b) { return a = a * b; }
template <int N> Dual<N>& operator+=(Dual<N>& a, double b) { return a = a + b; }
template <int N> Dual<N>& operator*=(Dual<N>& a, double b) { return a = a * b; }

template <int N>
Dual<N> exp(const Dual<N>& u) {
    const double e = std::exp(u.v);
    return chain(u, e, e);
}
template <int N>
Dual<N> log(const Dual<N>& u) {
    return chain(u, std::log(u.v), 1.0 / u.v);
}
template <int N>
Dual<N> log1p(const Dual<N>& u) {
    return chain(u, std::log1p(u.v), 1.0 / (1.0 + u.v));
}
template <int N>
Dual<N> sqrt(const Dual<N>& u) {
    const double s = std::sqrt(u.v);
    return chain(u, s, 0.5 / s);
}
template <int N>
Dual<N> pow(const Dual<N>& u, double p) {
    return chain(u, std::pow(u.v, p), p * std::pow(u.v, p - 1.0));
}

// The number types every term is instantiated for: double (the model as
// always), Dual<1> (one density derivative, for d(Z - 1)/drho*), Jet<2>
// (second order in temperature and density) and long double (the
// high-precision reference of the derivative tests).
using DensityDual = Dual<1>;
using StateJet = Jet<2>;

// Numbers that carry the derivatives with respect to K of a model's
// parameters at once (eos_residual_of_parameters): the parameters are
// variables of this type, and so is every state quantity formed from them.
// A model of the first family has eight; a fit adjusts three (no
// association) or five, and the smallest size that holds the fitted ones
// is taken. VLEFIT_PARAMETER_DUALS(X) expands X(K) for each size.
template <int K>
using ParameterDual = Dual<K>;
#define VLEFIT_PARAMETER_DUALS(X) X(3) X(5) X(8)

}  // namespace vlefit
