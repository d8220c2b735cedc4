// The exact derivatives of a_res (Jet numbers through the templated terms)
// against high-precision differences, the terms' own compressibility factors
// against rho* da/drho*, and d(z_res)/d(rho*) of every model.
#include <gtest/gtest.h>

#include <cmath>

#include "common/reference_derivatives.hpp"
#include "eos/eos.hpp"
#include "eos/helmholtz_derivatives.hpp"

namespace vlefit {
namespace {

using namespace testing_reference;

void expect_close(const char* what, double actual, long double expected, double rel) {
    const double e = static_cast<double>(expected);
    EXPECT_NEAR(actual, e, rel * std::fabs(e) + 1e-14) << what;
}

TEST(EosDerivatives, MatchHighPrecisionDifferencesForEveryModelAndPhase) {
    for (const ModelCase& c : model_cases()) {
        const EosModel model(c.terms, c.p);
        // eta 1e-5 and 3e-3: vapours (the association strength y of these
        // states stays on one side of the switch of the double model's
        // forms at y = 1e-4, where the reference differences would see its
        // rounding-level step), 0.1 to 0.45: fluids up to dense liquids.
        for (double eta : {1e-5, 3e-3, 0.1, 0.3, 0.45}) {
            const double rho = rho_star_at_packing(model, c.T_K, eta);
            SCOPED_TRACE(::testing::Message() << c.name << " eta " << eta << " rho* " << rho);
            const HelmholtzDerivatives d = eos_derivatives(model, c.T_K, rho);
            const ReferenceDerivatives ref = reference_derivatives(model, c.T_K, rho);
            EXPECT_EQ(d.a, eos_residual(model, c.T_K, rho).a_res);
            EXPECT_EQ(d.z_res, eos_residual(model, c.T_K, rho).z_res);
            // The double model's own rounding (the association closed forms
            // lose eps/y).
            EXPECT_NEAR(d.a, static_cast<double>(ref.a), 1e-11 * std::fabs(d.a) + 1e-13);
            expect_close("a_T", d.a_T, ref.a_T, 1e-8);
            expect_close("a_rho", d.a_rho, ref.a_rho, 1e-8);
            expect_close("a_TT", d.a_TT, ref.a_TT, 1e-8);
            expect_close("a_rhorho", d.a_rhorho, ref.a_rhorho, 1e-8);
            expect_close("a_Trho", d.a_Trho, ref.a_Trho, 1e-8);
        }
    }
}

// Z - 1 from the terms' own expressions is rho* da/drho*.
TEST(EosDerivatives, CompressibilityOfTheTermsIsRhoTimesTheDensityDerivative) {
    double worst = 0.0;
    for (const ModelCase& c : model_cases()) {
        const EosModel model(c.terms, c.p);
        for (double eta : {1e-6, 1e-3, 0.05, 0.2, 0.35, 0.5}) {
            const double rho = rho_star_at_packing(model, c.T_K, eta);
            const HelmholtzDerivatives d = eos_derivatives(model, c.T_K, rho);
            const double err = std::fabs(d.z_res - rho * d.a_rho) / (1.0 + std::fabs(d.z_res));
            // The dipolar term's z uses derivative coefficients of its
            // integral fits rounded to single precision on their own (2 c2
            // as 0.641f, not 2 * 0.3205f), so its z is rho da/drho only to
            // about 1e-8: a property of the model, kept.
            const bool dipolar = c.terms.polar == PolarTerm::dipolar;
            if (!dipolar) worst = std::max(worst, err);
            EXPECT_LT(err, dipolar ? 2e-8 : 1e-12) << c.name << " eta " << eta;
        }
    }
    RecordProperty("worst_z_error", std::to_string(worst));
}

// d(z_res)/d(rho*) of every model (association and polar by dual numbers)
// is a_rho + rho* a_rhorho, and the saturation solve's one-pass values.
TEST(EosDerivatives, DensityDerivativeOfZForEveryModel) {
    for (const ModelCase& c : model_cases()) {
        const EosModel model(c.terms, c.p);
        const EosState state(model, c.T_K);
        for (double eta : {0.0, 1e-5, 2e-3, 0.1, 0.3, 0.45}) {
            const double rho = rho_star_at_packing(model, c.T_K, eta);
            SCOPED_TRACE(::testing::Message() << c.name << " eta " << eta);
            const HelmholtzDerivatives d = eos_derivatives(model, c.T_K, rho);
            const ResidualDerivatives one_pass = eos_residual_derivatives(state, rho);
            const double expected = d.a_rho + rho * d.a_rhorho;
            // The one-pass value differentiates the terms' z (see above for
            // the dipolar term's); the association closed forms round to
            // eps/y at low density.
            const double tol = c.terms.polar == PolarTerm::dipolar ? 2e-8 : 1e-9;
            EXPECT_NEAR(one_pass.z_res_rho, expected, tol * (std::fabs(expected) + 1.0));
            EXPECT_EQ(one_pass.z_res_rho, eos_z_res_rho(model, c.T_K, rho));
            EXPECT_EQ(one_pass.properties.a_res, eos_residual(state, rho).a_res);
            EXPECT_EQ(one_pass.properties.z_res, eos_residual(state, rho).z_res);
        }
    }
}

// At zero density every term's derivatives are the exact limits: a_rho(T, 0)
// is the slope of a (a one-sided difference at tiny density agrees) and a is 0.
TEST(EosDerivatives, ZeroDensityLimits) {
    for (const ModelCase& c : model_cases()) {
        const EosModel model(c.terms, c.p);
        const HelmholtzDerivatives d = eos_derivatives(model, c.T_K, 0.0);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(d.a, 0.0);
        EXPECT_EQ(d.z_res, 0.0);
        EXPECT_EQ(d.a_T, 0.0);
        EXPECT_TRUE(std::isfinite(d.a_rho) && std::isfinite(d.a_rhorho) && std::isfinite(d.a_Trho));
        // a(rho) = a_rho rho + a_rhorho rho^2 / 2 + O(rho^3) in long double.
        const long double h = 1e-7L;
        const long double a1 = a_res_ld(model, c.T_K, h), a2 = a_res_ld(model, c.T_K, 2 * h);
        const long double slope = (4 * a1 - a2) / (2 * h);  // removes the h^2 term
        const long double curvature = (a2 - 2 * a1) / (h * h);
        EXPECT_NEAR(d.a_rho, static_cast<double>(slope), 1e-9 * std::fabs(d.a_rho));
        EXPECT_NEAR(d.a_rhorho, static_cast<double>(curvature), 1e-4 * std::fabs(d.a_rhorho));
        const HelmholtzDerivatives near = eos_derivatives(model, c.T_K, 1e-12);
        EXPECT_NEAR(near.a_Trho, d.a_Trho, 1e-7 * std::fabs(d.a_Trho));
    }
}

}  // namespace
}  // namespace vlefit
