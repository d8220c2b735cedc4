// The derivatives of a_res and z_res with respect to the parameters at fixed
// temperature and molar density (residual_parameter_derivatives): for every
// term of the first family (HR and PC dispersion, the association schemes,
// the dipolar and quadrupolar terms) against central differences of the
// model rebuilt at shifted parameters, for every parameter at once and for
// the three- and five-parameter masks of a fit; their values are the plain
// evaluation's. SAFT-VR Mie gives none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "eos/eos.hpp"
#include "models/fluid_model.hpp"
#include "models/saft/family.hpp"

using namespace vlefit;

namespace {

struct Case {
    const char* name;
    OptionChoices options;  // dispersion (PC, HR), association (none, 2B, 3B, 4C), polar (none, dipolar, quadrupolar)
    ParameterValues values;  // v00, u0, m, kappa, epsilon, moment, xp, e_ii
    double T_K, rho_liquid, rho_vapour;  // mol/cm^3
};

const Case cases[] = {
    {"methane PC", {0, 0, 0, 0}, {13.2, 149.0, 1.0, 0, 0, 0, 0, 0}, 150.0, 0.024, 0.0003},
    {"hexane HR", {1, 0, 0, 0}, {14.2, 212.0, 4.35, 0, 0, 0, 0, 10.0}, 300.0, 0.0075, 0.0001},
    {"methanol PC 2B", {0, 1, 0, 0}, {9.4, 183.4, 2.33, 0.0928, 2424.0, 0, 0, 0}, 300.0, 0.024, 0.00001},
    {"ethanol PC 3B", {0, 2, 0, 0}, {13.7, 198.2, 2.38, 0.0324, 2653.0, 0, 0, 0}, 320.0, 0.016, 0.00002},
    {"water PC 4C", {0, 3, 0, 0}, {5.0, 300.0, 1.2, 0.03, 2000.0, 0, 0, 0}, 350.0, 0.05, 0.00002},
    {"dipolar PC", {0, 0, 1, 0}, {16.0, 200.0, 2.5, 0, 0, 1.8, 0.3, 0}, 300.0, 0.012, 0.0002},
    {"CO2 PC quadrupolar", {0, 0, 2, 0}, {7.48, 150.0, 2.5, 0, 0, 4.4, 0.4, 0}, 250.0, 0.023, 0.001},
};

// a_res and z_res at (T, rho) of the model at `values`, in long double (the
// association term's cancellation-free forms at every density: the double
// closed forms' rounding of eps/y would be most of a difference's error).
ResidualPropertiesT<long double> at(const Case& c, const ParameterValues& values, double rho) {
    const EosModel model = saft::make_model(c.options, values);
    const long double sigma = model.sigma_A;
    const long double rho_star = static_cast<long double>(rho) * ((sigma * sigma) * sigma) * constants::avogadro_e24;
    return eos_residual(EosStateT<long double>(model, static_cast<long double>(c.T_K)), rho_star);
}

void expect_derivatives(const Case& c, double rho, const ParameterMask& mask) {
    ModelChoice choice;
    choice.options = c.options;
    const FluidModel model = make_fluid_model(choice, c.values);
    const FluidState state(model, c.T_K);
    ParameterDerivatives d;
    residual_parameter_derivatives(state, &rho, 1, mask, &d);
    ASSERT_TRUE(d.exact);
    const ResidualProperties plain = eos_residual(state, rho * reduced_per_molar(model));
    EXPECT_NEAR(d.a_res, plain.a_res, 1e-13 * std::fabs(plain.a_res));
    EXPECT_NEAR(d.z_res, plain.z_res, 1e-13 * std::fabs(plain.z_res) + 1e-15);
    for (int j = 0; j < saft::parameter_count; ++j) {
        SCOPED_TRACE(j);
        const size_t js = static_cast<size_t>(j);
        if (!mask[js]) {
            EXPECT_EQ(d.a_res_d[js], 0.0);
            EXPECT_EQ(d.z_res_d[js], 0.0);
            continue;
        }
        // Central differences in long double, step 1e-5 of the value (1e-5
        // absolute at zero): truncation near 1e-10 of the derivative.
        const double h = 1e-5 * (c.values[js] != 0.0 ? std::fabs(c.values[js]) : 1.0);
        ParameterValues up = c.values, down = c.values;
        up[js] += h;
        down[js] -= h;
        if (j == saft::xp && up[js] > 1.0) continue;
        const ResidualPropertiesT<long double> u = at(c, up, rho), w = at(c, down, rho);
        const double step = up[js] - down[js];
        const double da = static_cast<double>((u.a_res - w.a_res) / step);
        const double dz = static_cast<double>((u.z_res - w.z_res) / step);
        // Within 1e-8 of the derivative, or of the values' own size per unit of the parameter.
        const double scale = (std::fabs(plain.a_res) + std::fabs(plain.z_res) + 1e-3) / std::max(std::fabs(c.values[js]), 1.0);
        EXPECT_NEAR(d.a_res_d[js], da, 1e-8 * (std::fabs(da) + scale));
        EXPECT_NEAR(d.z_res_d[js], dz, 1e-8 * (std::fabs(dz) + scale));
    }
}

}  // namespace

TEST(ParameterDerivatives, AgreeWithDifferencesOfEveryTermOfTheFirstFamily) {
    const ParameterMask all{true, true, true, true, true, true, true, true};
    const ParameterMask three{true, true, true, false, false, false, false, false};
    const ParameterMask five{true, true, true, true, true, false, false, false};
    const ParameterMask inputs{false, false, false, false, false, true, true, true};
    for (const Case& c : cases) {
        for (double rho : {c.rho_liquid, c.rho_vapour}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(rho));
            for (const ParameterMask& mask : {all, three, five, inputs}) expect_derivatives(c, rho, mask);
        }
    }
}

TEST(ParameterDerivatives, SaftVrMieGivesNone) {
    ModelChoice choice;
    choice.family = family_index("SAFT-VR Mie");
    ASSERT_GE(choice.family, 0);
    choice.options = choice.description().default_options();
    const ParameterValues values{1.0, 3.7, 150.0, 12.0, 6.0, 0.0, 0.0, 0.0};  // m, sigma, epsilon, lambda_r, lambda_a
    const FluidModel model = make_fluid_model(choice, values);
    const double rho = 0.01;
    ParameterDerivatives d;
    residual_parameter_derivatives(FluidState(model, 150.0), &rho, 1, ParameterMask{true, true}, &d);
    EXPECT_FALSE(d.exact);
}
