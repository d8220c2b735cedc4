// Dipolar and quadrupolar segment terms: constants, zero-moment and
// zero-density limits, low-density limits, scaling of the reduction and
// z = rho da/drho.
#include <gtest/gtest.h>

#include <cmath>

#include "eos/polar.hpp"

namespace vlefit {
namespace {

using PolarFn = PolarResult (*)(double, const PolarInputs&);

struct NamedTerm {
    const char* name;
    PolarFn fn;
    double moment;  // a typical moment: debye, or debye*A
};

const NamedTerm kTerms[] = {
    {"dipolar", &dipolar_term, 1.8},
    {"quadrupolar", &quadrupolar_term, 4.3},
};

PolarInputs typical_inputs(double moment) {
    PolarInputs in;
    in.T_K = 300.0;
    in.u0_K = 200.0;
    in.sigma_A = 3.2;
    in.m = 1.6;
    in.xp = 0.4;
    in.moment = moment;
    return in;
}

// Diameter at T with the single-precision 0.12 (0.11999999731779099).
double hot_diameter(const PolarInputs& in) {
    return in.sigma_A * (1.0 - 0.11999999731779099 * std::exp(-(in.u0_K * 3.0) / in.T_K));
}

TEST(DipolarTerm, SinglePrecisionConstantsAreTheStoredValues) {
    namespace c = dipolar_constants;
    const struct {
        double used, expected;
    } cases[] = {
        {c::pi, 3.141592502593994},       {c::i6_c1, 0.3617999851703644},
        {c::i6_c2, 0.320499986410141},    {c::i6_c3, 0.10779999941587448},
        {c::i6_d1, 0.5235999822616577},   {c::i15_e1, 0.6237800121307373},
        {c::i15_e2, 0.11658000200986862}, {c::i15_f1, 0.5905600190162659},
        {c::i15_f2, 0.20058999955654144}, {c::i6_2c2, 0.640999972820282},
        {c::i6_3c3, 0.32339999079704285}, {c::i6_2d1, 1.0471999645233154},
        {c::i15_2e2, 0.23316000401973724}, {c::i15_2f2, 0.4011799991130829},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(k.used, k.expected);
    }
    EXPECT_EQ(c::debye2_per_A3_K, 0.000138026);
}

TEST(PolarTerms, NoMomentNoFractionOrNoDensityGiveExactZero) {
    for (const NamedTerm& t : kTerms) {
        PolarInputs no_moment = typical_inputs(0.0);
        PolarInputs no_fraction = typical_inputs(t.moment);
        no_fraction.xp = 0.0;
        const PolarInputs any = typical_inputs(t.moment);
        const struct {
            const char* what;
            double rho_star;
            const PolarInputs& in;
        } cases[] = {{"moment 0", 0.5, no_moment}, {"xp 0", 0.5, no_fraction}, {"rho 0", 0.0, any}};
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << t.name << ", " << c.what);
            const PolarResult r = t.fn(c.rho_star, c.in);
            EXPECT_EQ(r.a_polar, 0.0);
            EXPECT_EQ(r.z_polar, 0.0);
        }
    }
    const PolarResult core = dipolar_core(0.0, 0.5, 1.0);
    EXPECT_EQ(core.a_polar, 0.0);
    EXPECT_EQ(core.z_polar, 0.0);
}

// A vanishing moment or polar fraction: both terms stay finite all the way
// down and fall off as their second-order terms do (a ~ moment^4 and
// a ~ xp^2), reaching 0 where they underflow, never NaN from 0/0.
TEST(PolarTerms, TinyMomentOrFractionTendsToZero) {
    for (const NamedTerm& t : kTerms) {
        for (const bool shrink_moment : {true, false}) {
            SCOPED_TRACE(testing::Message() << t.name << (shrink_moment ? ", moment" : ", xp") << " -> 0");
            double previous = -INFINITY;  // a_polar of the larger value
            for (int k = 1; k <= 330; ++k) {
                PolarInputs in = typical_inputs(t.moment);
                const double small = std::pow(10.0, -k);
                if (shrink_moment)
                    in.moment = t.moment * small;
                else
                    in.xp = small;
                const PolarResult r = t.fn(0.5, in);
                ASSERT_TRUE(std::isfinite(r.a_polar) && std::isfinite(r.z_polar)) << "10^-" << k;
                EXPECT_LE(r.a_polar, 0.0) << "10^-" << k;
                EXPECT_GE(r.a_polar, previous) << "10^-" << k;  // shrinks monotonically towards 0
                if (k >= 6 && previous < -1e-140) {
                    // Leading order: a scales with moment^4 or xp^2 (while A2^2
                    // in the Pade quotient is still a normal number).
                    const double expected = shrink_moment ? 1e-4 : 1e-2;
                    EXPECT_NEAR(r.a_polar / previous, expected, 1e-3 * expected) << "10^-" << k;
                }
                previous = r.a_polar;
            }
            EXPECT_EQ(previous, 0.0);
        }
    }
}

// z_polar = rho* da/drho* at fixed T; five-point central difference in the
// density scale factor, over gas, liquid and a strongly polar state.
TEST(PolarTerms, CompressibilityMatchesDensityDerivative) {
    struct State {
        double rho_star, T_K, xp, moment_scale;
    } states[] = {
        {1e-3, 300.0, 0.4, 1.0},
        {0.25, 300.0, 0.4, 1.0},
        {0.55, 250.0, 1.0, 1.0},
        {0.45, 350.0, 0.7, 2.0},
    };
    const double h = 1e-3;
    for (const NamedTerm& t : kTerms) {
        for (const State& s : states) {
            SCOPED_TRACE(testing::Message() << t.name << ", rho* = " << s.rho_star
                                            << ", moment x" << s.moment_scale);
            PolarInputs in = typical_inputs(t.moment * s.moment_scale);
            in.T_K = s.T_K;
            in.xp = s.xp;
            auto a = [&](double scale) { return t.fn(s.rho_star * scale, in).a_polar; };
            const double fd =
                (8.0 * (a(1.0 + h) - a(1.0 - h)) - (a(1.0 + 2.0 * h) - a(1.0 - 2.0 * h))) /
                (12.0 * h);
            const PolarResult r = t.fn(s.rho_star, in);
            EXPECT_LT(r.a_polar, 0.0);
            EXPECT_NEAR(r.z_polar, fd, 1e-7 * std::fabs(r.z_polar));
        }
    }
}

// With u0 = 0 the diameter does not depend on T, so the reduced moment
// depends on moment^2 / T only: doubling the squared moment equals halving T.
// The segment density enters only as m rho*.
TEST(PolarTerms, ReducedVariablesCombineAsTheTheoryStates) {
    for (const NamedTerm& t : kTerms) {
        SCOPED_TRACE(t.name);
        PolarInputs base = typical_inputs(t.moment);
        base.u0_K = 0.0;
        PolarInputs doubled = base;
        doubled.moment = t.moment * std::sqrt(2.0);
        PolarInputs colder = base;
        colder.T_K = base.T_K / 2.0;
        const PolarResult r1 = t.fn(0.35, doubled);
        const PolarResult r2 = t.fn(0.35, colder);
        EXPECT_NEAR(r1.a_polar, r2.a_polar, 1e-13 * std::fabs(r2.a_polar));
        EXPECT_NEAR(r1.z_polar, r2.z_polar, 1e-13 * std::fabs(r2.z_polar));

        PolarInputs chain = typical_inputs(t.moment);
        chain.m = 2.0;
        PolarInputs single = chain;
        single.m = 1.0;
        const PolarResult rc = t.fn(0.2, chain);
        const PolarResult rs = t.fn(0.4, single);
        EXPECT_DOUBLE_EQ(rc.a_polar, rs.a_polar);
        EXPECT_DOUBLE_EQ(rc.z_polar, rs.z_polar);
    }
}

// The reduction stage: T* = d^3 0.000138026 T / mu^2 with d the hot diameter,
// and rho = m rho*.
TEST(DipolarTerm, ReducesToTheCoreWithReducedTemperature) {
    const PolarInputs in = typical_inputs(1.8);
    const double d = hot_diameter(in);
    const double T_star = 1.0 / (in.moment * in.moment / (d * d * d * 0.000138026 * in.T_K));
    const PolarResult term = dipolar_term(0.3, in);
    const PolarResult core = dipolar_core(in.m * 0.3, in.xp, T_star);
    EXPECT_NEAR(term.a_polar, core.a_polar, 1e-14 * std::fabs(core.a_polar));
    EXPECT_NEAR(term.z_polar, core.z_polar, 1e-14 * std::fabs(core.z_polar));
}

// a = a2 / (1 + q) with a2 = -A x^2 t^2 and q = B x t (t = 1/T*), so
// -x^2/a and -t^2/a are linear in x and in t: doubling x multiplies a2 by 4
// and q by 2, and likewise for 1/T*.
TEST(DipolarTerm, CoreScalesWithFractionAndInverseTemperature) {
    const double rho = 0.5;
    auto g_x = [&](double x) { return -x * x / dipolar_core(rho, x, 0.8).a_polar; };
    EXPECT_NEAR(g_x(1.0) - g_x(0.5), 2.0 * (g_x(0.5) - g_x(0.25)), 1e-12 * g_x(1.0));
    auto g_t = [&](double t) { return -t * t / dipolar_core(rho, 0.6, 1.0 / t).a_polar; };
    EXPECT_NEAR(g_t(4.0) - g_t(2.0), 2.0 * (g_t(2.0) - g_t(1.0)), 1e-12 * g_t(4.0));
}

// At low density I6 -> 1 and q -> 0: a/rho -> -(2 pi/9) x^2 / T*^2, with the
// term's single-precision pi.
TEST(DipolarTerm, LowDensityLimitIsTheSecondOrderTerm) {
    const double x = 0.7, T_star = 0.9, rho = 1e-12;
    const double expected = -(2.0 * 3.141592502593994 / 9.0) * x * x / (T_star * T_star);
    const PolarResult r = dipolar_core(rho, x, T_star);
    EXPECT_NEAR(r.a_polar / rho, expected, 1e-11 * std::fabs(expected));
    EXPECT_NEAR(r.z_polar / rho, expected, 1e-11 * std::fabs(expected));
}

TEST(QuadrupolarTerm, IntegralsAtZeroDensityAndTheirDerivatives) {
    const double pi = 3.141592653589793;
    const QuadrupoleIntegrals zero = quadrupole_integrals(0.0);
    EXPECT_EQ(zero.j10, 1.7952);
    EXPECT_EQ(zero.j15, 1.0472);
    EXPECT_EQ(zero.k_qq, 532.9586);
    // Zero-density hard-sphere integrals 4 pi/7 and pi/3 to four decimals.
    EXPECT_NEAR(zero.j10, 4.0 * pi / 7.0, 5e-5);
    EXPECT_NEAR(zero.j15, pi / 3.0, 5e-5);
    EXPECT_EQ(zero.j10_rho, 1.7551);
    EXPECT_EQ(zero.j15_rho, 1.1631);
    EXPECT_EQ(zero.k_qq_rho, 1287.3491);

    const double h = 1e-4;
    for (double rho : {0.2, 0.6, 0.9}) {
        SCOPED_TRACE(rho);
        const QuadrupoleIntegrals p = quadrupole_integrals(rho + h);
        const QuadrupoleIntegrals q = quadrupole_integrals(rho);
        const QuadrupoleIntegrals m = quadrupole_integrals(rho - h);
        EXPECT_NEAR(q.j10_rho, (p.j10 - m.j10) / (2.0 * h), 1e-7 * q.j10_rho);
        EXPECT_NEAR(q.j15_rho, (p.j15 - m.j15) / (2.0 * h), 1e-7 * q.j15_rho);
        EXPECT_NEAR(q.k_qq_rho, (p.k_qq - m.k_qq) / (2.0 * h), 1e-7 * q.k_qq_rho);
    }
}

// At low density both A2 and A3b are proportional to rho and A3c is of
// second order: a/rho -> A2'^2 / (A2' - A3b') with
// A2' = -7 x^2 Q*^4 J10(0)/10, A3b' = 36 x^2 Q*^6 J15(0)/245 and
// Q*^2 = Q^2 1e-69 / (d^5 k T 1e-50) in SI units.
TEST(QuadrupolarTerm, LowDensityLimitIsThePadeOfThePairTerms) {
    const PolarInputs in = typical_inputs(4.3);
    const double d = hot_diameter(in);
    const double q2 = in.moment * in.moment * 1e-69 /
                      (std::pow(d, 5) * 1.3806622169047228e-23 * in.T_K * 1e-50);
    const double x2 = in.xp * in.xp;
    const double a2 = -7.0 * x2 * q2 * q2 * 1.7952 / 10.0;
    const double a3b = 36.0 * x2 * q2 * q2 * q2 * 1.0472 / 245.0;
    const double expected = a2 * a2 / (a2 - a3b);

    const double rho_star = 1e-11;
    const double rho = in.m * rho_star;
    const PolarResult r = quadrupolar_term(rho_star, in);
    EXPECT_NEAR(r.a_polar / rho, expected, 1e-9 * std::fabs(expected));
    EXPECT_NEAR(r.z_polar / rho, expected, 1e-9 * std::fabs(expected));
}

}  // namespace
}  // namespace vlefit
