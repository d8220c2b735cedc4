// The three figures drawn with PLplot: the module vlefit_figures, loaded by
// render_figures only when figures are asked for, so that no other run
// loads PLplot and the many libraries it needs.
#include "report/figures.hpp"

#include <plplot/plstream.h>

#include "report/legend_placement.hpp"
#include "report/plplot_page.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace vlefit {

namespace {

using plplot_page::plplot_lock;
using plplot_page::plplot_text;
using plplot_page::PageScale;
using plplot_page::page_scale;


// Colour map 0 of every figure: white page, black frame and text, the model
// in blue, each data set in a colour of its own.
enum Colour : PLINT {
    page = 0,
    ink = 1,             // frame, ticks, labels
    model_colour = 2,    // the model's curves
    vapour_data = 3,     // vapour-pressure data
    density_data = 4,    // liquid-density data
    critical_colour = 5, // the model's critical point
    grid_colour = 6,
    zero_colour = 7,
    further_data = 8,    // the data of every further kind (saturated vapour densities)
    // The kinds beyond the vapour densities (caloric, single phase, B, the
    // critical targets), in turn:
    more_data_first = 9,
    colour_count = 13,
};
constexpr PLINT red[colour_count] = {255, 0, 0, 204, 118, 20, 225, 110, 0, 230, 86, 204, 0};
constexpr PLINT green[colour_count] = {255, 0, 90, 85, 42, 20, 225, 110, 130, 159, 180, 121, 158};
constexpr PLINT blue[colour_count] = {255, 0, 180, 0, 131, 20, 225, 110, 90, 0, 233, 167, 115};

// A page with this figure's colours.
struct SvgPage : plplot_page::SvgPage {
    SvgPage() : plplot_page::SvgPage(red, green, blue, colour_count) {}
};

// Data markers, drawn as shapes (lines and filled polygons) rather than font
// glyphs, whose size and weight differ between SVG viewers. Every kind of
// data has a shape of its own (marker_of_set), so that the sets stay apart in
// greyscale; the filled diamond is the model's critical point.
enum class Marker {
    none,
    open_circle,
    open_square,
    open_triangle_up,
    open_diamond,
    open_triangle_down,
    filled_circle,
    filled_square,
    filled_triangle_up,
    filled_triangle_down,
    open_hexagon,
    open_star,
    filled_diamond,
};
constexpr double marker_radius_mm = 1.3;   // half the marker's width
constexpr double marker_extent = 1.4;      // the largest shape's half width, in marker radii
constexpr double marker_line_width = 1.5;  // PLplot line width of an open marker
constexpr double two_pi = 6.283185307179586;  // for the polygon markers

// The shape of the set at position `set` of the list of kinds: the vapour
// pressures' open circles, the liquid densities' open squares, the vapour
// densities' triangles, ...
Marker marker_of_set(size_t set) {
    constexpr Marker shapes[] = {Marker::open_circle,         Marker::open_square,   Marker::open_triangle_up,
                                 Marker::open_diamond,        Marker::open_triangle_down, Marker::filled_circle,
                                 Marker::filled_square,       Marker::filled_triangle_up, Marker::filled_triangle_down,
                                 Marker::open_hexagon,        Marker::open_star};
    return shapes[set % (sizeof shapes / sizeof shapes[0])];
}

// The colour of the set at position `set`: those of the classic three, then
// four more in turn.
PLINT colour_of_set(size_t set) {
    if (set == 0) return vapour_data;
    if (set == 1) return density_data;
    if (set == 2) return further_data;
    return static_cast<PLINT>(more_data_first + (set - 3) % 4);
}

struct Series {
    bool line = false;  // a line through the points (a NaN ends a piece); otherwise a marker at each
    std::vector<double> x, y;
    PLINT colour = ink;
    Marker marker = Marker::none;
    PLFLT width = 2.0;
    PLINT style = 1;      // PLplot line style (1 solid)
    std::string legend;   // empty: no legend entry
};

struct Layout {
    std::string title, x_title, y_title;
    LegendAnchor legend_anchor = LegendAnchor::top_right;  // where the legend is tried first
    bool zero_line = false;
};

struct Range {
    double low = INFINITY, high = -INFINITY;
    void add(double v) {
        if (!std::isfinite(v)) return;
        low = std::min(low, v);
        high = std::max(high, v);
    }
    // 5 % of the span (or one unit for a single value) on either side.
    Range padded() const {
        if (!(high >= low)) return {0.0, 1.0};
        const double span = high > low ? high - low : std::max(1.0, std::fabs(low));
        return {low - 0.05 * span, high + 0.05 * span};
    }
};

// The corners of a regular polygon of `sides` around (x, y), the first at
// `start` radians, closed.
void polygon(std::vector<PLFLT>& px, std::vector<PLFLT>& py, double x, double y, double rx, double ry, int sides,
             double start) {
    for (int k = 0; k <= sides; ++k) {
        const double angle = start + two_pi * (k % sides) / sides;
        px.push_back(x + rx * std::cos(angle));
        py.push_back(y + ry * std::sin(angle));
    }
}

// One marker centred on (x, y) in world coordinates.
void draw_marker(plstream& pl, const PageScale& scale, Marker marker, double x, double y) {
    const double rx = marker_radius_mm * scale.x_per_mm;
    const double ry = marker_radius_mm * scale.y_per_mm;
    std::vector<PLFLT> px, py;
    bool filled = false;
    constexpr double quarter = 0.25 * two_pi;
    switch (marker) {
        case Marker::none: return;
        case Marker::filled_circle: filled = true; [[fallthrough]];
        case Marker::open_circle: polygon(px, py, x, y, rx, ry, 24, 0.0); break;
        case Marker::filled_square: filled = true; [[fallthrough]];
        case Marker::open_square: {
            const double s = 0.9;  // a square looks larger than a circle of its width
            px = {x - s * rx, x + s * rx, x + s * rx, x - s * rx, x - s * rx};
            py = {y - s * ry, y - s * ry, y + s * ry, y + s * ry, y - s * ry};
            break;
        }
        case Marker::filled_triangle_up: filled = true; [[fallthrough]];
        case Marker::open_triangle_up:  // its centre of area on the point
            polygon(px, py, x, y, 1.25 * rx, 1.25 * ry, 3, quarter);
            break;
        case Marker::filled_triangle_down: filled = true; [[fallthrough]];
        case Marker::open_triangle_down: polygon(px, py, x, y, 1.25 * rx, 1.25 * ry, 3, -quarter); break;
        case Marker::filled_diamond: filled = true; [[fallthrough]];
        case Marker::open_diamond: polygon(px, py, x, y, marker_extent * rx, marker_extent * ry, 4, -quarter); break;
        case Marker::open_hexagon: polygon(px, py, x, y, 1.1 * rx, 1.1 * ry, 6, 0.0); break;
        case Marker::open_star: {
            for (int k = 0; k <= 10; ++k) {
                const double angle = quarter + two_pi * (k % 10) / 10.0;
                const double r = k % 2 == 0 ? marker_extent : 0.55;
                px.push_back(x + r * rx * std::cos(angle));
                py.push_back(y + r * ry * std::sin(angle));
            }
            break;
        }
    }
    if (filled) pl.fill(static_cast<PLINT>(px.size() - 1), px.data(), py.data());
    pl.width(marker_line_width);
    pl.line(static_cast<PLINT>(px.size()), px.data(), py.data());
}

// What the legend must leave in view: every marker and every piece of line.
PlotContent plot_content(const std::vector<Series>& series) {
    PlotContent content;
    content.marker_half_mm = marker_extent * marker_radius_mm + 0.5 * 0.35 * marker_line_width;
    for (const Series& s : series) {
        if (!s.line) {
            for (size_t i = 0; i < s.x.size(); ++i)
                if (std::isfinite(s.x[i]) && std::isfinite(s.y[i])) content.markers.push_back({s.x[i], s.y[i]});
            continue;
        }
        // PLplot's line width 1 is about 0.35 mm in the SVG.
        content.line_half_mm = std::max(content.line_half_mm, 0.5 * 0.35 * s.width);
        std::vector<std::array<double, 2>> piece;
        for (size_t i = 0; i <= s.x.size(); ++i) {
            if (i == s.x.size() || !std::isfinite(s.x[i]) || !std::isfinite(s.y[i])) {
                if (!piece.empty()) content.lines.push_back(std::move(piece));
                piece.clear();
                continue;
            }
            piece.push_back({s.x[i], s.y[i]});
        }
    }
    return content;
}

// The legend in its box (page mm), drawn here so that its samples are the
// figure's own shapes: a framed box, one row per series that names itself.
// It leaves the whole page as the viewport.
void draw_legend(plstream& pl, const std::vector<const Series*>& entries, const plplot_page::LegendLayout& l,
                 const PageBox& box) {
    const PageScale scale = plplot_page::page_in_mm(pl);
    plplot_page::legend_frame(pl, scale, box.left, box.bottom, l.width, l.height, page, ink);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Series& s = *entries[i];
        const double y_mm = box.bottom + l.height - l.pad - l.row * (static_cast<double>(i) + 0.5);
        const double x_mm = box.left + l.pad;
        pl.col0(s.colour);
        if (s.line) {
            pl.width(s.width);
            pl.lsty(s.style);
            pl.join(scale.x(x_mm), scale.y(y_mm), scale.x(x_mm + l.sample), scale.y(y_mm));
            pl.lsty(1);
        } else {
            draw_marker(pl, scale, s.marker, scale.x(x_mm + 0.5 * l.sample), scale.y(y_mm));
        }
        pl.col0(ink);
        pl.ptex(scale.x(x_mm + l.sample + l.pad), scale.y(y_mm), 1.0, 0.0, 0.0, plplot_text(s.legend).c_str());
    }
}

std::string draw(const Layout& layout, const std::vector<Series>& series) {
    Range xr, yr;
    for (const Series& s : series) {
        for (size_t i = 0; i < s.x.size(); ++i) {
            if (!std::isfinite(s.x[i]) || !std::isfinite(s.y[i])) continue;
            xr.add(s.x[i]);
            yr.add(s.y[i]);
        }
    }
    if (layout.zero_line) yr.add(0.0);
    const Range x = xr.padded();
    const Range y = yr.padded();
    std::vector<const Series*> entries;
    std::vector<std::string> texts;
    for (const Series& s : series) {
        if (s.legend.empty()) continue;
        entries.push_back(&s);
        texts.push_back(s.legend);
    }

    std::lock_guard<std::mutex> hold(plplot_lock());
    SvgPage svg;
    plstream& pl = *svg;
    pl.adv(0);
    constexpr double frame_left = 0.13, frame_right = 0.96, frame_bottom = 0.12, frame_top = 0.91;
    pl.vpor(frame_left, frame_right, frame_bottom, frame_top);
    pl.wind(x.low, x.high, y.low, y.high);
    pl.schr(0.0, 0.9);

    // The legend where the data leave room: the window's top raised, or the
    // frame narrowed, when they leave none.
    const plplot_page::LegendLayout legend = plplot_page::legend_layout(pl, texts);
    const PageScale start = page_scale(pl);
    const PlotWindow window{{start.x0_mm, start.y0_mm, start.width_mm, start.height_mm}, x.low, x.high, y.low, y.high};
    const LegendPlacement place = entries.empty() ? LegendPlacement{{}, window.frame, y.high, false}
                                                  : place_legend(window, plot_content(series), legend.width,
                                                                 legend.height, layout.legend_anchor);
    if (place.outside)
        pl.vpor(frame_left, frame_left + (frame_right - frame_left) * place.frame.width / window.frame.width,
                frame_bottom, frame_top);
    pl.wind(x.low, x.high, y.low, place.y_high);

    // Grid, then the frame with ticks and numbers over it.
    pl.col0(grid_colour);
    pl.width(1.0);
    pl.box("g", 0.0, 0, "g", 0.0, 0);
    pl.col0(ink);
    pl.box("bcnst", 0.0, 0, "bcnstv", 0.0, 0);

    if (layout.zero_line) {
        pl.col0(zero_colour);
        pl.width(1.5);
        pl.lsty(2);
        pl.join(x.low, 0.0, x.high, 0.0);
        pl.lsty(1);
    }

    const PageScale scale = page_scale(pl);
    for (const Series& s : series) {
        pl.col0(s.colour);
        if (s.line) {
            // Each run of finite points is one piece of line: a NaN is a gap.
            pl.width(s.width);
            pl.lsty(s.style);
            std::vector<PLFLT> px, py;
            auto flush = [&] {
                if (px.size() >= 2) pl.line(static_cast<PLINT>(px.size()), px.data(), py.data());
                px.clear();
                py.clear();
            };
            for (size_t i = 0; i < s.x.size(); ++i) {
                if (!std::isfinite(s.x[i]) || !std::isfinite(s.y[i])) {
                    flush();
                    continue;
                }
                px.push_back(s.x[i]);
                py.push_back(s.y[i]);
            }
            flush();
            pl.lsty(1);
        } else {
            for (size_t i = 0; i < s.x.size(); ++i) {
                if (std::isfinite(s.x[i]) && std::isfinite(s.y[i])) draw_marker(pl, scale, s.marker, s.x[i], s.y[i]);
            }
        }
    }

    // Titles, on the plot's frame.
    pl.col0(ink);
    pl.schr(0.0, 1.0);
    pl.mtex("b", 3.0, 0.5, 0.5, plplot_text(layout.x_title).c_str());
    pl.mtex("l", 5.2, 0.5, 0.5, plplot_text(layout.y_title).c_str());
    pl.schr(0.0, 1.05);
    pl.mtex("t", 1.2, 0.5, 0.5, plplot_text(layout.title).c_str());

    pl.schr(0.0, 0.9);
    if (!entries.empty()) draw_legend(pl, entries, legend, place.box);
    return svg.finish();
}

// "What: fluid, model", e.g. "Coexistence: methane, PC-SAFT".
std::string figure_title(const FitFigures& f, const char* what) {
    return std::string(what) + ": " + (f.fluid.empty() ? f.deck : f.fluid) + ", " + f.model;
}

Series markers(PLINT colour, Marker marker, std::string legend) {
    Series s;
    s.colour = colour;
    s.marker = marker;
    s.legend = std::move(legend);
    return s;
}

Series model_line(std::string legend) {
    Series s;
    s.line = true;
    s.colour = model_colour;
    s.width = 2.0;
    s.legend = std::move(legend);
    return s;
}

// Ends a piece of line: the next point is not joined to the last.
void break_line(Series& s) {
    s.x.push_back(NAN);
    s.y.push_back(NAN);
}

// The curve's segments: [begin, end) index ranges between its gaps.
std::vector<std::pair<size_t, size_t>> segments(const CoexistenceCurve& curve) {
    std::vector<std::pair<size_t, size_t>> out;
    const std::vector<CoexistenceState>& s = curve.states;
    size_t begin = 0;
    for (size_t i = 1; i <= s.size(); ++i) {
        if (i == s.size() || s[i].gap_before) {
            if (i > begin) out.push_back({begin, i});
            begin = i;
        }
    }
    return out;
}

std::string vapour_pressure_figure(const FitFigures& f) {
    Series data = markers(vapour_data, Marker::open_circle, "vapour pressure data");
    for (const VapourPressureComparison& p : f.vapour) {
        if (!(p.T_K > 0.0) || !(p.P_exp_kPa > 0.0)) continue;
        data.x.push_back(1000.0 / p.T_K);
        data.y.push_back(std::log(p.P_exp_kPa));
    }
    Series model = model_line("model");
    for (const auto& [begin, end] : segments(f.curve)) {
        for (size_t i = begin; i < end; ++i) {
            const CoexistenceState& s = f.curve.states[i];
            if (!(s.T_K > 0.0) || !(s.p_kPa > 0.0)) continue;
            model.x.push_back(1000.0 / s.T_K);
            model.y.push_back(std::log(s.p_kPa));
        }
        break_line(model);
    }
    std::vector<Series> series{model, data};
    if (f.critical && f.critical->T_K > 0.0 && f.critical->p_kPa > 0.0) {
        Series c = markers(critical_colour, Marker::filled_diamond, "model critical point");
        c.x.push_back(1000.0 / f.critical->T_K);
        c.y.push_back(std::log(f.critical->p_kPa));
        series.push_back(c);
    }
    Layout layout;
    layout.title = figure_title(f, "Vapour pressure");
    layout.x_title = "1000 K / T";
    layout.y_title = "ln(P / kPa)";
    return draw(layout, series);
}

// Densities are drawn in mol/dm^3 (1000 times mol/cm^3): plain tick numbers.
constexpr double per_dm3 = 1000.0;

std::string coexistence_figure(const FitFigures& f) {
    Series data = markers(density_data, Marker::open_square, "liquid density data");
    for (const LiquidDensityComparison& p : f.density) {
        data.x.push_back(p.rho_exp * per_dm3);
        data.y.push_back(p.T_K);
    }
    // Each segment's liquid and vapour branch; the segment that ends at the
    // critical point as one line up the liquid branch and down the vapour one.
    Series model = model_line("model");
    const std::vector<CoexistenceState>& states = f.curve.states;
    const auto pieces = segments(f.curve);
    for (size_t k = 0; k < pieces.size(); ++k) {
        const auto [begin, end] = pieces[k];
        const bool to_critical = f.curve.ends_at_critical && k + 1 == pieces.size();
        for (size_t i = begin; i < end; ++i) {
            model.x.push_back(states[i].rho_liquid * per_dm3);
            model.y.push_back(states[i].T_K);
        }
        if (!to_critical) break_line(model);
        for (size_t i = to_critical ? end - 1 : end; i-- > begin;) {
            model.x.push_back(states[i].rho_vapour * per_dm3);
            model.y.push_back(states[i].T_K);
        }
        break_line(model);
    }
    std::vector<Series> series{model, data};
    // The densities of every further kind (saturated vapour densities) on
    // their branch.
    for (size_t k = 2; k < f.sets.size(); ++k) {
        // Saturation densities only: a single-phase density is no point of the curve.
        if (f.sets[k].unit != "mol/cm3" || f.sets[k].name == "density") continue;
        const size_t position = f.sets[k].summary.set;
        Series further = markers(colour_of_set(position), marker_of_set(position), f.sets[k].label + " data");
        for (const SetPoint& p : f.sets[k].points) {
            further.x.push_back(p.datum * per_dm3);
            further.y.push_back(p.T_K);
        }
        series.push_back(std::move(further));
    }
    if (f.critical) {
        Series c = markers(critical_colour, Marker::filled_diamond, "model critical point");
        c.x.push_back(f.critical->rho_mol_per_cc * per_dm3);
        c.y.push_back(f.critical->T_K);
        series.push_back(c);
    }
    Layout layout;
    layout.title = figure_title(f, "Coexistence");
    layout.x_title = "density / (mol/dm\u00B3)";
    layout.y_title = "T / K";
    layout.legend_anchor = LegendAnchor::bottom_centre;  // inside the dome, between the branches
    return draw(layout, series);
}

// A legend's text of a set: "vapour pressure, AAD 0.31 %".
std::string set_legend(const SetComparison& set) { return set.label + ", " + set.summary.text(2); }

std::string deviations_figure(const FitFigures& f) {
    // One series per data set, each in its own colour and shape. The axis is
    // of relative deviations: a set measured in its own unit is left to its
    // figure against T.
    std::vector<Series> series;
    for (const SetComparison& d : f.sets) {
        if (d.summary.unit != "%") continue;
        Series s = markers(colour_of_set(d.summary.set), marker_of_set(d.summary.set), set_legend(d));
        for (const SetPoint& p : d.points) {
            if (!std::isfinite(p.deviation)) continue;
            s.x.push_back(p.T_K);
            s.y.push_back(p.deviation);
        }
        series.push_back(std::move(s));
    }
    Layout layout;
    layout.title = figure_title(f, "Deviations");
    layout.x_title = "T / K";
    layout.y_title = "(model \u2212 data) / data / %";
    layout.zero_line = true;
    return draw(layout, series);
}

// A kind beyond the saturation pressure and densities against T: its data
// and the model's value at each datum's temperature (a line in order of T).
std::string kind_figure(const FitFigures& f, const SetComparison& set) {
    Series data = markers(colour_of_set(set.summary.set), marker_of_set(set.summary.set), set.label + " data");
    Series model = model_line("model");
    std::vector<const SetPoint*> order;
    for (const SetPoint& p : set.points) {
        data.x.push_back(p.T_K);
        data.y.push_back(p.datum);
        if (std::isfinite(p.deviation)) order.push_back(&p);
    }
    std::stable_sort(order.begin(), order.end(), [](const SetPoint* a, const SetPoint* b) { return a->T_K < b->T_K; });
    for (const SetPoint* p : order) {
        model.x.push_back(p->T_K);
        model.y.push_back(p->model);
    }
    std::string title = set.label;
    if (!title.empty()) title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
    Layout layout;
    layout.title = figure_title(f, title.c_str());
    layout.x_title = "T / K";
    std::string unit = set.unit;
    if (const size_t at = unit.find("cm3"); at != std::string::npos) unit.replace(at, 3, "cm\u00B3");
    layout.y_title = set.label + " / " + (unit.find('/') != std::string::npos ? "(" + unit + ")" : unit);
    return draw(layout, {model, data});
}

}  // namespace

}  // namespace vlefit

// The module's one entry point, looked up by name when the module is loaded
// (render_figures in figures.cpp). The program may carry its own copy of the
// C++ runtime, so no exception crosses back: false when the drawing failed.
extern "C" bool vlefit_draw_figures(const vlefit::FitFigures* figures, vlefit::FigureSet* set) noexcept try {
    set->vapour_pressure = vlefit::vapour_pressure_figure(*figures);
    set->coexistence = vlefit::coexistence_figure(*figures);
    set->deviations = vlefit::deviations_figure(*figures);
    for (const vlefit::SetComparison& kind : figures->sets) {
        if (kind.name == "vapour_pressure" || kind.name == "liquid_density" || kind.name == "vapour_density") continue;
        set->kinds.emplace_back(kind.name + ".svg", vlefit::kind_figure(*figures, kind));
    }
    return true;
} catch (...) {
    return false;
}
