// The phase diagrams of binaries drawn from their traced branches: p-x-y
// with the liquid-liquid and three-phase branches (methanol + cyclohexane),
// T-x-y through an azeotrope, p-x-y to a critical point with the data of a
// reference fit; each figure's legend clear of its curves and markers, each
// branch drawn in its colour and each marked point in its shape.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/svg_legend.hpp"
#include "data/binary_table.hpp"
#include "mixture_fluids.hpp"
#include "report/mixture_figures.hpp"

using namespace vlefit;
using namespace vlefit::mixture_test;

namespace {

// Traces phase diagrams of binary mixtures, turns them into PhaseDiagramFigure objects and renders
// those to SVG, checking both stages: first the figure's point lists, then the polylines, markers
// and text of the drawing. The last test gets its figure from a fitted MixtureRun and goes through
// a written file instead of rendering in memory. Curves and markers are found in the SVG by
// colour, so the colour constants here must match the renderer's exactly. Each test also passes
// its SVG to keep, which stores it when VLEFIT_KEEP_FIGURES names a folder.
const PcFluid cyclohexane{"cyclohexane", 2.5303, 3.8499, 278.11, AssociationScheme::none, 0.0, 0.0};

// The colours of the figures module: bubble and dew curves, the
// liquid-liquid branch, the three-phase line, the marked points.
constexpr const char* bubble = "#005AB4";
constexpr const char* dew = "#14825A";
constexpr const char* liquid_liquid = "#9467BD";
constexpr const char* three_phase = "#D62728";
// The azeotrope and the critical point share this colour, so the tests tell them apart by marker
// shape.
constexpr const char* marked = "#8C564B";

// Counts the polylines of one stroke colour, each comparison adding 0 or 1. The colour is compared
// as text, so letter case matters, and a polyline of fewer than two points is left out because it
// draws no line. Legend samples count too: a curve in two pieces gives 3.
int lines_of(const std::string& svg, const std::string& colour) {
    int n = 0;
    for (const test_figures::SvgPolyline& p : test_figures::svg_polylines(svg)) n += p.stroke == colour && p.points.size() >= 2;
    return n;
}

// Does nothing when the variable is unset. The temporary stream is flushed and closed at the end
// of the statement, and an existing file of that name is replaced.
void keep(const std::string& name, const std::string& svg) {
    if (const char* dir = std::getenv("VLEFIT_KEEP_FIGURES")) std::ofstream(std::filesystem::path(dir) / name) << svg;
}

TEST(PhaseDiagramFigures, LiquidLiquidAndThreePhaseBranches) {
    // The four numbers are the 2 by 2 matrix of k_ij, symmetric with a zero diagonal. Methanol
    // comes first, so x1 is the mole fraction of methanol.
    const PcSaftMixture mix = pc_saft_mixture_of({&methanol, &cyclohexane}, {0, 0.051, 0.051, 0});
    TraceSettings settings;
    // With the default settings the liquid-liquid branch ends at 3 times the three-phase pressure,
    // as test_trace.cpp checks; this asks for a factor of 2 instead.
    settings.lle_pressure_factor = 2.0;
    const BinaryPhaseDiagram d = trace_pxy(mix, 313.0, settings);
    const PhaseDiagramFigure f = phase_diagram_figure(d, "methanol + cyclohexane, 313 K, k_ij = 0.051", "mole fraction of methanol");
    // The liquid split cuts the vapour-liquid curves in two, one piece from each pure end to the
    // three-phase pressure.
    EXPECT_EQ(f.bubble.size(), 2u);
    EXPECT_EQ(f.dew.size(), 2u);
    ASSERT_EQ(f.liquid_liquid.size(), 2u);
    ASSERT_EQ(f.three_phase.size(), 3u);
    // The three-phase line at the three-phase pressure, from liquid 1 to liquid 2.
    EXPECT_EQ(f.three_phase.front()[0], d.three_phase.x_liquid1[0]);
    EXPECT_EQ(f.three_phase.back()[0], d.three_phase.x_liquid2[0]);
    // Each figure point is a pair of mole fraction and pressure. Exact comparison works because
    // the figure takes over the traced values unchanged.
    for (const auto& q : f.three_phase) EXPECT_EQ(q[1], d.three_phase.p_kPa);
    EXPECT_EQ(phase_diagram_figure_name(f), "pxy_313K.svg");
    const std::string svg = render_phase_diagram_figure(f);
    keep("pxy_313K.svg", svg);
    EXPECT_EQ(test_figures::legend_covers(svg), "");
    // Two pieces of each curve, two sides of the tie lines, the three-phase
    // line; and each once more as the legend's sample.
    EXPECT_EQ(lines_of(svg, bubble), 3);
    EXPECT_EQ(lines_of(svg, dew), 3);
    EXPECT_EQ(lines_of(svg, liquid_liquid), 3);
    EXPECT_EQ(lines_of(svg, three_phase), 2);
    const std::string text = test_figures::svg_text(svg);
    for (const char* t : {"model, liquid-liquid", "model, three phases", "model, bubble curve p(x1)", "p / kPa"})
        EXPECT_NE(text.find(t), std::string::npos) << t;
}

TEST(PhaseDiagramFigures, IsobarWithLiquidLiquidAndThreePhaseBranches) {
    const PcSaftMixture mix = pc_saft_mixture_of({&methanol, &cyclohexane}, {0, 0.051, 0.051, 0});
    // Here the pressure is fixed and temperature is the ordinate. The file name follows the fixed
    // quantity: Txy_40kPa here, pxy_313K for the isotherm.
    const PhaseDiagramFigure f = phase_diagram_figure(trace_Txy(mix, 40.0), "methanol + cyclohexane, 40 kPa",
                                                      "mole fraction of methanol");
    ASSERT_EQ(f.liquid_liquid.size(), 2u);
    ASSERT_EQ(f.three_phase.size(), 3u);
    EXPECT_EQ(phase_diagram_figure_name(f), "Txy_40kPa.svg");
    const std::string svg = render_phase_diagram_figure(f);
    keep("Txy_40kPa.svg", svg);
    EXPECT_EQ(test_figures::legend_covers(svg), "");
    EXPECT_EQ(lines_of(svg, liquid_liquid), 3);
    EXPECT_EQ(lines_of(svg, three_phase), 2);
}

TEST(PhaseDiagramFigures, IsobarThroughAnAzeotrope) {
    const PcSaftMixture mix = pc_saft_mixture_of({&carbon_dioxide, &ethane}, {0, 0.1, 0.1, 0});
    // At this k_ij the pair has a single vapour-liquid branch from one pure end to the other,
    // passing through the azeotrope without a liquid split.
    const BinaryPhaseDiagram d = trace_Txy(mix, 1500.0);
    const PhaseDiagramFigure f = phase_diagram_figure(d, "carbon dioxide + ethane, 1500 kPa", "mole fraction of carbon dioxide");
    ASSERT_EQ(f.azeotropes.size(), 1u);
    EXPECT_TRUE(f.liquid_liquid.empty());
    EXPECT_TRUE(f.three_phase.empty());
    EXPECT_EQ(phase_diagram_figure_name(f), "Txy_1500kPa.svg");
    const std::string svg = render_phase_diagram_figure(f);
    keep("Txy_1500kPa.svg", svg);
    EXPECT_EQ(test_figures::legend_covers(svg), "");
    // Zero and not one: a branch the diagram lacks must not leave a sample in the legend either.
    EXPECT_EQ(lines_of(svg, liquid_liquid), 0);
    const auto shapes = test_figures::marker_shapes(svg);
    ASSERT_EQ(shapes.count(marked), 1u);
    // The shapes form a set, so equality with a single entry means that all markers of this colour
    // have the same shape, however many there are.
    EXPECT_EQ(shapes.at(marked), std::set<std::string>{"open 4 corners 1 1 1 1"});  // a diamond
    const std::string text = test_figures::svg_text(svg);
    for (const char* t : {"azeotrope", "model, dew curve T(y1)", "T / K"}) EXPECT_NE(text.find(t), std::string::npos) << t;
    EXPECT_EQ(text.find("liquid-liquid"), std::string::npos);
}

TEST(PhaseDiagramFigures, FitOfAReferenceTableToTheCriticalPoint) {
    const data::BinaryVleTable table =
        data::read_binary_table(std::string(VLEFIT_DATA_DIR) + "/mixtures/Methane+Ethane-250K.csv");
    std::vector<BinaryPoint> points;
    for (const data::BinaryVlePoint& p : table.points) points.push_back({p.T_K, p.x1, p.y1, p.p_kPa, p.line, p.u_p_kPa, p.u_y1});
    MixtureRun run{mixture_of(methane, ethane), KijForm::constant, fit_interaction(mixture_of(methane, ethane), points)};
    // As fitted, run still holds the mixture with its starting interaction; the fitted kij has to
    // be in place before the figures are made from run.
    run.mixture = with_interaction(run.mixture, run.result.kij);
    const std::vector<PhaseDiagramFigure> figures = phase_diagram_figures(run);
    ASSERT_EQ(figures.size(), 1u);
    const PhaseDiagramFigure& f = figures[0];
    EXPECT_EQ(f.data_x.size(), points.size());
    ASSERT_EQ(f.critical_points.size(), 1u);
    // Both curves end at the critical point.
    ASSERT_EQ(f.bubble.size(), 1u);
    // The traced branch itself stops just short of the critical point (test_trace.cpp allows a gap
    // in x1 below 1e-3), so exact equality holds only if the figure ends both curves with the
    // critical point itself.
    EXPECT_EQ(f.bubble[0].back(), f.critical_points[0]);
    EXPECT_EQ(f.dew[0].back(), f.critical_points[0]);
    EXPECT_NE(f.title.find("methane + ethane, 250 K"), std::string::npos) << f.title;
    char name[] = "/tmp/vlefit-diagrams-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const WriteResult w = write_phase_diagram_figures(name, figures);
    ASSERT_TRUE(w.ok) << w.error;
    std::ifstream in(std::filesystem::path(name) / "pxy_250K.svg");
    const std::string svg{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The SVG is already in memory, so the directory can go before the checks, and keep writes
    // from the string.
    std::filesystem::remove_all(name);
    keep("pxy_250K.svg", svg);
    EXPECT_EQ(test_figures::legend_covers(svg), "");
    const auto shapes = test_figures::marker_shapes(svg);
    ASSERT_EQ(shapes.count(marked), 1u);
    EXPECT_EQ(shapes.at(marked).size(), 1u);
    // Three corners make a triangle, against the azeotrope's diamond. Only this part of the
    // description is matched, which leaves the triangle's orientation open.
    EXPECT_NE(shapes.at(marked).begin()->find("open 3 corners"), std::string::npos) << *shapes.at(marked).begin();
    EXPECT_NE(test_figures::svg_text(svg).find("critical point"), std::string::npos);
}

}  // namespace
