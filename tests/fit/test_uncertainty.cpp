#include <gtest/gtest.h>

#include <cminpack.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "common/first_family.hpp"
#include "fit/uncertainty.hpp"

using namespace vlefit;

namespace {

std::vector<FitParameter> all_fitted(const std::vector<double>& values) {
    std::vector<FitParameter> parameters;
    for (std::size_t j = 0; j < values.size(); ++j) {
        parameters.push_back({"p" + std::to_string(j), values[j], true});
    }
    return parameters;
}

void expect_symmetric_unit_diagonal(const ParameterUncertainty& u) {
    const std::size_t n = u.names.size();
    ASSERT_EQ(u.correlation.size(), n * n);
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(u.correlation_at(i, i), 1.0);
        for (std::size_t j = 0; j < n; ++j) {
            EXPECT_EQ(u.correlation_at(i, j), u.correlation_at(j, i));
            EXPECT_EQ(u.covariance_at(i, j), u.covariance_at(j, i));
            EXPECT_LE(std::abs(u.correlation_at(i, j)), 1.0);
        }
    }
}

// Quadratic y = p0 + p1 x + p2 (x^2 / 1000) at x = -2..2: a linear least-squares
// problem with J^T J = [[5, 0, 10e-3], [0, 10, 0], [10e-3, 0, 34e-6]], so
// (J^T J)^-1 = [[34/70, 0, -10e3/70], [0, 1/10, 0], [-10e3/70, 0, 5e6/70]].
// The residuals c (1, -4, 6, -4, 1) are orthogonal to every quadratic, as
// residuals at a least-squares solution are; SSQ = 70 c^2, M - p = 2.
TEST(ParameterUncertainty, LinearProblemMatchesTheClosedForm) {
    const double xs[] = {-2.0, -1.0, 0.0, 1.0, 2.0};
    std::vector<double> J;
    for (std::size_t i = 0; i < 5; ++i) J.push_back(1.0);
    for (double x : xs) J.push_back(x);
    for (double x : xs) J.push_back(x * x / 1000.0);
    const double c = 0.01;
    const std::vector<double> r = {c, -4.0 * c, 6.0 * c, -4.0 * c, c};
    const ParameterUncertainty u = parameter_uncertainty(J, r, all_fitted({1.5, -0.25, 400.0}));

    EXPECT_EQ(u.rank, 3);
    EXPECT_EQ(u.degrees_of_freedom, 2);
    const double s2 = 70.0 * c * c / 2.0;
    ASSERT_TRUE(u.variance.has_value());
    EXPECT_NEAR(*u.variance, s2, 1e-14);
    // Student t with 2 degrees of freedom in closed form: (2q - 1) / sqrt(2 q (1 - q)).
    const double t = 0.95 / std::sqrt(2.0 * 0.975 * 0.025);
    EXPECT_NEAR(*u.t_quantile, t, 1e-12);

    const double inverse[3][3] = {{34.0 / 70.0, 0.0, -10e3 / 70.0},
                                  {0.0, 0.1, 0.0},
                                  {-10e3 / 70.0, 0.0, 5e6 / 70.0}};
    ASSERT_EQ(u.names.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double expected = s2 * inverse[i][j];
            const double bound = 1e-10 * std::sqrt(s2 * inverse[i][i] * s2 * inverse[j][j]);
            EXPECT_NEAR(u.covariance_at(i, j), expected, bound) << i << "," << j;
            EXPECT_NEAR(u.correlation_at(i, j),
                        inverse[i][j] / std::sqrt(inverse[i][i] * inverse[j][j]), 1e-10);
        }
        const ParameterEstimate& e = u.parameters[i];
        ASSERT_TRUE(e.standard_error.has_value());
        const double se = std::sqrt(s2 * inverse[i][i]);
        EXPECT_NEAR(*e.standard_error, se, 1e-10 * se);
        EXPECT_NEAR(*e.relative_error_percent, 100.0 * se / std::abs(e.value), 1e-10 * se);
        EXPECT_NEAR(e.ci95->low, e.value - t * se, 1e-10 * se);
        EXPECT_NEAR(e.ci95->high, e.value + t * se, 1e-10 * se);
    }
    expect_symmetric_unit_diagonal(u);
    ASSERT_TRUE(u.condition_number.has_value());
    EXPECT_GT(*u.condition_number, 1.0);
}

// The interval uses t(0.975, M - p): one degree of freedom in closed form
// (tan(0.475 pi)), the others from a table of Student t quantiles.
TEST(ParameterUncertainty, IntervalUsesStudentT) {
    struct Case {
        int M;
        double t;
    } cases[] = {{3, std::tan(0.475 * std::acos(-1.0))}, {12, 2.228138851986}, {33, 2.039513446396408},
                 {102, 1.983971518523552}};
    for (const Case& k : cases) {
        // Straight line through M points, residuals alternating +-0.1 (with
        // a middle zero for odd M).
        std::vector<double> J, r;
        for (int i = 0; i < k.M; ++i) J.push_back(1.0);
        for (int i = 0; i < k.M; ++i) J.push_back(i);
        for (int i = 0; i < k.M; ++i) r.push_back(i % 2 == 0 ? 0.1 : -0.1);
        const ParameterUncertainty u = parameter_uncertainty(J, r, all_fitted({1.0, 2.0}));
        EXPECT_EQ(u.degrees_of_freedom, k.M - 2);
        EXPECT_NEAR(*u.t_quantile, k.t, 1e-11) << "M = " << k.M;
        for (const ParameterEstimate& e : u.parameters) {
            EXPECT_NEAR(e.ci95->high - e.value, k.t * *e.standard_error, 1e-12);
            EXPECT_NEAR(e.value - e.ci95->low, k.t * *e.standard_error, 1e-12);
        }
    }
}

// Columns: a, zero, b, b again, c, and a column that is not fitted. The zero
// column and the duplicated pair are not determined (only their sum is);
// a and c keep finite errors, and one degree of freedom goes to b + b'.
TEST(ParameterUncertainty, ZeroAndDuplicatedColumnsAreNotDetermined) {
    const int M = 12;
    std::vector<double> J;
    std::vector<double> r;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> a(M), b(M), c(M), unfitted(M);
    for (int i = 0; i < M; ++i) {
        a[i] = uniform(rng);
        b[i] = uniform(rng);
        c[i] = uniform(rng) * 1e3;
        unfitted[i] = uniform(rng);
        r.push_back(0.01 * uniform(rng));
    }
    for (const std::vector<double>* column : {&a, &b, &b, &c, &unfitted}) {
        J.insert(J.end(), column->begin(), column->end());
        if (column == &a) J.insert(J.end(), M, 0.0);  // the zero column after a
    }
    std::vector<FitParameter> parameters = {{"a", 1.0, true},  {"zero", 0.0, true},
                                            {"b", 2.0, true},  {"b_again", 3.0, true},
                                            {"c", 4.0, true},  {"unfitted", 5.0, false}};
    const ParameterUncertainty u = parameter_uncertainty(J, r, parameters);

    EXPECT_EQ(u.rank, 3);
    EXPECT_EQ(u.degrees_of_freedom, M - 3);
    const bool determined[] = {true, false, false, false, true, false};
    for (int j = 0; j < 6; ++j) {
        const ParameterEstimate& e = u.parameters[j];
        EXPECT_EQ(e.determined, determined[j]) << e.name;
        EXPECT_EQ(e.standard_error.has_value(), determined[j]) << e.name;
        EXPECT_EQ(e.ci95.has_value(), determined[j]) << e.name;
        if (determined[j]) {
            EXPECT_TRUE(std::isfinite(*e.standard_error));
            EXPECT_GT(*e.standard_error, 0.0);
            EXPECT_LT(*e.relative_error_percent, 100.0) << e.name;
        }
    }
    EXPECT_FALSE(u.parameters[5].fitted);
    EXPECT_EQ(u.names, (std::vector<std::string>{"a", "c"}));
    expect_symmetric_unit_diagonal(u);
    ASSERT_TRUE(u.condition_number.has_value());
    EXPECT_TRUE(std::isfinite(*u.condition_number));

    // The errors of a and c are those of the fit of a, c and b + b': the
    // same as with the duplicate removed.
    std::vector<double> J3;
    for (const std::vector<double>* column : {&a, &b, &c}) J3.insert(J3.end(), column->begin(), column->end());
    const ParameterUncertainty u3 = parameter_uncertainty(J3, r, all_fitted({1.0, 2.0, 4.0}));
    EXPECT_NEAR(*u.parameters[0].standard_error, *u3.parameters[0].standard_error,
                1e-10 * *u3.parameters[0].standard_error);
    EXPECT_NEAR(*u.parameters[4].standard_error, *u3.parameters[2].standard_error,
                1e-10 * *u3.parameters[2].standard_error);

    // A nearly duplicated column is a weak but real direction: determined,
    // with a large and finite error.
    std::vector<double> Jn = J3;
    for (int i = 0; i < M; ++i) Jn.push_back(b[i] + 1e-3 * uniform(rng));
    const ParameterUncertainty un = parameter_uncertainty(Jn, r, all_fitted({1.0, 2.0, 4.0, 3.0}));
    EXPECT_EQ(un.rank, 4);
    for (int j : {1, 3}) {
        ASSERT_TRUE(un.parameters[j].standard_error.has_value());
        EXPECT_TRUE(std::isfinite(*un.parameters[j].standard_error));
        EXPECT_GT(*un.parameters[j].standard_error, 100.0 * *u3.parameters[1].standard_error);
    }
    EXPECT_GT(*un.condition_number, 1e2);
}

TEST(ParameterUncertainty, NothingFittedOrNoDegreesOfFreedom) {
    const std::vector<double> J = {1.0, 2.0, 3.0, 1.0, 1.0, 1.0};
    const std::vector<double> r = {0.1, -0.2, 0.1};
    std::vector<FitParameter> parameters = {{"x", 1.0, false}, {"y", 2.0, false}};
    const ParameterUncertainty none = parameter_uncertainty(J, r, parameters);
    EXPECT_EQ(none.rank, 0);
    EXPECT_TRUE(none.names.empty());
    EXPECT_FALSE(none.condition_number.has_value());
    for (const ParameterEstimate& e : none.parameters) EXPECT_FALSE(e.standard_error.has_value());

    // Three parameters fitted to two residuals of full rank 2: no degree of
    // freedom is left, so no error can be given.
    const std::vector<double> J2 = {1.0, 0.0, 0.0, 1.0, 1.0, 1.0};
    const ParameterUncertainty exact = parameter_uncertainty(J2, {0.0, 0.0}, all_fitted({1.0, 2.0, 3.0}));
    EXPECT_EQ(exact.rank, 2);
    EXPECT_EQ(exact.degrees_of_freedom, 0);
    EXPECT_FALSE(exact.variance.has_value());
    for (const ParameterEstimate& e : exact.parameters) EXPECT_FALSE(e.standard_error.has_value());

    EXPECT_THROW(parameter_uncertainty({1.0, 2.0}, r, all_fitted({1.0})), std::invalid_argument);
}

// y = a exp(-b x) + c with Gaussian noise.
struct CurveData {
    std::vector<double> x, y;
};

void curve_residuals(int M, int /*N*/, const double* p, double* F, void* user) {
    const auto& data = *static_cast<const CurveData*>(user);
    for (int i = 0; i < M; ++i) F[i] = p[0] * std::exp(-p[1] * data.x[i]) + p[2] - data.y[i];
}

int curve_residuals_lmdif(void* user, int M, int N, const double* p, double* F, int /*iflag*/) {
    curve_residuals(M, N, p, F, user);
    return 0;
}

// Least-squares fit of the curve with cminpack lmdif1; returns its info.
int fit_curve(CurveData& data, std::vector<double>& p) {
    const int M = static_cast<int>(data.x.size());
    const int N = static_cast<int>(p.size());
    std::vector<double> fvec(M);
    std::vector<int> iwa(N);
    const int lwa = M * N + 5 * N + M;
    std::vector<double> wa(lwa);
    return lmdif1(curve_residuals_lmdif, &data, M, N, p.data(), fvec.data(), 1e-12, iwa.data(),
                  wa.data(), lwa);
}

// Standard errors against the spread of the fitted parameters over noisy
// replicas, and the coverage of the 95 % intervals.
TEST(ParameterUncertainty, StandardErrorsMatchTheSpreadOfReplicaFits) {
    const double truth[3] = {2.0, 0.7, 0.5};
    const double noise = 0.02;
    const int M = 40;
    const int replicas = 300;
    std::mt19937_64 rng(20240611);
    std::normal_distribution<double> gauss(0.0, noise);

    double sum[3] = {0, 0, 0}, sum_sq[3] = {0, 0, 0}, reported[3] = {0, 0, 0};
    int covered[3] = {0, 0, 0};
    for (int k = 0; k < replicas; ++k) {
        CurveData data;
        for (int i = 0; i < M; ++i) {
            const double x = 0.2 * i;
            data.x.push_back(x);
            data.y.push_back(truth[0] * std::exp(-truth[1] * x) + truth[2] + gauss(rng));
        }
        std::vector<double> p = {1.0, 1.0, 0.0};
        const int info = fit_curve(data, p);
        ASSERT_GE(info, 1);
        ASSERT_LE(info, 4);

        const std::vector<double> J =
            central_difference_jacobian(curve_residuals, &data, M, p, {true, true, true});
        std::vector<double> r(M);
        curve_residuals(M, 3, p.data(), r.data(), &data);
        const ParameterUncertainty u =
            parameter_uncertainty(J, r, {{"a", p[0], true}, {"b", p[1], true}, {"c", p[2], true}});
        ASSERT_EQ(u.degrees_of_freedom, M - 3);
        if (k == 0) expect_symmetric_unit_diagonal(u);
        for (int j = 0; j < 3; ++j) {
            ASSERT_TRUE(u.parameters[j].standard_error.has_value());
            sum[j] += p[j];
            sum_sq[j] += p[j] * p[j];
            reported[j] += *u.parameters[j].standard_error;
            const Interval ci = *u.parameters[j].ci95;
            if (ci.low <= truth[j] && truth[j] <= ci.high) ++covered[j];
        }
    }
    for (int j = 0; j < 3; ++j) {
        const double mean = sum[j] / replicas;
        const double spread = std::sqrt((sum_sq[j] - replicas * mean * mean) / (replicas - 1));
        const double mean_reported = reported[j] / replicas;
        EXPECT_NEAR(mean_reported / spread, 1.0, 0.15) << "parameter " << j;
        const double coverage = static_cast<double>(covered[j]) / replicas;
        EXPECT_GT(coverage, 0.90) << "parameter " << j;
        EXPECT_LT(coverage, 0.99) << "parameter " << j;
    }
}

// Central differences of a smooth function against its analytic Jacobian;
// columns not fitted are zero and cost no call.
struct CountingCurve {
    CurveData data;
    int calls = 0;
};

void counting_residuals(int M, int N, const double* p, double* F, void* user) {
    auto& curve = *static_cast<CountingCurve*>(user);
    ++curve.calls;
    curve_residuals(M, N, p, F, &curve.data);
}

TEST(CentralDifferenceJacobian, MatchesTheAnalyticJacobian) {
    CountingCurve curve;
    for (int i = 0; i < 10; ++i) {
        curve.data.x.push_back(0.3 * i);
        curve.data.y.push_back(1.0);
    }
    const std::vector<double> p = {2.0, 0.7, 0.0};  // c = 0: absolute step
    const int M = 10;
    const std::vector<double> J =
        central_difference_jacobian(counting_residuals, &curve, M, p, {true, true, true});
    EXPECT_EQ(curve.calls, 6);
    for (int i = 0; i < M; ++i) {
        const double x = curve.data.x[i];
        const double e = std::exp(-p[1] * x);
        EXPECT_NEAR(J[0 * M + i], e, 1e-8);
        EXPECT_NEAR(J[1 * M + i], -p[0] * x * e, 1e-8);
        EXPECT_NEAR(J[2 * M + i], 1.0, 1e-10);
    }

    curve.calls = 0;
    const std::vector<double> J1 =
        central_difference_jacobian(counting_residuals, &curve, M, p, {false, true, false});
    EXPECT_EQ(curve.calls, 2);
    for (int i = 0; i < M; ++i) {
        EXPECT_EQ(J1[0 * M + i], 0.0);
        EXPECT_EQ(J1[1 * M + i], J[1 * M + i]);
        EXPECT_EQ(J1[2 * M + i], 0.0);
    }
}

}  // namespace

// A straight line y = a + b x through two groups of points with their own
// noise: x = 0..9 with standard deviation 1, x = 10..29 with 0.3. The
// covariance of the least-squares line is C (sum_k sigma_k^2 X_k^T X_k) C with
// C = (X^T X)^-1; its estimate from each draw's residuals is unbiased, so its
// mean over many draws matches it, where s^2 C of one pooled variance is far
// off (half the intercept's variance).
TEST(ParameterUncertainty, GroupsOfTheirOwnVarianceGiveTheSandwichCovariance) {
    std::vector<double> xs;
    std::vector<int> groups;
    for (int i = 0; i < 30; ++i) {
        xs.push_back(i);
        groups.push_back(i < 10 ? 0 : 1);
    }
    const double sigma[2] = {1.0, 0.3};
    const std::size_t M = xs.size();
    // Sums over each group of 1, x, x^2: X_k^T X_k.
    double g[2][3] = {};
    for (std::size_t i = 0; i < M; ++i) {
        g[groups[i]][0] += 1.0;
        g[groups[i]][1] += xs[i];
        g[groups[i]][2] += xs[i] * xs[i];
    }
    const double s0 = g[0][0] + g[1][0], s1 = g[0][1] + g[1][1], s2 = g[0][2] + g[1][2];
    const double det = s0 * s2 - s1 * s1;
    const double C[2][2] = {{s2 / det, -s1 / det}, {-s1 / det, s0 / det}};
    double B[2][2] = {};
    for (int k = 0; k < 2; ++k) {
        const double v = sigma[k] * sigma[k];
        B[0][0] += v * g[k][0];
        B[0][1] += v * g[k][1];
        B[1][1] += v * g[k][2];
    }
    B[1][0] = B[0][1];
    double truth[2][2] = {};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int a = 0; a < 2; ++a)
                for (int b = 0; b < 2; ++b) truth[i][j] += C[i][a] * B[a][b] * C[b][j];

    std::vector<double> J(2 * M);
    for (std::size_t i = 0; i < M; ++i) {
        J[i] = 1.0;
        J[M + i] = xs[i];
    }
    std::mt19937_64 random(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    constexpr int draws = 2000;
    double grouped[2] = {}, pooled[2] = {}, tau[2] = {};
    for (int d = 0; d < draws; ++d) {
        std::vector<double> y(M);
        double xy0 = 0.0, xy1 = 0.0;
        for (std::size_t i = 0; i < M; ++i) {
            y[i] = sigma[groups[i]] * noise(random);
            xy0 += y[i];
            xy1 += xs[i] * y[i];
        }
        const double a = C[0][0] * xy0 + C[0][1] * xy1, b = C[1][0] * xy0 + C[1][1] * xy1;
        std::vector<double> r(M);
        for (std::size_t i = 0; i < M; ++i) r[i] = y[i] - a - b * xs[i];
        const ParameterUncertainty u = parameter_uncertainty(J, r, all_fitted({a, b}), {}, groups);
        const ParameterUncertainty one = parameter_uncertainty(J, r, all_fitted({a, b}));
        ASSERT_EQ(u.group_variances.size(), 2u);
        EXPECT_TRUE(one.group_variances.empty());
        expect_symmetric_unit_diagonal(u);
        for (int j = 0; j < 2; ++j) {
            grouped[j] += u.covariance_at(j, j) / draws;
            pooled[j] += one.covariance_at(j, j) / draws;
            tau[j] += u.group_variances[j] / draws;
        }
    }
    for (int j = 0; j < 2; ++j) {
        EXPECT_NEAR(grouped[j] / truth[j][j], 1.0, 0.03) << j;
        EXPECT_NEAR(tau[j] / (sigma[j] * sigma[j]), 1.0, 0.03) << j;
    }
    // One pooled variance: half the intercept's, three quarters of the slope's.
    EXPECT_LT(pooled[0] / truth[0][0], 0.6);
    EXPECT_LT(pooled[1] / truth[1][1], 0.8);

    // One group is the plain s^2 (J^T J)^-1, bit for bit.
    std::vector<double> r(M);
    for (std::size_t i = 0; i < M; ++i) r[i] = noise(random);
    const ParameterUncertainty plain = parameter_uncertainty(J, r, all_fitted({0.0, 0.0}));
    const ParameterUncertainty single = parameter_uncertainty(J, r, all_fitted({0.0, 0.0}), {}, std::vector<int>(M, 0));
    EXPECT_EQ(plain.covariance, single.covariance);
    EXPECT_THROW(parameter_uncertainty(J, r, all_fitted({0.0, 0.0}), {}, std::vector<int>(M - 1, 0)),
                 std::invalid_argument);
}
