// The pure-fluid PC-SAFT of the equation-of-state layer and its exact
// derivatives against the textbook PC-SAFT written independently inside
// these tests (one component at mole fraction 1): a_res to rounding, its
// density derivative against the textbook's complex step, its temperature
// derivative against Richardson-extrapolated differences of the textbook.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "eos/eos.hpp"
#include "eos/helmholtz_derivatives.hpp"
#include "mixture_fluids.hpp"
#include "textbook_pc_saft.hpp"

namespace vlefit::mixture_test {
namespace {

double relative(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-300); }

TEST(PurePcSaft, AgreesWithTheTextbookModelAndItsDerivatives) {
    struct Case {
        const PcFluid* fluid;
        double T_K;
        double rho_mol_per_cc;  // a liquid-like and a vapour-like state
    };
    const Case cases[] = {
        {&methane, 120.0, 0.025},  {&methane, 150.0, 0.001},   {&n_hexane, 350.0, 0.007},
        {&n_hexane, 400.0, 1e-4},  {&methanol, 300.0, 0.024},  {&methanol, 400.0, 5e-5},
        {&water, 373.15, 0.05},    {&water, 500.0, 2e-4},      {&carbon_dioxide, 250.0, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fluid->name) + " at " + std::to_string(c.T_K) + " K");
        const TextbookPcSaft textbook(*c.fluid, *c.fluid, 0.0);
        const EosModel model = model_of(*c.fluid);
        const double to_reduced = reduced_per_molar(model);
        const HelmholtzDerivatives d = eos_derivatives(model, c.T_K, c.rho_mol_per_cc * to_reduced);
        EXPECT_LT(relative(d.a, textbook.a_res(c.T_K, c.rho_mol_per_cc, 1.0)), 1e-12);

        // d a / d rho by the complex step of the textbook, per unit of rho*.
        using C = std::complex<double>;
        const double h = 1e-30 * c.rho_mol_per_cc;
        const double a_rho = std::imag(textbook.a_res(c.T_K, C(c.rho_mol_per_cc, h), C(1.0))) / h / to_reduced;
        EXPECT_LT(relative(d.a_rho, a_rho), 1e-11);

        // d a / d T at fixed density: Richardson of central differences.
        const auto a_at = [&](double T) { return textbook.a_res(T, c.rho_mol_per_cc, 1.0); };
        const double dT = 1e-2 * c.T_K;
        const auto central = [&](double step) { return (a_at(c.T_K + step) - a_at(c.T_K - step)) / (2.0 * step); };
        const double a_T = (4.0 * central(dT / 2.0) - central(dT)) / 3.0;
        const double a_T_finer = (4.0 * central(dT / 4.0) - central(dT / 2.0)) / 3.0;
        const double richardson = (16.0 * a_T_finer - a_T) / 15.0;
        EXPECT_LT(relative(d.a_T, richardson), 1e-8) << d.a_T << " " << richardson;
    }
}

}  // namespace
}  // namespace vlefit::mixture_test
