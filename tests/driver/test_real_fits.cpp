// Fits of real fluids over their whole saturation range (25 vapour pressures
// and 25 liquid densities from near the triple point to 0.92 Tc), started
// from published parameter sets.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "common/fluid_data.hpp"
#include "driver/reports.hpp"
#include "driver/run_fit.hpp"
#include "eos/constants.hpp"

using namespace vlefit;

namespace {

struct Case {
    const char* name;
    const char* data_file;
    int dispersion_kind, association, site_count;
    double v00, u0, m, kappa, epsilon, e_ii;
    double vapour_limit, density_limit;  // % average absolute deviation allowed
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

// Published starting values (PC: Gross & Sadowski; HR: Huang & Radosz);
// the limits are what each model reaches over the whole range.
const Case cases[] = {
    {"methane_PC", "Methane.csv", 1, 0, 0, 21.63920, 150.03, 1.0, 0, 0, 0, 1.0, 1.0},
    {"hexane_PC", "n-Hexane.csv", 1, 0, 0, 23.33626, 236.77, 3.0576, 0, 0, 0, 1.0, 1.0},
    {"co2_PC", "CarbonDioxide.csv", 1, 0, 0, 9.20095, 169.21, 2.0729, 0, 0, 0, 1.0, 1.0},
    {"acetone_PC", "Acetone.csv", 1, 0, 0, 14.69592, 253.406, 2.77409, 0, 0, 0, 1.0, 2.0},
    {"methanol_PC_2B", "Methanol.csv", 1, 1, 2, 14.35063, 188.9, 1.5255, 0.035176, 2899.5, 0, 1.0, 1.0},
    {"water_PC_2B", "Water.csv", 1, 1, 2, 11.50618, 366.51, 1.0656, 0.034868, 2500.7, 0, 2.0, 2.0},
    {"methane_HR", "Methane.csv", 0, 0, 0, 21.576, 190.29, 1.0, 0, 0, 1.0, 5.0, 5.0},
    {"hexane_HR", "n-Hexane.csv", 0, 0, 0, 12.475, 202.72, 4.724, 0, 0, 10.0, 5.0, 5.0},
    {"co2_HR", "CarbonDioxide.csv", 0, 0, 0, 13.578, 216.08, 1.417, 0, 0, 40.0, 5.0, 5.0},
    {"acetone_HR", "Acetone.csv", 0, 0, 0, 7.765, 210.92, 4.504, 0, 0, 10.0, 5.0, 5.0},
    {"methanol_HR_2B", "Methanol.csv", 0, 1, 2, 12.0, 216.13, 1.776, 0.0486, 2714.0, 10.0, 5.0, 5.0},
    {"water_HR_3B", "Water.csv", 0, 1, 3, 10.0, 528.17, 1.179, 0.01593, 1809.0, 1.0, 5.0, 5.0},
};

void load(RunRecords& run, const Case& c) {
    run.config = RunConfig{};
    run.config.dispersion_kind = c.dispersion_kind;
    run.config.association = c.association;
    run.config.site_count = c.site_count;
    run.config.e_ii = c.e_ii;
    run.config.tolerance = 1e-10;
    run.config.max_iterations = 200;
    run.vapour.count = run.density.count = 0;
    for (const test_data::SaturationDataPoint& p : test_data::load_saturation_data(c.data_file)) {
        run.vapour.points[run.vapour.count++] = VaporPressurePoint{p.T_K, p.psat_kPa, 0, 0, 0};
        run.density.points[run.density.count++] = LiquidDensityPoint{p.T_K, p.rhoL, 0, 0};
    }
}

double sum_of_squares(RunRecords& run, const std::array<double, 5>& X) {
    const int M = run.vapour.count + run.density.count;
    std::vector<double> F(M);
    fit_residuals(M, 5, X.data(), F.data(), run);
    double s = 0;
    for (double f : F) s += f * f;
    return s;
}

class RealFluidFit : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(RealFluidFit, FitsWholeRangeWithoutFailedPointsAndReachesTheOptimum) {
    const Case& c = GetParam();
    auto run = std::make_unique<RunRecords>();
    std::ostringstream console;
    run->console = &console;
    load(*run, c);
    ASSERT_EQ(run->vapour.count, 25) << "data file missing: " << VLEFIT_DATA_DIR << "/" << c.data_file;

    const FitResult fit = fit_parameters(*run, {c.v00, c.u0, c.m, c.kappa, c.epsilon});
    console.str("");
    const double best = sum_of_squares(*run, fit.X);
    EXPECT_EQ(console.str(), "") << "failed points at the fitted parameters";

    double vapour = 0, density = 0;
    for (int i = 0; i < run->vapour.count; ++i)
        vapour += percent_deviation(run->vapour.points[i].Psat, run->vapour.points[i].P_exp);
    for (int i = 0; i < run->density.count; ++i)
        density += percent_deviation(run->density.points[i].rhol, run->density.points[i].rho_l_exp);
    vapour /= run->vapour.count;
    density /= run->density.count;
    std::cout << c.name << ": AAD p " << vapour << " %, rho_l " << density << " %, m " << fit.X[2]
              << ", v00 " << fit.X[0] << ", u0 " << fit.X[1] << ", kappa " << fit.X[3]
              << ", epsilon " << fit.X[4] << ", evaluations " << fit.function_evaluations << "\n";
    EXPECT_LT(vapour, c.vapour_limit);
    EXPECT_LT(density, c.density_limit);

    // Restarting from the answer, slightly perturbed, does not find a
    // materially better fit.
    std::array<double, 5> perturbed = fit.X;
    for (double& x : perturbed) x *= 1.02;
    const FitResult again = fit_parameters(*run, perturbed);
    const double restarted = sum_of_squares(*run, again.X);
    EXPECT_GT(restarted, best * 0.98) << "restart found " << restarted << " below " << best;
}

INSTANTIATE_TEST_SUITE_P(SharedData, RealFluidFit, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

struct SyntheticCase {
    const char* name;
    int association, site_count;
    double sigma_A, u0, m, kappa, epsilon;  // the parameters that made the data
    double T_low, T_high;                   // K, triple point to about 0.9 Tc
    std::array<double, 5> rough_start;      // v00, u0, m, kappa, epsilon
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
        auto run = std::make_unique<RunRecords>();
        std::ostringstream console;
        run->console = &console;
        run->config.dispersion_kind = 1;
        run->config.association = c.association;
        run->config.site_count = c.site_count;
        run->config.tolerance = 1e-12;
        run->config.max_iterations = 200;
        run->vapour.count = run->density.count = 20;
        for (int i = 0; i < 20; ++i) {
            const double T = c.T_low + (c.T_high - c.T_low) * i / 19.0;
            run->vapour.points[i].T = run->density.points[i].T = T;
            run->vapour.points[i].P_exp = run->density.points[i].rho_l_exp = 1.0;
        }
        const std::array<double, 5> truth = {test_data::v00_from_sigma(c.sigma_A), c.u0, c.m, c.kappa, c.epsilon};
        sum_of_squares(*run, truth);
        ASSERT_EQ(console.str(), "") << "the data could not be made";
        for (int i = 0; i < 20; ++i) {
            run->vapour.points[i].P_exp = run->vapour.points[i].Psat;
            run->density.points[i].rho_l_exp = run->density.points[i].rhol;
        }

        const FitResult fit = fit_parameters(*run, c.rough_start);
        console.str("");
        EXPECT_LT(sum_of_squares(*run, fit.X), 1e-12);
        EXPECT_EQ(console.str(), "");
        for (int k = 0; k < (c.association ? 5 : 3); ++k)
            EXPECT_NEAR(fit.X[k] / truth[k], 1.0, 1e-4) << "parameter " << k;
    }
}
