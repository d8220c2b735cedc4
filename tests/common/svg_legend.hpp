// What a figure's legend covers, read from the SVG document PLplot writes
// (no XML library: its polylines are `<polyline ... stroke="#RRGGBB"
// fill="..." points="x,y x,y ..."/>` in drawing order), and the markers'
// shapes: the checks every test that makes a figure applies to it.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vlefit::test_figures {

struct SvgPolyline {
    std::string stroke, fill;
    std::vector<std::pair<double, double>> points;
};

// The value of attribute `name` of an element's text (PLplot writes each
// attribute after white space).
inline std::string svg_attribute(const std::string& element, const std::string& name) {
    const std::string key = name + "=\"";
    for (size_t at = element.find(key); at != std::string::npos; at = element.find(key, at + 1)) {
        if (at == 0 || !std::isspace(static_cast<unsigned char>(element[at - 1]))) continue;
        const size_t begin = at + key.size();
        return element.substr(begin, element.find('"', begin) - begin);
    }
    return "";
}

// Every polyline of the document, in drawing order.
inline std::vector<SvgPolyline> svg_polylines(const std::string& svg) {
    std::vector<SvgPolyline> out;
    for (size_t at = svg.find("<polyline"); at != std::string::npos; at = svg.find("<polyline", at + 1)) {
        const size_t end = svg.find("/>", at);
        const std::string element = svg.substr(at, end - at);
        SvgPolyline p;
        p.stroke = svg_attribute(element, "stroke");
        p.fill = svg_attribute(element, "fill");
        std::istringstream points(svg_attribute(element, "points"));
        double x, y;
        char comma;
        while (points >> x >> comma >> y) p.points.push_back({x, y});
        out.push_back(std::move(p));
    }
    return out;
}

// Whether the segment a-b meets the open box (x0, x1) x (y0, y1).
inline bool segment_enters(std::pair<double, double> a, std::pair<double, double> b, double x0, double x1, double y0,
                           double y1) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.first - a.first, dy = b.second - a.second;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.first - x0, x1 - a.first, a.second - y0, y1 - a.second};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] <= 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 >= t1) return false;
    }
    return true;
}

// What the legend covers: empty when its frame (the first white-filled
// polygon, drawn after the data) leaves every marker and curve drawn before
// it in view, else the first vertex or piece of line under it. The frame,
// the ticks, the grid and the zero line (black, light and mid grey) are not
// data. "no legend" when the figure has none.
inline std::string legend_covers(const std::string& svg) {
    const std::vector<SvgPolyline> lines = svg_polylines(svg);
    size_t legend = 0;
    while (legend < lines.size() && !(lines[legend].fill == "#FFFFFF" && lines[legend].points.size() >= 4)) ++legend;
    if (legend == lines.size()) return "no legend";
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (const auto& [x, y] : lines[legend].points) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    const std::set<std::string> not_data = {"#000000", "#E1E1E1", "#6E6E6E", "#FFFFFF"};
    for (size_t i = 0; i < legend; ++i) {
        const SvgPolyline& p = lines[i];
        if (not_data.count(p.stroke) > 0) continue;
        for (size_t k = 0; k < p.points.size(); ++k) {
            const auto& a = p.points[k];
            const auto& b = k + 1 < p.points.size() ? p.points[k + 1] : a;
            const bool vertex = a.first > x0 && a.first < x1 && a.second > y0 && a.second < y1;
            if (vertex || segment_enters(a, b, x0, x1, y0, y1)) {
                char where[200];
                std::snprintf(where, sizeof where, "%s %s (%.2f, %.2f) under the legend [%.2f, %.2f] x [%.2f, %.2f]",
                              p.stroke.c_str(), vertex ? "vertex" : "segment from", a.first, a.second, x0, x1, y0, y1);
                return where;
            }
        }
    }
    return "";
}

// The shape of a closed marker outline, whatever its size and place: its
// corners, whether it is filled, and how many corners touch each side of its
// bounding box (top, bottom, left, right): a square's 2 2 2 2, a diamond's
// 1 1 1 1, a triangle's apex up 1 2 1 1 or down 2 1 1 1.
inline std::string shape_signature(const SvgPolyline& p) {
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (const auto& [x, y] : p.points) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    int top = 0, bottom = 0, left = 0, right = 0;
    for (size_t k = 0; k + 1 < p.points.size(); ++k) {
        const double u = (p.points[k].first - x0) / (x1 - x0), v = (p.points[k].second - y0) / (y1 - y0);
        top += v > 0.95;
        bottom += v < 0.05;
        left += u < 0.05;
        right += u > 0.95;
    }
    return std::string(p.fill == p.stroke ? "filled " : "open ") + std::to_string(p.points.size() - 1) + " corners " +
           std::to_string(top) + " " + std::to_string(bottom) + " " + std::to_string(left) + " " + std::to_string(right);
}

// The texts of the document (PLplot writes each character as a reference,
// "&#x41;"), decoded to UTF-8, one a line.
inline std::string svg_text(const std::string& svg) {
    std::string out;
    for (size_t at = svg.find("<tspan"); at != std::string::npos; at = svg.find("<tspan", at + 1)) {
        const size_t open = svg.find('>', at) + 1;
        const std::string raw = svg.substr(open, svg.find("</tspan>", open) - open);
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw.compare(i, 3, "&#x") == 0) {
                const size_t semicolon = raw.find(';', i);
                const unsigned long c = std::stoul(raw.substr(i + 3, semicolon - i - 3), nullptr, 16);
                if (c < 0x80) {
                    out += static_cast<char>(c);
                } else if (c < 0x800) {
                    out += static_cast<char>(0xC0 | (c >> 6));
                    out += static_cast<char>(0x80 | (c & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (c >> 12));
                    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (c & 0x3F));
                }
                i = semicolon;
            } else {
                out += raw[i];
            }
        }
        out += '\n';
    }
    return out;
}

// The markers of a figure by colour: the signatures of the small closed
// outlines of each stroke colour (a data set's markers and its legend
// sample), the legend's frame and the page left out.
inline std::map<std::string, std::set<std::string>> marker_shapes(const std::string& svg) {
    std::map<std::string, std::set<std::string>> out;
    const std::vector<SvgPolyline> lines = svg_polylines(svg);
    for (size_t i = 0; i < lines.size(); ++i) {
        const SvgPolyline& p = lines[i];
        // A filled marker is its filled polygon, then its outline: the outline is no shape of its own.
        if (i > 0 && p.fill == "none" && lines[i - 1].fill == p.stroke && lines[i - 1].stroke == p.stroke) continue;
        if (p.points.size() < 4 || p.stroke == "#FFFFFF" || p.stroke == "#000000") continue;
        const auto& a = p.points.front();
        const auto& b = p.points.back();
        if (std::fabs(a.first - b.first) > 0.05 || std::fabs(a.second - b.second) > 0.05) continue;
        double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
        for (const auto& [x, y] : p.points) {
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
        if (x1 - x0 > 20.0 || y1 - y0 > 20.0 || x1 - x0 < 1.0) continue;
        out[p.stroke].insert(shape_signature(p));
    }
    return out;
}

}  // namespace vlefit::test_figures
