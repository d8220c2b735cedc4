// The fit of the interaction parameter: synthetic bubble points made by the
// model at a known k_ij (constant and a + b/T) fitted back, the evaluation at
// a fixed k_ij, refused data, and fits of the reference tables of
// tests/data/mixtures (methane + ethane, methanol + water).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/binary_table.hpp"
#include "mixture/kij_fit.hpp"
#include "mixture_fluids.hpp"

using namespace vlefit;
using namespace vlefit::mixture_test;

namespace {

// Bubble points of the model itself at the given temperatures and liquid
// compositions; y1 on every other point.
std::vector<BinaryPoint> synthetic(const BinaryMixture& mix, const std::vector<double>& temperatures,
                                   const std::vector<double>& x1s) {
    std::vector<BinaryPoint> points;
    int line = 2;
    for (double T : temperatures) {
        for (std::size_t k = 0; k < x1s.size(); ++k) {
            const BinaryEquilibrium e = bubble_point(mix, T, x1s[k]);
            EXPECT_EQ(e.status, EquilibriumStatus::solved) << e.message;
            BinaryPoint p{T, x1s[k], std::nullopt, e.p_kPa, line++, std::nullopt, std::nullopt};
            if (k % 2 == 0) p.y1 = e.y[0];
            points.push_back(p);
        }
    }
    return points;
}

TEST(KijFit, SyntheticDataGiveBackTheirConstantParameter) {
    struct Case {
        const PcFluid *a, *b;
        double kij, T;
    };
    for (const Case& c : {Case{&methane, &ethane, 0.012, 200.0}, Case{&methanol, &water, -0.045, 350.0}}) {
        const std::vector<BinaryPoint> data = synthetic(mixture_of(*c.a, *c.b, {c.kij, 0.0}), {c.T},
                                                        {0.1, 0.3, 0.5, 0.7, 0.9});
        const KijFitResult r = fit_interaction(mixture_of(*c.a, *c.b), data);
        ASSERT_TRUE(r.error.empty()) << r.error;
        ASSERT_TRUE(r.report);
        EXPECT_EQ(r.report->outcome, LeastSquaresStatus::converged);
        EXPECT_TRUE(r.fitted);
        EXPECT_NEAR(r.kij.a, c.kij, 1e-6) << c.a->name;
        ASSERT_EQ(r.parameters.size(), 1u);
        EXPECT_EQ(r.parameters[0].name, "kij");
        EXPECT_EQ(r.solved_points, 5);
        EXPECT_LT(r.aad_p_percent.value(), 1e-5);
        ASSERT_TRUE(r.aad_y1);
        EXPECT_LT(*r.aad_y1, 1e-7);
        EXPECT_EQ(r.observations, 8);  // 5 pressures, 3 vapour compositions
        EXPECT_EQ(r.degrees_of_freedom, 7);
        for (const BinaryPointResult& p : r.points) EXPECT_EQ(p.status, EquilibriumStatus::solved) << p.message;
    }
}

TEST(KijFit, SyntheticDataGiveBackATemperatureDependentParameter) {
    const InteractionParameter truth{0.01, 2.5};
    const std::vector<BinaryPoint> data =
        synthetic(mixture_of(methane, ethane, truth), {180.0, 200.0, 220.0}, {0.15, 0.4, 0.65});
    KijFitSettings settings;
    settings.form = KijForm::inverse_T;
    const KijFitResult r = fit_interaction(mixture_of(methane, ethane), data, settings);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_NEAR(r.kij.a, truth.a, 1e-6);
    EXPECT_NEAR(r.kij.b_K, truth.b_K, 1e-4);  // b/T of 1e-6 at 200 K
    EXPECT_NEAR(r.kij.at(200.0), truth.at(200.0), 1e-6);
    ASSERT_EQ(r.parameters.size(), 2u);
    EXPECT_EQ(r.parameters[0].name, "kij_a");
    EXPECT_EQ(r.parameters[1].name, "kij_b_K");
    // Exact data: standard errors near zero, but defined.
    ASSERT_TRUE(r.parameters[0].standard_error);
    ASSERT_TRUE(r.parameters[1].standard_error);
    EXPECT_LT(*r.parameters[0].standard_error, 1e-6);
    EXPECT_LT(*r.parameters[1].standard_error, 1e-3);
}

// At one temperature a and b/T are one parameter: the fit converges, and
// the direction the data do not see has no standard error.
TEST(KijFit, OneTemperatureDoesNotDetermineBothCoefficients) {
    const std::vector<BinaryPoint> data = synthetic(mixture_of(methane, ethane, {0.01, 0.0}), {200.0}, {0.2, 0.5, 0.8});
    KijFitSettings settings;
    settings.form = KijForm::inverse_T;
    const KijFitResult r = fit_interaction(mixture_of(methane, ethane), data, settings);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_NEAR(r.kij.at(200.0), 0.01, 1e-6);
    EXPECT_FALSE(r.parameters[0].standard_error && r.parameters[1].standard_error);
}

TEST(KijFit, NoSolvablePointIsAnError) {
    // Far above both critical temperatures.
    const KijFitResult r = fit_interaction(mixture_of(methane, ethane), {{600.0, 0.5, std::nullopt, 1000.0, 4, std::nullopt, std::nullopt}});
    EXPECT_NE(r.error.find("no bubble point"), std::string::npos) << r.error;
    ASSERT_EQ(r.points.size(), 1u);
    EXPECT_NE(r.points[0].status, EquilibriumStatus::solved);
}

// The fit's work is bounded as a pure fit's: a budget of equation-of-state
// calls, and a stop after residual vectors in a row without a solved point.
// Either ends the fit early, reported as such, with no standard error; a fit
// without a solved point has no deviations (not zero ones).
TEST(KijFit, TheFitsWorkIsBoundedAndAFailureHasNoDeviations) {
    const std::vector<BinaryPoint> good = synthetic(mixture_of(methane, ethane, {0.02, 0.0}), {200.0}, {0.2, 0.5, 0.8});
    // Far above both critical temperatures: no point has a bubble point.
    const std::vector<BinaryPoint> none = {{600.0, 0.3, std::nullopt, 1000.0, 2, std::nullopt, std::nullopt},
                                           {600.0, 0.6, std::nullopt, 2000.0, 3, std::nullopt, std::nullopt}};
    struct Case {
        const char* name;
        const std::vector<BinaryPoint>* data;
        long budget;
        int unsolved_run_limit;
        KijFitStop stop;
        bool failed;
    };
    const Case cases[] = {
        {"budget", &good, 5000, 15, KijFitStop::budget_spent, false},
        {"no point solved, stopped", &none, 0, 1, KijFitStop::no_point_solved, true},
        {"no point solved", &none, 0, 15, KijFitStop::none, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KijFitSettings settings;
        settings.eos_call_budget = c.budget;
        settings.unsolved_run_limit = c.unsolved_run_limit;
        const KijFitResult r = fit_interaction(mixture_of(methane, ethane), *c.data, settings);
        ASSERT_TRUE(r.report);
        EXPECT_EQ(r.stop, c.stop);
        if (c.stop != KijFitStop::none) {
            EXPECT_EQ(r.report->outcome, LeastSquaresStatus::stopped_by_caller);
        }
        EXPECT_FALSE(r.usable());
        EXPECT_EQ(r.failed(), c.failed);
        EXPECT_FALSE(r.parameters[0].standard_error);
        if (c.failed) {
            EXPECT_EQ(r.solved_points, 0);
            EXPECT_FALSE(r.aad_p_percent);
            EXPECT_FALSE(r.aad_y1);
            EXPECT_FALSE(r.error.empty());
        } else {
            // Stopped on its first residual vector: the start, every point
            // solved there (the answer's evaluation is outside the budget).
            EXPECT_EQ(r.kij.a, 0.0);
            EXPECT_EQ(r.solved_points, 3);
            EXPECT_GE(r.eos_calls, c.budget);
            EXPECT_EQ(r.eos_call_budget, c.budget);
        }
    }
    // The default budget is generous for fits that go well: a third of it
    // or less for the tests' fits.
    const KijFitResult ok = fit_interaction(mixture_of(methane, ethane), good);
    EXPECT_TRUE(ok.usable());
    EXPECT_EQ(ok.eos_call_budget, kij_fit_eos_call_budget(good.size()));
    EXPECT_LT(ok.eos_calls, ok.eos_call_budget / 3);
}

TEST(KijFit, ResidualsMayBeWeighedByTheDataUncertainties) {
    std::vector<BinaryPoint> data = synthetic(mixture_of(methane, ethane, {0.015, 0.0}), {200.0}, {0.2, 0.5, 0.8});
    KijFitSettings settings;
    settings.weigh_by_uncertainty = true;
    EXPECT_NE(fit_interaction(mixture_of(methane, ethane), data, settings).error.find("uncertainty of p"),
              std::string::npos);
    for (BinaryPoint& p : data) p.u_p_kPa = 0.002 * p.p_kPa;
    EXPECT_NE(fit_interaction(mixture_of(methane, ethane), data, settings).error.find("uncertainty of y1"),
              std::string::npos);
    for (BinaryPoint& p : data) p.u_y1 = 0.003;
    const KijFitResult r = fit_interaction(mixture_of(methane, ethane), data, settings);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_NEAR(r.kij.a, 0.015, 1e-6);
    // Exact data: the weighted sum of squares is still near zero.
    EXPECT_LT(r.sum_of_squares, 1e-10);
}

TEST(KijFit, AFixedParameterIsOnlyEvaluated) {
    const std::vector<BinaryPoint> data = synthetic(mixture_of(methane, ethane, {0.02, 0.0}), {200.0}, {0.2, 0.6});
    const KijFitResult r = evaluate_interaction(mixture_of(methane, ethane), data, {0.02, 0.0});
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_FALSE(r.fitted);
    EXPECT_FALSE(r.report);
    EXPECT_EQ(r.kij.a, 0.02);
    EXPECT_FALSE(r.parameters[0].standard_error);
    EXPECT_LT(r.aad_p_percent.value(), 1e-7);
    // At another k_ij the same data show the deviation.
    const KijFitResult off = evaluate_interaction(mixture_of(methane, ethane), data, {0.0, 0.0});
    EXPECT_GT(off.aad_p_percent.value(), 0.5);
    // The data were made at k_ij > 0, which raises p above the model at 0.
    for (const BinaryPointResult& p : off.points) EXPECT_LT(p.p_deviation_percent, 0.0);
}

TEST(KijFit, RefusesUnusableData) {
    const BinaryMixture mix = mixture_of(methane, ethane);
    EXPECT_FALSE(fit_interaction(mix, {}).error.empty());
    EXPECT_NE(fit_interaction(mix, {{200.0, 1.5, std::nullopt, 100.0, 7, std::nullopt, std::nullopt}}).error.find("line 7"), std::string::npos);
    EXPECT_FALSE(fit_interaction(mix, {{200.0, 0.5, std::nullopt, -1.0, 0, std::nullopt, std::nullopt}}).error.empty());
    EXPECT_FALSE(fit_interaction(mix, {{0.0, 0.5, std::nullopt, 100.0, 0, std::nullopt, std::nullopt}}).error.empty());
    KijFitSettings two;
    two.form = KijForm::inverse_T;
    EXPECT_NE(fit_interaction(mix, {{200.0, 0.5, std::nullopt, 100.0, 0, std::nullopt, std::nullopt}}, two).error.find("fewer residuals"),
              std::string::npos);
    // Refused solver settings are an error of the result, neither printed nor thrown.
    KijFitSettings refused;
    refused.least_squares.max_iterations = 0;
    const KijFitResult r = fit_interaction(mix, {{200.0, 0.5, std::nullopt, 2600.0, 0, std::nullopt, std::nullopt}}, refused);
    EXPECT_NE(r.error.find("least-squares settings were refused"), std::string::npos) << r.error;
    EquilibriumSettings bad;
    bad.equations.relative_tolerance = -1.0;
    const BinaryEquilibrium e = bubble_point(mix, 200.0, 0.5, bad);
    EXPECT_EQ(e.status, EquilibriumStatus::failed);
    EXPECT_FALSE(e.message.empty());
}

// A point the model cannot reach (far above the mixture's critical pressure
// region) is failed, its status and message kept, and left out of the AAD.
TEST(KijFit, APointWithoutABubblePointIsReportedAsFailed) {
    std::vector<BinaryPoint> data = synthetic(mixture_of(methane, ethane), {250.0}, {0.1, 0.3});
    data.push_back({250.0, 0.95, std::nullopt, 9000.0, 99, std::nullopt, std::nullopt});
    const KijFitResult r = evaluate_interaction(mixture_of(methane, ethane), data, {0.0, 0.0});
    ASSERT_EQ(r.points.size(), 3u);
    EXPECT_NE(r.points[2].status, EquilibriumStatus::solved);
    EXPECT_FALSE(r.points[2].message.empty());
    EXPECT_EQ(r.solved_points, 2);
    EXPECT_LT(r.aad_p_percent.value(), 1e-7);
}

std::vector<BinaryPoint> reference_points(const std::string& file) {
    const data::BinaryVleTable table = data::read_binary_table(std::string(VLEFIT_DATA_DIR) + "/mixtures/" + file);
    std::vector<BinaryPoint> points;
    for (const data::BinaryVlePoint& p : table.points)
        points.push_back({p.T_K, p.x1, p.y1, p.p_kPa, p.line, p.u_p_kPa, p.u_y1});
    return points;
}

// The reference tables (bubble points of a multi-fluid reference mixture
// model) fitted with the published pure-fluid parameters: k_ij, its standard
// error and the deviations as docs/mixtures.md lists them.
struct ReferenceFit {
    const char* file;
    const PcFluid *a, *b;
    double kij, kij_tolerance, se_max, aad_p_max, aad_y_max;
};

class ReferenceTable : public ::testing::TestWithParam<ReferenceFit> {};

TEST_P(ReferenceTable, IsFitted) {
    const ReferenceFit& c = GetParam();
    const std::vector<BinaryPoint> data = reference_points(c.file);
    const KijFitResult r = fit_interaction(mixture_of(*c.a, *c.b), data);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.report->outcome, LeastSquaresStatus::converged) << c.file;
    EXPECT_EQ(r.solved_points, static_cast<int>(data.size())) << c.file;
    EXPECT_NEAR(r.kij.a, c.kij, c.kij_tolerance) << c.file;
    ASSERT_TRUE(r.parameters[0].standard_error) << c.file;
    EXPECT_GT(*r.parameters[0].standard_error, 0.0) << c.file;
    EXPECT_LT(*r.parameters[0].standard_error, c.se_max) << c.file;
    EXPECT_LT(r.aad_p_percent.value(), c.aad_p_max) << c.file;
    ASSERT_TRUE(r.aad_y1) << c.file;
    EXPECT_LT(*r.aad_y1, c.aad_y_max) << c.file;
    std::printf("%s: kij = %.5f +- %.5f, AAD p %.3f %%, AAD y1 %.4f, %ld EoS calls\n", c.file, r.kij.a,
                *r.parameters[0].standard_error, r.aad_p_percent.value(), *r.aad_y1, r.eos_calls);
}

INSTANTIATE_TEST_SUITE_P(
    KijFit, ReferenceTable,
    ::testing::Values(ReferenceFit{"Methane+Ethane-200K.csv", &methane, &ethane, -0.00098, 2e-5, 1e-3, 0.7, 0.003},
                      ReferenceFit{"Methane+Ethane-250K.csv", &methane, &ethane, 0.00381, 2e-5, 2e-3, 0.25, 0.009},
                      ReferenceFit{"Methanol+Water-323K.csv", &methanol, &water, -0.0668, 2e-4, 3e-3, 2.9, 0.009},
                      ReferenceFit{"Methanol+Water-373K.csv", &methanol, &water, -0.0684, 2e-4, 3e-3, 1.5, 0.006}));

}  // namespace
