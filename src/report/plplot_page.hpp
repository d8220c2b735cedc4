// What the drawings of the figures module share (plplot_figures.cpp,
// mixture_figures_plplot.cpp): the one lock around PLplot, whose current
// stream is one per process; PLplot's escape of '#'; an SVG page in memory.
// Only the module includes it.
#pragma once

#include <plplot/plstream.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "report/report_origin.hpp"

namespace vlefit::plplot_page {

// The lock around every use of PLplot in the module.
inline std::mutex& plplot_lock() {
    static std::mutex lock;
    return lock;
}

// PLplot reads '#' as the start of an escape sequence; "##" is a literal one.
inline std::string plplot_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '#') out += '#';
    }
    return out;
}

// A PLplot stream writing one SVG page into memory, with colour map 0 given
// as its red, green and blue components.
class SvgPage {
public:
    SvgPage(const PLINT* red, const PLINT* green, const PLINT* blue, PLINT colours) {
        file_ = open_memstream(&buffer_, &size_);
        if (file_ == nullptr) throw std::bad_alloc();
        stream_ = std::make_unique<plstream>();
        stream_->sdev("svg");
        stream_->sfile(file_);
        stream_->scmap0(red, green, blue, colours);
        stream_->init();
    }
    ~SvgPage() {
        stream_.reset();
        std::free(buffer_);
    }
    SvgPage(const SvgPage&) = delete;
    SvgPage& operator=(const SvgPage&) = delete;

    plstream& operator*() { return *stream_; }

    // Ends the page (PLplot closes the memory file) and returns the document,
    // marked as this program's after its XML declaration (report_origin.hpp).
    std::string finish() {
        stream_.reset();
        std::string text(buffer_, size_);
        const size_t end = text.find('\n');
        if (text.compare(0, 5, "<?xml") == 0 && end != std::string::npos)
            text.insert(end + 1, std::string(figure_marker) + "\n");
        return text;
    }

private:
    char* buffer_ = nullptr;
    size_t size_ = 0;
    FILE* file_ = nullptr;
    std::unique_ptr<plstream> stream_;
};

// Millimetres on the page to world coordinates of the current viewport, for
// shapes drawn at a fixed size whatever the axes' ranges.
struct PageScale {
    double x_per_mm = 0.0, y_per_mm = 0.0;
    double x0_mm = 0.0, y0_mm = 0.0;     // viewport corner
    double x_low = 0.0, y_low = 0.0;     // world values there
    double width_mm = 0.0, height_mm = 0.0;
    double x(double mm) const { return x_low + (mm - x0_mm) * x_per_mm; }
    double y(double mm) const { return y_low + (mm - y0_mm) * y_per_mm; }
};

inline PageScale page_scale(plstream& pl) {
    PLFLT sx0, sx1, sy0, sy1;  // subpage, mm
    pl.gspa(sx0, sx1, sy0, sy1);
    PLFLT vx0, vx1, vy0, vy1;  // viewport, normalised subpage coordinates
    pl.gvpd(vx0, vx1, vy0, vy1);
    PLFLT wx0, wx1, wy0, wy1;  // window, world
    pl.gvpw(wx0, wx1, wy0, wy1);
    PageScale s;
    s.x0_mm = sx0 + vx0 * (sx1 - sx0);
    s.y0_mm = sy0 + vy0 * (sy1 - sy0);
    s.width_mm = (vx1 - vx0) * (sx1 - sx0);
    s.height_mm = (vy1 - vy0) * (sy1 - sy0);
    s.x_per_mm = (wx1 - wx0) / s.width_mm;
    s.y_per_mm = (wy1 - wy0) / s.height_mm;
    s.x_low = wx0;
    s.y_low = wy0;
    return s;
}

// The measures of a legend of one row per text, at the current character
// height: its box and the rows' spacing, mm.
struct LegendLayout {
    double pad = 0.0, sample = 0.0, row = 0.0;  // inner margin, a sample's length, a row's height
    double width = 0.0, height = 0.0;
};

inline LegendLayout legend_layout(plstream& pl, const std::vector<std::string>& texts) {
    PLFLT default_mm, char_mm;
    pl.gchr(default_mm, char_mm);
    LegendLayout l;
    l.pad = 0.8 * char_mm;
    l.sample = 3.2 * char_mm;
    l.row = 1.9 * char_mm;
    // This PLplot measures no string: the width of a text is taken as 0.72 of
    // the character height per character (UTF-8 continuation bytes not
    // counted), about that of the sans-serif font of the SVG device.
    double text_mm = 0.0;
    for (const std::string& text : texts) {
        double characters = 0.0;
        for (char c : text)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) characters += 1.0;
        text_mm = std::max(text_mm, 0.72 * char_mm * characters);
    }
    l.width = l.pad + l.sample + l.pad + text_mm + l.pad;
    l.height = 2.0 * l.pad + l.row * static_cast<double>(texts.size());
    return l;
}

// The whole subpage as the viewport, its world coordinates millimetres on
// the page: for the legend, which may stand outside the plot's frame (PLplot
// clips to the viewport). Returns that identity scale.
inline PageScale page_in_mm(plstream& pl) {
    PLFLT sx0, sx1, sy0, sy1;
    pl.gspa(sx0, sx1, sy0, sy1);
    pl.vpor(0.0, 1.0, 0.0, 1.0);
    pl.wind(sx0, sx1, sy0, sy1);
    return page_scale(pl);
}

// A legend's frame: the box with its lower left corner at (left, bottom) mm
// on the page, filled with colour `fill` and outlined, one line wide, in
// `outline`.
inline void legend_frame(plstream& pl, const PageScale& scale, double left, double bottom, double width,
                         double height, PLINT fill, PLINT outline) {
    std::vector<PLFLT> bx = {scale.x(left), scale.x(left + width), scale.x(left + width), scale.x(left)};
    std::vector<PLFLT> by = {scale.y(bottom), scale.y(bottom), scale.y(bottom + height), scale.y(bottom + height)};
    pl.col0(fill);
    pl.fill(4, bx.data(), by.data());
    bx.push_back(bx.front());
    by.push_back(by.front());
    pl.col0(outline);
    pl.width(1.0);
    pl.line(5, bx.data(), by.data());
}

}  // namespace vlefit::plplot_page
