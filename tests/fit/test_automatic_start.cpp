// Starting values from the data alone: the critical estimate of the data's
// curve, the screened candidates (fixed parameters, bounds, order,
// determinism) and fits from the automatic start of every real-fluid deck,
// which reach the optimum that the published starts reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/first_family.hpp"
#include "common/fluid_data.hpp"
#include "common/real_fluids.hpp"
#include "fit/automatic_start.hpp"
#include "fit/fit.hpp"

using namespace vlefit;

namespace {

using Case = test_data::RealFluidCase;

double fitted_sum_of_squares(const RunInputs& in, const ParameterVector& start, const FitOptions& options) {
    std::ostringstream console;
    return fit_parameters(in, start, options, console).sum_of_squares;
}

// The critical temperatures of the reference equations (tests/data/critical.csv), K.
struct CriticalCase {
    const char* data_file;
    double Tc_K;
    double tolerance;  // relative, from vapour pressures and liquid densities
    double rhoc_mol_per_cc;
};

// The Lee-Kesler form holds for normal fluids (a few percent); hydrogen
// bonding bends the vapour-pressure curve of water and methanol, whose
// estimates lie 12 % and 28 % high (the screen of candidates absorbs that).
constexpr CriticalCase critical_cases[] = {
    {"Methane.csv", 190.564, 0.05, 0.010139128},      {"n-Hexane.csv", 507.82, 0.05, 0.002706},
    {"CarbonDioxide.csv", 304.1282, 0.05, 0.0106249063}, {"Acetone.csv", 508.1, 0.05, 0.0047},
    {"Water.csv", 647.096, 0.20, 0.017873728},       {"Methanol.csv", 512.5, 0.35, 0.008520024867},
};

RunInputs pc_inputs(const char* data_file) {
    Case c = test_data::real_fluid_cases[0];
    c.data_file = data_file;
    return test_data::load_real_fluid(c);
}

}  // namespace

TEST(CriticalEstimate, ReferenceFluidsNearTheirCriticalTemperature) {
    for (const CriticalCase& c : critical_cases) {
        SCOPED_TRACE(c.data_file);
        const RunInputs in = pc_inputs(c.data_file);
        ASSERT_FALSE(in.vapour().empty());
        const CriticalEstimate e = estimate_critical_point(in);
        EXPECT_TRUE(e.from_data);
        EXPECT_NEAR(e.Tc_K, c.Tc_K, c.tolerance * c.Tc_K);
        EXPECT_GT(e.Tc_K, in.highest_T());
        EXPECT_GT(e.pc_kPa, 0.0);
        // The density law's critical density is positive where Tc is near;
        // with the high estimates of the hydrogen-bonded fluids it may not be
        // (then 0).
        if (c.tolerance <= 0.05) {
            EXPECT_GT(e.rhoc_mol_per_cc, 0.0);
        }
        EXPECT_GE(e.rhoc_mol_per_cc, 0.0);
    }
}

// With saturated vapour densities at the liquid's temperatures the
// coexistence laws of the critical region give Tc within 2 % and rhoc
// within 11 % for every fluid, the hydrogen-bonded ones too.
TEST(CriticalEstimate, CoexistingDensitiesGiveTheCriticalPointOfEveryFluid) {
    for (const CriticalCase& c : critical_cases) {
        SCOPED_TRACE(c.data_file);
        RunInputs in = pc_inputs(c.data_file);
        for (size_t k = 0; k < data_kind_count; ++k)
            if (data_set_kinds[k] == &vapour_density_kind)
                for (const test_data::SaturationDataPoint& p : test_data::load_saturation_data(c.data_file))
                    in.sets[k].points.push_back({p.T_K, p.rhoV});
        const CriticalEstimate e = estimate_critical_point(in);
        EXPECT_NEAR(e.Tc_K, c.Tc_K, 0.02 * c.Tc_K);
        EXPECT_NEAR(e.rhoc_mol_per_cc, c.rhoc_mol_per_cc, 0.11 * c.rhoc_mol_per_cc);
        // Only the lowest 40 % of the temperatures: for all but carbon
        // dioxide (whose triple point is at 0.71 Tc) too far from Tc for the
        // coexistence laws; the estimate from the vapour pressures and liquid
        // densities stands.
        RunInputs low = in;
        for (DataSet& s : low.sets) s.points.resize(10);
        if (low.highest_T() > 0.7 * c.Tc_K) continue;
        RunInputs low_without = low;
        for (size_t k = 0; k < data_kind_count; ++k)
            if (data_set_kinds[k] == &vapour_density_kind) low_without.sets[k].points.clear();
        EXPECT_EQ(estimate_critical_point(low).Tc_K, estimate_critical_point(low_without).Tc_K);
    }
}

TEST(CriticalEstimate, AcentricFactorOrdersTheNormalFluids) {
    // omega: methane 0.011, carbon dioxide 0.224, n-hexane 0.30.
    const double methane = estimate_critical_point(pc_inputs("Methane.csv")).acentric_factor;
    const double co2 = estimate_critical_point(pc_inputs("CarbonDioxide.csv")).acentric_factor;
    const double hexane = estimate_critical_point(pc_inputs("n-Hexane.csv")).acentric_factor;
    EXPECT_NEAR(methane, 0.011, 0.05);
    EXPECT_NEAR(co2, 0.224, 0.05);
    EXPECT_NEAR(hexane, 0.30, 0.07);
    EXPECT_LT(methane, co2);
    EXPECT_LT(co2, hexane);
}

TEST(CriticalEstimate, WithoutDataAGuessFromTheTemperatures) {
    RunInputs in;
    EXPECT_EQ(estimate_critical_point(in).Tc_K, 300.0);
    EXPECT_FALSE(estimate_critical_point(in).from_data);
    in.vapour() = {{140.0, 600.0}, {150.0, 0.0}};  // too few usable points (a pressure of 0 is none)
    const CriticalEstimate e = estimate_critical_point(in);
    EXPECT_FALSE(e.from_data);
    EXPECT_NEAR(e.Tc_K, 140.0 / 0.7, 1e-9);
}

TEST(AutomaticStart, CandidatesRankedInsideTheBoxWithoutAssociationParameters) {
    const RunInputs in = test_data::load_real_fluid(test_data::real_fluid_cases[1]);  // hexane PC
    const FitOptions options = controlled_fit_options();
    const AutomaticStart start = automatic_start(in, options);
    ASSERT_GE(start.ranked.size(), 6u);
    EXPECT_EQ(start.evaluations, static_cast<int>(start.ranked.size()));
    EXPECT_TRUE(std::is_sorted(start.ranked.begin(), start.ranked.end(),
                               [](const StartCandidate& a, const StartCandidate& b) {
                                   return a.sum_of_squares < b.sum_of_squares;
                               }));
    EXPECT_EQ(start.best(), start.ranked.front().X);
    EXPECT_TRUE(std::isfinite(start.ranked.front().sum_of_squares));
    EXPECT_EQ(start.ranked.front().solved_points, in.residual_count());
    for (const StartCandidate& c : start.ranked) {
        EXPECT_EQ(c.X[kappa_index], 0.0);
        EXPECT_EQ(c.X[epsilon_index], 0.0);
        EXPECT_FALSE(c.origin.empty());
        for (int j : {v00_index, u0_index, m_index}) {
            EXPECT_GT(c.X[j], options.bounds->lower[j]) << c.origin;
            EXPECT_LT(c.X[j], options.bounds->upper[j]) << c.origin;
        }
    }
}

TEST(AutomaticStart, AssociatingCandidatesCarryTypicalSiteParameters) {
    const RunInputs in = test_data::load_real_fluid(test_data::real_fluid_cases[4]);  // methanol PC 2B
    const AutomaticStart start = automatic_start(in, controlled_fit_options());
    for (const StartCandidate& c : start.ranked) {
        EXPECT_GE(c.X[kappa_index], 0.01);
        EXPECT_LE(c.X[kappa_index], 0.06);
        EXPECT_GE(c.X[epsilon_index], 1000.0);
        EXPECT_LE(c.X[epsilon_index], 5000.0);
    }
}

TEST(AutomaticStart, FixedParametersKeepTheirGivenValues) {
    RunInputs in = test_data::load_real_fluid(test_data::real_fluid_cases[5]);  // water PC 2B
    set_start(in, FitParameters{11.5, 366.5, 1.0656, 0.034868, 2500.7});
    FitOptions options = controlled_fit_options();
    options.fixed[m_index] = true;
    options.fixed[epsilon_index] = true;
    const AutomaticStart start = automatic_start(in, options);
    ASSERT_FALSE(start.ranked.empty());
    for (const StartCandidate& c : start.ranked) {
        EXPECT_EQ(c.X[m_index], 1.0656);
        EXPECT_EQ(c.X[epsilon_index], 2500.7);
    }
    // No two candidates are the same.
    for (size_t i = 0; i < start.ranked.size(); ++i)
        for (size_t k = i + 1; k < start.ranked.size(); ++k) EXPECT_NE(start.ranked[i].X, start.ranked[k].X);
}

// A start given for some parameters (still fitted) and found for the rest.
TEST(AutomaticStart, GivenStartsAreKeptAndStillFitted) {
    RunInputs in = test_data::load_real_fluid(test_data::real_fluid_cases[1]);  // hexane PC
    set_start(in, FitParameters{0.0, 0.0, 3.0, 0.0, 0.0});
    ParameterFlags given{};
    given[m_index] = true;
    const FitOptions options = controlled_fit_options();
    const AutomaticStart start = automatic_start(in, options, given);
    for (const StartCandidate& c : start.ranked) EXPECT_EQ(c.X[m_index], 3.0);
    std::ostringstream console;
    const AutomaticFit automatic = fit_from_automatic_start(in, options, console, given);
    EXPECT_NE(automatic.fit.X[m_index], 3.0);
    FitOptions reference = options;
    reference.starts = 8;
    const double best = fitted_sum_of_squares(in, test_data::real_fluid_cases[1].start(), reference);
    EXPECT_NEAR(automatic.fit.sum_of_squares, best, 1e-6 * best);
}

TEST(AutomaticStart, SameAnswerOnEveryThread) {
    const RunInputs in = test_data::load_real_fluid(test_data::real_fluid_cases[10]);  // methanol HR 2B
    FitOptions options = controlled_fit_options();
    options.threads = 1;
    const AutomaticStart here = automatic_start(in, options);
    options.threads = 4;  // the screen's own threads
    std::vector<AutomaticStart> there(2);
    std::vector<std::thread> threads;
    for (AutomaticStart& t : there) threads.emplace_back([&] { t = automatic_start(in, options); });
    for (std::thread& t : threads) t.join();
    for (const AutomaticStart& t : there) {
        ASSERT_EQ(t.ranked.size(), here.ranked.size());
        for (size_t i = 0; i < t.ranked.size(); ++i) {
            EXPECT_EQ(t.ranked[i].X, here.ranked[i].X);
            EXPECT_EQ(t.ranked[i].sum_of_squares, here.ranked[i].sum_of_squares);
        }
        EXPECT_EQ(t.critical.Tc_K, here.critical.Tc_K);
    }
}

TEST(AutomaticStart, VapourPressuresAloneOrNoDataStillGiveAStart) {
    RunInputs in = test_data::load_real_fluid(test_data::real_fluid_cases[0]);  // methane PC
    in.density().clear();
    const AutomaticStart vapour_only = automatic_start(in, controlled_fit_options());
    ASSERT_FALSE(vapour_only.ranked.empty());
    EXPECT_TRUE(std::isfinite(vapour_only.ranked.front().sum_of_squares));
    for (double x : vapour_only.best()) EXPECT_TRUE(std::isfinite(x));

    RunInputs empty;
    empty.model = in.model;
    empty.solve = in.solve;
    const AutomaticStart none = automatic_start(empty, controlled_fit_options());
    ASSERT_FALSE(none.ranked.empty());
    for (double x : none.best()) EXPECT_TRUE(std::isfinite(x));
}

// Data a start cannot be made from well (units off by 1000, values that
// are not numbers, a negative HR temperature parameter) still give finite
// candidates inside the box and no exception.
TEST(AutomaticStart, OddDataGiveFiniteCandidates) {
    const RunInputs good = test_data::load_real_fluid(test_data::real_fluid_cases[6]);  // methane HR
    std::vector<RunInputs> odd(3, good);
    for (DataPoint& p : odd[0].vapour()) p.value *= 1000.0;   // Pa
    for (DataPoint& p : odd[0].density()) p.value *= 1000.0;  // mol/L
    odd[1].vapour()[3].value = std::nan("");
    odd[1].density()[5].T = -1.0;
    odd[1].density()[7].value = 0.0;
    odd[2].start[e_ii_index] = -500.0;
    const FitOptions options = controlled_fit_options();
    for (const RunInputs& in : odd) {
        const AutomaticStart start = automatic_start(in, options);
        ASSERT_FALSE(start.ranked.empty());
        EXPECT_TRUE(std::isfinite(start.critical.Tc_K));
        for (const StartCandidate& c : start.ranked)
            for (int j : {v00_index, u0_index, m_index}) {
                EXPECT_TRUE(std::isfinite(c.X[j]));
                EXPECT_GT(c.X[j], options.bounds->lower[j]);
                EXPECT_LT(c.X[j], options.bounds->upper[j]);
            }
    }
}

TEST(AutomaticStart, DistinctStartsBeginWithTheBestAndDiffer) {
    const RunInputs in = test_data::load_real_fluid(test_data::real_fluid_cases[7]);  // hexane HR
    const FitOptions options = controlled_fit_options();
    const AutomaticStart start = automatic_start(in, options);
    const std::vector<ParameterVector> starts = distinct_starts(start, in, options.fixed, 4);
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_EQ(starts.front(), start.best());
    for (size_t i = 0; i < starts.size(); ++i)
        for (size_t k = i + 1; k < starts.size(); ++k) {
            double largest = 0.0;
            for (int j : {v00_index, u0_index, m_index})
                largest = std::max(largest, std::fabs(starts[i][j] - starts[k][j]) /
                                                std::max(std::fabs(starts[i][j]), std::fabs(starts[k][j])));
            EXPECT_GT(largest, 0.15);
        }
    // More asked than there are candidates: all of them, best first.
    const std::vector<ParameterVector> every = distinct_starts(start, in, options.fixed, 1000);
    EXPECT_EQ(every.size(), start.ranked.size());
}

// The automatic start of every real-fluid deck, fitted once with the command
// line's bounded fit, reaches the optimum of an 8-start fit from the
// published set (sum of squares within 1e-6 relative).
class AutomaticStartFit : public ::testing::TestWithParam<Case> {};

TEST_P(AutomaticStartFit, ReachesThePublishedStartsOptimum) {
    const Case& c = GetParam();
    const RunInputs in = test_data::load_real_fluid(c);
    ASSERT_FALSE(in.vapour().empty()) << "data file missing: " << c.data_file;
    const FitOptions bounded = controlled_fit_options();
    FitOptions reference = bounded;
    reference.starts = 8;
    const double best = fitted_sum_of_squares(in, c.start(), reference);
    const AutomaticStart start = automatic_start(in, bounded);
    const double automatic = fitted_sum_of_squares(in, start.best(), bounded);
    EXPECT_LE(automatic, best * (1.0 + 1e-6)) << start.ranked.front().origin;
    EXPECT_GE(automatic, best * (1.0 - 1e-6)) << start.ranked.front().origin;
}

INSTANTIATE_TEST_SUITE_P(RealFluids, AutomaticStartFit, ::testing::ValuesIn(test_data::real_fluid_cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Polar models: carbon dioxide with the example deck's quadrupole (4.4
// debye*A on 5 % of the segments, the deck's start 7.5 cm^3/mol, 150 K, 2.5),
// acetone with a dipole of 2.88 debye on a fifth of them (Gross and Vrabec's
// set as the start).
TEST(AutomaticStartFit, PolarModelsReachTheOptimumOfTheirLiteratureStart) {
    struct PolarCase {
        Case fluid;
        PolarTerm polar;
        double moment, xp;
        ParameterVector literature;
    };
    const PolarCase cases[] = {
        {test_data::real_fluid_cases[2], PolarTerm::quadrupolar, 4.4, 0.05, {7.5, 150.0, 2.5, 0.0, 0.0}},
        {test_data::real_fluid_cases[3], PolarTerm::dipolar, 2.88, 0.2, {14.94786, 232.99, 2.7447, 0.0, 0.0}},
    };
    for (const PolarCase& c : cases) {
        SCOPED_TRACE(c.fluid.name);
        RunInputs in = test_data::load_real_fluid(c.fluid);
        { ModelSpec terms_ = model_spec(in); terms_.polar = c.polar; set_model(in, terms_); }
        { ModelSpec terms_ = model_spec(in); terms_.moment = c.moment; set_model(in, terms_); }
        { ModelSpec terms_ = model_spec(in); terms_.xp = c.xp; set_model(in, terms_); }
        const FitOptions bounded = controlled_fit_options();
        FitOptions reference = bounded;
        reference.starts = 8;
        const double best = fitted_sum_of_squares(in, c.literature, reference);
        const AutomaticStart start = automatic_start(in, bounded);
        EXPECT_NEAR(fitted_sum_of_squares(in, start.best(), bounded), best, 1e-6 * best);
    }
}

// Carbon dioxide (HR) from its 15 highest temperatures: the best candidate
// alone ends in a poorer optimum (7 times the sum of squares); the four
// distinct best candidates, each fitted once, reach the best.
TEST(AutomaticStartFit, DistinctCandidatesReachWhatTheBestAloneMisses) {
    const Case& c = test_data::real_fluid_cases[8];
    RunInputs in = test_data::load_real_fluid(c);
    for (DataSet& s : in.sets)
        if (s.points.size() == 25) s.points.erase(s.points.begin(), s.points.begin() + 10);
    const FitOptions bounded = controlled_fit_options();
    FitOptions reference = bounded;
    reference.starts = 8;
    const double best = fitted_sum_of_squares(in, c.start(), reference);
    const AutomaticStart start = automatic_start(in, bounded);
    EXPECT_GT(fitted_sum_of_squares(in, start.best(), bounded), 2.0 * best);

    FitOptions four = bounded;
    four.starts = 4;
    std::ostringstream console;
    const AutomaticFit automatic = fit_from_automatic_start(in, four, console);
    EXPECT_NEAR(automatic.fit.sum_of_squares, best, 1e-6 * best);
    const std::vector<ParameterVector> starts = distinct_starts(automatic.start, in, four.fixed, 4);
    const StartSummary& summary = automatic.fit.starts;
    EXPECT_EQ(summary.starts, 4);
    EXPECT_GT(summary.best_start, 0);  // not the best candidate's
    EXPECT_EQ(automatic.fit.start, starts[static_cast<size_t>(summary.best_start)]);
    EXPECT_EQ(summary.reached_best + static_cast<int>(summary.elsewhere.size()), 4);
    EXPECT_GE(summary.elsewhere.size(), 1u);
    EXPECT_TRUE(automatic.fit.diagnosis.empty());
}

// More starts than candidates: the rest spread around the best. A fixed
// segment number leaves three candidates for methane.
TEST(AutomaticStartFit, MoreStartsThanCandidatesSpreadAroundTheBest) {
    RunInputs in = test_data::load_real_fluid(test_data::real_fluid_cases[0]);  // methane PC
    set_start(in, FitParameters{21.6392, 150.03, 1.0, 0.0, 0.0});
    FitOptions options = controlled_fit_options();
    options.fixed[m_index] = true;
    options.starts = 5;
    std::ostringstream console;
    const AutomaticFit automatic = fit_from_automatic_start(in, options, console);
    EXPECT_EQ(automatic.start.ranked.size(), 3u);
    EXPECT_EQ(automatic.fit.starts.starts, 5);
    EXPECT_EQ(automatic.fit.starts.reached_best, 5);
    EXPECT_EQ(automatic.fit.X[m_index], 1.0);
    FitOptions reference = controlled_fit_options();
    reference.fixed[m_index] = true;
    reference.starts = 8;
    const double best = fitted_sum_of_squares(in, to_vector(in.start), reference);
    EXPECT_NEAR(automatic.fit.sum_of_squares, best, 1e-6 * best);

    options.weight_p = 0.0;
    EXPECT_THROW(fit_from_automatic_start(in, options, console), std::invalid_argument);
}
