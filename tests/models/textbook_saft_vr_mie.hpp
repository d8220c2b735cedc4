// SAFT-VR Mie of a pure fluid written independently for the tests, the way
// the equations read in Lafitte et al. (2013), Appendix A: long double
// throughout, the diameter by adaptive Simpson integration over [0, sigma] (to 1e-18 sigma),
// the hard-sphere term in Boublik's form with zeta_0..zeta_3, the density
// derivatives inside g_1 and g_2 by the complex step (rho_s complex), the
// association's site fractions by successive substitution. It shares no code
// with src/models; only the published table of the association kernel's
// c_ij is read from there.
#pragma once

#include <cmath>
#include <complex>

#include "models/saft_vr_mie/coefficients.hpp"

namespace vlefit::textbook {

using R = long double;
using Z = std::complex<long double>;

// Energies are held in kelvin (divided by k), lengths in angstrom and K_AB_A3 in cubic angstrom.
// The defaults of the last four fields describe a fluid that does not associate.
struct MieFluid {
    const char* name;
    R m, sigma_A, epsilon_K, lambda_r, lambda_a;
    R epsilon_AB_K = 0, K_AB_A3 = 0;
    int sites_A = 0, sites_B = 0;  // 2B: 1 1, 3B: 2 1, 4C: 2 2
};

// a_hs, a1, a2 and a3 are per segment, and a1 to a3 still lack their 1/T, 1/T^2 and 1/T^3 factors,
// so they carry K, K^2 and K^3. From a_mono on, the values are per molecule and dimensionless, and
// only those may be added up.
struct Terms {
    R d_A, a_hs, a1, a2, a3, a_mono, a_chain, a_assoc, a_res;
};

class TextbookMie {
public:
    explicit TextbookMie(const MieFluid& f) : f_(f) {
        const R lr = f.lambda_r, la = f.lambda_a;
        // For exponents 12 and 6 this gives C = 12/6 * 2^(6/6) = 4 and alpha = 4 * (1/3 - 1/9) =
        // 0.889. The exponents must differ, and neither may be 3.
        C_ = lr / (lr - la) * std::pow(lr / la, la / (lr - la));
        alpha_ = C_ * (1 / (la - 3) - 1 / (lr - 3));
    }

    R C() const { return C_; }

    R u_over_k(R r) const {
        const R s = f_.sigma_A / r;
        return C_ * f_.epsilon_K * (std::pow(s, f_.lambda_r) - std::pow(s, f_.lambda_a));
    }

    // d = int_0^sigma (1 - exp(-u/kT)) dr by adaptive Simpson.
    R diameter(R T) const {
        // The potential diverges at r = 0, so the integrand is set to its limit 1 there instead of
        // dividing by zero. At r = sigma the potential is zero and so is the integrand.
        auto g = [&](R r) { return r <= 0 ? R(1) : R(1) - std::exp(-u_over_k(r) / T); };
        const R a = 0, b = f_.sigma_A;
        const R fa = g(a), fb = g(b), fm = g((a + b) / 2);
        return simpson(g, a, b, fa, fm, fb, (b - a) / 6 * (fa + 4 * fm + fb), 1e-18L * b, 50);
    }

    Terms terms(R T, R rho_mol_per_cc) const { return terms_at(T, rho_mol_per_cc, diameter(T)); }

    // The diameter depends on T alone, so a caller can compute d once and reuse it for many
    // densities, but it must belong to this T. The density must be positive, since several terms
    // divide by rho_s, and zeta_3 must stay below 1 for the logarithms.
    Terms terms_at(R T, R rho_mol_per_cc, R d) const {
        const R pi = 3.141592653589793238462643383279502884L;
        const R NA = 6.02214076e23L;
        const R rho_s = f_.m * rho_mol_per_cc * NA * 1e-24L;  // segments/A^3
        Terms t{};
        t.d_A = d;
        // Boublik (Eq. A6) with zeta_l = pi/6 rho_s d^l (Eq. A7).
        R zeta[4];
        for (int l = 0; l < 4; ++l) zeta[l] = pi / 6 * rho_s * std::pow(d, R(l));
        // With a single diameter, zeta_2^3 / zeta_3^2 equals zeta_0, so the logarithm's factor
        // cancels up to rounding. What remains is (4z - 3z^2) / (1 - z)^2 with z = zeta_3, for
        // example 1.12 / 0.36 = 3.11 at z = 0.4.
        t.a_hs = 6 / (pi * rho_s) *
                 ((zeta[2] * zeta[2] * zeta[2] / (zeta[3] * zeta[3]) - zeta[0]) * std::log(1 - zeta[3]) +
                  3 * zeta[1] * zeta[2] / (1 - zeta[3]) +
                  zeta[2] * zeta[2] * zeta[2] / (zeta[3] * (1 - zeta[3]) * (1 - zeta[3])));
        t.a1 = std::real(a1(Z(rho_s), d));
        // chi is multiplied in only here, because the chain term below differentiates a2 without
        // that factor.
        t.a2 = std::real(a2_over_1_plus_chi(Z(rho_s), d)) * (1 + chi(rho_s));
        // This packing fraction is built on sigma, not on d, so unlike zeta_3 it does not change
        // with temperature.
        const R zb = pi / 6 * rho_s * std::pow(f_.sigma_A, R(3));
        t.a3 = -std::pow(f_.epsilon_K, R(3)) * fk(4) * zb * std::exp(fk(5) * zb + fk(6) * zb * zb);
        t.a_mono = f_.m * (t.a_hs + t.a1 / T + t.a2 / (T * T) + t.a3 / (T * T * T));

        // Chain: g_HS (A29-A33), g_1 (A34), g_2 (A35-A37), g_Mie (A28).
        const R x0 = f_.sigma_A / d;
        // In a pure fluid zeta_x is the same as zeta_3, as all segments share one diameter.
        const R zx = zeta[3];
        const R k0 = -std::log(1 - zx) + (42 * zx - 39 * zx * zx + 9 * zx * zx * zx - 2 * zx * zx * zx * zx) /
                                             (6 * std::pow(1 - zx, R(3)));
        const R k1 = (std::pow(zx, R(4)) + 6 * zx * zx - 12 * zx) / (2 * std::pow(1 - zx, R(3)));
        const R k2 = -3 * zx * zx / (8 * (1 - zx) * (1 - zx));
        const R k3 = (-std::pow(zx, R(4)) + 3 * zx * zx + 3 * zx) / (6 * std::pow(1 - zx, R(3)));
        const R g_hs = std::exp(k0 + k1 * x0 + k2 * x0 * x0 + k3 * x0 * x0 * x0);
        // The imaginary part of f(rho + ih) divided by h is f'(rho) with an error of order h^2. No
        // two close values are subtracted, so h can be this tiny without losing digits. It holds
        // only while a1, a2 and all they call stay analytic in rho_s: a real part or absolute
        // value taken on the way would spoil the derivative.
        const R h = 1e-40L * rho_s;
        const R da1 = std::imag(a1(Z(rho_s, h), d)) / h;
        const R eps = f_.epsilon_K;
        const R la = f_.lambda_a, lr = f_.lambda_r;
        const R g1 = 1 / (2 * pi * eps * d * d * d) *
                     (3 * da1 - C_ * la * std::pow(x0, la) * std::real(aS1B(Z(rho_s), d, la)) / rho_s +
                      C_ * lr * std::pow(x0, lr) * std::real(aS1B(Z(rho_s), d, lr)) / rho_s);
        const R da2 = std::imag(a2_over_1_plus_chi(Z(rho_s, h), d)) / h;
        const R KHS = khs(zx);
        const R g2mca = 1 / (2 * pi * eps * eps * d * d * d) *
                        (3 * da2 -
                         eps * KHS * C_ * C_ * lr * std::pow(x0, 2 * lr) *
                             std::real(aS1B(Z(rho_s), d, 2 * lr)) / rho_s +
                         eps * KHS * C_ * C_ * (lr + la) * std::pow(x0, lr + la) *
                             std::real(aS1B(Z(rho_s), d, lr + la)) / rho_s -
                         eps * KHS * C_ * C_ * la * std::pow(x0, 2 * la) *
                             std::real(aS1B(Z(rho_s), d, 2 * la)) / rho_s);
        const R theta = std::exp(eps / T) - 1;
        // The tanh acts as a smooth switch in alpha: the leading factor tends to 0 well below 0.57
        // and to 20 well above it. At alpha = 0.889 it is about 19.97.
        const R gamma_c = 10 * (-std::tanh(10 * (0.57L - alpha_)) + 1) * zb * theta *
                          std::exp(-6.7L * zb - 8 * zb * zb);
        const R g2 = (1 + gamma_c) * g2mca;
        // Putting the corrections in the exponent keeps g_mie positive, so its logarithm in the
        // chain term exists even when g1 or g2 is negative.
        const R g_mie = g_hs * std::exp((eps / T * g1 + eps * eps / (T * T) * g2) / g_hs);
        t.a_chain = -(f_.m - 1) * std::log(g_mie);

        t.a_assoc = association(T, rho_s);
        t.a_res = t.a_mono + t.a_chain + t.a_assoc;
        return t;
    }

private:
    template <class G>
    static R simpson(const G& g, R a, R b, R fa, R fm, R fb, R whole, R tol, int depth) {
        // The end and middle values are handed down, so each level evaluates g at just two new
        // points.
        const R m = (a + b) / 2, lm = (a + m) / 2, rm = (m + b) / 2;
        const R flm = g(lm), frm = g(rm);
        const R left = (m - a) / 6 * (fa + 4 * flm + fm);
        const R right = (b - m) / 6 * (fm + 4 * frm + fb);
        // Halving the step cuts Simpson's error about 16 times, so the two estimates differ by
        // about 15 times the error of the finer one. That explains both the 15 in the test and the
        // correction added to the result. At depth 0 the value is accepted whatever the
        // difference.
        if (depth <= 0 || std::fabs(left + right - whole) <= 15 * tol) {
            return left + right + (left + right - whole) / 15;
        }
        // Each half gets half the tolerance, so the errors of the pieces add up to no more than
        // the caller's tolerance.
        return simpson(g, a, m, fa, flm, fm, left, tol / 2, depth - 1) +
               simpson(g, m, b, fm, frm, fb, right, tol / 2, depth - 1);
    }

    // k runs from 1 to 6 and picks a row. Its first four entries multiply alpha^0 to alpha^3 in
    // the numerator; the last three multiply alpha^1 to alpha^3 in the denominator, whose constant
    // term is 1.
    R fk(int k) const {  // Table II, Eq. A26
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
        for (int n = 0; n <= 3; ++n) num += p[n] * std::pow(alpha_, R(n));
        for (int n = 4; n <= 6; ++n) den += p[n] * std::pow(alpha_, R(n - 3));
        return num / den;
    }

    static R khs(R z) {
        return std::pow(1 - z, R(4)) / (1 + 4 * z + 4 * z * z - 4 * z * z * z + z * z * z * z);
    }
    // Complex twin of the function above, needed to carry the imaginary step through a2. Both must
    // hold the same formula, or g_2 would mix two different values.
    static Z khs(Z z) {
        return std::pow(Z(1) - z, R(4)) / (Z(1) + R(4) * z + R(4) * z * z - R(4) * z * z * z + z * z * z * z);
    }

    R chi(R rho_s) const {
        const R pi = 3.141592653589793238462643383279502884L;
        const R zb = pi / 6 * rho_s * std::pow(f_.sigma_A, R(3));
        return fk(1) * zb + fk(2) * std::pow(zb, R(5)) + fk(3) * std::pow(zb, R(8));
    }

    // a^S_1 + B at exponent lambda (Eqs. A12, A14-A18), rho_s complex.
    Z aS1B(Z rho_s, R d, R lambda) const {
        const R pi = 3.141592653589793238462643383279502884L;
        const R eps = f_.epsilon_K;
        const R x0 = f_.sigma_A / d;
        const Z zx = pi / 6 * rho_s * d * d * d;
        const R il = 1 / lambda;
        const R c1 = 0.81096L + 1.7888L * il - 37.578L * il * il + 92.284L * il * il * il;
        const R c2 = 1.0205L - 19.341L * il + 151.26L * il * il - 463.50L * il * il * il;
        const R c3 = -1.9057L + 22.845L * il - 228.14L * il * il + 973.92L * il * il * il;
        const R c4 = 1.0885L - 6.1962L * il + 106.98L * il * il - 677.64L * il * il * il;
        const Z zeff = c1 * zx + c2 * zx * zx + c3 * zx * zx * zx + c4 * zx * zx * zx * zx;
        const Z aS1 = -2 * pi * rho_s * (eps * d * d * d / (lambda - 3)) * (Z(1) - zeff / R(2)) /
                      ((Z(1) - zeff) * (Z(1) - zeff) * (Z(1) - zeff));
        const R I = -(std::pow(x0, 3 - lambda) - 1) / (lambda - 3);
        const R J = -(std::pow(x0, 4 - lambda) * (lambda - 3) - std::pow(x0, 3 - lambda) * (lambda - 4) - 1) /
                    ((lambda - 3) * (lambda - 4));
        const Z om3 = (Z(1) - zx) * (Z(1) - zx) * (Z(1) - zx);
        const Z B = 2 * pi * rho_s * d * d * d * eps *
                    ((Z(1) - zx / R(2)) / om3 * I - R(9) * zx * (Z(1) + zx) / (R(2) * om3) * J);
        return aS1 + B;
    }

    Z a1(Z rho_s, R d) const {  // Eq. A11
        const R x0 = f_.sigma_A / d;
        return C_ * (std::pow(x0, f_.lambda_a) * aS1B(rho_s, d, f_.lambda_a) -
                     std::pow(x0, f_.lambda_r) * aS1B(rho_s, d, f_.lambda_r));
    }

    Z a2_over_1_plus_chi(Z rho_s, R d) const {  // Eq. A20 without (1 + chi)
        const R pi = 3.141592653589793238462643383279502884L;
        const R x0 = f_.sigma_A / d;
        const R la = f_.lambda_a, lr = f_.lambda_r;
        const Z zx = pi / 6 * rho_s * d * d * d;
        // The three terms are the expanded square of the attractive minus the repulsive power,
        // hence the exponents 2 la, la + lr and 2 lr and the factor -2 on the middle one.
        return R(0.5) * khs(zx) * f_.epsilon_K * C_ * C_ *
               (std::pow(x0, 2 * la) * aS1B(rho_s, d, 2 * la) -
                R(2) * std::pow(x0, la + lr) * aS1B(rho_s, d, la + lr) +
                std::pow(x0, 2 * lr) * aS1B(rho_s, d, 2 * lr));
    }

    R association(R T, R rho_s) const {
        if (f_.sites_A == 0 || f_.K_AB_A3 == 0) return 0;
        const auto& c = saft_vr_mie::association_c;  // the published table (data, not code)
        const R rho_star = rho_s * std::pow(f_.sigma_A, R(3));
        const R T_star = T / f_.epsilon_K;
        R I = 0;
        for (int i = 0; i <= 10; ++i)
            for (int j = 0; i + j <= 10; ++j) I += R(c[i][j]) * std::pow(rho_star, R(i)) * std::pow(T_star, R(j));
        // delta is a volume in cubic angstrom, so its product with the molecular density below is
        // dimensionless.
        const R delta = (std::exp(f_.epsilon_AB_K / T) - 1) * f_.K_AB_A3 * I;
        const R rho_N = rho_s / f_.m;
        R XA = 1, XB = 1;
        for (int it = 0; it < 100000; ++it) {  // damped successive substitution
            // An A site bonds only to B sites, so its fraction depends on sites_B and XB, and the
            // reverse holds for nB. Both new values come from the old pair before either is
            // overwritten.
            const R nA = 1 / (1 + f_.sites_B * rho_N * XB * delta);
            const R nB = 1 / (1 + f_.sites_A * rho_N * XA * delta);
            const R change = std::fabs(nA - XA) + std::fabs(nB - XB);
            // Averaging damps the swings of strong bonding. With one site of each kind and rho_N *
            // delta = 100, plain substitution would go 1, 0.0099, 0.50, while the average moves
            // first to 0.505.
            XA = (XA + nA) / 2;
            XB = (XB + nB) / 2;
            if (change < 1e-21L) break;
        }
        // A fraction of 1, meaning no bonds, contributes ln 1 - 1/2 + 1/2 = 0.
        return f_.sites_A * (std::log(XA) - XA / 2 + R(0.5)) + f_.sites_B * (std::log(XB) - XB / 2 + R(0.5));
    }

    MieFluid f_;
    R C_, alpha_;
};

}  // namespace vlefit::textbook
