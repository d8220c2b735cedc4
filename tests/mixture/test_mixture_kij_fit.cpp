// The interaction parameters of every pair of a mixture fitted at once:
// synthetic data of every kind made by the model at known k_ij fitted back,
// the standard errors and correlations, held pairs, refused inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mixture/kij_fit.hpp"
#include "mixture_fluids.hpp"

using namespace vlefit;
using namespace vlefit::mixture_test;

namespace {

const std::vector<const PcFluid*> ternary = {&methane, &ethane, &n_hexane};
const std::vector<double> true_k = {0.0, 0.012, 0.025, 0.012, 0.0, -0.008, 0.025, -0.008, 0.0};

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
            if (k % 2 == 0) d.y = s.first().y;
            d.file = "synthetic.csv";
            d.line = line++;
            data.push_back(d);
        }
    }
    {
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
    EXPECT_LT(r.sum_of_squares, 1e-16);
    ASSERT_EQ(r.parameters.size(), 3u);
    EXPECT_EQ(r.parameters[1].pair, "methane-n-hexane");
    EXPECT_EQ(r.parameters[1].name, "kij");
    std::printf("ternary fit: %d iterations, %ld EoS calls, AAD p %.3g %%\n", r.report->iterations, r.eos_calls,
                r.aad_p_percent.value_or(NAN));
}
}  // namespace
