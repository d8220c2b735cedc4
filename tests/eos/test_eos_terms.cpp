// Tests of the hard-sphere, chain, HR dispersion, PC compressibility and PC
// dispersion contributions, one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>

#include "eos/constants.hpp"
#include "eos/dispersion_hr.hpp"
#include "eos/dispersion_pc.hpp"
#include "eos/eos.hpp"
#include "eos/hard_sphere_chain.hpp"
#include "eos/pc_compressibility.hpp"

namespace vlefit {
namespace {

// Central difference with one Richardson step: error O(h^4).
double derivative(const std::function<double(double)>& f, double x, double h) {
    // Plain central difference over the points x - h and x + h; its leading error is proportional
    // to h^2. The function must be defined on both sides of x, and h must not be zero.
    const double d1 = (f(x + h) - f(x - h)) / (2.0 * h);
    // The same difference at half the step. The points are h apart, so the divisor is h, and the
    // h^2 error is a quarter of that in d1.
    const double d2 = (f(x + h / 2.0) - f(x - h / 2.0)) / h;
    // With errors c h^2 in d1 and c h^2 / 4 in d2, 4 d2 - d1 equals 3 f' and the c terms cancel,
    // which leaves the fourth-order error.
    return (4.0 * d2 - d1) / 3.0;
}

// The tolerance is purely relative, with no absolute floor: an expected value of zero demands an
// exact zero. Use it only where the expected value is well away from zero.
void expect_rel(double actual, double expected, double rel_tol) {
    EXPECT_NEAR(actual, expected, rel_tol * std::fabs(expected)) << "expected " << expected;
}

// ---------------------------------------------------------------------------
// Hard sphere and chain

struct HsChainCase {
    // Inputs are the packing fraction eta and the segment number m; the hard-sphere values depend
    // on eta alone, the chain values on both.
    double eta, m;
    // Hard-sphere a = (4 eta - 3 eta^2) / (1 - eta)^2 and its eta derivative. At eta = 0.4 this is
    // 1.12 / 0.36 = 28/9.
    double hs_a, hs_a_eta;
    // Chain a = (1 - m) ln G with G = (1 - eta/2) / (1 - eta)^3, and its eta derivative. At eta =
    // 0.4, G = 0.8 / 0.216 = 100/27.
    double ch_a, ch_a_eta;
};

TEST(HardSphereChain, ReferenceValues) {
    const HsChainCase cases[] = {
        // eta = 0: hard sphere (0, 4); chain G = 1, (0, 2.5 (1 - m)).
        {0.0, 3.0, 0.0, 4.0, 0.0, -5.0},
        {0.0, 1.0, 0.0, 4.0, 0.0, 0.0},
        // eta = 0.4, m = 2: (28/9, 400/27); G = 100/27, (-ln(100/27), -35/8).
        {0.4, 2.0, 28.0 / 9.0, 400.0 / 27.0, -std::log(100.0 / 27.0), -35.0 / 8.0},
        // m = 1: no chain contribution at any density.
        {0.3, 1.0, (1.2 - 0.27) / 0.49, (4.0 - 1.8) / 0.49 + 2.0 * 0.93 / 0.343, 0.0, 0.0},
    };
    for (const HsChainCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "eta " << c.eta << " m " << c.m);
        // The hard-sphere term is taken per segment, without m, whereas chain_term takes m first
        // and eta second; swapping the two doubles would still compile.
        const TermDerivatives hs = hard_sphere_term(c.eta);
        const TermDerivatives ch = chain_term(c.m, c.eta);
        // The tolerances are absolute because several expected values are exactly zero. The
        // derivatives get ten times more room, as they reach about 15 here.
        EXPECT_NEAR(hs.a, c.hs_a, 1e-14);
        EXPECT_NEAR(hs.a_eta, c.hs_a_eta, 1e-13);
        EXPECT_NEAR(ch.a, c.ch_a, 1e-14);
        EXPECT_NEAR(ch.a_eta, c.ch_a_eta, 1e-13);
    }
}

// For eta > 0 the contact value G exceeds 1, so (1 - m) ln G is negative whenever m > 1. At eta =
// 1e-6 and m = 1.5 it is only about -1.25e-6, so the sign must survive rounding near G = 1. Zero
// density is left out because the term vanishes there.
TEST(HardSphereChain, ChainIsNegativeForLongerChains) {
    for (double eta : {1e-6, 0.1, 0.5, 0.9}) {
        EXPECT_LT(chain_term(1.5, eta).a, 0.0) << eta;
        EXPECT_LT(chain_term(7.0, eta).a, 0.0) << eta;
    }
}

// ---------------------------------------------------------------------------
// HR dispersion

// The constants as the model uses them (single precision widened to double),
// indexed [i-1][j-1].
const double kListedHrTable[4][9] = {
    {-8.804300308227539, 4.1646270751953125, -48.203556060791016, 140.4362030029297,
     -195.23338317871094, 113.51499938964844, 0, 0, 0},
    {2.9395999908447266, -6.086538314819336, 40.13795471191406, -76.23079681396484,
     -133.70054626464844, 860.2534790039062, -1535.3223876953125, 1221.4261474609375,
     -409.1053771972656},
    {-2.822499990463257, 4.76001501083374, 11.257177352905273, -66.38274383544922,
     69.24878692626953, 0, 0, 0, 0},
    {0.3400000035762787, -3.1875014305114746, 12.231796264648438, -12.11068058013916, 0, 0, 0,
     0, 0},
};

// Compares bit for bit, so that retyping the table as double literals, which changes digits from
// about the eighth on, is caught.
TEST(DispersionHr, TableHoldsWidenedSinglePrecisionValues) {
    int nonzero = 0;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 9; ++j) {
            EXPECT_EQ(hr_d_table[i][j], kListedHrTable[i][j]) << "D_" << i + 1 << j + 1;
            // The comparison yields 0 or 1, so this counts the entries in use.
            nonzero += hr_d_table[i][j] != 0.0;
        }
    }
    // The four rows hold 6, 9, 5 and 4 coefficients, 24 in all; the rest of the 4 by 9 table is
    // zero padding.
    EXPECT_EQ(nonzero, 24);
    // Not the double nearest to the published decimal.
    EXPECT_NE(hr_d_table[0][0], -8.8043);
}

TEST(DispersionHr, ClosePackingFractionFromTenDigitPi) {
    // Exact equality is intended: pi to full double precision would move tau by about 1e-10, which
    // is enough to fail here.
    EXPECT_EQ(hr_tau, 0.7404804897897478);
    EXPECT_EQ(hr_tau, (3.141592654 / 6.0) * std::sqrt(2.0));
    EXPECT_NE(hr_tau, 0.74048);
}

// Closed form with direct powers over the listed table: m sum D_ij x^i y^j.
TermDerivatives hr_closed_form(double m, double eta, double u0, double e_ii, double T) {
    // Tau is written out rather than taken from hr_tau, so the reference does not follow a change
    // of the model's constant.
    const double tau = 0.7404804897897478;
    // Reduced energy u/T with u = u0 (1 + e_ii/T). For u0 = 250, e_ii = 10 and T = 300 it is
    // 1.0333 * 0.8333 = 0.8611.
    const double x = (e_ii / T + 1.0) * u0 / T;
    // Density relative to close packing; eta = 0.3 gives y = 0.4051.
    const double y = eta / tau;
    TermDerivatives r;
    for (int i = 1; i <= 4; ++i) {
        for (int j = 1; j <= 9; ++j) {
            const double d = kListedHrTable[i - 1][j - 1];
            r.a += m * d * std::pow(x, i) * std::pow(y, j);
            // The factor 1/tau is dy/deta. At eta = 0 the j = 1 terms survive, because std::pow(0,
            // 0) is 1, and the higher powers vanish.
            r.a_eta += m * j * d * std::pow(x, i) * std::pow(y, j - 1) / tau;
        }
    }
    return r;
}

struct HrCase {
    double m, eta, u0, e_ii, T;
    double a, a_eta;      // rounded reference values
    double a_tol, a_eta_tol;  // half a unit in their last digit
};

TEST(DispersionHr, ReferenceValues) {
    const HrCase cases[] = {
        {2.0, 0.3, 250.0, 10.0, 300.0, -5.76, -20.7, 0.005, 0.05},
        {1.0, 0.1, 150.0, 0.0, 200.0, -0.810, -8.12, 0.0005, 0.005},
    };
    // The check is only as sharp as the rounded figures: -5.76 with 0.005 accepts -5.765 to
    // -5.755. Agreement to near machine precision is left to the closed-form test.
    for (const HrCase& c : cases) {
        const TermDerivatives r = dispersion_hr(c.m, c.eta, c.u0, c.e_ii, c.T);
        EXPECT_NEAR(r.a, c.a, c.a_tol);
        EXPECT_NEAR(r.a_eta, c.a_eta, c.a_eta_tol);
    }
}

TEST(DispersionHr, AgreesWithClosedForm) {
    struct State { double m, eta, u0, e_ii, T; };
    // The states span near-zero density (eta = 1e-4) to eta = 0.7, where y is about 0.95 and the
    // high powers of y matter. The last has m = 0, for which both a and a_eta must come out as
    // zero.
    const State states[] = {
        {2.0, 0.3, 250.0, 10.0, 300.0}, {1.0, 0.1, 150.0, 0.0, 200.0},
        {4.7, 0.45, 200.0, 5.0, 450.0}, {1.3, 1e-4, 300.0, 20.0, 250.0},
        {3.0, 0.7, 180.0, 0.0, 500.0},  {0.0, 0.3, 250.0, 10.0, 300.0},
    };
    for (const State& s : states) {
        SCOPED_TRACE(testing::Message() << "m " << s.m << " eta " << s.eta);
        const TermDerivatives r = dispersion_hr(s.m, s.eta, s.u0, s.e_ii, s.T);
        const TermDerivatives ref = hr_closed_form(s.m, s.eta, s.u0, s.e_ii, s.T);
        // Adding 1 to the scale turns the relative tolerance into an absolute one of 1e-13 for
        // small values, which the m = 0 state and the dilute state need.
        EXPECT_NEAR(r.a, ref.a, 1e-13 * (1.0 + std::fabs(ref.a)));
        EXPECT_NEAR(r.a_eta, ref.a_eta, 1e-13 * (1.0 + std::fabs(ref.a_eta)));
    }
}

TEST(DispersionHr, ZeroDensityLimit) {
    const double m = 2.5, u0 = 220.0, e_ii = 8.0, T = 310.0;
    const double x = (e_ii / T + 1.0) * u0 / T;
    double slope = 0.0;
    // As eta goes to 0 only the terms linear in y contribute to the slope, so just the first
    // column of the table is summed over the powers of x.
    for (int i = 1; i <= 4; ++i) slope += kListedHrTable[i - 1][0] * std::pow(x, i);
    // Converts the slope in y to one in eta, through y = eta / tau, and applies the prefactor m.
    slope *= m / 0.7404804897897478;
    const TermDerivatives r = dispersion_hr(m, 0.0, u0, e_ii, T);
    EXPECT_EQ(r.a, 0.0);
    expect_rel(r.a_eta, slope, 1e-14);
}

// ---------------------------------------------------------------------------
// PC compressibility expression C1

struct C1Case {
    double m, eta;
    // Mixed quantities: inv_c1 is the reciprocal of C1, while c1_eta is the eta derivative of C1
    // itself, not of the reciprocal.
    double inv_c1, c1_eta;
    double inv_c1_tol, c1_eta_tol;
};

TEST(PcCompressibility, ReferenceValues) {
    const C1Case cases[] = {
        {2.0, 0.3, 16.8, -0.522, 0.05, 0.0005},
        {1.0, 0.1, 2.19, -3.52, 0.005, 0.005},
        {3.7, 0.45, 113.0, -0.0856, 0.5, 0.00005},
        // eta = 0: X = 1 and dC1/deta = -(5 + 3m).
        {2.0, 0.0, 1.0, -11.0, 0.0, 1e-14},
        {4.5, 0.0, 1.0, -18.5, 0.0, 1e-14},
    };
    for (const C1Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "m " << c.m << " eta " << c.eta);
        const C1Terms r = pc_c1_terms(c.m, c.eta);
        // The zero-density cases carry a tolerance of 0.0, so there inv_c1 must be exactly 1.
        EXPECT_NEAR(r.inv_c1, c.inv_c1, c.inv_c1_tol);
        EXPECT_NEAR(r.c1_eta, c.c1_eta, c.c1_eta_tol);
    }
}

// The part of 1/C1 weighted by (1 - m) drops out at m = 1, leaving the hard-sphere-like part. At
// eta = 0.2 that is 1 + 1.52 / 0.4096, about 4.711.
TEST(PcCompressibility, SingleSegmentHasNoChainPart) {
    for (double eta : {0.05, 0.2, 0.4, 0.6}) {
        const double w = 1.0 - eta;
        expect_rel(pc_c1_terms(1.0, eta).inv_c1,
                   1.0 + (8.0 * eta - 2.0 * eta * eta) / (w * w * w * w), 1e-15);
    }
}

// ---------------------------------------------------------------------------
// PC dispersion

TEST(DispersionPc, CoefficientsAtOneAndTwoSegments) {
    // Each coefficient is u0 + (m-1)/m u1 + (m-1)(m-2)/m^2 u2. At m = 1 both corrections are
    // multiplied by zero, which is why exact equality can be asked for; at m = 2 the weights are
    // 1/2 and 0.
    const PcCoefficients one = pc_coefficients(1.0);
    const PcCoefficients two = pc_coefficients(2.0);
    for (int i = 0; i < 7; ++i) {
        // In a row of the table the columns for pc_a start at index 0 and those for pc_b at index
        // 3.
        const double* u = pc_universal_constants[i];
        EXPECT_EQ(one.pc_a[i], u[0]) << i;
        EXPECT_EQ(one.pc_b[i], u[3]) << i;
        // The a2 and b2 columns drop out at m = 2.
        EXPECT_NEAR(two.pc_a[i], u[0] + u[1] / 2.0, 1e-15 * std::fabs(u[0]) + 1e-15) << i;
        EXPECT_NEAR(two.pc_b[i], u[3] + u[4] / 2.0, 1e-15 * std::fabs(u[3]) + 1e-15) << i;
    }
    // The loop compares the function with the same table it reads, so a wrong table entry would
    // pass it. These two rounded values tie the first row to independent numbers.
    EXPECT_NEAR(two.pc_a[0], 0.756, 0.0005);
    EXPECT_NEAR(two.pc_b[0], 0.436, 0.0005);
}

struct PcCase {
    double m, eta, u0, T;
    double a, a_eta;
    double a_tol, a_eta_tol;
};

TEST(DispersionPc, ReferenceValues) {
    const PcCase cases[] = {
        {2.0, 0.3, 250.0, 300.0, -6.38, -23.7, 0.005, 0.05},
        {1.0, 0.1, 150.0, 200.0, -1.06, -10.3, 0.005, 0.05},
    };
    for (const PcCase& c : cases) {
        // Unlike the HR term, this one takes no e_ii: its energy enters as u0/T alone.
        const TermDerivatives r = dispersion_pc(c.m, c.eta, c.u0, c.T);
        EXPECT_NEAR(r.a, c.a, c.a_tol);
        EXPECT_NEAR(r.a_eta, c.a_eta, c.a_eta_tol);
    }
}

TEST(DispersionPc, ZeroDensityLimit) {
    const double m = 2.5, u0 = 220.0, T = 310.0;
    const double pi = 3.141592654;
    const double k = 1.0 / (m * (pi / 6.0) * temperature_factor(u0, T));
    // First-order energy group m^2 u0/T: with these inputs 6.25 * 0.7097 = 4.435. The second-order
    // group below multiplies by u0/T once more, giving 3.148.
    const double e1 = m * m * u0 / T;
    const double e2 = e1 * u0 / T;
    const PcCoefficients c = pc_coefficients(m);
    // At zero density both integrals reduce to their leading coefficients, pc_a[0] and pc_b[0],
    // and C1 is 1, so it does not appear.
    const double slope = -(2.0 * pi * k * e1 * c.pc_a[0] + pi * k * m * e2 * c.pc_b[0]);
    const TermDerivatives at_zero = dispersion_pc(m, 0.0, u0, T);
    EXPECT_EQ(at_zero.a, 0.0);
    expect_rel(at_zero.a_eta, slope, 1e-14);
    // Also approaches the limit from a small positive density, which would expose a zero-density
    // branch that does not join the general expression.
    expect_rel(dispersion_pc(m, 1e-12, u0, T).a_eta, slope, 1e-10);
}

// A caller that already has the factor for this temperature may pass it in and must get the same
// bits as when the term computes it.
TEST(DispersionPc, SuppliedTemperatureFactorGivesIdenticalResults) {
    const double m = 3.1, eta = 0.37, u0 = 260.0, T = 410.0;
    const TermDerivatives r = dispersion_pc(m, eta, u0, T);
    const TermDerivatives s = dispersion_pc_with_factor(m, eta, u0, T, temperature_factor(u0, T));
    EXPECT_EQ(r.a, s.a);
    EXPECT_EQ(r.a_eta, s.a_eta);
}

// ---------------------------------------------------------------------------
// a_eta of every term against a finite-difference derivative of a.

struct DerivativeCase {
    const char* term;
    std::function<TermDerivatives(double)> evaluate;  // of eta
};

TEST(TermDerivativesCheck, AnalyticMatchesFiniteDifference) {
    const DerivativeCase terms[] = {
        {"hard sphere", [](double eta) { return hard_sphere_term(eta); }},
        {"chain m=1.8", [](double eta) { return chain_term(1.8, eta); }},
        {"chain m=6.2", [](double eta) { return chain_term(6.2, eta); }},
        {"HR m=2.2", [](double eta) { return dispersion_hr(2.2, eta, 240.0, 10.0, 320.0); }},
        {"HR m=1", [](double eta) { return dispersion_hr(1.0, eta, 150.0, 0.0, 140.0); }},
        {"PC m=1", [](double eta) { return dispersion_pc(1.0, eta, 150.0, 140.0); }},
        {"PC m=4.66", [](double eta) { return dispersion_pc(4.6627, eta, 243.87, 450.0); }},
        {"PC m=0.8", [](double eta) { return dispersion_pc(0.8, eta, 200.0, 300.0); }},
        {"C1 m=3.7",
         [](double eta) {
             // Packs C1 as if it were a Helmholtz term: inv_c1 is inverted so that the first
             // member is C1 itself and c1_eta is its derivative.
             const C1Terms c = pc_c1_terms(3.7, eta);
             return TermDerivatives{1.0 / c.inv_c1, c.c1_eta};
         }},
        {"C1 m=1.2",
         [](double eta) {
             const C1Terms c = pc_c1_terms(1.2, eta);
             return TermDerivatives{1.0 / c.inv_c1, c.c1_eta};
         }},
    };
    for (const DerivativeCase& t : terms) {
        // Zero is left out because the step scales with eta and would be zero, making the
        // difference 0/0.
        for (double eta : {0.001, 0.05, 0.2, 0.35, 0.5}) {
            SCOPED_TRACE(testing::Message() << t.term << " eta " << eta);
            const auto a = [&](double e) { return t.evaluate(e).a; };
            // A step proportional to eta keeps every sample point positive, even at eta = 0.001,
            // where h is 1e-6.
            const double fd = derivative(a, eta, 1e-3 * eta);
            const double analytic = t.evaluate(eta).a_eta;
            EXPECT_NEAR(analytic, fd, 1e-8 * std::fabs(fd) + 1e-12);
        }
    }
}

// The second eta derivative of every term against a finite-difference
// derivative of its a_eta.

struct SecondDerivativeCase {
    const char* term;
    std::function<double(double)> first;   // a_eta of eta
    std::function<double(double)> second;  // a_eta_eta of eta
};

TEST(TermDerivativesCheck, SecondDerivativesMatchFiniteDifference) {
    const auto c1_eta = [](double m) {
        // The returned lambda outlives the call, so m has to be captured by value; a reference
        // would dangle.
        return [m](double eta) { return pc_c1_terms(m, eta).c1_eta; };
    };
    const SecondDerivativeCase terms[] = {
        {"hard sphere", [](double e) { return hard_sphere_term(e).a_eta; }, hard_sphere_term_eta_eta},
        {"contact value", [](double e) { return contact_value(e).g_eta; }, contact_value_eta_eta},
        {"chain m=1.8", [](double e) { return chain_term(1.8, e).a_eta; },
         [](double e) { return chain_term_eta_eta(1.8, e); }},
        {"chain m=6.2", [](double e) { return chain_term(6.2, e).a_eta; },
         [](double e) { return chain_term_eta_eta(6.2, e); }},
        {"HR m=2.2", [](double e) { return dispersion_hr(2.2, e, 240.0, 10.0, 320.0).a_eta; },
         [](double e) { return dispersion_hr_eta_eta(2.2, e, 240.0, 10.0, 320.0); }},
        {"HR m=1", [](double e) { return dispersion_hr(1.0, e, 150.0, 0.0, 140.0).a_eta; },
         [](double e) { return dispersion_hr_eta_eta(1.0, e, 150.0, 0.0, 140.0); }},
        {"PC m=1", [](double e) { return dispersion_pc(1.0, e, 150.0, 140.0).a_eta; },
         [](double e) {
             // The second-derivative function takes the temperature factor as an argument. It must
             // be computed from the same u0 and T, or the two derivatives would belong to
             // different states.
             return dispersion_pc_eta_eta(1.0, e, 150.0, 140.0, temperature_factor(150.0, 140.0));
         }},
        {"PC m=4.66", [](double e) { return dispersion_pc(4.6627, e, 243.87, 450.0).a_eta; },
         [](double e) {
             return dispersion_pc_eta_eta(4.6627, e, 243.87, 450.0,
                                          temperature_factor(243.87, 450.0));
         }},
        {"PC m=0.8", [](double e) { return dispersion_pc(0.8, e, 200.0, 300.0).a_eta; },
         [](double e) {
             return dispersion_pc_eta_eta(0.8, e, 200.0, 300.0, temperature_factor(200.0, 300.0));
         }},
        {"C1 m=3.7", c1_eta(3.7), [](double e) { return pc_c1_eta_eta(3.7, e); }},
        {"C1 m=1.2", c1_eta(1.2), [](double e) { return pc_c1_eta_eta(1.2, e); }},
    };
    for (const SecondDerivativeCase& t : terms) {
        for (double eta : {0.001, 0.05, 0.2, 0.35, 0.5}) {
            SCOPED_TRACE(testing::Message() << t.term << " eta " << eta);
            const double fd = derivative(t.first, eta, 1e-3 * eta);
            // Differences a_eta, not a, so this links the second derivative to the first; the
            // first is tied to a by the preceding test.
            EXPECT_NEAR(t.second(eta), fd, 1e-7 * std::fabs(fd) + 1e-10);
        }
    }
}

// d(z_res)/d(rho*) of the assembled model against a finite difference of z_res.
TEST(TermDerivativesCheck, AssembledDensityDerivativeOfZ) {
    struct Case {
        Dispersion dispersion;
        // The second entry of the initialisers is u0 in kelvin and the third is m; the last two
        // are zero in the cases without association.
        SegmentParameters p;
        double T_K;
    };
    const Case cases[] = {
        {Dispersion::pc, {21.6392, 150.03, 1.0, 0.0, 0.0}, 120.0},
        {Dispersion::pc, {24.0832, 243.87, 4.6627, 0.0, 0.0}, 250.0},
        {Dispersion::hr, {14.18, 212.2, 4.35, 0.0, 0.0}, 300.0},
    };
    for (const Case& c : cases) {
        ModelSpec terms;
        terms.dispersion = c.dispersion;
        // Only the HR term uses e_ii, so it stays zero for the PC cases.
        terms.e_ii_K = c.dispersion == Dispersion::hr ? 10.0 : 0.0;
        const EosModel model(terms, c.p);
        // A fatal check: if the closed-form derivative is not reported for one of these plain
        // models, the test stops here.
        ASSERT_TRUE(has_z_res_rho(model));
        for (double r : {1e-6, 0.01, 0.1, 0.2}) {
            SCOPED_TRACE(testing::Message() << "m " << c.p.m << " rho* " << r);
            // Temperature is held fixed and only rho* varies, so the difference is the partial
            // derivative at constant T, including the chain factor from eta to rho*.
            const auto z = [&](double x) { return eos_residual(model, c.T_K, x).z_res; };
            const double fd = derivative(z, r, 1e-3 * r);
            EXPECT_NEAR(eos_z_res_rho(model, c.T_K, r), fd, 1e-7 * std::fabs(fd) + 1e-10);
        }
    }
    // The association and polar terms take the dual-number path (checked
    // for every model in test_eos_derivatives.cpp); the saturation solve
    // keeps its difference Jacobian for them.
    ModelSpec associating;
    // The segment parameters are left at their defaults, so the scheme alone has to switch the
    // closed-form path off.
    associating.association = AssociationScheme::two_site;
    EXPECT_FALSE(has_z_res_rho(EosModel(associating, SegmentParameters{})));
}

// The one-pass derivative gives eos_residual's properties bit for bit (the
// saturation solve mixes the two at the same density), and the second-
// derivative form of the PC term its first-derivative values.
TEST(TermDerivativesCheck, OnePassDerivativesKeepTheResidualPropertiesBitForBit) {
    struct Case {
        Dispersion dispersion;
        PolarTerm polar;
        AssociationScheme association;
        SegmentParameters p;
        double T_K;
    };
    const Case cases[] = {
        {Dispersion::pc, PolarTerm::none, AssociationScheme::none, {21.6392, 150.03, 1.0, 0.0, 0.0}, 120.0},
        {Dispersion::pc, PolarTerm::none, AssociationScheme::none, {24.0832, 243.87, 4.6627, 0.0, 0.0}, 250.0},
        {Dispersion::hr, PolarTerm::none, AssociationScheme::none, {14.18, 212.2, 4.35, 0.0, 0.0}, 300.0},
        {Dispersion::pc, PolarTerm::quadrupolar, AssociationScheme::none, {13.5, 160.0, 2.0, 0.0, 0.0}, 250.0},
        {Dispersion::pc, PolarTerm::dipolar, AssociationScheme::none, {13.5, 160.0, 2.0, 0.0, 0.0}, 250.0},
        {Dispersion::pc, PolarTerm::none, AssociationScheme::two_site, {12.0, 200.0, 1.5, 0.03, 2500.0}, 300.0},
    };
    for (const Case& c : cases) {
        ModelSpec terms;
        terms.dispersion = c.dispersion;
        terms.polar = c.polar;
        terms.association = c.association;
        terms.e_ii_K = c.dispersion == Dispersion::hr ? 10.0 : 0.0;
        // Polar cases share one moment and one xp; both are zero otherwise, so the non-polar cases
        // carry no leftover polar input.
        terms.moment = c.polar == PolarTerm::none ? 0.0 : 2.5;
        terms.xp = c.polar == PolarTerm::none ? 0.0 : 0.5;
        const EosModel model(terms, c.p);
        const EosState state(model, c.T_K);
        // The state keeps the temperature factor for its T. It must match the free function
        // exactly, or results through the state would differ in the last bits.
        EXPECT_EQ(state.f, temperature_factor(c.p.u0_K, c.T_K));
        // Unlike in the difference tests, zero density can be included here, since no step is
        // taken.
        for (double r : {0.0, 1e-6, 0.01, 0.1, 0.2}) {
            SCOPED_TRACE(testing::Message() << "m " << c.p.m << " rho* " << r);
            const ResidualProperties plain = eos_residual(model, c.T_K, r);
            const ResidualProperties at_state = eos_residual(state, r);
            const ResidualDerivatives both = eos_residual_derivatives(state, r);
            // Three routes to the same properties are compared without tolerance: from the model,
            // from the prepared state and from the one-pass derivative. A mere reordering of
            // arithmetic in one of them can fail this.
            EXPECT_EQ(at_state.a_res, plain.a_res);
            EXPECT_EQ(at_state.z_res, plain.z_res);
            EXPECT_EQ(both.properties.a_res, plain.a_res);
            EXPECT_EQ(both.properties.z_res, plain.z_res);
            EXPECT_EQ(both.z_res_rho, eos_z_res_rho(model, c.T_K, r));
            // Needed besides the equality above: a NaN would already fail that, but two equal
            // infinities would pass it.
            EXPECT_TRUE(std::isfinite(both.z_res_rho));
        }
    }
    for (double eta : {0.0, 0.001, 0.2, 0.5}) {
        const double m = 4.6627, u0 = 243.87, T = 450.0, f = temperature_factor(u0, T);
        const TermDerivatives first = dispersion_pc(m, eta, u0, T);
        // The evaluation has two stages: the state is built from m, u0, T and f, and only then is
        // eta supplied.
        const TermSecondDerivatives second = dispersion_pc_second(pc_dispersion_state(m, u0, T, f), eta);
        EXPECT_EQ(second.a, first.a) << eta;
        EXPECT_EQ(second.a_eta, first.a_eta) << eta;
        // The standalone second derivative must agree to the bit as well, so both forms have to
        // keep the same order of operations.
        EXPECT_EQ(second.a_eta_eta, dispersion_pc_eta_eta(m, eta, u0, T, f)) << eta;
    }
}

}  // namespace
}  // namespace vlefit
