#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <sstream>

#include "driver/residuals.hpp"

using namespace vlefit;

namespace {

// Methane, PC, three vapour pressures and two liquid densities.
std::unique_ptr<RunRecords> methane_records(std::ostringstream& console) {
    auto run = std::make_unique<RunRecords>();
    run->console = &console;
    run->config.dispersion_kind = 1;
    run->config.tolerance = 1e-10;
    run->config.max_iterations = 200;
    run->vapour.count = 3;
    run->vapour.points[0] = {102.75313115, 45.4284966235, 0, 0, 0};
    run->vapour.points[1] = {164.95234445, 1931.61553741, 0, 0, 0};
    run->vapour.points[2] = {123.48620225, 243.250388184, 0, 0, 0};
    run->density.count = 2;
    run->density.points[0] = {144.21927335, 0.0230083539122, 0, 0};
    run->density.points[1] = {102.75313115, 0.0271191563186, 0, 0};
    return run;
}

constexpr std::array<double, 5> published = {21.6392, 150.03, 1.0, 0.0, 0.0};

}  // namespace

TEST(FitResiduals, RelativeDeviationsPressuresFirstAndNothingBeyondM) {
    std::ostringstream console;
    auto run = methane_records(console);
    std::array<double, 8> F;
    F.fill(-7.0);
    fit_residuals(5, 5, published.data(), F.data(), *run);
    EXPECT_EQ(console.str(), "");
    EXPECT_EQ(run->params.v00, published[0]);
    EXPECT_EQ(run->params.m, published[2]);
    for (int i = 0; i < 3; ++i) {
        const VaporPressurePoint& p = run->vapour.points[i];
        EXPECT_EQ(F[i], (p.Psat - p.P_exp) / p.P_exp);
        EXPECT_LT(std::fabs(F[i]), 0.03);
        EXPECT_GT(p.rhol, 10 * p.rhov);
    }
    for (int i = 0; i < 2; ++i) {
        const LiquidDensityPoint& d = run->density.points[i];
        EXPECT_EQ(F[3 + i], (d.rhol - d.rho_l_exp) / d.rho_l_exp);
        EXPECT_LT(std::fabs(F[3 + i]), 0.03);
    }
    // The density point at a vapour-pressure temperature has the same answer.
    EXPECT_NEAR(run->density.points[1].rhol / run->vapour.points[0].rhol, 1.0, 1e-9);
    for (int i = 5; i < 8; ++i) EXPECT_EQ(F[i], -7.0);
}

TEST(FitResiduals, InadmissibleVectorsGetPenaltiesAndKeepStoredValues) {
    std::ostringstream console;
    auto run = methane_records(console);
    std::array<double, 5> F;
    fit_residuals(5, 5, published.data(), F.data(), *run);
    const double stored_Psat = run->vapour.points[0].Psat;

    struct Case {
        double xp;
        std::array<double, 5> X;
        bool admissible;
    };
    const Case cases[] = {
        {1.0, published, true},
        {0.0, published, true},
        {1.0000001, published, false},
        {-1e-12, published, false},
        {0.0, {-21.6392, 150.03, 1.0, 0, 0}, false},  // negative segment volume
        {0.0, {21.6392, 150.03, -1.0, 0, 0}, false},  // negative segment number
        {0.0, {21.6392, 150.03, 0.0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        run->config.xp = c.xp;
        fit_residuals(5, 5, c.X.data(), F.data(), *run);
        for (double f : F) {
            if (c.admissible) {
                EXPECT_LT(std::fabs(f), 0.03) << c.xp;
            } else {
                EXPECT_EQ(f, 100000.0) << c.xp << " " << c.X[0] << " " << c.X[2];
            }
        }
        if (!c.admissible) {
            EXPECT_EQ(run->vapour.points[0].Psat, stored_Psat);
        }
    }
}
