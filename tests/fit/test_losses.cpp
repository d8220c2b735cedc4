// The robust losses against a 100-digit evaluation of their definitions, at
// loss scales from 1e-6 to 1e6 and at the extremes a fit file accepts, for
// residuals over every decade from far below to far above the scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include <boost/multiprecision/cpp_bin_float.hpp>

#include "common/first_family.hpp"
#include "fit/run_inputs.hpp"

using namespace vlefit;

namespace {

using Wide = boost::multiprecision::cpp_bin_float_100;

// sign(f) C sqrt(rho((f/C)^2)) as the definitions write it (the cancelling
// 2 (sqrt(1 + z) - 1) included: with f/C down to 1e-20 a hundred digits
// leave sixty).
double reference(LossForm form, double f_value, double C_value) {
    const Wide f = f_value, C = C_value;
    const Wide z = (f / C) * (f / C);
    Wide rho = z;
    switch (form) {
        case LossForm::soft_l1: rho = 2 * (sqrt(1 + z) - 1); break;
        case LossForm::huber: rho = z <= 1 ? z : 2 * sqrt(z) - 1; break;
        case LossForm::cauchy: rho = log(1 + z); break;
        default: break;
    }
    const Wide g = C * sqrt(rho);
    return static_cast<double>(f_value < 0 ? -g : g);
}

const char* name(LossForm form) {
    switch (form) {
        case LossForm::linear: return "linear";
        case LossForm::soft_l1: return "soft_l1";
        case LossForm::huber: return "huber";
        case LossForm::cauchy: return "cauchy";
    }
    return "";
}

TEST(Losses, EveryLossIsExactToRoundingAtEveryScale) {
    const double scales[] = {1e-6, 1e-4, 1e-2, 1.0, 1e2, 1e4, 1e6, 1e-150, 1e300};
    for (LossForm form : {LossForm::linear, LossForm::soft_l1, LossForm::huber, LossForm::cauchy}) {
        for (double C : scales) {
            // f/C from 1e-20 to 1e20 in steps of a quarter decade, both signs,
            // and the residuals of a fit (1e-12 to 1e5, the penalty's size).
            for (int k = -80; k <= 80; ++k) {
                for (double f : {C * std::pow(10.0, k / 4.0), std::pow(10.0, (k + 48) / 10.0 - 12.0)}) {
                    if (!(f <= 1e300)) continue;
                    for (double s : {f, -f}) {
                        char trace[96];
                        std::snprintf(trace, sizeof trace, "%s C = %g f = %g", name(form), C, s);
                        SCOPED_TRACE(trace);
                        const double expected = reference(form, s, C);
                        if (!(std::fabs(expected) >= 1e-300)) continue;  // beyond the normal doubles
                        const double got = apply_loss(ResidualLoss{form, C}, s);
                        EXPECT_LE(std::fabs(got - expected), 4e-16 * std::fabs(expected)) << got << " " << expected;
                    }
                }
            }
        }
    }
}

// The case that showed the fault: soft_l1 at C = 1e4 of a residual 1e-3
// kept four digits (2 (sqrt(1 + 1e-14) - 1) in double).
TEST(Losses, SoftL1OfASmallResidualKeepsItsDigits) {
    const double f = 1e-3, C = 1e4;
    EXPECT_NEAR(apply_loss(ResidualLoss{LossForm::soft_l1, C}, f), f * (1.0 - 1.25e-15), 1e-19);
    // A loss scale far above every residual is least squares; far below it
    // soft_l1 and huber tend to sqrt(2 C |f|).
    for (LossForm form : {LossForm::soft_l1, LossForm::huber, LossForm::cauchy})
        EXPECT_EQ(apply_loss(ResidualLoss{form, 1e300}, -0.25), -0.25);
    EXPECT_NEAR(apply_loss(ResidualLoss{LossForm::soft_l1, 1e-150}, 2.0), 2e-75, 1e-90);
    EXPECT_NEAR(apply_loss(ResidualLoss{LossForm::huber, 1e-150}, 2.0), 2e-75, 1e-90);
}

}  // namespace
