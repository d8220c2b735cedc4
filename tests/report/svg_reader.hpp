// What a PLplot SVG figure holds, read back with libxml2: its polylines and
// texts in the page's drawing frame (y upwards), and the axes' mapping from
// that frame to data values, recovered from the tick numbers.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vlefit::test_report {

struct Polyline {
    std::string stroke;  // "#RRGGBB"
    std::string fill;    // "#RRGGBB" of a filled polygon, else empty
    std::vector<std::pair<double, double>> points;
};

// A data marker drawn as a shape: a small closed polyline.
struct Shape {
    double x = 0.0, y = 0.0;           // centre of its bounding box
    double width = 0.0, height = 0.0;  // of its bounding box
    size_t corners = 0;                // points less the closing one
    bool filled = false;
};

struct Text {
    std::string fill;
    std::string anchor;  // text-anchor
    double x = 0.0, y = 0.0;  // position in the drawing frame
    std::string content;      // UTF-8
};

// value = offset + scale * coordinate
struct AxisMap {
    double offset = 0.0, scale = 0.0;
    int ticks = 0;
    double value(double coordinate) const { return offset + scale * coordinate; }
};

struct SvgFigure {
    bool parsed = false;
    std::string background;  // fill of the page rectangle
    std::vector<Polyline> polylines;
    std::vector<Text> texts;

    std::vector<Text> texts_with(const std::string& content, const std::string& fill) const {
        std::vector<Text> out;
        for (const Text& t : texts) {
            if (t.content == content && t.fill == fill) out.push_back(t);
        }
        return out;
    }
    std::vector<Polyline> polylines_with(const std::string& stroke) const {
        std::vector<Polyline> out;
        for (const Polyline& p : polylines) {
            if (p.stroke == stroke) out.push_back(p);
        }
        return out;
    }
    // Closed polylines of a colour no larger than `size` across: the markers
    // (and the legend's samples) of that colour; filled ones only or open
    // ones only.
    std::vector<Shape> shapes_with(const std::string& stroke, bool filled, double size = 20.0) const {
        std::vector<Shape> out;
        for (const Polyline& p : polylines) {
            if (p.stroke != stroke || p.points.size() < 4 || (p.fill == stroke) != filled) continue;
            const auto& first = p.points.front();
            const auto& last = p.points.back();
            if (std::fabs(first.first - last.first) > 0.05 || std::fabs(first.second - last.second) > 0.05) continue;
            double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
            for (const auto& [x, y] : p.points) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
            if (x1 - x0 > size || y1 - y0 > size) continue;
            out.push_back({0.5 * (x0 + x1), 0.5 * (y0 + y1), x1 - x0, y1 - y0, p.points.size() - 1, filled});
        }
        return out;
    }
    std::string all_text() const {
        std::string out;
        for (const Text& t : texts) out += t.content + "\n";
        return out;
    }
};

inline std::string attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) return "";
    std::string out(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return out;
}

inline void collect(xmlNode* node, SvgFigure& figure) {
    for (xmlNode* n = node; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        const std::string name(reinterpret_cast<const char*>(n->name));
        if (name == "rect" && figure.background.empty()) {
            figure.background = attribute(n, "fill");
        } else if (name == "polyline") {
            Polyline p;
            p.stroke = attribute(n, "stroke");
            p.fill = attribute(n, "fill");
            std::istringstream points(attribute(n, "points"));
            double x, y;
            char comma;
            while (points >> x >> comma >> y) p.points.push_back({x, y});
            figure.polylines.push_back(p);
        } else if (name == "text") {
            Text t;
            t.fill = attribute(n, "fill");
            t.anchor = attribute(n, "text-anchor");
            // transform="matrix(a b c d e f)": the text's origin is (e, f).
            std::string m = attribute(n, "transform");
            const size_t open = m.find('(');
            std::istringstream values(m.substr(open + 1));
            double a, b, c, d;
            values >> a >> b >> c >> d >> t.x >> t.y;
            xmlChar* content = xmlNodeGetContent(n);
            t.content = reinterpret_cast<const char*>(content);
            xmlFree(content);
            figure.texts.push_back(t);
            continue;
        }
        collect(n->children, figure);
    }
}

inline SvgFigure read_svg(const std::string& svg) {
    SvgFigure figure;
    xmlDoc* doc = xmlReadMemory(svg.data(), static_cast<int>(svg.size()), "figure.svg", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return figure;
    xmlNode* root = xmlDocGetRootElement(doc);
    figure.parsed = root != nullptr && std::string(reinterpret_cast<const char*>(root->name)) == "svg";
    if (root != nullptr) collect(root->children, figure);
    xmlFreeDoc(doc);
    return figure;
}

inline bool numeric(const std::string& s, double& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size();
}

// The x axis from the tick numbers centred under it (the row of numbers with
// the lowest y), the y axis from those right-aligned left of it (the column
// with the lowest x). Both from the first and last number; `ticks` is 0 when
// fewer than two or when a number is off the line through them by more than
// 0.1 of the frame's unit.
inline AxisMap axis_map(const SvgFigure& f, bool x_axis) {
    std::map<double, std::vector<std::pair<double, double>>> rows;  // line -> (position, value)
    for (const Text& t : f.texts) {
        double v;
        if (t.fill != "#000000" || !numeric(t.content, v)) continue;
        if (x_axis && t.anchor == "middle") rows[std::round(t.y * 10) / 10].push_back({t.x, v});
        if (!x_axis && t.anchor == "end") rows[std::round(t.x * 10) / 10].push_back({t.y, v});
    }
    AxisMap map;
    if (rows.empty()) return map;
    const std::vector<std::pair<double, double>>& ticks = rows.begin()->second;
    if (ticks.size() < 2) return map;
    const auto& first = ticks.front();
    const auto& last = ticks.back();
    map.scale = (last.second - first.second) / (last.first - first.first);
    map.offset = first.second - map.scale * first.first;
    for (const auto& t : ticks) {
        if (std::fabs(t.first - (t.second - map.offset) / map.scale) > 0.1) return map;
    }
    map.ticks = static_cast<int>(ticks.size());
    return map;
}

// The frame: the box around every black line (the axes and their ticks).
struct Frame {
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
};

inline Frame frame(const SvgFigure& f) {
    Frame box;
    for (const Polyline& p : f.polylines_with("#000000")) {
        for (const auto& [x, y] : p.points) {
            box.x0 = std::min(box.x0, x);
            box.x1 = std::max(box.x1, x);
            box.y0 = std::min(box.y0, y);
            box.y1 = std::max(box.y1, y);
        }
    }
    return box;
}

}  // namespace vlefit::test_report
