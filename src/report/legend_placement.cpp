#include "report/legend_placement.hpp"

#include <algorithm>
#include <cmath>

namespace vlefit {

namespace {

constexpr double clearance_mm = 0.4;  // between the legend's frame and what it leaves in view

// Whether the segment from a to b (mm) meets the box (Liang-Barsky clipping).
bool segment_meets(std::array<double, 2> a, std::array<double, 2> b, const PageBox& box) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a[0] - box.left, box.right() - a[0], a[1] - box.bottom, box.top() - a[1]};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;  // parallel to this edge and outside it
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) return false;
    }
    return true;
}

PageBox grown(const PageBox& box, double by) {
    return {box.left - by, box.bottom - by, box.width + 2.0 * by, box.height + 2.0 * by};
}

// The positions tried inside the frame, in order: the anchor asked for, the
// corners and the middles of the edges, then a scan of ten rows from the
// top, each from the right.
std::vector<PageBox> positions(const PageBox& frame, double width, double height, double margin,
                               LegendAnchor preferred) {
    const double left = frame.left + margin, right = frame.right() - margin - width;
    const double bottom = frame.bottom + margin, top = frame.top() - margin - height;
    const double centre = frame.left + 0.5 * (frame.width - width);
    const double middle = frame.bottom + 0.5 * (frame.height - height);
    std::vector<PageBox> out;
    auto add = [&](double x, double y) { out.push_back({x, y, width, height}); };
    switch (preferred) {
        case LegendAnchor::top_right: add(right, top); break;
        case LegendAnchor::top_left: add(left, top); break;
        case LegendAnchor::bottom_centre: add(centre, bottom); break;
    }
    add(right, top);
    add(left, top);
    add(centre, top);
    add(right, bottom);
    add(left, bottom);
    add(centre, bottom);
    add(right, middle);
    add(left, middle);
    constexpr int steps = 9;
    for (int row = 0; row <= steps; ++row) {
        for (int column = 0; column <= steps; ++column) {
            add(right - (right - left) * column / steps, top - (top - bottom) * row / steps);
        }
    }
    return out;
}

}  // namespace

bool legend_box_clear(const PlotWindow& window, const PlotContent& content, const PageBox& box) {
    const PageBox around_markers = grown(box, content.marker_half_mm + clearance_mm);
    for (const auto& [x, y] : content.markers) {
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        const double mx = window.x_mm(x), my = window.y_mm(y);
        if (mx >= around_markers.left && mx <= around_markers.right() && my >= around_markers.bottom &&
            my <= around_markers.top())
            return false;
    }
    const PageBox around_lines = grown(box, content.line_half_mm + clearance_mm);
    for (const std::vector<std::array<double, 2>>& line : content.lines) {
        for (size_t i = 0; i < line.size(); ++i) {
            const std::array<double, 2> a{window.x_mm(line[i][0]), window.y_mm(line[i][1])};
            const std::array<double, 2> b =
                i + 1 < line.size() ? std::array<double, 2>{window.x_mm(line[i + 1][0]), window.y_mm(line[i + 1][1])} : a;
            if (segment_meets(a, b, around_lines)) return false;
        }
    }
    return true;
}

LegendPlacement place_legend(const PlotWindow& window, const PlotContent& content, double width_mm,
                             double height_mm, LegendAnchor preferred) {
    const PageBox& frame = window.frame;
    const double margin = 0.02 * std::min(frame.width, frame.height);
    LegendPlacement placement;
    placement.frame = frame;
    placement.y_high = window.y_high;

    // The highest thing drawn, in world values.
    double top = -INFINITY;
    for (const auto& point : content.markers)
        if (std::isfinite(point[1])) top = std::max(top, point[1]);
    for (const auto& line : content.lines)
        for (const auto& point : line)
            if (std::isfinite(point[1])) top = std::max(top, point[1]);
    // The window's top that leaves a band free for the legend above it: the
    // share f of the frame's height below the band holds everything.
    const double extra = std::max(content.marker_half_mm, content.line_half_mm) + 2.0 * clearance_mm;
    const double share = (frame.height - margin - height_mm - extra) / frame.height;
    const double y_full = std::isfinite(top) && top > window.y_low && share > 0.0
                              ? window.y_low + (top - window.y_low) / share
                              : window.y_high;

    const std::vector<PageBox> tried = positions(frame, width_mm, height_mm, margin, preferred);
    constexpr int raises = 8;
    for (int raise = 0; raise <= raises; ++raise) {
        if (raise > 0 && (share < 0.4 || !(y_full > window.y_high))) break;
        PlotWindow w = window;
        w.y_high = window.y_high + (y_full - window.y_high) * raise / raises;
        for (const PageBox& box : tried) {
            if (legend_box_clear(w, content, box)) {
                placement.box = box;
                placement.y_high = w.y_high;
                return placement;
            }
        }
    }

    // Outside: right of the frame, at its top.
    constexpr double gap_mm = 3.0;
    placement.outside = true;
    placement.frame.width = std::max(0.25 * frame.width, frame.width - width_mm - gap_mm);
    placement.box = {placement.frame.right() + gap_mm, frame.top() - height_mm, width_mm, height_mm};
    return placement;
}

}  // namespace vlefit
