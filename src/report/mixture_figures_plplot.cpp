// The p-x-y figure drawn with PLplot, in the figures module vlefit_figures,
// loaded by render_pxy_figure only when a mixture's figures are asked for.
// Drawn as the pure fit's figures are (plplot_figures.cpp): an SVG page in
// memory, markers as shapes, a framed legend of the figure's own samples.
#include "report/mixture_figures.hpp"

#include <plplot/plstream.h>

#include "report/legend_placement.hpp"
#include "report/plplot_page.hpp"

#include <algorithm>
#include <array>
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


enum Colour : PLINT {
    page = 0, ink = 1, bubble_colour = 2, dew_colour = 3, x_data = 4, y_data = 5, grid_colour = 6,
    lle_colour = 7, three_phase_colour = 8, point_colour = 9, colour_count = 10
};
constexpr PLINT red[colour_count] = {255, 0, 0, 20, 204, 118, 225, 148, 214, 140};
constexpr PLINT green[colour_count] = {255, 0, 90, 130, 85, 42, 225, 103, 39, 86};
constexpr PLINT blue[colour_count] = {255, 0, 180, 90, 0, 131, 225, 189, 40, 75};

// A page with this figure's colours.
struct SvgPage : plplot_page::SvgPage {
    SvgPage() : plplot_page::SvgPage(red, green, blue, colour_count) {}
};

constexpr double marker_radius_mm = 1.3;
constexpr double two_pi = 6.283185307179586;  // for the circle marker only

enum class Marker { circle, square, diamond, triangle };

void draw_marker(plstream& pl, const PageScale& scale, Marker marker, double x, double y) {
    const double rx = marker_radius_mm * scale.x_per_mm, ry = marker_radius_mm * scale.y_per_mm;
    std::vector<PLFLT> px, py;
    if (marker == Marker::circle) {
        constexpr int sides = 24;
        for (int k = 0; k <= sides; ++k) {
            const double angle = two_pi * (k % sides) / sides;
            px.push_back(x + rx * std::cos(angle));
            py.push_back(y + ry * std::sin(angle));
        }
    } else if (marker == Marker::square) {
        const double s = 0.9;
        px = {x - s * rx, x + s * rx, x + s * rx, x - s * rx, x - s * rx};
        py = {y - s * ry, y - s * ry, y + s * ry, y + s * ry, y - s * ry};
    } else if (marker == Marker::diamond) {
        px = {x, x + rx, x, x - rx, x};
        py = {y - ry, y, y + ry, y, y - ry};
    } else {
        px = {x - rx, x + rx, x, x - rx};
        py = {y - 0.8 * ry, y - 0.8 * ry, y + ry, y - 0.8 * ry};
    }
    pl.width(1.5);
    pl.line(static_cast<PLINT>(px.size()), px.data(), py.data());
}

struct Entry {
    bool line;
    Marker marker;
    PLINT colour;
    std::string text;
};

void draw_legend(plstream& pl, const std::vector<Entry>& entries, const plplot_page::LegendLayout& l, const PageBox& box) {
    const PageScale scale = plplot_page::page_in_mm(pl);
    plplot_page::legend_frame(pl, scale, box.left, box.bottom, l.width, l.height, page, ink);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const double y_mm = box.bottom + l.height - l.pad - l.row * (static_cast<double>(i) + 0.5);
        const double x_mm = box.left + l.pad;
        pl.col0(e.colour);
        if (e.line) {
            pl.width(2.0);
            pl.join(scale.x(x_mm), scale.y(y_mm), scale.x(x_mm + l.sample), scale.y(y_mm));
        } else {
            draw_marker(pl, scale, e.marker, scale.x(x_mm + 0.5 * l.sample), scale.y(y_mm));
        }
        pl.col0(ink);
        pl.ptex(scale.x(x_mm + l.sample + l.pad), scale.y(y_mm), 1.0, 0.0, 0.0, plplot_text(e.text).c_str());
    }
}

// The curves and markers of the figure, for the legend's place.
PlotContent pxy_content(const PxyFigure& f) {
    PlotContent content;
    content.marker_half_mm = marker_radius_mm + 0.3;
    content.line_half_mm = 0.35;
    for (const std::vector<double>* x : {&f.model_x1, &f.model_y1}) {
        std::vector<std::array<double, 2>> piece;
        for (size_t i = 0; i < x->size() && i < f.model_p_kPa.size(); ++i) {
            if (std::isfinite((*x)[i]) && std::isfinite(f.model_p_kPa[i])) piece.push_back({(*x)[i], f.model_p_kPa[i]});
        }
        if (piece.size() >= 2) content.lines.push_back(std::move(piece));
    }
    for (size_t i = 0; i < f.data_x1.size() && i < f.data_p_kPa.size(); ++i)
        content.markers.push_back({f.data_x1[i], f.data_p_kPa[i]});
    for (size_t i = 0; i < f.data_y1.size() && i < f.data_y1_p_kPa.size(); ++i)
        content.markers.push_back({f.data_y1[i], f.data_y1_p_kPa[i]});
    return content;
}

std::string draw(const PxyFigure& f) {
    double p_low = INFINITY, p_high = -INFINITY;
    for (const std::vector<double>* v : {&f.model_p_kPa, &f.data_p_kPa}) {
        for (double p : *v) {
            if (!std::isfinite(p)) continue;
            p_low = std::min(p_low, p);
            p_high = std::max(p_high, p);
        }
    }
    if (!(p_high >= p_low)) {
        p_low = 0.0;
        p_high = 1.0;
    }
    const double span = p_high > p_low ? p_high - p_low : std::max(1.0, std::fabs(p_low));
    const double y_low = std::max(0.0, p_low - 0.05 * span), y_high = p_high + 0.05 * span;
    std::vector<Entry> entries = {{true, Marker::circle, bubble_colour, "model, bubble curve p(x1)"},
                                  {true, Marker::circle, dew_colour, "model, dew curve p(y1)"},
                                  {false, Marker::circle, x_data, "data, p at x1"}};
    if (!f.data_y1.empty()) entries.push_back({false, Marker::square, y_data, "data, p at y1"});
    std::vector<std::string> texts;
    for (const Entry& e : entries) texts.push_back(e.text);

    std::lock_guard<std::mutex> hold(plplot_lock());
    SvgPage svg;
    plstream& pl = *svg;
    pl.adv(0);
    constexpr double frame_left = 0.13, frame_right = 0.96, frame_bottom = 0.12, frame_top = 0.91;
    pl.vpor(frame_left, frame_right, frame_bottom, frame_top);
    pl.wind(0.0, 1.0, y_low, y_high);
    pl.schr(0.0, 0.9);
    // The legend where the curves leave room, top left first (they rise to
    // the right).
    const plplot_page::LegendLayout legend = plplot_page::legend_layout(pl, texts);
    const PageScale start = page_scale(pl);
    const PlotWindow window{{start.x0_mm, start.y0_mm, start.width_mm, start.height_mm}, 0.0, 1.0, y_low, y_high};
    const LegendPlacement place =
        place_legend(window, pxy_content(f), legend.width, legend.height, LegendAnchor::top_left);
    if (place.outside)
        pl.vpor(frame_left, frame_left + (frame_right - frame_left) * place.frame.width / window.frame.width,
                frame_bottom, frame_top);
    pl.wind(0.0, 1.0, y_low, place.y_high);
    pl.col0(grid_colour);
    pl.width(1.0);
    pl.box("g", 0.0, 0, "g", 0.0, 0);
    pl.col0(ink);
    pl.box("bcnst", 0.0, 0, "bcnstv", 0.0, 0);

    auto curve = [&](const std::vector<double>& x, PLINT colour) {
        if (x.size() < 2) return;
        std::vector<PLFLT> px(x.begin(), x.end()), py(f.model_p_kPa.begin(), f.model_p_kPa.end());
        pl.col0(colour);
        pl.width(2.0);
        pl.line(static_cast<PLINT>(px.size()), px.data(), py.data());
    };
    curve(f.model_x1, bubble_colour);
    curve(f.model_y1, dew_colour);
    const PageScale scale = page_scale(pl);
    pl.col0(x_data);
    for (size_t i = 0; i < f.data_x1.size(); ++i) draw_marker(pl, scale, Marker::circle, f.data_x1[i], f.data_p_kPa[i]);
    pl.col0(y_data);
    for (size_t i = 0; i < f.data_y1.size(); ++i) draw_marker(pl, scale, Marker::square, f.data_y1[i], f.data_y1_p_kPa[i]);

    pl.col0(ink);
    pl.schr(0.0, 1.0);
    pl.mtex("b", 3.0, 0.5, 0.5, plplot_text(f.x_title).c_str());
    pl.mtex("l", 5.2, 0.5, 0.5, "p / kPa");
    pl.schr(0.0, 1.05);
    pl.mtex("t", 1.2, 0.5, 0.5, plplot_text(f.title).c_str());

    pl.schr(0.0, 0.9);
    draw_legend(pl, entries, legend, place.box);
    return svg.finish();
}

// The curves and markers of a phase diagram, for the legend's place.
PlotContent diagram_content(const PhaseDiagramFigure& f) {
    PlotContent content;
    content.marker_half_mm = marker_radius_mm + 0.3;
    content.line_half_mm = 0.35;
    auto add = [&](const PhaseDiagramFigure::Piece& p) {
        std::vector<std::array<double, 2>> piece;
        for (const auto& q : p)
            if (std::isfinite(q[0]) && std::isfinite(q[1])) piece.push_back(q);
        if (piece.size() >= 2) content.lines.push_back(std::move(piece));
    };
    for (const auto* set : {&f.bubble, &f.dew, &f.liquid_liquid})
        for (const auto& p : *set) add(p);
    add(f.three_phase);
    for (const auto* set : {&f.azeotropes, &f.critical_points, &f.data_x, &f.data_y})
        for (const auto& q : *set)
            if (std::isfinite(q[0]) && std::isfinite(q[1])) content.markers.push_back(q);
    return content;
}

std::string draw_diagram(const PhaseDiagramFigure& f) {
    const bool isobar = f.kind == TraceKind::isobar;
    const PlotContent content = diagram_content(f);
    double low = INFINITY, high = -INFINITY;
    for (const auto& line : content.lines)
        for (const auto& q : line) low = std::min(low, q[1]), high = std::max(high, q[1]);
    for (const auto& q : content.markers) low = std::min(low, q[1]), high = std::max(high, q[1]);
    if (!(high >= low)) {
        low = isobar ? 250.0 : 0.0;
        high = isobar ? 350.0 : 1.0;
    }
    const double span = high > low ? high - low : std::max(1.0, std::fabs(low));
    const double y_low = isobar ? low - 0.05 * span : std::max(0.0, low - 0.05 * span), y_high = high + 0.05 * span;
    const char* axis = isobar ? "T" : "p";
    std::vector<Entry> entries = {{true, Marker::circle, bubble_colour, std::string("model, bubble curve ") + axis + "(x1)"},
                                  {true, Marker::circle, dew_colour, std::string("model, dew curve ") + axis + "(y1)"}};
    if (!f.liquid_liquid.empty()) entries.push_back({true, Marker::circle, lle_colour, "model, liquid-liquid"});
    if (f.three_phase.size() >= 2) entries.push_back({true, Marker::circle, three_phase_colour, "model, three phases"});
    if (!f.azeotropes.empty()) entries.push_back({false, Marker::diamond, point_colour, "azeotrope"});
    if (!f.critical_points.empty()) entries.push_back({false, Marker::triangle, point_colour, "critical point"});
    if (!f.data_x.empty()) entries.push_back({false, Marker::circle, x_data, std::string("data, ") + axis + " at x1"});
    if (!f.data_y.empty()) entries.push_back({false, Marker::square, y_data, std::string("data, ") + axis + " at y1"});
    std::vector<std::string> texts;
    for (const Entry& e : entries) texts.push_back(e.text);

    std::lock_guard<std::mutex> hold(plplot_lock());
    SvgPage svg;
    plstream& pl = *svg;
    pl.adv(0);
    constexpr double frame_left = 0.13, frame_right = 0.96, frame_bottom = 0.12, frame_top = 0.91;
    pl.vpor(frame_left, frame_right, frame_bottom, frame_top);
    pl.wind(0.0, 1.0, y_low, y_high);
    pl.schr(0.0, 0.9);
    const plplot_page::LegendLayout legend = plplot_page::legend_layout(pl, texts);
    const PageScale start = page_scale(pl);
    const PlotWindow window{{start.x0_mm, start.y0_mm, start.width_mm, start.height_mm}, 0.0, 1.0, y_low, y_high};
    const LegendPlacement place = place_legend(window, content, legend.width, legend.height,
                                               isobar ? LegendAnchor::top_right : LegendAnchor::top_left);
    if (place.outside)
        pl.vpor(frame_left, frame_left + (frame_right - frame_left) * place.frame.width / window.frame.width,
                frame_bottom, frame_top);
    pl.wind(0.0, 1.0, y_low, place.y_high);
    pl.col0(grid_colour);
    pl.width(1.0);
    pl.box("g", 0.0, 0, "g", 0.0, 0);
    pl.col0(ink);
    pl.box("bcnst", 0.0, 0, "bcnstv", 0.0, 0);

    auto curve = [&](const PhaseDiagramFigure::Piece& piece, PLINT colour) {
        std::vector<PLFLT> px, py;
        for (const auto& q : piece) {
            if (!std::isfinite(q[0]) || !std::isfinite(q[1])) continue;
            px.push_back(q[0]);
            py.push_back(q[1]);
        }
        if (px.size() < 2) return;
        pl.col0(colour);
        pl.width(2.0);
        pl.line(static_cast<PLINT>(px.size()), px.data(), py.data());
    };
    for (const auto& p : f.bubble) curve(p, bubble_colour);
    for (const auto& p : f.dew) curve(p, dew_colour);
    for (const auto& p : f.liquid_liquid) curve(p, lle_colour);
    curve(f.three_phase, three_phase_colour);
    const PageScale scale = page_scale(pl);
    auto markers = [&](const PhaseDiagramFigure::Piece& points, Marker marker, PLINT colour) {
        pl.col0(colour);
        for (const auto& q : points)
            if (std::isfinite(q[0]) && std::isfinite(q[1])) draw_marker(pl, scale, marker, q[0], q[1]);
    };
    markers(f.azeotropes, Marker::diamond, point_colour);
    markers(f.critical_points, Marker::triangle, point_colour);
    markers(f.data_x, Marker::circle, x_data);
    markers(f.data_y, Marker::square, y_data);

    pl.col0(ink);
    pl.schr(0.0, 1.0);
    pl.mtex("b", 3.0, 0.5, 0.5, plplot_text(f.x_title).c_str());
    pl.mtex("l", 5.2, 0.5, 0.5, isobar ? "T / K" : "p / kPa");
    pl.schr(0.0, 1.05);
    pl.mtex("t", 1.2, 0.5, 0.5, plplot_text(f.title).c_str());

    pl.schr(0.0, 0.9);
    draw_legend(pl, entries, legend, place.box);
    return svg.finish();
}

}  // namespace

}  // namespace vlefit

extern "C" bool vlefit_draw_phase_diagram(const vlefit::PhaseDiagramFigure* figure, std::string* svg) noexcept try {
    *svg = vlefit::draw_diagram(*figure);
    return true;
} catch (...) {
    return false;
}

// No exception crosses back into the program (see vlefit_draw_figures):
// false when the drawing failed.
extern "C" bool vlefit_draw_pxy_figure(const vlefit::PxyFigure* figure, std::string* svg) noexcept try {
    *svg = vlefit::draw(*figure);
    return true;
} catch (...) {
    return false;
}
