#include <gtest/gtest.h>

#include <cmath>

#include "eos/constants.hpp"
#include "equilibrium/critical_point.hpp"

using namespace vlefit;

namespace {

struct Fluid {
    const char* name;
    int dispersion_kind;  // 0: HR, 1: PC
    int association;
    int site_count;
    double m, v00, u0_K, e_ii_K, kappa, epsilon_K;
    double T_guess_K;     // e.g. the highest temperature of a data set
    double Tc_low_K, Tc_high_K;  // where the model's Tc is expected
};

// Published or fitted parameters. Fits to data away from the critical region
// put the model's Tc above the real one (methane 190.56 K, n-hexane 507.82 K,
// methanol 512.6 K); found: 191.40, 519.33, 531.53 and 528.76 K.
const Fluid fluids[] = {
    {"PC methane", 1, 0, 0, 1.0, 21.6392, 150.03, 0.0, 0.0, 0.0, 180.0, 190.56, 195.0},
    {"PC n-hexane", 1, 0, 0, 3.0576, 23.33626, 236.77, 0.0, 0.0, 0.0, 480.0, 507.82, 525.0},
    {"PC methanol 2B", 1, 1, 2, 1.5255, 14.35063, 188.9, 0.0, 0.035176, 2899.5, 490.0, 512.6, 540.0},
    {"HR n-hexane", 0, 0, 0, 4.724, 12.475, 202.72, 10.0, 0.0, 0.0, 480.0, 507.82, 540.0},
};

EosModel model_of(const Fluid& fluid) {
    ModelSpec terms;
    terms.dispersion = fluid.dispersion_kind == 0 ? Dispersion::hr : Dispersion::pc;
    terms.association =
        fluid.association == 1 ? static_cast<AssociationScheme>(fluid.site_count) : AssociationScheme::none;
    terms.e_ii_K = fluid.e_ii_K;
    return EosModel(terms, SegmentParameters{fluid.v00, fluid.u0_K, fluid.m, fluid.kappa, fluid.epsilon_K});
}

// Pressure in kPa at a molar density in mol/cm^3, written out here rather
// than taken from the code under test.
double pressure_kPa(const EosModel& model, double T_K, double rho_mol_per_cc) {
    const double sigma3 = model.sigma_A * model.sigma_A * model.sigma_A;
    const double rho_star = rho_mol_per_cc * sigma3 * constants::avogadro_e24;
    const double z = 1.0 + eos_residual(model, T_K, rho_star).z_res;
    return z * rho_mol_per_cc * constants::gas_constant_cc_atm * T_K * constants::kpa_per_atm;
}

struct Derivatives {
    double dp, d2p;  // kPa cm^3/mol, kPa (cm^3/mol)^2
};

// Seven-point central differences with a step of 3e-3 rho, independent of the
// five-point formula of the solve.
Derivatives pressure_derivatives(const EosModel& model, double T_K, double rho) {
    const double h = 3e-3 * rho;
    double p[7];
    for (int k = -3; k <= 3; ++k) p[k + 3] = pressure_kPa(model, T_K, rho + k * h);
    const double dp = (-p[0] + 9.0 * p[1] - 45.0 * p[2] + 45.0 * p[4] - 9.0 * p[5] + p[6]) / (60.0 * h);
    const double d2p = (2.0 * p[0] - 27.0 * p[1] + 270.0 * p[2] - 490.0 * p[3] + 270.0 * p[4] -
                        27.0 * p[5] + 2.0 * p[6]) /
                       (180.0 * h * h);
    return {dp, d2p};
}

class CriticalPointTest : public ::testing::TestWithParam<Fluid> {};

TEST_P(CriticalPointTest, BothConditionsHoldAndTcIsWhereExpected) {
    const Fluid& fluid = GetParam();
    const EosModel model = model_of(fluid);
    const CriticalPoint cp = model_critical_point(model, fluid.T_guess_K);
    ASSERT_TRUE(cp.found()) << fluid.name;

    EXPECT_GT(cp.T_K, fluid.Tc_low_K) << fluid.name;
    EXPECT_LT(cp.T_K, fluid.Tc_high_K) << fluid.name;
    EXPECT_GT(cp.eta, 0.05) << fluid.name;
    EXPECT_LT(cp.eta, 0.25) << fluid.name;

    const double p = pressure_kPa(model, cp.T_K, cp.rho_mol_per_cc);
    EXPECT_NEAR(cp.p_kPa, p, 1e-12 * p) << fluid.name;
    const double sigma3 = model.sigma_A * model.sigma_A * model.sigma_A;
    EXPECT_NEAR(cp.rho_mol_per_cc, cp.rho_star / (sigma3 * 0.602252), 1e-14 * cp.rho_mol_per_cc);

    const double rho = cp.rho_mol_per_cc;
    const Derivatives d = pressure_derivatives(model, cp.T_K, rho);
    EXPECT_LE(std::abs(d.dp), 1e-8 * p / rho) << fluid.name << " dp/drho " << d.dp * rho / p;
    EXPECT_LE(std::abs(d.d2p), 1e-8 * p / (rho * rho))
        << fluid.name << " d2p/drho2 " << d.d2p * rho * rho / p;
}

TEST_P(CriticalPointTest, LoopBelowTcAndNoneAbove) {
    const Fluid& fluid = GetParam();
    const EosModel model = model_of(fluid);
    const CriticalPoint cp = model_critical_point(model, fluid.T_guess_K);
    ASSERT_TRUE(cp.found()) << fluid.name;

    EXPECT_TRUE(has_van_der_waals_loop(model, 0.999 * cp.T_K)) << fluid.name;
    EXPECT_FALSE(has_van_der_waals_loop(model, 1.001 * cp.T_K)) << fluid.name;

    // The same with the test's own derivative: at 0.999 Tc the isotherm falls
    // at the critical density; at 1.001 Tc it rises at every density up to
    // twice the critical one, and most weakly near it.
    const double rho_c = cp.rho_mol_per_cc;
    EXPECT_LT(pressure_derivatives(model, 0.999 * cp.T_K, rho_c).dp, 0.0) << fluid.name;
    for (double x = 0.05; x <= 2.0; x += 0.01) {
        EXPECT_GT(pressure_derivatives(model, 1.001 * cp.T_K, x * rho_c).dp, 0.0)
            << fluid.name << " at " << x << " rho_c";
    }
}

TEST_P(CriticalPointTest, SameAnswerFromGuessesFarBelowAndAbove) {
    const Fluid& fluid = GetParam();
    const EosModel model = model_of(fluid);
    const CriticalPoint reference = model_critical_point(model, fluid.T_guess_K);
    for (double factor : {0.6, 1.5}) {
        const CriticalPoint cp = model_critical_point(model, factor * fluid.T_guess_K);
        ASSERT_TRUE(cp.found()) << fluid.name << " guess factor " << factor;
        EXPECT_NEAR(cp.T_K, reference.T_K, 1e-7 * reference.T_K) << fluid.name;
        EXPECT_NEAR(cp.rho_star, reference.rho_star, 1e-5 * reference.rho_star) << fluid.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Fluids, CriticalPointTest, ::testing::ValuesIn(fluids),
                         [](const ::testing::TestParamInfo<Fluid>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

TEST(CriticalPoint, NoLoopWithinTheBracketIsReported) {
    EosModel model = model_of(fluids[0]);
    CriticalPointSettings settings;
    settings.bracket_steps = 2;  // from 1000 K down to 826 K only
    const CriticalPoint cp = model_critical_point(model, 1000.0, settings);
    EXPECT_EQ(cp.status, CriticalPointStatus::no_loop_found);
    EXPECT_FALSE(cp.found());
}

}  // namespace

namespace {

// HR methane fitted to saturation data from 92 to 175 K
// (tests/data/methane_hr_whole_range.TXT): the model has a second van der
// Waals loop at packing fractions 0.59 to 0.70, above the fluid's, that lasts
// up to about 250 K. The critical point is the end of the coexistence curve
// through the data, near 190.8 K, never that loop's.
const Fluid methane_hr_whole_range{"HR methane whole range", 0, 0, 0, 0.9602587193814411,
                                   22.54119140522164, 195.7540828895319, 1.0, 0.0, 0.0,
                                   175.31888, 190.0, 192.0};

TEST(CriticalPoint, SpuriousDenseLoopIsNotTheCriticalPoint) {
    const EosModel model = model_of(methane_hr_whole_range);
    // The dense loop is there well above the real critical temperature.
    CriticalPointSettings dense;
    dense.eta_min = 0.55;
    dense.eta_log_end = 0.56;
    dense.eta_max = 0.72;
    ASSERT_TRUE(has_van_der_waals_loop(model, 240.0, dense));

    for (double guess : {175.31888, 120.0, 250.0}) {
        const CriticalPoint cp = model_critical_point(model, guess);
        ASSERT_TRUE(cp.found()) << guess;
        EXPECT_NEAR(cp.T_K, 190.82, 0.01) << guess;
        EXPECT_NEAR(cp.p_kPa, 4726.0, 1.0) << guess;
        EXPECT_NEAR(cp.rho_mol_per_cc, 0.01077, 1e-5) << guess;
        EXPECT_LT(cp.eta, constants::close_packing) << guess;
        EXPECT_NEAR(cp.eta, 0.170, 0.005) << guess;
        // Both conditions with the test's own seven-point differences.
        const double p = pressure_kPa(model, cp.T_K, cp.rho_mol_per_cc);
        const double rho = cp.rho_mol_per_cc;
        const Derivatives d = pressure_derivatives(model, cp.T_K, rho);
        EXPECT_LE(std::abs(d.dp), 1e-8 * p / rho) << guess;
        EXPECT_LE(std::abs(d.d2p), 1e-8 * p / (rho * rho)) << guess;
    }
}

// The polish's conditions and the independent check's agree at the answer
// of every model of the table, analytic and differenced alike.
TEST(CriticalPoint, BothDerivativeEstimatesMeetTheConditions) {
    for (const Fluid& fluid : fluids) {
        const EosModel model = model_of(fluid);
        const CriticalPoint cp = model_critical_point(model, fluid.T_guess_K);
        ASSERT_TRUE(cp.found()) << fluid.name;
        for (double c : {cp.dp_scaled, cp.d2p_scaled, cp.dp_check_scaled, cp.d2p_check_scaled})
            EXPECT_LE(std::abs(c), 1e-9) << fluid.name;
        // 1 % off the critical density, the second condition fails clearly.
        const CriticalConditions off =
            critical_conditions(model, cp.T_K, 1.01 * cp.rho_star, CriticalPointSettings{}, true);
        EXPECT_GT(std::abs(off.d2p), 1e-4) << fluid.name;
    }
}

}  // namespace
