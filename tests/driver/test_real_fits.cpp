// Fits of real fluids over their whole saturation range (25 vapour pressures
// and 25 liquid densities from near the triple point to 0.92 Tc), started
// from published parameter sets.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "common/first_family.hpp"
#include "common/fluid_data.hpp"
#include "common/real_fluids.hpp"
#include "deck/reports.hpp"
#include "fit/fit.hpp"
#include "fit/residuals.hpp"
#include "eos/constants.hpp"

using namespace vlefit;

namespace {

using Case = test_data::RealFluidCase;

RunInputs load(const Case& c) { return test_data::load_real_fluid(c); }

double sum_of_squares(const RunInputs& in, const Evaluation& ev) {
    std::vector<double> F(in.residual_count());
    evaluation_residuals(in, ev, F.data());
    double s = 0;
    for (double f : F) s += f * f;
    return s;
}

// Whether every point of an evaluation has a physical equilibrium.
bool all_solved(const Evaluation& ev) {
    if (!ev.admissible) return false;
    for (const auto* set : {&ev.vapour(), &ev.density()})
        for (const PointResult& r : *set)
            if (!is_physical(r.status)) return false;
    return true;
}

class RealFluidFit : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(RealFluidFit, FitsWholeRangeWithoutFailedPointsAndReachesTheOptimum) {
    const Case& c = GetParam();
    const RunInputs in = load(c);
    ASSERT_EQ(in.vapour().size(), 25u) << "data file missing: " << VLEFIT_DATA_DIR << "/" << c.data_file;

    std::ostringstream console;
    const FitResult fit = fit_parameters(in, c.start(), console);
    EXPECT_EQ(fit.report.outcome, LeastSquaresStatus::converged);
    const Evaluation ev = evaluate_points(in, from_vector(fit.X.data()));
    const double best = sum_of_squares(in, ev);
    EXPECT_TRUE(all_solved(ev)) << "failed points at the fitted parameters";

    double vapour = 0, density = 0;
    for (size_t i = 0; i < in.vapour().size(); ++i)
        vapour += percent_deviation(ev.vapour()[i].p_kPa, in.vapour()[i].value);
    for (size_t i = 0; i < in.density().size(); ++i)
        density += percent_deviation(ev.density()[i].rho_liquid, in.density()[i].value);
    vapour /= static_cast<double>(in.vapour().size());
    density /= static_cast<double>(in.density().size());
    std::cout << c.name << ": AAD p " << vapour << " %, rho_l " << density << " %, m " << fit.X[2]
              << ", v00 " << fit.X[0] << ", u0 " << fit.X[1] << ", kappa " << fit.X[3]
              << ", epsilon " << fit.X[4] << ", evaluations " << fit.report.function_evaluations << "\n";
    EXPECT_LT(vapour, c.vapour_limit);
    EXPECT_LT(density, c.density_limit);

    // Restarting from the answer, slightly perturbed, does not find a
    // materially better fit.
    ParameterVector perturbed = fit.X;
    for (double& x : perturbed) x *= 1.02;
    const FitResult again = fit_parameters(in, perturbed, console);
    const double restarted = sum_of_squares(in, evaluate_points(in, from_vector(again.X.data())));
    EXPECT_GT(restarted, best * 0.98) << "restart found " << restarted << " below " << best;
}

INSTANTIATE_TEST_SUITE_P(SharedData, RealFluidFit, ::testing::ValuesIn(test_data::real_fluid_cases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct SyntheticCase {
    const char* name;
    int association, site_count;
    double sigma_A, u0, m, kappa, epsilon;  // the parameters that made the data
    double T_low, T_high;                   // K, triple point to about 0.9 Tc
    ParameterVector rough_start;      // v00, u0, m, kappa, epsilon
};

}  // namespace

// Fluids outside the shared data: saturation data made by the PC model itself
// from published parameters (propane: Gross & Sadowski 2001; ethanol 2B:
// Gross & Sadowski 2002), fitted from rough starts 10-20 % off. The fit must
// solve every point and recover the parameters that made the data.
TEST(SyntheticFluidFit, RecoversParametersFromRoughStarts) {
    const SyntheticCase cases[] = {
        {"propane", 0, 0, 3.6184, 208.11, 2.002, 0, 0, 86.0, 330.0, {24.0, 180.0, 2.3, 0, 0}},
        {"ethanol", 1, 2, 3.1771, 198.24, 2.3827, 0.032384, 2653.4, 160.0, 460.0,
         {12.0, 220.0, 2.0, 0.04, 2300.0}},
    };
    for (const SyntheticCase& c : cases) {
        SCOPED_TRACE(c.name);
        RunInputs in;
        {
            ModelSpec terms;
            terms.dispersion = Dispersion::pc;
            terms.association = c.association == 1 ? static_cast<AssociationScheme>(c.site_count) : AssociationScheme::none;
            set_model(in, terms);
        }
        in.solve = SolveSettings{1e-12, 200};
        for (int i = 0; i < 20; ++i) {
            const double T = c.T_low + (c.T_high - c.T_low) * i / 19.0;
            in.vapour().push_back({T, 1.0});
            in.density().push_back({T, 1.0});
        }
        const ParameterVector truth = {test_data::v00_from_sigma(c.sigma_A), c.u0, c.m, c.kappa, c.epsilon};
        const Evaluation made = evaluate_points(in, from_vector(truth.data()));
        ASSERT_TRUE(all_solved(made)) << "the data could not be made";
        for (int i = 0; i < 20; ++i) {
            in.vapour()[i].value = made.vapour()[i].p_kPa;
            in.density()[i].value = made.density()[i].rho_liquid;
        }

        std::ostringstream console;
        const FitResult fit = fit_parameters(in, c.rough_start, console);
        const Evaluation ev = evaluate_points(in, from_vector(fit.X.data()));
        EXPECT_LT(sum_of_squares(in, ev), 1e-12);
        EXPECT_TRUE(all_solved(ev));
        for (int k = 0; k < (c.association ? 5 : 3); ++k)
            EXPECT_NEAR(fit.X[k] / truth[k], 1.0, 1e-4) << "parameter " << k;
    }
}
