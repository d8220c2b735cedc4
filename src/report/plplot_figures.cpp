// The three figures drawn with PLplot: the module vlefit_figures, loaded by
// render_figures only when figures are asked for, so that no other run
// loads PLplot and the many libraries it needs.
#include "report/figures.hpp"

#include <plplot/plstream.h>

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
constexpr PLINT red[colour_count] = {255, 0, 0, 204, 118, 20, 225, 110, 0, 230, 86, 213, 0};
constexpr PLINT green[colour_count] = {255, 0, 90, 85, 42, 20, 225, 110, 130, 159, 180, 94, 158};
constexpr PLINT blue[colour_count] = {255, 0, 180, 0, 131, 20, 225, 110, 90, 0, 233, 0, 115};

// A page with this figure's colours.
struct SvgPage : plplot_page::SvgPage {
    SvgPage() : plplot_page::SvgPage(red, green, blue, colour_count) {}
};

// Data markers, drawn as shapes (lines and filled polygons) rather than font
// glyphs, whose size and weight differ between SVG viewers.
enum class Marker { none, open_circle, open_square, filled_diamond };
constexpr double marker_radius_mm = 1.3;   // half the marker's width
constexpr double marker_line_width = 1.5;  // PLplot line width of an open marker
constexpr double two_pi = 6.283185307179586;  // for the circle marker only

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
    PLINT legend_position = PL_POSITION_TOP | PL_POSITION_RIGHT | PL_POSITION_INSIDE;
    double legend_room = 0.0;  // extra fraction of the y span above the data, for the legend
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
    Range padded(double extra_top = 0.0) const {
        if (!(high >= low)) return {0.0, 1.0};
        const double span = high > low ? high - low : std::max(1.0, std::fabs(low));
        return {low - 0.05 * span, high + (0.05 + extra_top) * span};
    }
};

// One marker centred on (x, y) in world coordinates.
void draw_marker(plstream& pl, const PageScale& scale, Marker marker, double x, double y) {
    const double rx = marker_radius_mm * scale.x_per_mm;
    const double ry = marker_radius_mm * scale.y_per_mm;
    std::vector<PLFLT> px, py;
    switch (marker) {
        case Marker::none: return;
        case Marker::open_circle: {
            constexpr int sides = 24;
            for (int k = 0; k <= sides; ++k) {
                const double angle = two_pi * (k % sides) / sides;
                px.push_back(x + rx * std::cos(angle));
                py.push_back(y + ry * std::sin(angle));
            }
            break;
        }
        case Marker::open_square: {
            const double s = 0.9;  // a square looks larger than a circle of its width
            px = {x - s * rx, x + s * rx, x + s * rx, x - s * rx, x - s * rx};
            py = {y - s * ry, y - s * ry, y + s * ry, y + s * ry, y - s * ry};
            break;
        }
        case Marker::filled_diamond: {
            const double s = 1.4;
            px = {x, x + s * rx, x, x - s * rx};
            py = {y - s * ry, y, y + s * ry, y};
            pl.fill(static_cast<PLINT>(px.size()), px.data(), py.data());
            px.push_back(px.front());
            py.push_back(py.front());
            break;
        }
    }
    pl.width(marker_line_width);
    pl.line(static_cast<PLINT>(px.size()), px.data(), py.data());
}

// The legend, drawn here so that its samples are the figure's own shapes:
// a framed box inside the viewport, one row per series that names itself.
void draw_legend(plstream& pl, const Layout& layout, const std::vector<Series>& series) {
    std::vector<const Series*> entries;
    for (const Series& s : series) {
        if (!s.legend.empty()) entries.push_back(&s);
    }
    if (entries.empty()) return;
    const PageScale scale = page_scale(pl);
    PLFLT default_mm, char_mm;
    pl.gchr(default_mm, char_mm);
    const double pad = 0.8 * char_mm, sample = 3.2 * char_mm, row = 1.9 * char_mm;
    double text_mm = 0.0;
    // This PLplot measures no string: the width of a text is taken as 0.72 of
    // the character height per character (UTF-8 continuation bytes not
    // counted), about that of the sans-serif font of the SVG device.
    for (const Series* s : entries) {
        const double characters = static_cast<double>(std::count_if(
            s->legend.begin(), s->legend.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        text_mm = std::max(text_mm, 0.72 * char_mm * characters);
    }
    const double width = pad + sample + pad + text_mm + pad;
    const double height = 2.0 * pad + row * entries.size();
    const double margin = 0.02 * std::min(scale.width_mm, scale.height_mm);
    double left = scale.x0_mm + scale.width_mm - margin - width;
    double bottom = scale.y0_mm + scale.height_mm - margin - height;
    if (layout.legend_position & PL_POSITION_BOTTOM) {
        left = scale.x0_mm + 0.5 * (scale.width_mm - width);
        bottom = scale.y0_mm + margin;
    }
    plplot_page::legend_frame(pl, scale, left, bottom, width, height, page, ink);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Series& s = *entries[i];
        const double y_mm = bottom + height - pad - row * (i + 0.5);
        const double x_mm = left + pad;
        pl.col0(s.colour);
        if (s.line) {
            pl.width(s.width);
            pl.lsty(s.style);
            pl.join(scale.x(x_mm), scale.y(y_mm), scale.x(x_mm + sample), scale.y(y_mm));
            pl.lsty(1);
        } else {
            draw_marker(pl, scale, s.marker, scale.x(x_mm + 0.5 * sample), scale.y(y_mm));
        }
        pl.col0(ink);
        pl.ptex(scale.x(x_mm + sample + pad), scale.y(y_mm), 1.0, 0.0, 0.0, plplot_text(s.legend).c_str());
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
    const Range y = yr.padded(layout.legend_room);

    std::lock_guard<std::mutex> hold(plplot_lock());
    SvgPage svg;
    plstream& pl = *svg;
    pl.adv(0);
    pl.vpor(0.13, 0.96, 0.12, 0.91);
    pl.wind(x.low, x.high, y.low, y.high);
    pl.schr(0.0, 0.9);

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

    pl.schr(0.0, 0.9);
    draw_legend(pl, layout, series);

    // Titles.
    pl.col0(ink);
    pl.schr(0.0, 1.0);
    pl.mtex("b", 3.0, 0.5, 0.5, plplot_text(layout.x_title).c_str());
    pl.mtex("l", 5.2, 0.5, 0.5, plplot_text(layout.y_title).c_str());
    pl.schr(0.0, 1.05);
    pl.mtex("t", 1.2, 0.5, 0.5, plplot_text(layout.title).c_str());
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
        Series further = markers(further_data, Marker::open_square, f.sets[k].label + " data");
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
    layout.legend_position = PL_POSITION_BOTTOM | PL_POSITION_INSIDE;
    return draw(layout, series);
}

std::string aad_text(const char* set, const std::optional<double>& aad) {
    char number[64];
    if (aad) {
        std::snprintf(number, sizeof number, ", AAD %.2f %%", *aad);
    } else {
        std::snprintf(number, sizeof number, ", no points");
    }
    return std::string(set) + number;
}

std::string deviations_figure(const FitFigures& f) {
    // One series per data set: the vapour pressures' circles, the liquid
    // densities' squares, every further kind's diamonds.
    std::vector<Series> series;
    for (size_t k = 0; k < f.sets.size(); ++k) {
        const SetComparison& d = f.sets[k];
        // Deviations in per cent only: a kind with absolute deviations (in
        // its unit) has them in its own figure.
        if (d.deviation_unit != "%") continue;
        // The kinds after the first three: a colour and a shape each, in turn.
        constexpr Marker shapes[] = {Marker::open_circle, Marker::open_square, Marker::filled_diamond};
        const PLINT more = static_cast<PLINT>(more_data_first + (k + 1) % 4);
        Series s = k == 0   ? markers(vapour_data, Marker::open_circle, aad_text(d.label.c_str(), d.aad_percent))
                   : k == 1 ? markers(density_data, Marker::open_square, aad_text(d.label.c_str(), d.aad_percent))
                   : k == 2 ? markers(further_data, Marker::filled_diamond, aad_text(d.label.c_str(), d.aad_percent))
                            : markers(more, shapes[k % 3], aad_text(d.label.c_str(), d.aad_percent));
        for (const SetPoint& p : d.points) {
            if (!std::isfinite(p.deviation_percent)) continue;
            s.x.push_back(p.T_K);
            s.y.push_back(p.deviation_percent);
        }
        series.push_back(std::move(s));
    }
    Layout layout;
    layout.title = figure_title(f, "Deviations");
    layout.x_title = "T / K";
    layout.y_title = "(model \u2212 data) / data / %";
    layout.zero_line = true;
    layout.legend_room = 0.35;
    return draw(layout, series);
}

// A kind beyond the saturation pressure and densities against T: its data
// and the model's value at each datum's temperature (a line in order of T).
std::string kind_figure(const FitFigures& f, const SetComparison& set) {
    Series data = markers(further_data, Marker::open_circle, set.label + " data");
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
