// The interaction parameters of every pair of a mixture fitted at once:
// synthetic data of every kind made by the model at known k_ij fitted back,
// the standard errors and correlations, held pairs, refused inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mixture/flash.hpp"
#include "mixture/kij_fit.hpp"
#include "mixture_fluids.hpp"

using namespace vlefit;
using namespace vlefit::mixture_test;

namespace {

// Makes equilibrium data with the PC-SAFT model at known interaction parameters and checks that
// fit_mixture_interactions recovers them from other starting values. The ternary tests share one
// path: true_k goes into a mixture, synthetic turns that into data, and the fit receives a second
// mixture built without true_k together with the list from pairs_from_zero. The tests then change
// copies of those pairs or data to hold a pair, add a coefficient or provoke a refusal. The
// liquid-liquid test builds its own binary and tie lines instead. Because the data are exact, the
// tolerances measure the solver and not scatter in the data.
const std::vector<const PcFluid*> ternary = {&methane, &ethane, &n_hexane};
// A symmetric 3 x 3 matrix in the order of ternary, pair i, j at i * 3 + j, with a zero diagonal.
// Entry 0 * 3 + 2 = 2 is 0.025 for methane and n-hexane, and so is its mirror at 2 * 3 + 0 = 6; a
// changed value must be changed in both places and in the tests' expected numbers.
const std::vector<double> true_k = {0.0, 0.012, 0.025, 0.012, 0.0, -0.008, 0.025, -0.008, 0.0};

// The order here is the order of the results: r.kij[1] and, with one coefficient per pair,
// r.parameters[1] belong to methane-n-hexane. The tests also index the list to change one pair, so
// reordering it breaks them. The closing false leaves a pair free to be fitted.
std::vector<PairSetting> pairs_from_zero() {
    return {{0, 1, "methane-ethane", KijForm::constant, {}, false},
            {0, 2, "methane-n-hexane", KijForm::constant, {}, false},
            {1, 2, "ethane-n-hexane", KijForm::constant, {}, false}};
}

// Bubble pressures (with y on every other point), bubble temperatures and
// dew pressures of the model at the true k_ij.
std::vector<MixtureDatum> synthetic(const PcSaftMixture& mix) {
    std::vector<MixtureDatum> data;
    int line = 2;
    // Each row must sum to 1, since the fit refuses a liquid composition that does not.
    const std::vector<std::vector<double>> liquids = {
        {0.1, 0.3, 0.6}, {0.2, 0.2, 0.6}, {0.05, 0.6, 0.35}, {0.15, 0.45, 0.4}, {0.25, 0.05, 0.7}};
    for (double T : {230.0, 270.0}) {
        for (std::size_t k = 0; k < liquids.size(); ++k) {
            const SaturationSearch s = bubble_pressure(mix, T, liquids[k]);
            EXPECT_EQ(s.status, SaturationSearchStatus::solved) << s.message;
            MixtureDatum d;
            d.kind = MixtureDatumKind::bubble_pressure;
            d.T_K = T;
            d.p_kPa = s.first().p_kPa;
            d.x = liquids[k];
            // k = 0, 2 and 4 keep their vapour composition, so 6 of the 10 bubble pressures carry
            // y. A point with y left empty adds only its pressure residual.
            if (k % 2 == 0) d.y = s.first().y;
            d.file = "synthetic.csv";
            d.line = line++;
            data.push_back(d);
        }
    }
    {
        // Here the pressure is given and the temperature is the solved value, the reverse of the
        // points above. It brings the set to 11 points.
        const SaturationSearch s = bubble_temperature(mix, 1000.0, liquids[0]);
        EXPECT_EQ(s.status, SaturationSearchStatus::solved) << s.message;
        MixtureDatum d;
        d.kind = MixtureDatumKind::bubble_temperature;
        d.T_K = s.first().T_K;
        d.p_kPa = 1000.0;
        d.x = liquids[0];
        d.y = s.first().y;
        d.line = line++;
        data.push_back(d);
    }
    return data;
}

TEST(MixtureKijFit, ATernaryKijMatrixIsFittedBackFromTheModelsOwnData) {
    const PcSaftMixture truth = pc_saft_mixture_of(ternary, true_k);
    const std::vector<MixtureDatum> data = synthetic(truth);
    const MixtureFitResult r = fit_mixture_interactions(pc_saft_mixture_of(ternary), data, pairs_from_zero());
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_TRUE(r.report);
    EXPECT_EQ(r.report->outcome, LeastSquaresStatus::converged);
    EXPECT_TRUE(r.usable());
    ASSERT_EQ(r.kij.size(), 3u);
    EXPECT_NEAR(r.kij[0].a, 0.012, 1e-6);
    EXPECT_NEAR(r.kij[1].a, 0.025, 1e-6);
    EXPECT_NEAR(r.kij[2].a, -0.008, 1e-6);
    // The model that made the data can reproduce them, so what remains at the optimum is only
    // solver and rounding error.
    EXPECT_LT(r.sum_of_squares, 1e-16);
    ASSERT_EQ(r.parameters.size(), 3u);
    EXPECT_EQ(r.parameters[1].pair, "methane-n-hexane");
    EXPECT_EQ(r.parameters[1].name, "kij");
    std::printf("ternary fit: %d iterations, %ld EoS calls, AAD p %.3g %%\n", r.report->iterations, r.eos_calls,
                r.aad_p_percent.value_or(NAN));
}

// Gross and Sadowski 2002's cyclohexane, whose mixture with methanol splits
// into two liquids below about 320 K with k_ij near 0.05.
const PcFluid cyclohexane{"cyclohexane", 2.5303, 3.8499, 278.11, AssociationScheme::none, 0.0, 0.0};

TEST(MixtureKijFit, LiquidLiquidTieLinesGiveBackATemperatureDependentParameter) {
    const InteractionParameter truth{0.03, 6.573};  // 0.051 at 313 K
    const PcSaftMixture mix = pc_saft_mixture_of({&methanol, &cyclohexane});
    const PcSaftMixture true_mix = with_pair_interaction(mix, 0, 1, truth);
    std::vector<MixtureDatum> data;
    for (double T : {295.0, 305.0, 313.0}) {
        // An equal feed at each temperature lies between the two liquids. The status is asserted
        // before phases[0] and phases[1] are read, as a flash that found one phase would have no
        // second entry to index.
        const FlashResult f = tp_flash(true_mix, T, 101.325, {0.5, 0.5});
        ASSERT_EQ(f.status, FlashStatus::liquid_liquid) << T << " " << f.message;
        MixtureDatum d;
        d.kind = MixtureDatumKind::liquid_liquid;
        d.T_K = T;
        d.x_liquid1 = f.phases[1].x;  // the data's order need not be the flash's
        d.x_liquid2 = f.phases[0].x;
        data.push_back(d);
    }
    // The start gives k_ij = 0.05 at all three temperatures, against true values from 0.03 + 6.573
    // / 295 = 0.0523 down to 0.0510 at 313 K, close enough for the model to split from the first
    // evaluation.
    const std::vector<PairSetting> pairs = {{0, 1, "methanol-cyclohexane", KijForm::inverse_T, {0.05, 0.0}, false}};
    // (From a start where the model has one liquid, a tie line has no
    // residual that points the way: the start must split every point.)
    const MixtureFitResult r = fit_mixture_interactions(mix, data, pairs);
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_TRUE(r.usable());
    EXPECT_NEAR(r.kij[0].a, truth.a, 1e-6);
    EXPECT_NEAR(r.kij[0].b_K, truth.b_K, 1e-3);
    ASSERT_EQ(r.parameters.size(), 2u);
    EXPECT_EQ(r.parameters[1].name, "kij_b_K");
    ASSERT_EQ(r.correlations.size(), 2u);
    EXPECT_NEAR(r.correlations[0][0], 1.0, 1e-12);
    // Raising a by 0.001 is almost undone by lowering b by 0.3 K, since 0.3 / 304 is about 0.001
    // across this narrow range. The two errors therefore run strongly against each other.
    EXPECT_LT(r.correlations[0][1], -0.9);  // a and b/T trade off over 18 K
    // Compared exactly: the matrix has to be symmetric to the last bit, not merely within a
    // tolerance.
    EXPECT_EQ(r.correlations[0][1], r.correlations[1][0]);
}

// A coefficient whose answer is 0: lmdif's difference step must not shrink
// with it (a step relative to b alone left the fit at its iteration limit,
// b near 4e-5 K and the Jacobian noise).
TEST(MixtureKijFit, ACoefficientNearZeroStillConverges) {
    const PcSaftMixture truth = pc_saft_mixture_of(ternary, true_k);
    std::vector<MixtureDatum> data = synthetic(truth);
    // In the dew points y is the given composition and x the solved one. The sets of y differ from
    // the bubble points' vapours and add other temperatures and pressures to the fit.
    for (const std::vector<double>& y : {std::vector<double>{0.6, 0.3, 0.1}, std::vector<double>{0.4, 0.4, 0.2}}) {
        const SaturationSearch s = dew_temperature(truth, 2000.0, y);
        ASSERT_EQ(s.status, SaturationSearchStatus::solved) << s.message;
        MixtureDatum d;
        d.kind = MixtureDatumKind::dew_temperature;
        d.T_K = s.first().T_K;
        d.p_kPa = 2000.0;
        d.y = y;
        d.x = s.first().x;
        data.push_back(d);
    }
    for (const std::vector<double>& y : {std::vector<double>{0.5, 0.3, 0.2}, std::vector<double>{0.3, 0.5, 0.2}}) {
        const SaturationSearch s = dew_pressure(truth, 270.0, y);
        ASSERT_EQ(s.status, SaturationSearchStatus::solved) << s.message;
        MixtureDatum d;
        d.kind = MixtureDatumKind::dew_pressure;
        d.T_K = 270.0;
        d.p_kPa = s.first().p_kPa;
        d.y = y;
        data.push_back(d);
    }
    std::vector<PairSetting> pairs = pairs_from_zero();
    // The data were made with a constant -0.008 for this pair, so the true b is 0. The parameters
    // then number 1 + 1 + 2 = 4, and index 3 is this b.
    pairs[2].form = KijForm::inverse_T;
    const MixtureFitResult r = fit_mixture_interactions(pc_saft_mixture_of(ternary), data, pairs);
    ASSERT_TRUE(r.report);
    EXPECT_EQ(r.report->outcome, LeastSquaresStatus::converged);
    // Convergence alone would not show a fit that creeps towards zero in ever smaller steps; the
    // bound on iterations does.
    EXPECT_LT(r.report->iterations, 20);
    EXPECT_NEAR(r.kij[2].a, -0.008, 1e-6);
    EXPECT_NEAR(r.kij[2].b_K, 0.0, 1e-3);
    EXPECT_NEAR(r.kij[0].a, 0.012, 1e-6);
    ASSERT_EQ(r.parameters.size(), 4u);
    EXPECT_TRUE(r.parameters[3].standard_error);
}

TEST(MixtureKijFit, AHeldPairIsOnlyEvaluatedAndTheOthersAreFitted) {
    const PcSaftMixture truth = pc_saft_mixture_of(ternary, true_k);
    const std::vector<MixtureDatum> data = synthetic(truth);
    std::vector<PairSetting> pairs = pairs_from_zero();
    // Held at its true value. Any other value would push the error into the two free pairs, and
    // they would miss their 1e-6 tolerances.
    pairs[2].start = {-0.008, 0.0};
    pairs[2].fixed = true;
    const MixtureFitResult r = fit_mixture_interactions(pc_saft_mixture_of(ternary), data, pairs);
    ASSERT_TRUE(r.usable()) << r.error;
    EXPECT_NEAR(r.kij[0].a, 0.012, 1e-6);
    EXPECT_NEAR(r.kij[1].a, 0.025, 1e-6);
    // Exact equality, because a held value must come through the fit untouched.
    EXPECT_EQ(r.kij[2].a, -0.008);
    EXPECT_FALSE(r.parameters[2].fitted);
    EXPECT_FALSE(r.parameters[2].standard_error);
    // A held pair keeps its place in parameters, marked as not fitted, but has no row in the
    // correlations and costs no degree of freedom.
    EXPECT_EQ(r.correlations.size(), 2u);
    EXPECT_EQ(r.degrees_of_freedom, r.observations - 2);

    // Every pair held: the data evaluated, nothing fitted.
    for (PairSetting& p : pairs) p.fixed = true;
    // The first two pairs are now held at their starts and not at the true 0.012 and 0.025. Each
    // point still solves, but the pressures deviate, which is why the AAD must exceed 0.01 %.
    const MixtureFitResult e = fit_mixture_interactions(pc_saft_mixture_of(ternary), data, pairs);
    EXPECT_FALSE(e.fitted);
    EXPECT_FALSE(e.report);
    EXPECT_EQ(e.solved_points, static_cast<int>(data.size()));
    EXPECT_GT(e.aad_p_percent.value(), 0.01);
}

TEST(MixtureKijFit, TheFitsWorkIsBounded) {
    EXPECT_EQ(mixture_fit_eos_call_budget(10), 8'000'000L);
    const std::vector<MixtureDatum> data = synthetic(pc_saft_mixture_of(ternary, true_k));
    MixtureFitSettings settings;
    settings.eos_call_budget = 50'000;  // less than the first residual vector's
    const MixtureFitResult r = fit_mixture_interactions(pc_saft_mixture_of(ternary), data, pairs_from_zero(), settings);
    // Running out of budget is not a refusal: the report exists and names the stop, while usable()
    // is false.
    ASSERT_TRUE(r.report);
    EXPECT_EQ(r.report->outcome, LeastSquaresStatus::stopped_by_caller);
    EXPECT_EQ(r.stop, KijFitStop::budget_spent);
    EXPECT_EQ(r.eos_call_budget, 50'000);
    EXPECT_FALSE(r.usable());
    EXPECT_FALSE(r.parameters[0].standard_error);  // no optimum
    EXPECT_TRUE(r.correlations.empty());
}

TEST(MixtureKijFit, RefusesWhatCannotBeFitted) {
    const PcSaftMixture mix = pc_saft_mixture_of(ternary);
    const std::vector<MixtureDatum> data = synthetic(pc_saft_mixture_of(ternary, true_k));
    MixtureDatum bubble = data[0];
    // Without y each copy gives one residual, so two copies give 2 against 3 free parameters.
    bubble.y.clear();
    struct Case {
        std::vector<MixtureDatum> data;
        std::vector<PairSetting> pairs;
        const char* error;
    };
    std::vector<PairSetting> outside = pairs_from_zero();
    // Valid indices for three components are 0 to 2.
    outside[1].j = 3;
    std::vector<PairSetting> twice = pairs_from_zero();
    // Indices 1, 0 name the same pair as 0, 1, so the order of the two does not hide a duplicate.
    twice[2] = {1, 0, "ethane-methane", KijForm::constant, {}, false};
    MixtureDatum wrong = data[0];
    // These sum to 1.2. The file name is still the one copied from data[0], and the line set below
    // replaces its line, so the message can be checked for both.
    wrong.x = {0.5, 0.6, 0.1};
    wrong.line = 7;
    const Case cases[] = {
        {{}, pairs_from_zero(), "there are no mixture data to fit"},
        {data, outside, "the pair methane-n-hexane does not name two components of the mixture"},
        {data, twice, "the pair ethane-methane is given twice"},
        {{bubble, bubble}, pairs_from_zero(), "fewer residuals (2) than fitted parameters (3): give more points"},
        {{wrong}, pairs_from_zero(), "synthetic.csv, line 7: the liquid composition must be 3 mole fractions within 0 "
                                     "to 1 summing to 1"},
    };
    for (const Case& c : cases) {
        const MixtureFitResult r = fit_mixture_interactions(mix, c.data, c.pairs);
        // The whole text is compared, so rewording a message in the fit means changing it here
        // too. The empty points show that the refusal comes before any datum is evaluated.
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.points.empty());
    }
}

}  // namespace
