// The fast evaluation of fits from the command line (Newton, every point
// warm-started, cold points from the data) against the classic scheme: the
// same optimum in every parameter on the examples and the real fluids, with
// fewer equation-of-state evaluations; lmder with the implicit Jacobian
// reaches that optimum at least as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/first_family.hpp"
#include "common/deck_inputs.hpp"
#include "common/real_fluids.hpp"
#include "deck/deck_inputs.hpp"
#include "deck/input_deck.hpp"
#include "fit/fit.hpp"

using namespace vlefit;
using vlefit::testing_support::example_inputs;
namespace fs = std::filesystem;

namespace {

double largest_relative_difference(const ParameterVector& a, const ParameterVector& b) {
    double d = 0.0;
    for (int j = 0; j < parameter_count; ++j) {
        const double scale = std::max(std::fabs(a[j]), std::fabs(b[j]));
        if (scale > 0.0) d = std::max(d, std::fabs(a[j] - b[j]) / scale);
    }
    return d;
}

// The fast scheme against the classic one at the deck's tolerance, and
// against the classic scheme with its points solved to 1e-13 (where the
// hybrid solve's noise, up to 1e-7 in a vapour pressure at 1e-10 without an
// analytic density derivative, no longer moves the fit): a sum of squares
// within 1e-7 of the better of the two, parameters within 1e-6 of the
// classic fit's, or 3e-5 for association, whose flat valleys in kappa and
// epsilon let lmdif stop anywhere within that (water HR 3B: the classic fit
// moves 1e-5 with the solves' tolerance), with fewer equation-of-state
// evaluations. lmder with the implicit Jacobian: no worse a sum of squares,
// parameters within 1e-4.
void expect_same_optimum(const RunInputs& in, const ParameterVector& start) {
    std::ostringstream console;
    FitOptions classic = controlled_fit_options();
    classic.fast_evaluation = false;
    RunInputs tight = in;
    tight.solve.tolerance = 1e-13;
    const FitResult reference = fit_parameters(tight, start, classic, console);
    const FitResult slow = fit_parameters(in, start, classic, console);
    const FitResult fast = fit_parameters(in, start, controlled_fit_options(), console);
    FitOptions implicit = controlled_fit_options();
    implicit.implicit_jacobian = true;
    const FitResult exact = fit_parameters(in, start, implicit, console);
    ASSERT_EQ(reference.report.outcome, LeastSquaresStatus::converged);
    ASSERT_EQ(slow.report.outcome, LeastSquaresStatus::converged);
    ASSERT_EQ(fast.report.outcome, LeastSquaresStatus::converged);
    ASSERT_EQ(exact.report.outcome, LeastSquaresStatus::converged);
    const double best = std::min(reference.sum_of_squares, slow.sum_of_squares);
    const bool associating = model_spec(in).association != AssociationScheme::none;
    EXPECT_LE(fast.sum_of_squares, best * (1.0 + 1e-7));
    EXPECT_LT(largest_relative_difference(fast.X, slow.X), associating ? 3e-5 : 1e-6);
    EXPECT_LT(fast.counts.eos_calls, slow.counts.eos_calls);
    EXPECT_LE(exact.sum_of_squares, best * (1.0 + 1e-7));
    EXPECT_LT(largest_relative_difference(exact.X, slow.X), 1e-4);
}

}  // namespace

TEST(FastEvaluation, SameOptimumOnTheExamples) {
    for (const char* deck : {"methane_pc.txt", "co2_pc_quadrupolar.txt", "hexane_hr.txt", "methanol_pc_2b.txt"}) {
        SCOPED_TRACE(deck);
        const RunInputs in = example_inputs(deck);
        expect_same_optimum(in, to_vector(in.start));
    }
}

TEST(FastEvaluation, SameOptimumOnTheRealFluids) {
    for (const test_data::RealFluidCase& c : test_data::real_fluid_cases) {
        SCOPED_TRACE(c.name);
        const RunInputs in = test_data::load_real_fluid(c);
        if (in.vapour().empty()) continue;
        expect_same_optimum(in, c.start());
    }
}

// A large trial step (methanol 2B: m up by half, v00 down by 40 %, as lmdif's
// first steps can take) warm-started from the evaluation before it: the
// liquid starts at its packing fraction there, the vapour at its molar
// density, and every point reaches the equilibrium a tight hybrid solve gives
// with fewer than ten evaluations a point (from the unmoved reduced
// densities, the stiff liquid 50 % off its isobar, 19).
TEST(FastEvaluation, LargeTrialStepsStartFromTheMovedAnswers) {
    const RunInputs fast = with_fast_evaluation(example_inputs("methanol_pc_2b.txt"));
    const FitParameters near = from_vector(fast.start.data());
    FitParameters far = near;
    far.m *= 1.5;
    far.v00 *= 0.6;
    const Evaluation before = evaluate_points(fast, near);
    ASSERT_TRUE(before.admissible);
    const Evaluation after = evaluate_points(fast, far, &before);
    ASSERT_TRUE(after.admissible);
    RunInputs tight = example_inputs("methanol_pc_2b.txt");
    tight.solve.tolerance = 1e-13;
    const Evaluation reference = evaluate_points(tight, far);
    const std::vector<PointResult>& points = after.vapour();
    ASSERT_EQ(points.size(), reference.vapour().size());
    for (size_t i = 0; i < points.size(); ++i) {
        ASSERT_TRUE(is_physical(points[i].status)) << i;
        EXPECT_LT(std::fabs(points[i].rho_liquid / reference.vapour()[i].rho_liquid - 1.0), 1e-9) << i;
        EXPECT_LT(std::fabs(points[i].p_kPa / reference.vapour()[i].p_kPa - 1.0), 1e-9) << i;
    }
    EXPECT_LT(after.eos_calls, 10 * after.saturation_solves);
}
