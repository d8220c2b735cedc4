// The fast scheme's shortcuts for points without an equilibrium and the
// screening of several starts: the same answers as the full path, and the
// same multi-start result.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "common/first_family.hpp"
#include "common/deck_inputs.hpp"
#include "deck/deck_inputs.hpp"
#include "deck/input_deck.hpp"
#include "fit/fit.hpp"
#include "fit/residuals.hpp"

using namespace vlefit;
using vlefit::testing_support::deck_inputs;
namespace fs = std::filesystem;

namespace {

// Equal doubles, NaN equal to NaN.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Propane (HR) over its whole range, at parameters off the fit so that many
// points have no equilibrium: u0 low (the model's critical temperature below
// the upper data), v00, m and u0 far off together.
struct Offset {
    double v00, u0, m;  // factors on the deck's start
};
constexpr Offset offsets[] = {
    {1.0, 0.6, 1.0}, {1.0, 0.75, 1.0}, {1.0, 0.9, 1.0}, {0.5, 1.5, 1.0},
    {1.5, 0.5, 1.5}, {0.7, 1.2, 0.6},  {1.4, 0.7, 0.5}, {0.6, 1.6, 1.8},
};

FitParameters offset_parameters(const RunInputs& in, const Offset& o) {
    FitParameters p = from_vector(in.start.data());
    p.v00 *= o.v00;
    p.u0 *= o.u0;
    p.m *= o.m;
    return p;
}

}  // namespace

// Newton first, a van der Waals scan before the retries and the search's
// floor on the pressure (the fast scheme) against the hybrid solve alone:
// a point the hybrid solve leaves without an equilibrium has the same
// status and the same densities and pressures bit for bit (only its code
// may be Newton's), and one it solves is solved.
TEST(CheapFailures, SamePointsAsTheFullPath) {
    const RunInputs in = deck_inputs(fs::path(VLEFIT_SOURCE_DIR) / "tests" / "data" / "propane_hr_whole_range.TXT");
    SolveSettings full = in.solve;
    full.newton = false;
    SolveSettings fast = in.solve;
    fast.newton = true;
    int above_critical = 0, without = 0;
    for (const Offset& o : offsets) {
        const FitParameters p = offset_parameters(in, o);
        const auto model = make_eos_model(in, p);
        for (const DataPoint& point : in.vapour()) {
            SCOPED_TRACE("u0 x" + std::to_string(o.u0) + " v00 x" + std::to_string(o.v00) + " m x" +
                         std::to_string(o.m) + " T = " + std::to_string(point.T));
            const DensityGuess start = fixed_start(p.m);
            const SaturationPoint a = solve_saturation_point(model, point.T, full, start, vapour_pressure_retries);
            const SaturationPoint b = solve_saturation_point(model, point.T, fast, start, vapour_pressure_retries);
            if (is_physical(a.status)) {
                EXPECT_TRUE(is_physical(b.status));
                continue;
            }
            if (is_physical(b.status)) continue;  // Newton solved what the hybrid solve did not
            ++without;
            if (a.status == PointStatus::above_critical) ++above_critical;
            EXPECT_EQ(static_cast<int>(a.status), static_cast<int>(b.status));
            EXPECT_TRUE(same(a.rho_liquid, b.rho_liquid)) << a.rho_liquid << " " << b.rho_liquid;
            EXPECT_TRUE(same(a.rho_vapour, b.rho_vapour)) << a.rho_vapour << " " << b.rho_vapour;
            EXPECT_TRUE(same(a.p_vapour_kPa, b.p_vapour_kPa)) << a.p_vapour_kPa << " " << b.p_vapour_kPa;
            EXPECT_TRUE(same(a.p_liquid_kPa, b.p_liquid_kPa));
            EXPECT_LE(b.eos_calls, a.eos_calls + 10);
        }
    }
    EXPECT_GT(above_critical, 20);
    EXPECT_GT(without - above_critical, 0);
}

// An evaluation in a step the fit rejects anyway (a rejecting sum below any
// residual: every point after the first takes the shortened solve): every
// point it solves has the full evaluation's answer bit for bit, and every
// point without an equilibrium in the full evaluation has none here either.
TEST(CheapFailures, RejectedStepKeepsTheSolvedAnswers) {
    const RunInputs in =
        with_fast_evaluation(deck_inputs(fs::path(VLEFIT_SOURCE_DIR) / "tests" / "data" / "propane_hr_whole_range.TXT"));
    int shortened = 0, compared = 0;
    for (const Offset& o : offsets) {
        const FitParameters p = offset_parameters(in, o);
        const Evaluation full = evaluate_points(in, p);
        EvaluationLimits limits;
        limits.rejecting_sum = 1e-300;
        const Evaluation cut = evaluate_points(in, p, nullptr, limits);
        ASSERT_TRUE(cut.complete);
        if (cut.cut_short) ++shortened;
        for (size_t k = 0; k < data_kind_count; ++k) {
            for (size_t i = 0; i < full.sets[k].size(); ++i) {
                const PointResult& a = full.sets[k][i];
                const PointResult& b = cut.sets[k][i];
                if (!is_physical(a.status)) {
                    EXPECT_FALSE(is_physical(b.status));
                    continue;
                }
                if (!is_physical(b.status)) continue;  // shortened
                ++compared;
                EXPECT_EQ(static_cast<int>(a.status), static_cast<int>(b.status));
                EXPECT_EQ(a.rho_liquid, b.rho_liquid);
                EXPECT_EQ(a.rho_vapour, b.rho_vapour);
                EXPECT_EQ(a.p_kPa, b.p_kPa);
            }
        }
    }
    EXPECT_GT(shortened, 0);
    EXPECT_GT(compared, 100);
}

// Eight starts on methane: the optimum the multi-start fit reached before
// its screening and failed points were made cheap (1e-6), every start
// reaching it, the given start the best (so exactly the single fit), and
// the same on one thread as on four.
TEST(CheapFailures, SeveralStartsUnchangedOnMethane) {
    const RunInputs in = deck_inputs(fs::path(VLEFIT_SOURCE_DIR) / "examples" / "methane_pc.txt");
    std::ostringstream console;
    FitOptions options = controlled_fit_options();
    const FitResult single = fit_parameters(in, to_vector(in.start), options, console);
    options.starts = 8;
    options.threads = 4;
    const FitResult several = fit_parameters(in, to_vector(in.start), options, console);
    options.threads = 1;
    const FitResult serial = fit_parameters(in, to_vector(in.start), options, console);

    const double reference[3] = {21.50847962894041, 149.47850561726682, 1.0068915471314206};  // v00, u0, m
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(several.X[j], reference[j], 1e-6 * reference[j]) << parameter_names[j];
        EXPECT_EQ(several.X[j], single.X[j]) << parameter_names[j];
        EXPECT_EQ(serial.X[j], several.X[j]) << parameter_names[j];
    }
    EXPECT_EQ(several.starts.starts, 8);
    EXPECT_EQ(several.starts.reached_best, 8);
    EXPECT_EQ(several.starts.best_start, 0);
    EXPECT_EQ(serial.starts.reached_best, several.starts.reached_best);
    EXPECT_EQ(serial.sum_of_squares, several.sum_of_squares);
    for (int j = 0; j < parameter_slots; ++j) {
        EXPECT_EQ(serial.starts.lowest[j], several.starts.lowest[j]);
        EXPECT_EQ(serial.starts.highest[j], several.starts.highest[j]);
    }
}
