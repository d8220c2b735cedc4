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
#include <thread>
#include <vector>

#include "common/first_family.hpp"
#include "fit/fit.hpp"
#include "eos/constants.hpp"
#include "report/figures.hpp"
#include "report/html_page.hpp"
#include "format/text_encoding.hpp"
#include "report_inputs.hpp"
#include "html_reader.hpp"
#include "svg_reader.hpp"
#include "common/svg_legend.hpp"

using namespace vlefit;
using namespace vlefit::test_report;

namespace {

// Colours of the figures.
const std::string model_stroke = "#005AB4";
const std::string vapour_fill = "#CC5500";
const std::string density_fill = "#762A83";
const std::string critical_fill = "#141414";
const std::string zero_stroke = "#6E6E6E";

// The markers, drawn as shapes: open circles (24 corners) at vapour
// pressures, open squares at liquid densities, a filled diamond at the
// critical point; each figure's legend has one of each it uses.
std::vector<Shape> vapour_markers_of(const SvgFigure& f) {
    std::vector<Shape> out;
    for (const Shape& s : f.shapes_with(vapour_fill, false)) if (s.corners == 24) out.push_back(s);
    return out;
}
std::vector<Shape> density_markers_of(const SvgFigure& f) {
    std::vector<Shape> out;
    for (const Shape& s : f.shapes_with(density_fill, false)) if (s.corners == 4) out.push_back(s);
    return out;
}
std::vector<Shape> critical_markers_of(const SvgFigure& f) {
    std::vector<Shape> out;
    for (const Shape& s : f.shapes_with(critical_fill, true)) if (s.corners == 4) out.push_back(s);
    return out;
}

// The marker glyphs of earlier figures, which are no longer drawn as text.
const char* const glyphs[] = {"\u25CB", "\u25A1", "\u25C6"};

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
int unmatched(const std::vector<std::pair<double, double>>& data, const std::vector<Shape>& markers,
              const Mapped& m) {
    int missing = 0;
    for (const auto& [x, y] : data) {
        const bool found = std::any_of(markers.begin(), markers.end(), [&](const Shape& t) {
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
    EXPECT_NE(text.find(figures.fluid), std::string::npos);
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

// No legend of a figure set covers a marker or a curve.
void expect_legends_clear(const FigureSet& svgs) {
    for (const std::string* svg : {&svgs.vapour_pressure, &svgs.coexistence, &svgs.deviations})
        EXPECT_EQ(test_figures::legend_covers(*svg), "");
    for (const auto& [name, svg] : svgs.kinds) EXPECT_EQ(test_figures::legend_covers(svg), "") << name;
}

TEST_P(ExampleDeck, LegendsCoverNoMarkerAndNoCurve) { expect_legends_clear(svgs); }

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
    const std::vector<Shape> markers = vapour_markers_of(f);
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
    const std::vector<Shape> critical = critical_markers_of(f);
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
    const std::vector<Shape> markers = density_markers_of(f);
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
    EXPECT_NEAR(m.x.value(top.first), c.rho_mol_per_cc * 1000.0, 0.02 * std::fabs(m.x.scale));
    EXPECT_NEAR(m.y.value(top.second), c.T_K, 0.02 * std::fabs(m.y.scale));
    const double T_lowest = data.front().second;
    EXPECT_LT(m.y.value(model.points.front().second), T_lowest);
    EXPECT_LT(m.y.value(model.points.back().second), T_lowest);
    // The liquid end is the denser.
    EXPECT_GT(m.x.value(model.points.front().first), 10.0 * m.x.value(model.points.back().first));
    expect_inside({{c.rho_mol_per_cc * 1000.0, c.T_K}}, m);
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
    const std::vector<Shape> vapour_markers = vapour_markers_of(f);
    const std::vector<Shape> density_markers = density_markers_of(f);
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
                  fit.figures.sets[vapour_pressure_set].summary.value);
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
    std::snprintf(expected, sizeof expected, "liquid density, AAD %.2f %%",
                  fit.figures.sets[liquid_density_set].summary.value);
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
}

// The curve is the model's own: increasing in T and p, the branches
// closing in on the critical point, through the computed data points.
TEST_P(ExampleDeck, CurveFollowsTheModelToItsCriticalPoint) {
    const CoexistenceCurve& curve = fit.figures.curve;
    ASSERT_TRUE(fit.figures.critical);
    const CriticalPoint& c = *fit.figures.critical;
    ASSERT_TRUE(curve.ends_at_critical);
    ASSERT_GE(curve.states.size(), 40u);
    const std::vector<CoexistenceState>& s = curve.states;
    EXPECT_LT(s.front().T_K, fit.inputs.vapour().front().T);
    EXPECT_EQ(s.back().T_K, c.T_K);
    EXPECT_EQ(s.back().rho_liquid, c.rho_mol_per_cc);
    EXPECT_EQ(s.back().rho_vapour, c.rho_mol_per_cc);
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        EXPECT_FALSE(s[i].gap_before) << s[i].T_K;
        EXPECT_GT(s[i].T_K, s[i - 1].T_K);
        EXPECT_GT(s[i].p_kPa, s[i - 1].p_kPa);
        EXPECT_LT(s[i].rho_liquid, s[i - 1].rho_liquid);
        EXPECT_GT(s[i].rho_vapour, s[i - 1].rho_vapour);
        EXPECT_LT(s[i].T_K, c.T_K);
    }
    // The last solved state lies close below Tc, its phases near the critical density.
    const CoexistenceState& last = s[s.size() - 2];
    EXPECT_GT(last.T_K, 0.995 * c.T_K);
    EXPECT_LT(last.rho_liquid, 1.5 * c.rho_mol_per_cc);
    EXPECT_GT(last.rho_vapour, 0.5 * c.rho_mol_per_cc);

    // ln p linear in 1/T between neighbouring states meets the computed
    // vapour pressure of every data point.
    for (const VapourPressureComparison& p : fit.figures.vapour) {
        const auto above = std::find_if(s.begin(), s.end(),
                                        [&](const CoexistenceState& q) { return q.T_K > p.T_K; });
        ASSERT_TRUE(above != s.begin() && above != s.end());
        const CoexistenceState& a = *(above - 1);
        const CoexistenceState& b = *above;
        const double w = (1.0 / p.T_K - 1.0 / a.T_K) / (1.0 / b.T_K - 1.0 / a.T_K);
        const double ln_p = std::log(a.p_kPa) + w * (std::log(b.p_kPa) - std::log(a.p_kPa));
        EXPECT_NEAR(std::exp(ln_p) / p.P_kPa, 1.0, 2e-3) << p.T_K;
    }
}

// Without a critical point the curve goes up from the highest data point
// until the continuation fails: never above the model's Tc, close below it.
TEST_P(ExampleDeck, CurveWithoutCriticalPointStopsBelowTc) {
    const auto model = make_fluid_model(fit.inputs, fit.inputs.start);
    const double Tc = fit.figures.critical->T_K;
    const CoexistenceCurve curve = model_coexistence_curve(
        model, solved_coexistence(fit.inputs, fit.evaluation), std::nullopt, fit.inputs.solve);
    EXPECT_FALSE(curve.ends_at_critical);
    ASSERT_GE(curve.states.size(), 40u);
    for (const CoexistenceState& state : curve.states) EXPECT_LT(state.T_K, Tc + 1e-6);
    EXPECT_GT(curve.states.back().T_K, 0.98 * Tc);
}

// The page: well-formed (it parses as XML), the three figures inline, one
// row per point, nothing fetched from elsewhere.
TEST_P(ExampleDeck, HtmlPageHoldsEverything) {
    ReportPage page;
    page.figures = fit.figures;
    page.deck_path = std::string("examples/") + GetParam();
    page.parameters = parameter_entries(fit.inputs.model, fit.inputs.start);
    const std::string html = html_report(page, svgs);
    const HtmlPage p = read_html(html);
    ASSERT_TRUE(p.well_formed);
    ASSERT_TRUE(p.html_parsed);
    EXPECT_EQ(p.count("svg"), 3);
    EXPECT_EQ(p.count("figure"), 3);
    EXPECT_EQ(p.count("script"), 0);
    EXPECT_EQ(p.count("link"), 0);
    EXPECT_EQ(p.count("img"), 0);
    EXPECT_FALSE(p.external_reference);
    EXPECT_EQ(p.rows("vapour-points"), static_cast<int>(fit.figures.vapour.size()) + 1);
    EXPECT_EQ(p.rows("density-points"), static_cast<int>(fit.figures.density.size()) + 1);
    EXPECT_EQ(p.rows("parameters"), 6);
    EXPECT_EQ(p.rows("deviations"), 3);
    EXPECT_EQ(p.rows("correlation"), 0);
    // The inline figures keep every line and marker.
    size_t polylines = 0;
    for (const std::string* svg : {&svgs.vapour_pressure, &svgs.coexistence, &svgs.deviations})
        polylines += read_svg(*svg).polylines.size();
    EXPECT_EQ(p.count("polyline"), static_cast<int>(polylines));
    // Ids stay unique within the page.
    EXPECT_TRUE(p.unique_ids);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleDeck, ::testing::ValuesIn(decks));

// Text from the deck and from file names is escaped in the page and shown
// literally in the figures, '#' included.
TEST(ReportText, DeckNamesAreShownAsWritten) {
    ExampleFit fit = example_fit("methane_pc.txt");
    const std::string name = "a<b>&\"c' #1 </p><script>x</script>.txt";
    fit.figures.deck = name;
    fit.figures.fluid = name;
    const FigureSet svgs = render_figures(fit.figures);
    const SvgFigure f = read_svg(svgs.vapour_pressure);
    ASSERT_TRUE(f.parsed);
    EXPECT_NE(f.all_text().find("Vapour pressure: " + name), std::string::npos);

    ReportPage page;
    page.figures = fit.figures;
    page.deck_path = "dir & <x>/" + name;
    page.parameters = parameter_entries(fit.inputs.model, fit.inputs.start);
    page.parameters[0].standard_error = 0.25;
    page.parameters[3].fitted = false;
    page.correlation = CorrelationMatrix{{"v00", "u0/k"}, {1.0, -0.97, -0.97, 1.0}};
    page.facts = {{"termination <x>", "converged & done"}};
    const HtmlPage p = read_html(html_report(page, svgs));
    ASSERT_TRUE(p.well_formed);
    EXPECT_EQ(p.count("script"), 0);
    EXPECT_EQ(p.h1, "Fit of " + name);
    EXPECT_NE(p.text.find("dir & <x>/" + name), std::string::npos);
    EXPECT_NE(p.text.find("termination <x>"), std::string::npos);
    EXPECT_EQ(p.rows("correlation"), 3);
    EXPECT_NE(p.text.find("-0.970"), std::string::npos);
    EXPECT_NE(p.text.find("0.25"), std::string::npos);
    EXPECT_NE(p.text.find("not determined"), std::string::npos);
}

// The run's warnings are a box at the top of the page, before the parameters;
// a page without warnings has none.
TEST(ReportText, WarningsStandAtTheTop) {
    ExampleFit fit = example_fit("methane_pc.txt");
    const FigureSet svgs = render_figures(fit.figures);
    ReportPage page;
    page.figures = fit.figures;
    page.parameters = parameter_entries(fit.inputs.model, fit.inputs.start);
    EXPECT_EQ(html_report(page, svgs).find("id=\"warnings\""), std::string::npos);

    page.warnings = {{"fit-limit", "the fit stopped at its iteration limit"},
                     {"at-bound", "m = 0.8 ended at its lower bound <sic> & more"}};
    const std::string html = html_report(page, svgs);
    const HtmlPage p = read_html(html);
    ASSERT_TRUE(p.well_formed);
    const size_t box = html.find("<div id=\"warnings\"");
    ASSERT_NE(box, std::string::npos);
    EXPECT_LT(box, html.find("<h2>Parameters</h2>"));
    EXPECT_EQ(p.count("li"), 2);
    EXPECT_NE(p.text.find("m = 0.8 ended at its lower bound <sic> & more"), std::string::npos);
    EXPECT_NE(p.text.find("fit-limit"), std::string::npos);
    EXPECT_EQ(html.find("id=\"notes\""), std::string::npos);

    // Notes stand in a box of their own below the warnings, never in theirs.
    page.notes = {{"autocorrelated-residuals", "the residuals are strongly autocorrelated"}};
    const std::string with_notes = html_report(page, svgs);
    ASSERT_TRUE(read_html(with_notes).well_formed);
    const size_t notes = with_notes.find("<div id=\"notes\"");
    ASSERT_NE(notes, std::string::npos);
    EXPECT_LT(with_notes.find("<div id=\"warnings\""), notes);
    EXPECT_LT(notes, with_notes.find("<h2>Parameters</h2>"));
    EXPECT_GT(with_notes.find("autocorrelated-residuals"), notes);
}

// Names from the file system made valid, printable UTF-8: every byte outside
// a well-formed sequence, and every control character for the page, is U+FFFD.
TEST(ReportText, NamesBecomeValidUtf8) {
    const std::string r = replacement_character;
    struct Case {
        std::string raw, valid, printable;
    };
    const std::vector<Case> cases = {
        {"methane.txt", "methane.txt", "methane.txt"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a" + r + "b", "a" + r + "b"},                    // not a UTF-8 byte
        {"\x80x", r + "x", r + "x"},                                    // a stray continuation byte
        {"\xC0\xAF", r + r, r + r},                                    // an overlong '/'
        {"\xE2\x82", r + r, r + r},                                    // a truncated sequence
        {"\xED\xA0\x80", r + r + r, r + r + r},                       // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r, r + r + r + r},          // above U+10FFFF
        {"tab\tnew\nesc\x1B", "tab\tnew\nesc\x1B", "tab" + r + "new" + r + "esc" + r},
        {"del\x7F c1\xC2\x85", "del\x7F c1\xC2\x85", "del" + r + " c1" + r},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valid_utf8(c.raw), c.valid) << c.raw;
        EXPECT_EQ(printable_text(c.raw), c.printable) << c.raw;
    }
    EXPECT_EQ(html_escape("<a\x01\xFF>"), "&lt;a" + r + r + "&gt;");
}

// Figures made from several threads at once are the figures made one after
// another.
TEST(ReportFigures, ThreadsGetTheSameFigures) {
    const ExampleFit methane = example_fit("methane_pc.txt");
    const ExampleFit methanol = example_fit("methanol_pc_2b.txt");
    const FigureSet one = render_figures(methane.figures);
    const FigureSet two = render_figures(methanol.figures);
    std::vector<FigureSet> results(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] {
            results[i] = render_figures(i % 2 == 0 ? methane.figures : methanol.figures);
        });
    }
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < results.size(); ++i) {
        const FigureSet& expected = i % 2 == 0 ? one : two;
        EXPECT_EQ(results[i].vapour_pressure, expected.vapour_pressure);
        EXPECT_EQ(results[i].coexistence, expected.coexistence);
        EXPECT_EQ(results[i].deviations, expected.deviations);
    }
    expect_legends_clear(one);
    expect_legends_clear(two);
}

// A folder of its own for each test of the writes.
std::string new_folder() {
    std::string pattern = ::testing::TempDir() + "vlefit_report_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return ::mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

std::set<std::string> listing(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(n);
        }
        ::closedir(d);
    }
    return names;
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const FigureSet small_set{"<svg>a</svg>", "<svg>b</svg>", "<svg>c</svg>", "T_K\r\n", {}};

TEST(ReportWrites, FiguresLandUnderTheirNamesAndNothingElse) {
    const std::string folder = new_folder();
    ASSERT_FALSE(folder.empty());
    std::ofstream(folder + "/coexistence.svg") << "old";
    const WriteResult w = write_figures(folder, small_set);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(listing(folder),
              (std::set<std::string>{"vapour_pressure.svg", "coexistence.svg", "deviations.svg",
                                     "model_curve.csv"}));
    EXPECT_EQ(contents(folder + "/vapour_pressure.svg"), small_set.vapour_pressure);
    EXPECT_EQ(contents(folder + "/coexistence.svg"), small_set.coexistence);
    EXPECT_EQ(contents(folder + "/deviations.svg"), small_set.deviations);
    EXPECT_EQ(contents(folder + "/model_curve.csv"), small_set.model_curve_csv);
}

struct BadTarget {
    const char* what;
    std::string (*make)(const std::string& folder);  // the target inside a fresh folder
    const char* reason;
};

const BadTarget bad_targets[] = {
    {"missing folder", [](const std::string& f) { return f + "/missing/plots"; },
     "No such file or directory"},
    {"a file as folder",
     [](const std::string& f) {
         std::ofstream(f + "/plain") << "x";
         return f + "/plain";
     },
     "not a folder"},
    {"below a file",
     [](const std::string& f) {
         std::ofstream(f + "/plain") << "x";
         return f + "/plain/plots";
     },
     "Not a directory"},
};

TEST(ReportWrites, BadFoldersGiveOneLineAndLeaveNothing) {
    for (const BadTarget& bad : bad_targets) {
        const std::string folder = new_folder();
        const std::string target = bad.make(folder);
        const std::set<std::string> before = listing(folder);
        const WriteResult w = write_figures(target, small_set);
        EXPECT_FALSE(w.ok) << bad.what;
        EXPECT_NE(w.error.find("\"" + target + "\""), std::string::npos) << w.error;
        EXPECT_NE(w.error.find(bad.reason), std::string::npos) << w.error;
        EXPECT_EQ(w.error.find('\n'), std::string::npos);
        EXPECT_EQ(listing(folder), before) << bad.what;

        const WriteResult h = write_file_atomically(target + "/report.html", "<html/>");
        EXPECT_FALSE(h.ok) << bad.what;
        EXPECT_NE(h.error.find(target), std::string::npos) << h.error;
        EXPECT_EQ(listing(folder), before) << bad.what;
    }
}

// A folder where the last figure would go: no figure is replaced and no
// temporary file is left.
TEST(ReportWrites, AFolderInTheWayStopsBeforeAnyRename) {
    const std::string folder = new_folder();
    ASSERT_EQ(::mkdir((folder + "/deviations.svg").c_str(), 0755), 0);
    std::ofstream(folder + "/vapour_pressure.svg") << "old";
    const WriteResult w = write_figures(folder, small_set);
    EXPECT_FALSE(w.ok);
    EXPECT_NE(w.error.find("deviations.svg"), std::string::npos) << w.error;
    EXPECT_EQ(listing(folder), (std::set<std::string>{"deviations.svg", "vapour_pressure.svg"}));
    EXPECT_EQ(contents(folder + "/vapour_pressure.svg"), "old");
}

// A figure's name that is a link, or a device: the link's file gets the
// figure and the link stays; the device is written, not replaced.
TEST(ReportWrites, LinksAreFollowedAndDevicesWritten) {
    const std::string folder = new_folder();
    const std::string elsewhere = new_folder();
    std::ofstream(elsewhere + "/kept.svg") << "old";
    ASSERT_EQ(::symlink((elsewhere + "/kept.svg").c_str(), (folder + "/coexistence.svg").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", (folder + "/deviations.svg").c_str()), 0);
    const WriteResult w = write_figures(folder, small_set);
    ASSERT_TRUE(w.ok) << w.error;
    const auto is_link = [](const std::string& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    };
    EXPECT_TRUE(is_link(folder + "/coexistence.svg"));
    EXPECT_TRUE(is_link(folder + "/deviations.svg"));
    struct stat null_device {};
    ASSERT_EQ(::stat("/dev/null", &null_device), 0);
    EXPECT_TRUE(S_ISCHR(null_device.st_mode));
    EXPECT_EQ(contents(elsewhere + "/kept.svg"), small_set.coexistence);
    EXPECT_EQ(contents(folder + "/vapour_pressure.svg"), small_set.vapour_pressure);
    EXPECT_EQ(listing(elsewhere), std::set<std::string>{"kept.svg"});
}

TEST(ReportWrites, HtmlPageWritten) {
    const std::string folder = new_folder();
    ExampleFit fit = example_fit("methane_pc.txt");
    ReportPage page;
    page.figures = fit.figures;
    const FigureSet svgs = render_figures(fit.figures);
    const WriteResult w = write_html_report(folder + "/fit.html", page, svgs);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(listing(folder), std::set<std::string>{"fit.html"});
    EXPECT_EQ(contents(folder + "/fit.html"), html_report(page, svgs));
}

// Every example and test deck, at its own parameters and fitted: the curve
// passes through every solved data point (its state at that temperature is
// the run's, within 0.1 %), and within a segment neighbouring states are on
// one branch (each density moves by at most a quarter of the gap between
// the phases): where the continuation fails the curve has a gap, never a
// straight bridge.
struct CurveDeck {
    const char* path;  // in the source tree
    bool fitted;
};

std::string source_path(const char* path) { return std::string(VLEFIT_SOURCE_DIR) + "/" + path; }

ExampleFit deck_fit(const CurveDeck& deck) {
    ExampleFit fit = example_fit(source_path(deck.path));
    if (!deck.fitted || fit.figures.vapour.empty()) return fit;
    std::ostringstream console;
    const FitResult result = fit_parameters(fit.inputs, to_vector(fit.inputs.start), console);
    const FitParameters fitted = from_vector(result.X.data());
    return example_fit(source_path(deck.path), &fitted);
}

const CurveDeck curve_decks[] = {
    {"examples/methane_pc.txt", false},       {"examples/methane_pc.txt", true},
    {"examples/methanol_pc_2b.txt", false},   {"examples/methanol_pc_2b.txt", true},
    {"examples/co2_pc_quadrupolar.txt", false}, {"examples/co2_pc_quadrupolar.txt", true},
    {"examples/hexane_hr.txt", false},        {"examples/hexane_hr.txt", true},
    {"tests/golden/decks/hexane_pc_rough.txt", false}, {"tests/golden/decks/hexane_pc_rough.txt", true},
    {"tests/golden/decks/methane_small.txt", false}, {"tests/golden/decks/methane_small.txt", true},
    {"tests/golden/decks/methane_xp_out.txt", false},
    {"tests/data/propane_hr_whole_range.TXT", false}, {"tests/data/propane_hr_whole_range.TXT", true},
    {"tests/data/methane_hr_whole_range.TXT", false}, {"tests/data/methane_hr_whole_range.TXT", true},
};

class CurveOfDeck : public ::testing::TestWithParam<CurveDeck> {};

bool within(double a, double b, double relative) { return std::fabs(a - b) <= relative * std::fabs(b); }

TEST_P(CurveOfDeck, CurveMeetsTheSolvedPointsWithoutBridges) {
    const ExampleFit fit = deck_fit(GetParam());
    const std::vector<CoexistenceState>& s = fit.figures.curve.states;
    const std::vector<CoexistencePoint> solved = solved_coexistence(fit.inputs, fit.evaluation);
    if (!solved.empty()) {
        ASSERT_FALSE(s.empty());
        EXPECT_TRUE(fit.figures.critical) << "a critical point continued from the data";
    }
    for (const CoexistencePoint& p : solved) {
        const auto at = std::find_if(s.begin(), s.end(), [&](const CoexistenceState& q) { return q.T_K == p.T_K; });
        ASSERT_TRUE(at != s.end()) << p.T_K;
        EXPECT_TRUE(within(at->rho_liquid, p.rho_liquid, 1e-3)) << p.T_K;
        EXPECT_TRUE(within(at->rho_vapour, p.rho_vapour, 1e-3)) << p.T_K;
        EXPECT_TRUE(within(at->p_kPa, p.p_kPa, 1e-3)) << p.T_K;
    }
    const size_t solved_states = fit.figures.curve.ends_at_critical ? s.size() - 1 : s.size();
    for (size_t i = 1; i < solved_states; ++i) {
        EXPECT_GT(s[i].T_K, s[i - 1].T_K);
        if (s[i].gap_before) continue;
        const double move = 0.25 * (s[i - 1].rho_liquid - s[i - 1].rho_vapour);
        EXPECT_LE(std::fabs(s[i].rho_liquid - s[i - 1].rho_liquid), move) << s[i].T_K;
        EXPECT_LE(std::fabs(s[i].rho_vapour - s[i - 1].rho_vapour), move) << s[i].T_K;
        EXPECT_LT(s[i].rho_liquid, s[i - 1].rho_liquid) << s[i].T_K;
        EXPECT_GT(s[i].p_kPa, s[i - 1].p_kPa) << s[i].T_K;
    }
    if (fit.figures.critical) {
        EXPECT_LT(fit.figures.critical->eta, constants::close_packing);
    }
    // The deck's figures, at its start and fitted: every legend where the
    // plot is empty.
    if (!fit.figures.vapour.empty()) expect_legends_clear(render_figures(fit.figures));
}

INSTANTIATE_TEST_SUITE_P(Decks, CurveOfDeck, ::testing::ValuesIn(curve_decks),
                         [](const ::testing::TestParamInfo<CurveDeck>& info) {
                             std::string name = info.param.path;
                             name = name.substr(name.rfind('/') + 1);
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name + (info.param.fitted ? "_fitted" : "_start");
                         });

// HR propane fitted from 90 K up: the curve at the lowest data temperature
// is the run's own point (ln P near -14.9, not a spurious root's -10.4), and
// the liquid branch falls with T over the whole curve (no vertical line).
TEST(WholeRangeFits, PropaneHrCurveIsTheModelsCoexistence) {
    const ExampleFit fit = deck_fit({"tests/data/propane_hr_whole_range.TXT", true});
    const CoexistenceCurve& curve = fit.figures.curve;
    ASSERT_TRUE(curve.ends_at_critical);
    const VapourPressureComparison& lowest = fit.figures.vapour.front();
    ASSERT_TRUE(is_physical(lowest.status));
    EXPECT_NEAR(std::log(lowest.P_kPa), -14.9, 0.1);
    const auto at = std::find_if(curve.states.begin(), curve.states.end(),
                                 [&](const CoexistenceState& q) { return q.T_K == lowest.T_K; });
    ASSERT_TRUE(at != curve.states.end());
    EXPECT_NEAR(std::log(at->p_kPa), std::log(lowest.P_kPa), 1e-3);
    for (size_t i = 1; i + 1 < curve.states.size(); ++i) {
        EXPECT_FALSE(curve.states[i].gap_before);
        EXPECT_LT(curve.states[i].rho_liquid, curve.states[i - 1].rho_liquid) << curve.states[i].T_K;
    }
    EXPECT_NEAR(fit.figures.critical->T_K, 387.70, 0.05);
}

// HR methane fitted from 92 K up has a second loop above close packing that
// lasts to about 250 K; the critical point reported is the end of the data's
// coexistence curve.
TEST(WholeRangeFits, MethaneHrCriticalPointEndsTheDatasCurve) {
    const ExampleFit fit = deck_fit({"tests/data/methane_hr_whole_range.TXT", true});
    ASSERT_TRUE(fit.figures.critical);
    const CriticalPoint& c = *fit.figures.critical;
    EXPECT_NEAR(c.T_K, 190.82, 0.02);
    EXPECT_NEAR(c.p_kPa, 4726.0, 2.0);
    EXPECT_NEAR(c.rho_mol_per_cc, 0.01077, 2e-5);
    EXPECT_LT(c.eta, constants::close_packing);
    EXPECT_TRUE(fit.figures.curve.ends_at_critical);
}

// The markers are shapes of one size in every figure; no marker is text.
TEST_P(ExampleDeck, MarkersAreShapesNotGlyphs) {
    for (const std::string* svg : {&svgs.vapour_pressure, &svgs.coexistence, &svgs.deviations}) {
        const SvgFigure f = read_svg(*svg);
        for (const char* glyph : glyphs) {
            for (const Text& t : f.texts) EXPECT_EQ(t.content.find(glyph), std::string::npos) << t.content;
        }
        std::vector<Shape> all = vapour_markers_of(f);
        for (const Shape& d : density_markers_of(f)) all.push_back(d);
        ASSERT_FALSE(all.empty());
        for (const Shape& m : all) {
            EXPECT_GT(m.width, 5.0);
            EXPECT_LT(m.width, 15.0);
            EXPECT_NEAR(m.height, m.width, 0.5);
        }
    }
    const SvgFigure vp = read_svg(svgs.vapour_pressure);
    const std::vector<Shape> diamonds = critical_markers_of(vp);
    ASSERT_EQ(diamonds.size(), 2u);
    EXPECT_LT(diamonds[0].width, 2.0 * vapour_markers_of(vp).front().width);
}

// A gap in the curve is a break in the model's line in both figures: one
// more piece of line, none joining the states on either side of it.
TEST(ReportFigures, AGapInTheCurveBreaksTheLine) {
    ExampleFit fit = example_fit("methane_pc.txt");
    auto pieces = [](const std::string& svg) {
        int n = 0;
        for (const Polyline& p : read_svg(svg).polylines_with(model_stroke)) n += p.points.size() > 2;
        return n;
    };
    const FigureSet whole = render_figures(fit.figures);
    EXPECT_EQ(pieces(whole.vapour_pressure), 1);
    EXPECT_EQ(pieces(whole.coexistence), 1);
    std::vector<CoexistenceState>& states = fit.figures.curve.states;
    states[states.size() / 2].gap_before = true;
    const FigureSet broken = render_figures(fit.figures);
    expect_legends_clear(whole);
    expect_legends_clear(broken);
    EXPECT_EQ(pieces(broken.vapour_pressure), 2);
    // Below the gap the liquid and the vapour branch apart, above it one
    // line through the critical point.
    EXPECT_EQ(pieces(broken.coexistence), 3);
    EXPECT_NE(broken.model_curve_csv.find("\r\n,,,\r\n"), std::string::npos);
}

// The titles name the fluid (the deck's stem) and the model.
TEST(ReportText, TitlesNameFluidAndModel) {
    const ExampleFit methanol = example_fit("methanol_pc_2b.txt");
    EXPECT_EQ(methanol.figures.fluid, "methanol_pc_2b");
    EXPECT_EQ(methanol.figures.model, "PC-SAFT, 2B association");
    const SvgFigure f = read_svg(render_figures(methanol.figures).coexistence);
    EXPECT_NE(f.all_text().find("Coexistence: methanol_pc_2b, PC-SAFT, 2B association"), std::string::npos);
    ModelSpec hr;
    hr.dispersion = Dispersion::hr;
    hr.polar = PolarTerm::dipolar;
    EXPECT_EQ(saft::family_description().terms_text(saft::options_of(hr)), "SAFT (HR), dipolar term");
    ModelSpec quadrupolar;
    quadrupolar.polar = PolarTerm::quadrupolar;
    quadrupolar.association = AssociationScheme::four_site;
    EXPECT_EQ(saft::family_description().terms_text(saft::options_of(quadrupolar)), "PC-SAFT, quadrupolar term, 4C association");
}

// model_curve.csv: the header, CRLF rows of four shortest round-trip
// numbers, the critical point last, an empty row at a gap.
TEST(ModelCurveCsv, RowsRoundTripAndGapsAreEmptyRows) {
    CoexistenceCurve curve;
    curve.states = {{100.0, 0.1, 0.02, 1e-7, false},
                    {110.5, 0.30000000000000004, 0.0195, 3e-7, false},
                    {150.0, 12.5, 0.017, 1e-5, true},
                    {190.8, 4726.3, 0.01077, 0.01077, false}};
    curve.ends_at_critical = true;
    EXPECT_EQ(model_curve_csv(curve),
              "T_K,p_kPa,rho_l_mol_per_cc,rho_v_mol_per_cc\r\n"
              "100,0.1,0.02,1e-07\r\n"
              "110.5,0.30000000000000004,0.0195,3e-07\r\n"
              ",,,\r\n"
              "150,12.5,0.017,1e-05\r\n"
              "190.8,4726.3,0.01077,0.01077\r\n");

    // A real curve: every number reads back to the state's bit for bit.
    const ExampleFit fit = example_fit("methane_pc.txt");
    const std::string csv = render_figures(fit.figures).model_curve_csv;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "T_K,p_kPa,rho_l_mol_per_cc,rho_v_mol_per_cc\r");
    size_t row = 0;
    while (std::getline(in, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        ASSERT_LT(row, fit.figures.curve.states.size());
        const CoexistenceState& st = fit.figures.curve.states[row++];
        double v[4];
        char sep[3];
        std::istringstream fields(line);
        fields >> v[0] >> sep[0] >> v[1] >> sep[1] >> v[2] >> sep[2] >> v[3];
        EXPECT_EQ(v[0], st.T_K);
        EXPECT_EQ(v[1], st.p_kPa);
        EXPECT_EQ(v[2], st.rho_liquid);
        EXPECT_EQ(v[3], st.rho_vapour);
    }
    EXPECT_EQ(row, fit.figures.curve.states.size());
}

}  // namespace

// Sets whose points leave no part of the deviations figure empty: five
// sets' legend goes into headroom above every point, every relative kind's
// into headroom or right of a narrowed frame; never over a point, and each set
// keeps a shape of its own.
TEST(ReportFigures, ALegendWithNoEmptyPlaceGetsHeadroomOrGoesOutside) {
    // The deviations figure shows the kinds measured in per cent (B, in
    // cm3/mol, has a figure of its own).
    std::vector<size_t> relative;
    for (size_t k = 0; k < data_kind_count; ++k)
        if (data_set_kinds[k]->deviation == DeviationForm::relative) relative.push_back(k);
    for (const size_t count : {size_t{5}, relative.size()}) {
        SCOPED_TRACE(count);
        FitFigures f;
        f.deck = "crowded.txt";
        f.fluid = "crowded";
        f.model = "PC-SAFT";
        for (const size_t k : std::vector<size_t>(relative.begin(), relative.begin() + static_cast<std::ptrdiff_t>(count))) {
            SetComparison set{data_set_kinds[k]->name, data_set_kinds[k]->figure_label, data_set_kinds[k]->unit,
                              set_summary(k, 41, 2.5), {}};
            for (int i = 0; i <= 40; ++i) {
                const double deviation = -5.0 + 10.0 * ((i * 7 + static_cast<int>(k) * 3) % 11) / 10.0;
                set.points.push_back({100.0 + 5.0 * i, 1.0, 1.0, deviation, PointStatus::solved});
            }
            f.sets.push_back(std::move(set));
        }
        const FigureSet svgs = render_figures(f);
        expect_legends_clear(svgs);
        const SvgFigure figure = read_svg(svgs.deviations);
        const Mapped m = axes_of(figure);
        double grid_right = -INFINITY, legend_left = INFINITY;
        for (const Polyline& p : figure.polylines_with("#E1E1E1"))
            for (const auto& point : p.points) grid_right = std::max(grid_right, point.first);
        for (const Polyline& p : figure.polylines)
            if (p.fill == "#FFFFFF" && p.points.size() >= 4)
                for (const auto& point : p.points) legend_left = std::min(legend_left, point.first);
        if (count == 5) {
            EXPECT_GT(m.y_high(), 5.0 + 0.05 * 10.0 + 1.0);  // raised above the usual 5 % of the span
            EXPECT_LT(legend_left, grid_right);
        } else {
            // Ten entries: in headroom raised above every point, or right of
            // a narrowed frame (place_legend's own tests hold each step).
            EXPECT_TRUE(legend_left > grid_right || m.y_high() > 5.0 + 0.05 * 10.0 + 1.0);
        }
        // (The colours repeat after seven sets; the shapes do not.)
        std::set<std::string> signatures;
        for (const auto& [colour, shapes] : test_figures::marker_shapes(svgs.deviations))
            signatures.insert(shapes.begin(), shapes.end());
        EXPECT_EQ(signatures.size(), count);
        if (const char* keep = std::getenv("VLEFIT_KEEP_FIGURES"))
            std::ofstream(std::string(keep) + "/crowded_" + std::to_string(count) + ".svg") << svgs.deviations;
    }
}
