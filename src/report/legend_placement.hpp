// Where a figure's legend goes: a part of the plot that the figure's markers
// and curves leave empty. A pure function of the figure's values (its frame
// on the page, the world window, the points and lines drawn), so that the
// figures module and the tests compute the same box.
#pragma once

#include <array>
#include <vector>

namespace vlefit {

// A rectangle on the page, mm, y upwards.
struct PageBox {
    double left = 0.0, bottom = 0.0, width = 0.0, height = 0.0;
    double right() const { return left + width; }
    double top() const { return bottom + height; }
};

// The plot's frame on the page and the world values at its edges.
struct PlotWindow {
    PageBox frame;
    double x_low = 0.0, x_high = 1.0, y_low = 0.0, y_high = 1.0;
    double x_mm(double x) const { return frame.left + (x - x_low) / (x_high - x_low) * frame.width; }
    double y_mm(double y) const { return frame.bottom + (y - y_low) / (y_high - y_low) * frame.height; }
};

// What the legend must leave in view, in world coordinates.
struct PlotContent {
    std::vector<std::array<double, 2>> markers;               // centres of the markers
    double marker_half_mm = 0.0;                              // half the largest marker's extent
    std::vector<std::vector<std::array<double, 2>>> lines;    // curves, each a run of finite points
    double line_half_mm = 0.0;                                // half the widest line's width
};

// Where the legend is tried first; the others follow in a fixed order.
enum class LegendAnchor { top_right, top_left, bottom_centre };

struct LegendPlacement {
    PageBox box;            // the legend's frame on the page
    PageBox frame;          // the plot's frame: the given one, narrowed when the legend is outside
    double y_high = 0.0;    // the window's top: raised above the data when it needs headroom
    bool outside = false;   // right of the (narrowed) frame
};

// Whether `box` covers no marker and no piece of line of `content` drawn in
// `window` (each with a clearance of half its size and 0.4 mm).
bool legend_box_clear(const PlotWindow& window, const PlotContent& content, const PageBox& box);

// The legend's place, a box of width x height mm: inside the frame, 2 % of
// its smaller side from the edges, at the first position that covers nothing
// (the anchor asked for, then the corners and the middles of the edges, then
// a scan from the top right); else in headroom above the data, raised by the
// least of eight steps that clears one of those positions; else, when the
// data would keep less than 40 % of the frame's height, right of a frame
// narrowed to make room.
LegendPlacement place_legend(const PlotWindow& window, const PlotContent& content, double width_mm,
                             double height_mm, LegendAnchor preferred);

}  // namespace vlefit
