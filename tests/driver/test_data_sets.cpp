// The kinds of data as values: the list of kinds, a third kind (saturated
// vapour densities) through the evaluation, the fit and the documents, with
// the classic two sets untouched by it.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "common/first_family.hpp"
#include "common/fluid_data.hpp"
#include "driver/batch.hpp"
#include "fit/analysis.hpp"
#include "fit/fit.hpp"
#include "report/figure_inputs.hpp"
#include "report/figures.hpp"
#include "report/html_page.hpp"
#include "report/results.hpp"
#include "common/svg_legend.hpp"

using namespace vlefit;

namespace {

// PC propane (Gross and Sadowski's set) as the truth of synthetic data.
const ParameterVector propane = {test_data::v00_from_sigma(3.6184), 208.11, 2.002, 0.0, 0.0};

constexpr size_t vapour_density_set = 2;

// Vapour pressures and saturated vapour densities of the model at `truth`,
// 120..330 K, and (with `densities`) liquid densities at the same
// temperatures.
RunInputs synthetic_inputs(int points, bool densities) {
    RunInputs in;
    { ModelSpec terms_ = model_spec(in); terms_.dispersion = Dispersion::pc; set_model(in, terms_); }
    in.solve = SolveSettings{1e-12, 200};
    for (int i = 0; i < points; ++i) {
        const double T = 120.0 + (330.0 - 120.0) * i / (points - 1.0);
        in.vapour().push_back({T, 1.0});
        if (densities) in.density().push_back({T, 1.0});
        in.sets[vapour_density_set].points.push_back({T, 1.0});
    }
    const Evaluation exact = evaluate_points(in, from_vector(propane.data()));
    for (size_t k = 0; k < data_kind_count; ++k)
        for (size_t i = 0; i < in.sets[k].points.size(); ++i)
            in.sets[k].points[i].value = data_set_kinds[k]->predicted(exact.sets[k][i]);
    return in;
}

}  // namespace

TEST(DataSetKinds, OneListWithTheClassicKindsFirst) {
    ASSERT_GE(data_kind_count, 3u);  // the further kinds: test_further_kinds.cpp
    EXPECT_STREQ(data_set_kinds[vapour_pressure_set]->name, "vapour_pressure");
    EXPECT_STREQ(data_set_kinds[liquid_density_set]->name, "liquid_density");
    EXPECT_STREQ(data_set_kinds[vapour_density_set]->name, "vapour_density");
    std::set<std::string> names, columns;
    for (const DataKind* k : data_set_kinds) {
        names.insert(k->name);
        columns.insert(k->csv_column);
    }
    EXPECT_EQ(names.size(), data_kind_count);
    EXPECT_EQ(columns.size(), data_kind_count);

    PointResult r;
    r.p_kPa = 101.325;
    r.rho_liquid = 0.02;
    r.rho_vapour = 5e-5;
    EXPECT_EQ(data_set_kinds[0]->predicted(r), 101.325);
    EXPECT_EQ(data_set_kinds[1]->predicted(r), 0.02);
    EXPECT_EQ(data_set_kinds[2]->predicted(r), 5e-5);
    EXPECT_TRUE(listed(*data_set_kinds[0], 0));
    EXPECT_TRUE(listed(*data_set_kinds[1], 0));
    EXPECT_FALSE(listed(*data_set_kinds[2], 0));
    EXPECT_TRUE(listed(*data_set_kinds[2], 1));
}

// The vapour densities are solved after the classic sets and take the
// equilibria already solved at their temperatures: the classic sets'
// results and residuals stay bit for bit those without them.
TEST(DataSetKinds, AFurtherSetChangesNothingOfTheClassicSets) {
    RunInputs in = synthetic_inputs(8, true);
    in.sets[vapour_density_set].points.push_back({200.5, 1e-3});  // a temperature of its own
    RunInputs classic = in;
    classic.sets[vapour_density_set].points.clear();
    const FitParameters p = from_vector(propane.data());
    const Evaluation with = evaluate_points(in, p);
    const Evaluation without = evaluate_points(classic, p);
    for (size_t k : {vapour_pressure_set, liquid_density_set}) {
        ASSERT_EQ(with.sets[k].size(), without.sets[k].size());
        for (size_t i = 0; i < with.sets[k].size(); ++i) {
            EXPECT_EQ(with.sets[k][i].p_kPa, without.sets[k][i].p_kPa);
            EXPECT_EQ(with.sets[k][i].rho_liquid, without.sets[k][i].rho_liquid);
        }
    }
    // Same temperature: the vapour-pressure point's equilibrium itself.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(with.sets[2][i].rho_vapour, with.vapour()[i].rho_vapour);
    EXPECT_TRUE(is_physical(with.sets[2][8].status));
    EXPECT_EQ(with.saturation_solves, without.saturation_solves + 1);

    // Residuals: the sets in list order, the vapour densities last.
    std::vector<double> F(in.residual_count()), G(classic.residual_count());
    evaluation_residuals(in, with, F.data());
    evaluation_residuals(classic, without, G.data());
    ASSERT_EQ(F.size(), G.size() + 9);
    for (size_t i = 0; i < G.size(); ++i) EXPECT_EQ(F[i], G[i]) << i;
    for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(F[G.size() + i], 0.0, 1e-9) << i;
    const double rho_v = with.sets[2][8].rho_vapour;
    EXPECT_EQ(F.back(), (rho_v - 1e-3) / 1e-3);
}

// The proof of the kind: propane's parameters recovered from vapour
// pressures and saturated vapour densities alone (no liquid density).
TEST(DataSetKinds, FitsVapourPressuresAndVapourDensities) {
    const RunInputs in = synthetic_inputs(12, false);
    ASSERT_TRUE(in.density().empty());
    ASSERT_EQ(in.residual_count(), 24);
    ParameterVector start = propane;
    start[0] *= 1.05;
    start[1] *= 0.96;
    start[2] *= 1.04;
    std::ostringstream console;
    FitOptions options;
    const FitResult fit = fit_parameters(in, start, options, console);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(fit.X[j] / propane[j], 1.0, 1e-6) << parameter_names[j];
    const AverageDeviations aad = average_deviations(in, fit.at_X);
    EXPECT_LT(aad.sets[vapour_pressure_set], 1e-5);
    EXPECT_TRUE(std::isnan(aad.sets[liquid_density_set]));
    EXPECT_LT(aad.sets[vapour_density_set], 1e-5);

    // The documents: points of the new kind with their set's name, its own
    // CSV column, counts and deviations; the deviations figure its series.
    ParameterFlags fitted{true, true, true, false, false};
    const FitAnalysis analysis = analyse_fit(in, fit.X, fitted, fit.at_X);
    const Warnings warnings;
    const RunResults results{"propane.txt", in, start, fitted, fit, 0.0, fit.at_X, analysis, options, warnings};
    const nlohmann::json doc = nlohmann::json::parse(results_json_text(results));
    EXPECT_EQ(doc["counts"]["vapour_density"], 12);
    EXPECT_EQ(doc["counts"]["liquid_density"], 0);
    EXPECT_TRUE(doc["aad_percent"]["liquid_density"].is_null());
    EXPECT_LT(doc["aad_percent"]["vapour_density"].get<double>(), 1e-5);
    EXPECT_EQ(doc["fit"]["weights"]["vapour_density"], 1.0);
    int vapour_density_points = 0;
    for (const auto& point : doc["points"])
        if (point["set"] == "vapour_density") ++vapour_density_points;
    EXPECT_EQ(vapour_density_points, 12);
    const std::string csv = results_csv(in, fit.at_X);
    EXPECT_EQ(csv.substr(0, csv.find('\r')),
              "set,T_K,rho_l_mol_per_cc,rho_v_mol_per_cc,p_kPa,p_exp_kPa,rho_l_exp_mol_per_cc,"
              "rho_v_exp_mol_per_cc,deviation_percent,status");
    EXPECT_NE(csv.find("\r\nvapour_density,120,"), std::string::npos);
    const FitFigures figures = fit_figures(in, fit.at_X, "propane.txt");
    ASSERT_EQ(figures.sets.size(), 3u);
    EXPECT_EQ(figures.sets[2].label, "vapour density");
    ASSERT_EQ(figures.sets[2].points.size(), 12u);
    EXPECT_EQ(figures.sets[2].points[0].model, fit.at_X.sets[2][0].rho_vapour);
    const FigureSet svgs = render_figures(figures);
    // The vapour densities' own shape (open triangles in their colour) in
    // both figures: one per point and the legend's.
    for (const std::string* svg : {&svgs.deviations, &svgs.coexistence}) {
        size_t triangles = 0;
        for (const test_figures::SvgPolyline& p : test_figures::svg_polylines(*svg))
            if (p.stroke == "#00825A" && p.fill == "none" && p.points.size() == 4) ++triangles;
        EXPECT_EQ(triangles, 13u);
        EXPECT_EQ(test_figures::legend_covers(*svg), "");
    }
    // The page: a table of its own, one row per point.
    ReportPage page;
    page.figures = figures;
    const std::string html = html_report(page, svgs);
    const size_t table = html.find("<table id=\"vapour_density-points\">");
    ASSERT_NE(table, std::string::npos);
    const std::string rows = html.substr(table, html.find("</table>", table) - table);
    size_t count = 0;
    for (size_t at = rows.find("<tr><td"); at != std::string::npos; at = rows.find("<tr><td", at + 1)) ++count;
    EXPECT_EQ(count, 12u);
    EXPECT_NE(rows.find("data / (mol/cm\u00B3)"), std::string::npos);
}

// Real data: methane's vapour pressures and saturated vapour densities from
// its reference equation of state, fitted with PC from Gross and Sadowski's
// set; the model follows both within a percent.
TEST(DataSetKinds, FitsMethaneVapourDensities) {
    const std::vector<test_data::SaturationDataPoint> data = test_data::load_saturation_data("Methane.csv");
    ASSERT_EQ(data.size(), 25u) << "tests/data/Methane.csv missing";
    RunInputs in;
    { ModelSpec terms_ = model_spec(in); terms_.dispersion = Dispersion::pc; set_model(in, terms_); }
    in.solve = SolveSettings{1e-10, 200};
    for (const auto& p : data) {
        in.vapour().push_back({p.T_K, p.psat_kPa});
        in.sets[vapour_density_set].points.push_back({p.T_K, p.rhoV});
    }
    const ParameterVector start = {test_data::v00_from_sigma(3.7039), 150.03, 1.0, 0.0, 0.0};
    std::ostringstream console;
    const FitResult fit = fit_parameters(in, start, FitOptions{}, console);
    EXPECT_EQ(fit.report.outcome, LeastSquaresStatus::converged);
    const AverageDeviations aad = average_deviations(in, fit.at_X);
    // 0.23 % and 0.32 % when written.
    EXPECT_LT(aad.sets[vapour_pressure_set], 0.5);
    EXPECT_LT(aad.sets[vapour_density_set], 1.0);
}

// The batch summary: a further kind's columns after the others, only when a
// deck has points of it; its counts and deviations in the JSON summary.
TEST(DataSetKinds, BatchSummaryAppendsTheColumnsOfAFurtherKind) {
    BatchSummary summary;
    DeckRun run;
    run.deck = "propane.txt";
    run.folder = "propane";
    run.state = DeckState::ok;
    run.outcome.deck_read = true;
    run.outcome.fitted = true;
    run.outcome.vapour_points = 3;
    run.outcome.points = {3, 0, 4};
    run.outcome.aad_percent = {1.5, std::nan(""), 2.5};
    summary.runs.push_back(run);
    const auto first_line = [](const std::string& text) { return text.substr(0, text.find('\r')); };
    const std::string with = summary_csv(summary);
    const std::string header = first_line(with);
    EXPECT_EQ(header.substr(header.rfind(",warnings")), ",warnings,vapour_density_points,aad_vapour_density_percent");
    const std::string row = first_line(with.substr(with.find('\n') + 1));
    EXPECT_EQ(row.substr(row.size() - 6), ",4,2.5") << row;
    const nlohmann::json doc = nlohmann::json::parse(summary_json_text(summary));
    const std::string text = doc.dump();
    EXPECT_NE(text.find("\"vapour_density\":4"), std::string::npos) << text;
    EXPECT_NE(text.find("\"vapour_density\":2.5"), std::string::npos) << text;

    summary.runs[0].outcome.points[2] = 0;
    const std::string without = first_line(summary_csv(summary));
    EXPECT_EQ(without.substr(without.size() - 9), ",warnings");
    EXPECT_EQ(summary_json_text(summary).find("vapour_density"), std::string::npos);
}

// A fit far off a further kind's data is diagnosed like one far off the
// classic kinds', every set's deviation named.
TEST(DataSetKinds, DiagnosisNamesEverySetsDeviation) {
    RunInputs in;
    in.vapour() = {{100.0, 10.0}};
    in.density() = {{100.0, 0.02}};
    in.sets[vapour_density_set].points = {{100.0, 1e-5}};
    Evaluation ev;
    ev.admissible = true;
    const PointResult r{PointStatus::solved, 0, 0.02, 2e-5, 10.0, {}};
    for (auto& set : ev.sets) set = {r};
    FitResult fit;
    fit.start = {20, 150, 1, 0, 0};
    fit.X = {21, 151, 1.1, 0, 0};
    fit.fixed = {false, false, false, true, true};
    const Warnings lines = diagnose_fit(in, fit, ev);
    bool named = false;
    for (const Warning& w : lines)
        named = named || w.line.find("average absolute deviations of 0 % (vapour pressure), 0 % (liquid density) "
                                     "and 100 % (vapour density) are") != std::string::npos;
    EXPECT_TRUE(named);
}
