// The figures and the report page of example fits, read back with an XML
// parser: markers at every data point, axes that hold the data, the model's
// curve ending at its critical point, titles with units; the page
// self-contained with every figure and point; whole-or-nothing writes.
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "report/figures.hpp"
#include "report/html_page.hpp"
#include "report_inputs.hpp"
#include "svg_reader.hpp"

using namespace vlefit;
using namespace vlefit::test_report;

namespace {

// Colours and marker glyphs of the figures.
const std::string model_stroke = "#005AB4";
const std::string vapour_fill = "#CC5500";
const std::string density_fill = "#762A83";
const std::string critical_fill = "#141414";
const std::string zero_stroke = "#6E6E6E";
const std::string vapour_glyph = "\u25CB";
const std::string density_glyph = "\u25A1";
const std::string critical_glyph = "\u25C6";

const char* const decks[] = {"methane_pc.txt", "methanol_pc_2b.txt"};

class ExampleDeck : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        fit = example_fit(GetParam());
        ASSERT_FALSE(fit.figures.vapour.empty());
        svgs = render_figures(fit.figures);
    }
    ExampleFit fit;
    FigureSet svgs;
};

struct Mapped {
    AxisMap x, y;
    Frame box;
    double x_low() const { return x.value(box.x0); }
    double x_high() const { return x.value(box.x1); }
    double y_low() const { return y.value(box.y0); }
    double y_high() const { return y.value(box.y1); }
};

Mapped axes_of(const SvgFigure& f) {
    Mapped m{axis_map(f, true), axis_map(f, false), frame(f)};
    return m;
}

// Every (x, y) of `data` has a marker in `markers` within 0.5 units of the
// frame; returns how many have none.
int unmatched(const std::vector<std::pair<double, double>>& data, const std::vector<Text>& markers,
              const Mapped& m) {
    int missing = 0;
    for (const auto& [x, y] : data) {
        const bool found = std::any_of(markers.begin(), markers.end(), [&](const Text& t) {
            return std::fabs(m.x.value(t.x) - x) <= 0.5 * std::fabs(m.x.scale) &&
                   std::fabs(m.y.value(t.y) - y) <= 0.5 * std::fabs(m.y.scale);
        });
        if (!found) ++missing;
    }
    return missing;
}

void expect_inside(const std::vector<std::pair<double, double>>& data, const Mapped& m) {
    for (const auto& [x, y] : data) {
        EXPECT_GT(x, m.x_low());
        EXPECT_LT(x, m.x_high());
        EXPECT_GT(y, m.y_low());
        EXPECT_LT(y, m.y_high());
    }
}

void expect_common_parts(const SvgFigure& f, const FitFigures& figures) {
    ASSERT_TRUE(f.parsed);
    EXPECT_EQ(f.background, "#FFFFFF");
    const std::string text = f.all_text();
    EXPECT_NE(text.find(figures.deck), std::string::npos);
    EXPECT_NE(text.find(figures.model), std::string::npos);
    const Mapped m = axes_of(f);
    EXPECT_GE(m.x.ticks, 3);
    EXPECT_GE(m.y.ticks, 3);
}

// The longest polyline of a colour (the legend's sample is a short one).
Polyline longest(const std::vector<Polyline>& lines) {
    Polyline best;
    for (const Polyline& p : lines) {
        if (p.points.size() > best.points.size()) best = p;
    }
    return best;
}

TEST_P(ExampleDeck, VapourPressureFigure) {
    const SvgFigure f = read_svg(svgs.vapour_pressure);
    expect_common_parts(f, fit.figures);
    const std::string text = f.all_text();
    EXPECT_NE(text.find("1000 K / T"), std::string::npos);
    EXPECT_NE(text.find("ln(P / kPa)"), std::string::npos);
    const Mapped m = axes_of(f);

    std::vector<std::pair<double, double>> data;
    for (const VapourPressureComparison& p : fit.figures.vapour) {
        data.push_back({1000.0 / p.T_K, std::log(p.P_exp_kPa)});
    }
    // One marker per point and one in the legend.
    const std::vector<Text> markers = f.texts_with(vapour_glyph, vapour_fill);
    EXPECT_EQ(markers.size(), data.size() + 1);
    EXPECT_EQ(unmatched(data, markers, m), 0);
    expect_inside(data, m);

    // The model line runs from below the lowest data temperature to the
    // critical point, which is marked there.
    ASSERT_TRUE(fit.figures.critical);
    const CriticalPoint& c = *fit.figures.critical;
    const Polyline model = longest(f.polylines_with(model_stroke));
    ASSERT_GE(model.points.size(), 30u);
    const auto [x_end, y_end] = model.points.back();
    EXPECT_NEAR(m.x.value(x_end), 1000.0 / c.T_K, 0.02 * std::fabs(m.x.scale));
    EXPECT_NEAR(m.y.value(y_end), std::log(c.p_kPa), 0.02 * std::fabs(m.y.scale));
    EXPECT_GT(m.x.value(model.points.front().first), data.front().first);
    const std::vector<Text> critical = f.texts_with(critical_glyph, critical_fill);
    ASSERT_EQ(critical.size(), 2u);  // the point and the legend's
    EXPECT_EQ(unmatched({{1000.0 / c.T_K, std::log(c.p_kPa)}}, critical, m), 0);
    expect_inside({{1000.0 / c.T_K, std::log(c.p_kPa)}}, m);
}

TEST_P(ExampleDeck, CoexistenceFigure) {
    const SvgFigure f = read_svg(svgs.coexistence);
    expect_common_parts(f, fit.figures);
    const std::string text = f.all_text();
    EXPECT_NE(text.find("T / K"), std::string::npos);
    EXPECT_NE(text.find("density / (mol/dm\u00B3)"), std::string::npos);
    const Mapped m = axes_of(f);

    std::vector<std::pair<double, double>> data;
    for (const LiquidDensityComparison& p : fit.figures.density) {
        data.push_back({p.rho_exp * 1000.0, p.T_K});
    }
    const std::vector<Text> markers = f.texts_with(density_glyph, density_fill);
    EXPECT_EQ(markers.size(), data.size() + 1);
    EXPECT_EQ(unmatched(data, markers, m), 0);
    expect_inside(data, m);

    // One line up the liquid branch and down the vapour branch: its hottest
    // vertex is the critical point, its ends lie below the data.
    ASSERT_TRUE(fit.figures.critical);
    const CriticalPoint& c = *fit.figures.critical;
    const Polyline model = longest(f.polylines_with(model_stroke));
    ASSERT_GE(model.points.size(), 60u);
    const auto top = *std::max_element(model.points.begin(), model.points.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
    EXPECT_NEAR(m.x.value(top.first), c.rho * 1000.0, 0.02 * std::fabs(m.x.scale));
    EXPECT_NEAR(m.y.value(top.second), c.T_K, 0.02 * std::fabs(m.y.scale));
    const double T_lowest = data.front().second;
    EXPECT_LT(m.y.value(model.points.front().second), T_lowest);
    EXPECT_LT(m.y.value(model.points.back().second), T_lowest);
    // The liquid end is the denser.
    EXPECT_GT(m.x.value(model.points.front().first), 10.0 * m.x.value(model.points.back().first));
    expect_inside({{c.rho * 1000.0, c.T_K}}, m);
}

TEST_P(ExampleDeck, DeviationsFigure) {
    const SvgFigure f = read_svg(svgs.deviations);
    expect_common_parts(f, fit.figures);
    const std::string text = f.all_text();
    EXPECT_NE(text.find("T / K"), std::string::npos);
    EXPECT_NE(text.find("/ %"), std::string::npos);
    const Mapped m = axes_of(f);

    std::vector<std::pair<double, double>> vapour, density;
    for (const VapourPressureComparison& p : fit.figures.vapour) {
        vapour.push_back({p.T_K, p.deviation_percent});
    }
    for (const LiquidDensityComparison& p : fit.figures.density) {
        density.push_back({p.T_K, p.deviation_percent});
    }
    const std::vector<Text> vapour_markers = f.texts_with(vapour_glyph, vapour_fill);
    const std::vector<Text> density_markers = f.texts_with(density_glyph, density_fill);
    EXPECT_EQ(vapour_markers.size(), vapour.size() + 1);
    EXPECT_EQ(density_markers.size(), density.size() + 1);
    EXPECT_EQ(unmatched(vapour, vapour_markers, m), 0);
    EXPECT_EQ(unmatched(density, density_markers, m), 0);
    expect_inside(vapour, m);
    expect_inside(density, m);

    // The zero line across the frame, and both averages in the legend.
    const std::vector<Polyline> zero = f.polylines_with(zero_stroke);
    ASSERT_FALSE(zero.empty());
    EXPECT_NEAR(m.y.value(zero.front().points.front().second), 0.0, 0.05 * std::fabs(m.y.scale));
    char expected[64];
    std::snprintf(expected, sizeof expected, "vapour pressure, AAD %.2f %%",
                  *fit.figures.vapour_aad_percent);
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
    std::snprintf(expected, sizeof expected, "liquid density, AAD %.2f %%",
                  *fit.figures.density_aad_percent);
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleDeck, ::testing::ValuesIn(decks));

}  // namespace
