// The residuals' Jacobian by implicit differentiation of the equilibrium
// conditions against central differences of the residuals with every point
// solved again: every kind of term (HR and PC dispersion, association,
// quadrupolar), at the published sets and a few percent off them, with a vapour
// density set as a third kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/first_family.hpp"
#include "common/deck_inputs.hpp"
#include "common/real_fluids.hpp"
#include "deck/deck_inputs.hpp"
#include "deck/input_deck.hpp"
#include "fit/implicit_jacobian.hpp"
#include "fit/residuals.hpp"
#include "fit/uncertainty.hpp"

using namespace vlefit;
using vlefit::testing_support::example_inputs;
namespace fs = std::filesystem;

namespace {

// Every column of the implicit Jacobian agrees with central differences of
// the residuals (points solved to 1e-13, relative step 1e-4: truncation and
// noise both near 1e-9) to 1e-6 of the column's largest entry.
void expect_agreement(RunInputs in, const ParameterVector& X) {
    in.solve.tolerance = 1e-13;
    in = with_fast_evaluation(in);
    const Evaluation at_X = evaluate_points(in, from_vector(X.data()));
    const std::array<bool, parameter_slots> columns{true, true, true,
                                                    model_spec(in).association != AssociationScheme::none,
                                                    model_spec(in).association != AssociationScheme::none};
    const ImplicitJacobian implicit = implicit_jacobian(in, X, at_X, columns);
    ASSERT_TRUE(implicit.available);
    const int M = in.residual_count();
    // Far fewer evaluations than solving every point again for each column.
    EXPECT_LT(implicit.eos_calls, 24L * M);

    std::ostream discard(nullptr);
    ResidualContext context{in, discard};
    context.recent.push_back({effective_parameters(in, X), at_X});
    const std::vector<bool> fitted(columns.begin(), columns.end());
    const std::vector<double> central =
        central_difference_jacobian(fit_residuals, &context, M, std::vector<double>(X.begin(), X.end()), fitted);
    for (int j = 0; j < parameter_count; ++j) {
        if (!columns[j]) continue;
        SCOPED_TRACE(j);
        double largest = 0.0, worst = 0.0;
        int worst_row = 0;
        for (int i = 0; i < M; ++i) largest = std::max(largest, std::fabs(central[j * M + i]));
        for (int i = 0; i < M; ++i) {
            const double error = std::fabs(implicit.J[j * M + i] - central[j * M + i]);
            if (error > worst) {
                worst = error;
                worst_row = i;
            }
        }
        EXPECT_GT(largest, 0.0);
        EXPECT_LT(worst, 1e-6 * largest) << "largest " << largest << ", worst at residual " << worst_row << ": "
                                         << implicit.J[j * M + worst_row] << " against " << central[j * M + worst_row];
    }
}

}  // namespace

TEST(ImplicitJacobian, AgreesWithCentralDifferencesOnTheRealFluids) {
    for (const test_data::RealFluidCase& c : test_data::real_fluid_cases) {
        SCOPED_TRACE(c.name);
        const RunInputs in = test_data::load_real_fluid(c);
        if (in.vapour().empty()) continue;
        expect_agreement(in, c.start());
        ParameterVector off = c.start();
        off[0] *= 0.95;
        off[1] *= 1.05;
        off[2] *= 1.02;
        expect_agreement(in, off);
    }
}

TEST(ImplicitJacobian, AgreesOnTheExamplesAndWithAVapourDensitySet) {
    for (const char* deck : {"methane_pc.txt", "co2_pc_quadrupolar.txt", "hexane_hr.txt", "methanol_pc_2b.txt"}) {
        SCOPED_TRACE(deck);
        const RunInputs in = example_inputs(deck);
        expect_agreement(in, to_vector(in.start));
    }
    // Saturated vapour densities at the first set's temperatures.
    RunInputs in = example_inputs("methane_pc.txt");
    const Evaluation ev = evaluate_points(in, in.start);
    for (size_t i = 0; i < in.vapour().size(); i += 3) in.sets[2].points.push_back({in.vapour()[i].T, 1.01 * ev.vapour()[i].rho_vapour});
    ParameterVector X = to_vector(in.start);
    X[2] *= 1.05;
    expect_agreement(in, X);
}

TEST(ImplicitJacobian, NotAvailableWithoutEveryPointSolved) {
    RunInputs in = example_inputs("methane_pc.txt");
    in.vapour().push_back({400.0, 5000.0});  // far above the model's critical temperature
    in = with_fast_evaluation(in);
    const ParameterVector X = to_vector(in.start);
    const Evaluation at_X = evaluate_points(in, in.start);
    EXPECT_FALSE(implicit_jacobian(in, X, at_X, {true, true, true, false, false}).available);
}

// The further kinds (caloric properties of the saturated liquid, the
// enthalpy of vaporization, single-phase density and speed of sound at
// (T, p), B(T)) of PC 2B methanol, with uncertainties on some points.
TEST(ImplicitJacobian, AgreesWithCentralDifferencesForTheFurtherKinds) {
    RunInputs in;
    { ModelSpec terms_ = model_spec(in); terms_.dispersion = Dispersion::pc; set_model(in, terms_); }
    { ModelSpec terms_ = model_spec(in); terms_.association = AssociationScheme::two_site; set_model(in, terms_); }
    in.molecular_weight = 32.04186;
    in.cp0 = IdealGasHeatCapacity::dippr107(38.34982691, 59.85499814, 972.8897818, 4.893984824, 466.6521066);
    const ParameterVector X = {14.35063 * 1.02, 188.9, 1.5255 * 0.98, 0.035176, 2899.5};
    for (double T : {250.0, 320.0, 400.0, 460.0}) {
        in.vapour().push_back({T, 10.0});
        in.density().push_back({T, 0.02});
        in.sets[kind_position(enthalpy_of_vaporization_kind)].points.push_back({T + 3.0, 35.0, 0.3});
        in.sets[kind_position(liquid_speed_of_sound_kind)].points.push_back({T, 1000.0});
        in.sets[kind_position(liquid_heat_capacity_kind)].points.push_back({T + 7.0, 90.0});
        in.sets[kind_position(second_virial_kind)].points.push_back({T + 100.0, -300.0});
        DataPoint liquid(T - 20.0, 0.024, 1e-4), gas(T + 80.0, 1e-4), sound(T - 20.0, 1100.0);
        liquid.p_kPa = sound.p_kPa = 5000.0;
        gas.p_kPa = 50.0;
        in.sets[kind_position(density_kind)].points.push_back(liquid);
        in.sets[kind_position(density_kind)].points.push_back(gas);
        in.sets[kind_position(speed_of_sound_kind)].points.push_back(sound);
    }
    expect_agreement(in, X);
}

// A family without exact parameter derivatives (SAFT-VR Mie) takes central
// differences of its model in the parameters: the same agreement.
TEST(ImplicitJacobian, AgreesForAFamilyThatDifferencesItsParameters) {
    RunInputs in;
    in.model.family = family_index("SAFT-VR Mie");
    ASSERT_GE(in.model.family, 0);
    in.model.options = in.family().default_options();
    in.start = {1.0, 3.7412, 153.36, 12.65, 6.0, 0.0, 0.0, 0.0};  // methane (Lafitte et al. 2013)
    for (int i = 0; i < 8; ++i) {
        const double T = 100.0 + 10.0 * i;
        in.vapour().emplace_back(T, 100.0 + 100.0 * i, std::nullopt);
        in.density().emplace_back(T, 0.025 - 0.001 * i, std::nullopt);
    }
    in.solve.tolerance = 1e-13;
    in = with_fast_evaluation(in);
    ParameterVector X = in.start;
    X[0] = 1.2;  // a difference below m = 1 would leave the family's accepted range
    X[1] *= 1.01;
    const Evaluation at_X = evaluate_points(in, X);
    const std::array<bool, parameter_slots> columns{true, true, true, true, false, false, false, false};
    const ImplicitJacobian implicit = implicit_jacobian(in, X, at_X, columns);
    ASSERT_TRUE(implicit.available);
    const int M = in.residual_count();
    std::ostream discard(nullptr);
    ResidualContext context{in, discard};
    context.recent.push_back({effective_parameters(in, X), at_X});
    const std::vector<double> central = central_difference_jacobian(
        fit_residuals, &context, M, std::vector<double>(X.begin(), X.end()), std::vector<bool>(columns.begin(), columns.end()));
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        double largest = 0.0, worst = 0.0;
        for (int i = 0; i < M; ++i) largest = std::max(largest, std::fabs(central[j * M + i]));
        for (int i = 0; i < M; ++i) worst = std::max(worst, std::fabs(implicit.J[j * M + i] - central[j * M + i]));
        EXPECT_GT(largest, 0.0);
        EXPECT_LT(worst, 1e-6 * largest);
    }
}
