// The legend's place as a function of the figure's values: the corner asked
// for when it is empty, another empty part of the plot when it is not,
// headroom above the data when no part is empty, outside the frame when the
// headroom would squeeze the data; never over a marker or a piece of line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/first_family.hpp"
#include "report/legend_placement.hpp"

using namespace vlefit;

namespace {

// A frame of 200 x 120 mm showing x 0..10 and y 0..10.
PlotWindow window() { return {{20.0, 15.0, 200.0, 120.0}, 0.0, 10.0, 0.0, 10.0}; }

// A grid of markers over the whole window, `n` by `n`.
std::vector<std::array<double, 2>> grid(int n) {
    std::vector<std::array<double, 2>> out;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) out.push_back({10.0 * (i + 0.5) / n, 10.0 * (j + 0.5) / n});
    return out;
}

struct Case {
    const char* what;
    PlotContent content;
    double width_mm, height_mm;
    LegendAnchor anchor;
    // What the placement must be.
    enum { at_anchor, elsewhere_inside, headroom, outside } expect;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    out.push_back({"nothing drawn: the anchor asked for", {}, 60.0, 30.0, LegendAnchor::top_right, Case::at_anchor});
    PlotContent corner;
    corner.marker_half_mm = 2.0;
    corner.markers = {{9.5, 9.5}, {9.0, 9.2}, {8.0, 9.7}};  // the top right corner taken
    out.push_back({"points in the top right corner: another corner", corner, 60.0, 30.0, LegendAnchor::top_right,
                   Case::elsewhere_inside});
    PlotContent diagonal;
    diagonal.line_half_mm = 0.4;
    // A line from the bottom left to the top right corner and a line along
    // the top edge: vertices only at the ends, so only the segments touch
    // the top corners.
    diagonal.lines = {{{0.0, 0.0}, {10.0, 10.0}}, {{0.0, 9.5}, {10.0, 9.5}}};
    out.push_back({"lines through the top corners without a vertex there", diagonal, 60.0, 30.0, LegendAnchor::top_right,
                   Case::elsewhere_inside});
    PlotContent full;
    full.marker_half_mm = 2.0;
    full.markers = grid(14);
    out.push_back({"markers everywhere: headroom", full, 60.0, 30.0, LegendAnchor::top_right, Case::headroom});
    PlotContent curve_full = full;
    curve_full.lines = {{{0.0, 10.0}, {5.0, 0.0}, {10.0, 10.0}}};
    curve_full.line_half_mm = 0.4;
    out.push_back({"markers and a curve everywhere: headroom", curve_full, 80.0, 40.0, LegendAnchor::top_left,
                   Case::headroom});
    out.push_back({"a legend too tall for headroom: outside", full, 50.0, 80.0, LegendAnchor::top_right, Case::outside});
    return out;
}

}  // namespace

TEST(LegendPlacement, NeverCoversAMarkerOrALine) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const PlotWindow w = window();
        const LegendPlacement p = place_legend(w, c.content, c.width_mm, c.height_mm, c.anchor);
        EXPECT_DOUBLE_EQ(p.box.width, c.width_mm);
        EXPECT_DOUBLE_EQ(p.box.height, c.height_mm);
        PlotWindow drawn = w;
        drawn.frame = p.frame;
        drawn.y_high = p.y_high;
        // Whatever the case: nothing under the legend in the window drawn.
        EXPECT_TRUE(legend_box_clear(drawn, c.content, p.box));
        const double margin = 0.02 * 120.0;
        switch (c.expect) {
            case Case::at_anchor:
                EXPECT_FALSE(p.outside);
                EXPECT_EQ(p.y_high, w.y_high);
                EXPECT_NEAR(p.box.right(), w.frame.right() - margin, 1e-9);
                EXPECT_NEAR(p.box.top(), w.frame.top() - margin, 1e-9);
                break;
            case Case::elsewhere_inside:
                EXPECT_FALSE(p.outside);
                EXPECT_EQ(p.y_high, w.y_high);
                EXPECT_FALSE(std::fabs(p.box.right() - (w.frame.right() - margin)) < 1e-9 &&
                             std::fabs(p.box.top() - (w.frame.top() - margin)) < 1e-9);
                // The top right corner itself would have covered something.
                EXPECT_FALSE(legend_box_clear(
                    w, c.content,
                    {w.frame.right() - margin - c.width_mm, w.frame.top() - margin - c.height_mm, c.width_mm, c.height_mm}));
                break;
            case Case::headroom:
                EXPECT_FALSE(p.outside);
                EXPECT_GT(p.y_high, w.y_high);
                EXPECT_GE(p.box.left, w.frame.left);
                EXPECT_LE(p.box.right(), w.frame.right());
                EXPECT_LE(p.box.top(), w.frame.top());
                // Everything below the legend, and the data still over 40 %
                // of the frame's height.
                {
                    double top = -INFINITY;
                    for (const auto& m : c.content.markers) top = std::max(top, m[1]);
                    for (const auto& line : c.content.lines)
                        for (const auto& v : line) top = std::max(top, v[1]);
                    EXPECT_LT(drawn.y_mm(top), p.box.bottom);
                    EXPECT_GT(drawn.y_mm(top), w.frame.bottom + 0.4 * w.frame.height);
                }
                break;
            case Case::outside:
                EXPECT_TRUE(p.outside);
                EXPECT_EQ(p.y_high, w.y_high);
                EXPECT_LT(p.frame.width, w.frame.width);
                EXPECT_GT(p.box.left, p.frame.right());
                EXPECT_LE(p.box.right(), w.frame.right() + 1e-9);
                break;
        }
    }
}

// A marker a hair outside the box is clear; one whose outline reaches into
// it is not; a line crossing the box between two far vertices is not.
TEST(LegendPlacement, ClearanceCountsTheMarkersSizeAndTheLinesBetweenVertices) {
    const PlotWindow w = window();  // 1 world unit = 20 mm across, 12 mm up
    const PageBox box{20.0 + 100.0, 15.0 + 60.0, 40.0, 24.0};  // world x 5..7, y 5..7
    PlotContent c;
    c.marker_half_mm = 1.5;
    c.markers = {{5.0 - (1.5 + 0.5) / 20.0, 6.0}};  // 2 mm left of the box: outside half + clearance
    EXPECT_TRUE(legend_box_clear(w, c, box));
    c.markers = {{5.0 - 1.0 / 20.0, 6.0}};  // 1 mm left: its outline reaches in
    EXPECT_FALSE(legend_box_clear(w, c, box));
    PlotContent line;
    line.lines = {{{0.0, 6.0}, {10.0, 6.0}}};
    EXPECT_FALSE(legend_box_clear(w, line, box));
    line.lines = {{{0.0, 9.0}, {10.0, 9.0}}};
    EXPECT_TRUE(legend_box_clear(w, line, box));
}
