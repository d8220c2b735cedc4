// The kinds of data beyond the saturation pressure and densities: each
// kind's model value against the properties layer at the solved state, the
// classic sets untouched by them, per-point uncertainties and robust losses
// in the residuals, and a synthetic round trip with enthalpies of
// vaporization and liquid speeds of sound.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include <nlohmann/json.hpp>

#include "common/first_family.hpp"
#include "equilibrium/critical_point.hpp"
#include "fit/analysis.hpp"
#include "fit/fit.hpp"
#include "fit/implicit_jacobian.hpp"
#include "properties/pressure_state.hpp"
#include "properties/properties.hpp"
#include "report/figure_inputs.hpp"
#include "report/figures.hpp"
#include "report/html_page.hpp"
#include "report/results.hpp"
#include "common/svg_legend.hpp"

using namespace vlefit;

namespace {

// PC 2B methanol (Gross and Sadowski 2002) as the truth.
const ParameterVector methanol = {14.35063, 188.9, 1.5255, 0.035176, 2899.5};
constexpr double methanol_molar_mass = 32.04186;  // g/mol

// DIPPR 107 of methanol's ideal-gas heat capacity (tests/data/extended/cp0_correlations.csv).
IdealGasHeatCapacity methanol_cp0() {
    return IdealGasHeatCapacity::dippr107(38.34982691, 59.85499814, 972.8897818, 4.893984824, 466.6521066);
}

RunInputs methanol_inputs() {
    RunInputs in;
    { ModelSpec terms_ = model_spec(in); terms_.dispersion = Dispersion::pc; set_model(in, terms_); }
    { ModelSpec terms_ = model_spec(in); terms_.association = AssociationScheme::two_site; set_model(in, terms_); }
    in.solve = SolveSettings{1e-12, 200};
    in.molecular_weight = methanol_molar_mass;
    in.cp0 = methanol_cp0();
    return in;
}

size_t at(const DataKind& kind) { return kind_position(kind); }

double relative(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

}  // namespace

TEST(FurtherKinds, TheListNamesEveryKindOnceWithTheClassicFirst) {
    const char* names[] = {"vapour_pressure",      "liquid_density",      "vapour_density",
                           "enthalpy_of_vaporization", "liquid_speed_of_sound", "liquid_heat_capacity",
                           "density",              "speed_of_sound",      "second_virial",
                           "critical_temperature", "critical_pressure"};
    ASSERT_EQ(data_kind_count, std::size(names));
    for (size_t k = 0; k < data_kind_count; ++k) {
        EXPECT_STREQ(data_set_kinds[k]->name, names[k]);
        EXPECT_FALSE(listed(*data_set_kinds[k], 0) && k >= 2);
        // The classic kinds read the solved point; every further one computes its value.
        EXPECT_EQ(data_set_kinds[k]->model_value == nullptr,
                  k < 3 || data_set_kinds[k]->state == KindState::critical_point)
            << names[k];
    }
    EXPECT_TRUE(liquid_speed_of_sound_kind.needs_heat_capacity);
    EXPECT_TRUE(liquid_heat_capacity_kind.needs_heat_capacity);
    EXPECT_TRUE(speed_of_sound_kind.needs_heat_capacity);
    EXPECT_FALSE(enthalpy_of_vaporization_kind.needs_heat_capacity);
}

// Every kind's value is the properties layer's at the state the evaluation
// solved, and the classic sets' results are bit for bit those without them.
TEST(FurtherKinds, EachKindsValueIsThePropertiesLayersAtTheSolvedState) {
    RunInputs in = methanol_inputs();
    for (double T : {250.0, 300.0, 400.0}) {
        in.vapour().push_back({T, 1.0});
        in.density().push_back({T, 0.02});
    }
    RunInputs classic = in;
    in.sets[at(enthalpy_of_vaporization_kind)].points = {{300.0, 38.0}, {425.0, 33.0}};
    in.sets[at(liquid_speed_of_sound_kind)].points = {{300.0, 1100.0}};
    in.sets[at(liquid_heat_capacity_kind)].points = {{350.0, 90.0}};
    DataPoint liquid(300.0, 0.0245), gas(450.0, 1e-4), sound(300.0, 1100.0);
    liquid.p_kPa = 5000.0;
    gas.p_kPa = 100.0;
    sound.p_kPa = 5000.0;
    in.sets[at(density_kind)].points = {liquid, gas};
    in.sets[at(speed_of_sound_kind)].points = {sound};
    in.sets[at(second_virial_kind)].points = {{400.0, -300.0}, {900.0, -20.0}};
    in.sets[at(critical_temperature_kind)].points = {{512.6, 512.6, 1.0}};
    in.sets[at(critical_pressure_kind)].points = {{512.6, 8100.0, 50.0}};

    const FitParameters p = from_vector(methanol.data());
    const auto model = make_eos_model(in, p);
    const FluidConstants fluid = in.fluid();
    const Evaluation ev = evaluate_points(in, p);
    const Evaluation without = evaluate_points(classic, p);
    for (size_t k : {vapour_pressure_set, liquid_density_set})
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(ev.sets[k][i].p_kPa, without.sets[k][i].p_kPa);
            EXPECT_EQ(ev.sets[k][i].rho_liquid, without.sets[k][i].rho_liquid);
        }

    const auto value = [&](const DataKind& kind, size_t i) { return kind.predicted(ev.sets[at(kind)][i]); };
    for (size_t i = 0; i < 2; ++i) {
        const double T = in.sets[at(enthalpy_of_vaporization_kind)].points[i].T;
        const SaturationProperties s = saturation_properties(model, T, fluid, in.solve);
        ASSERT_TRUE(is_physical(s.status));
        EXPECT_LT(relative(value(enthalpy_of_vaporization_kind, i), s.hvap_kJ_per_mol), 1e-8) << T;
    }
    // The point at 300 K takes the vapour-pressure point's equilibrium.
    EXPECT_EQ(ev.sets[at(enthalpy_of_vaporization_kind)][0].rho_liquid, ev.vapour()[1].rho_liquid);
    const SaturationProperties s300 = saturation_properties(model, 300.0, fluid, in.solve);
    EXPECT_LT(relative(value(liquid_speed_of_sound_kind, 0), s300.liquid.speed_of_sound_m_per_s), 1e-8);
    const SaturationProperties s350 = saturation_properties(model, 350.0, fluid, in.solve);
    EXPECT_LT(relative(value(liquid_heat_capacity_kind, 0), s350.liquid.cp_J_per_mol_K), 1e-8);
    EXPECT_GT(value(liquid_speed_of_sound_kind, 0), 500.0);

    // Single phase at (T, p): the liquid at 5 MPa and the gas at 100 kPa.
    const PressureState l = density_at_pressure(model, 300.0, 5000.0), g = density_at_pressure(model, 450.0, 100.0);
    ASSERT_TRUE(l.found && g.found);
    EXPECT_EQ(value(density_kind, 0), l.rho_mol_per_cc);
    EXPECT_EQ(value(density_kind, 1), g.rho_mol_per_cc);
    EXPECT_GT(l.rho_mol_per_cc, 0.02);
    EXPECT_LT(g.rho_mol_per_cc, 1e-4);
    EXPECT_EQ(value(speed_of_sound_kind, 0), state_properties(model, 300.0, l.rho_mol_per_cc, fluid).speed_of_sound_m_per_s);
    EXPECT_LT(relative(state_properties(model, 300.0, value(density_kind, 0)).p_kPa, 5000.0), 1e-8);

    // No solve: B(T).
    EXPECT_EQ(value(second_virial_kind, 0), second_virial_cc_per_mol(model, 400.0));
    EXPECT_EQ(value(second_virial_kind, 1), second_virial_cc_per_mol(model, 900.0));
    EXPECT_LT(value(second_virial_kind, 0), 0.0);

    // The critical point: one per evaluation, the same as the model's own.
    CriticalPointSettings cs;
    cs.solve = in.solve;
    const CriticalPoint c = model_critical_point(model, 450.0, cs);
    ASSERT_TRUE(c.found());
    EXPECT_LT(relative(value(critical_temperature_kind, 0), c.T_K), 1e-6);
    EXPECT_LT(relative(value(critical_pressure_kind, 0), c.p_kPa), 1e-5);

    // The residuals: relative deviations, the critical targets' scaled by
    // their uncertainty: (model - target)/u, and B's absolute, scaled by its
    // default uncertainty of 50 cm3/mol.
    std::vector<double> F(in.residual_count());
    evaluation_residuals(in, ev, F.data());
    const size_t row = in.first_residual(at(critical_temperature_kind));
    EXPECT_NEAR(F[row], (value(critical_temperature_kind, 0) - 512.6) / 1.0, 1e-9);
    EXPECT_NEAR(F[row + 1], (value(critical_pressure_kind, 0) - 8100.0) / 50.0, 1e-9);
    const size_t b = in.first_residual(at(second_virial_kind));
    EXPECT_EQ(second_virial_kind.deviation, DeviationForm::absolute);
    EXPECT_EQ(second_virial_kind.default_uncertainty, 50.0);
    EXPECT_EQ(F[b], (value(second_virial_kind, 0) - (-300.0)) / 50.0);
    // No implicit Jacobian for these kinds: the fit differences them.
    EXPECT_FALSE(implicit_jacobian(in, methanol, ev, {true, true, true, true, true}).available);

    // A negative datum's deviation has the sign of model - datum.
    EXPECT_EQ(percent_deviation(-110.0, -100.0), 10.0);
    // Without cp0 the speeds of sound are NaN: such residuals are the penalty.
    RunInputs bare = in;
    bare.cp0 = IdealGasHeatCapacity{};
    const Evaluation no_cp0 = evaluate_points(bare, p);
    EXPECT_TRUE(std::isnan(liquid_speed_of_sound_kind.predicted(no_cp0.sets[at(liquid_speed_of_sound_kind)][0])));
    evaluation_residuals(bare, no_cp0, F.data());
    EXPECT_EQ(F[0], inadmissible_penalty);
}

// B's residual is absolute whether the point has an uncertainty or not, so
// that a datum of 0 (at the Boyle temperature) has one; a relative kind's
// keeps its form.
TEST(FurtherKinds, AbsoluteResidualsHoldAtAZeroDatum) {
    EXPECT_EQ(point_residual_of(second_virial_kind, DataPoint(600.0, 0.0), 5.0), 5.0 / 50.0);
    EXPECT_EQ(point_residual_of(second_virial_kind, DataPoint(600.0, 0.0, 2.0), 5.0), 2.5);
    EXPECT_EQ(point_residual_of(second_virial_kind, DataPoint(300.0, -100.0, 4.0), -90.0), 2.5);
    EXPECT_EQ(point_residual_of(vapour_pressure_kind, DataPoint(300.0, 100.0), 101.0), relative_residual(101.0, 100.0));
    EXPECT_EQ(std::string(deviation_unit(second_virial_kind)), "cm3/mol");
    EXPECT_EQ(std::string(deviation_unit(vapour_pressure_kind)), "%");
    EXPECT_EQ(signed_deviation(second_virial_kind, -90.0, -100.0), 10.0);
    EXPECT_EQ(signed_deviation(vapour_pressure_kind, 101.0, 100.0), (101.0 - 100.0) / 100.0 * 100.0);
}

// The robust losses as scipy defines them, applied as a rescaling of each residual.
TEST(FurtherKinds, RobustLossesRescaleTheResiduals) {
    struct Case {
        LossForm form;
        double f, C, expected;
    };
    const double z = 2.25;  // (3/2)^2
    const Case cases[] = {
        {LossForm::linear, 3.0, 2.0, 3.0},
        {LossForm::soft_l1, 3.0, 2.0, 2.0 * std::sqrt(2.0 * (std::sqrt(1.0 + z) - 1.0))},
        {LossForm::soft_l1, -3.0, 2.0, -2.0 * std::sqrt(2.0 * (std::sqrt(1.0 + z) - 1.0))},
        {LossForm::huber, 3.0, 2.0, 2.0 * std::sqrt(2.0 * std::sqrt(z) - 1.0)},
        {LossForm::huber, 0.5, 2.0, 0.5},  // z <= 1: least squares
        {LossForm::cauchy, 3.0, 2.0, 2.0 * std::sqrt(std::log1p(z))},
        {LossForm::cauchy, 1e-6, 1.0, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        EXPECT_NEAR(apply_loss(ResidualLoss{c.form, c.C}, c.f), c.expected, 1e-12 * std::fabs(c.expected) + 1e-18);
    }
    // In the residual vector: an outlier weighs less, a small residual the same.
    RunInputs in = methanol_inputs();
    in.vapour() = {{300.0, 10.0}, {350.0, 1000.0}};  // both far from the model's
    const Evaluation ev = evaluate_points(in, from_vector(methanol.data()));
    std::vector<double> linear(2), robust(2);
    evaluation_residuals(in, ev, linear.data());
    in.loss = ResidualLoss{LossForm::cauchy, 0.1};
    evaluation_residuals(in, ev, robust.data());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(robust[i], apply_loss(in.loss, linear[i]));
        EXPECT_LT(std::fabs(robust[i]), std::fabs(linear[i]));
    }
    EXPECT_FALSE(implicit_jacobian(in, methanol, ev, {true, true, true, true, true}).available);
}

// A point's uncertainty u makes its residual (model - datum)/u; the implicit
// Jacobian carries the same scale.
TEST(FurtherKinds, UncertaintiesWeighThePointsResiduals) {
    RunInputs in = methanol_inputs();
    in.vapour() = {{300.0, 18.0, 0.1}, {350.0, 160.0}};
    in.density() = {{300.0, 0.0245, 1e-5}, {350.0, 0.0235}};
    const Evaluation ev = evaluate_points(in, from_vector(methanol.data()));
    std::vector<double> F(4);
    evaluation_residuals(in, ev, F.data());
    EXPECT_NEAR(F[0], (ev.vapour()[0].p_kPa - 18.0) / 0.1, 1e-12 * std::fabs(F[0]));
    EXPECT_EQ(F[1], relative_residual(ev.vapour()[1].p_kPa, 160.0));
    EXPECT_NEAR(F[2], (ev.density()[0].rho_liquid - 0.0245) / 1e-5, 1e-12 * std::fabs(F[2]));

    RunInputs plain = in;
    for (DataSet& s : plain.sets)
        for (DataPoint& d : s.points) d.uncertainty.reset();
    const ImplicitJacobian weighted = implicit_jacobian(in, methanol, ev, {true, true, true, true, true});
    const ImplicitJacobian unweighted = implicit_jacobian(plain, methanol, ev, {true, true, true, true, true});
    ASSERT_TRUE(weighted.available && unweighted.available);
    for (size_t j = 0; j < parameter_count; ++j) {
        EXPECT_NEAR(weighted.J[j * 4 + 0], unweighted.J[j * 4 + 0] * 180.0, 1e-12 * std::fabs(weighted.J[j * 4]));
        EXPECT_EQ(weighted.J[j * 4 + 1], unweighted.J[j * 4 + 1]);
        EXPECT_NEAR(weighted.J[j * 4 + 2], unweighted.J[j * 4 + 2] * 2450.0, 1e-12 * std::fabs(weighted.J[j * 4 + 2]));
    }
}

// Data made by the model at known parameters (vapour pressures, liquid
// densities, enthalpies of vaporization and liquid speeds of sound) are
// fitted back to them from a start a few percent off.
TEST(FurtherKinds, SyntheticRoundTripWithCaloricData) {
    RunInputs in = methanol_inputs();
    for (int i = 0; i < 10; ++i) {
        const double T = 220.0 + 24.0 * i;
        in.vapour().push_back({T, 1.0});
        in.density().push_back({T, 1.0});
        in.sets[at(enthalpy_of_vaporization_kind)].points.push_back({T + 5.0, 1.0});
        in.sets[at(liquid_speed_of_sound_kind)].points.push_back({T + 5.0, 1.0});
    }
    const Evaluation exact = evaluate_points(in, from_vector(methanol.data()));
    for (size_t k = 0; k < data_kind_count; ++k)
        for (size_t i = 0; i < in.sets[k].points.size(); ++i) {
            ASSERT_TRUE(is_physical(exact.sets[k][i].status));
            in.sets[k].points[i].value = data_set_kinds[k]->predicted(exact.sets[k][i]);
        }
    ParameterVector start = methanol;
    start[0] *= 1.03;
    start[1] *= 0.98;
    start[2] *= 0.97;
    start[3] *= 1.1;
    start[4] *= 1.02;
    std::ostringstream console;
    const FitResult fit = fit_parameters(in, start, FitOptions{}, console);
    for (int j = 0; j < parameter_count; ++j) EXPECT_NEAR(fit.X[j] / methanol[j], 1.0, 1e-6) << parameter_names[j];
    const AverageDeviations aad = average_deviations(in, fit.at_X);
    EXPECT_LT(aad.sets[at(enthalpy_of_vaporization_kind)], 1e-5);
    EXPECT_LT(aad.sets[at(liquid_speed_of_sound_kind)], 1e-5);

    // The console block and the documents list every point of the further kinds.
    const std::string block = further_sets_block(in, fit.at_X);
    EXPECT_NE(block.find(" SET 4: enthalpies of vaporization (kJ/mol)"), std::string::npos) << block;
    EXPECT_NE(block.find(" SET 5: speeds of sound of the saturated liquid (m/s)"), std::string::npos);
    EXPECT_NE(block.find("Average absolute deviation in enthalpies of vaporization (%):"), std::string::npos);
    ParameterFlags fitted{true, true, true, true, true};
    const FitAnalysis analysis = analyse_fit(in, fit.X, fitted, fit.at_X);
    const Warnings warnings;
    const RunResults results{"methanol", in, start, fitted, fit, 0.0, fit.at_X, analysis, FitOptions{}, warnings};
    const nlohmann::json doc = nlohmann::json::parse(results_json_text(results));
    EXPECT_EQ(doc["counts"]["enthalpy_of_vaporization"], 10);
    EXPECT_EQ(doc["counts"]["liquid_speed_of_sound"], 10);
    EXPECT_FALSE(doc["counts"].contains("second_virial"));
    int caloric = 0;
    for (const auto& point : doc["points"]) {
        if (point["set"] == "vapour_pressure") {
            EXPECT_FALSE(point.contains("model"));
            EXPECT_FALSE(point.contains("unit"));
        }
        if (point["set"] != "enthalpy_of_vaporization") continue;
        ++caloric;
        EXPECT_EQ(point["unit"], "kJ/mol");
        EXPECT_NEAR(point["model"].get<double>() / point["experimental"].get<double>(), 1.0, 1e-7);
    }
    EXPECT_EQ(caloric, 10);
    const std::string csv = results_csv(in, fit.at_X);
    EXPECT_NE(csv.find("hvap_exp_kJ_per_mol,wL_exp_m_per_s,model,deviation_percent"), std::string::npos);
    const size_t row = csv.find("\r\nenthalpy_of_vaporization,225,");
    ASSERT_NE(row, std::string::npos);
    const std::string line = csv.substr(row + 2, csv.find("\r\n", row + 2) - row - 2);
    // set, T, rho_l, rho_v, p, four experimental columns, the model's value.
    size_t field = line.find(',');
    for (int n = 0; n < 8; ++n) field = line.find(',', field + 1);
    const double model = std::stod(line.substr(field + 1));
    EXPECT_EQ(model, enthalpy_of_vaporization_kind.predicted(fit.at_X.sets[3][0]));

    // A figure per further kind, in the page too.
    const FitFigures figures = fit_figures(in, fit.at_X, "methanol");
    const FigureSet svgs = render_figures(figures);
    ASSERT_EQ(svgs.kinds.size(), 2u);
    EXPECT_EQ(svgs.kinds[0].first, "enthalpy_of_vaporization.svg");
    EXPECT_EQ(svgs.kinds[1].first, "liquid_speed_of_sound.svg");
    EXPECT_NE(svgs.kinds[0].second.find("<svg"), std::string::npos);
    ReportPage page;
    page.figures = figures;
    const std::string html = html_report(page, svgs);
    // Each figure named by its set's name in words, never its identifier.
    EXPECT_NE(html.find("The model against the data: speeds of sound of the saturated liquid."), std::string::npos);
    EXPECT_EQ(html.find("The model against the data: liquid_speed_of_sound"), std::string::npos);
    // No legend covers a marker or the model's line.
    for (const std::string* svg : {&svgs.vapour_pressure, &svgs.coexistence, &svgs.deviations, &svgs.kinds[0].second,
                                   &svgs.kinds[1].second})
        EXPECT_EQ(test_figures::legend_covers(*svg), "");
}
