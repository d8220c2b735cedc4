// The three figures drawn with PLplot: the module vlefit_figures, loaded by
// render_figures only when figures are asked for, so that no other run
// loads PLplot and the many libraries it needs.
#include "report/figures.hpp"

#include <plplot/plstream.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace vlefit {

namespace {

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
    colour_count = 8,
};
constexpr PLINT red[colour_count] = {255, 0, 0, 204, 118, 20, 225, 110};
constexpr PLINT green[colour_count] = {255, 0, 90, 85, 42, 20, 225, 110};
constexpr PLINT blue[colour_count] = {255, 0, 180, 0, 131, 20, 225, 110};

// Marker glyphs (drawn as text, centred on the point).
constexpr const char* vapour_glyph = "\u25CB";    // open circle
constexpr const char* density_glyph = "\u25A1";   // open square
constexpr const char* critical_glyph = "\u25C6";  // filled diamond

// PLplot reads '#' as the start of an escape sequence; "##" is a literal one.
std::string plplot_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '#') out += '#';
    }
    return out;
}

struct Series {
    bool line = false;  // a line through the points; otherwise a marker at each
    std::vector<double> x, y;
    PLINT colour = ink;
    const char* glyph = "";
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

// The lock around every use of PLplot: its current stream is one per process.
std::mutex& plplot_lock() {
    static std::mutex lock;
    return lock;
}

// A PLplot stream writing one SVG page into memory.
class SvgPage {
public:
    SvgPage() {
        file_ = open_memstream(&buffer_, &size_);
        if (file_ == nullptr) throw std::bad_alloc();
        stream_ = std::make_unique<plstream>();
        stream_->sdev("svg");
        stream_->sfile(file_);
        stream_->scmap0(red, green, blue, colour_count);
        stream_->init();
    }
    ~SvgPage() {
        stream_.reset();
        std::free(buffer_);
    }
    SvgPage(const SvgPage&) = delete;
    SvgPage& operator=(const SvgPage&) = delete;

    plstream& operator*() { return *stream_; }

    // Ends the page (PLplot closes the memory file) and returns the document.
    std::string finish() {
        stream_.reset();
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    size_t size_ = 0;
    FILE* file_ = nullptr;
    std::unique_ptr<plstream> stream_;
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

    for (const Series& s : series) {
        std::vector<PLFLT> px, py;
        for (size_t i = 0; i < s.x.size(); ++i) {
            if (!std::isfinite(s.x[i]) || !std::isfinite(s.y[i])) continue;
            px.push_back(s.x[i]);
            py.push_back(s.y[i]);
        }
        if (px.empty()) continue;
        pl.col0(s.colour);
        if (s.line) {
            pl.width(s.width);
            pl.lsty(s.style);
            pl.line(static_cast<PLINT>(px.size()), px.data(), py.data());
            pl.lsty(1);
        } else {
            pl.schr(0.0, 1.0);
            pl.string(static_cast<PLINT>(px.size()), px.data(), py.data(), s.glyph);
            pl.schr(0.0, 0.9);
        }
    }

    // Legend: one entry per series that names itself.
    std::vector<PLINT> options, colours, styles, counts;
    std::vector<PLFLT> widths, scales;
    std::vector<std::string> texts;
    std::vector<const char*> text_ptrs, glyphs;
    for (const Series& s : series) {
        if (s.legend.empty()) continue;
        options.push_back(s.line ? PL_LEGEND_LINE : PL_LEGEND_SYMBOL);
        colours.push_back(s.colour);
        styles.push_back(s.style);
        widths.push_back(s.width);
        scales.push_back(1.0);
        counts.push_back(1);
        texts.push_back(plplot_text(s.legend));
        glyphs.push_back(s.glyph);
    }
    for (const std::string& t : texts) text_ptrs.push_back(t.c_str());
    if (!options.empty()) {
        const std::vector<PLINT> text_colours(options.size(), ink);
        PLFLT legend_width = 0.0, legend_height = 0.0;
        pl.width(1.0);
        pl.legend(&legend_width, &legend_height, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX,
                  layout.legend_position, 0.02, 0.02, 0.04, page, ink, 1, 0, 0,
                  static_cast<PLINT>(options.size()), options.data(), 0.5, 0.85, 1.8, 0.0,
                  text_colours.data(), text_ptrs.data(), nullptr, nullptr, nullptr, nullptr,
                  colours.data(), styles.data(), widths.data(), colours.data(), scales.data(),
                  counts.data(), glyphs.data());
    }

    // Titles.
    pl.col0(ink);
    pl.schr(0.0, 1.0);
    pl.mtex("b", 3.0, 0.5, 0.5, plplot_text(layout.x_title).c_str());
    pl.mtex("l", 5.2, 0.5, 0.5, plplot_text(layout.y_title).c_str());
    pl.schr(0.0, 1.05);
    pl.mtex("t", 1.2, 0.5, 0.5, plplot_text(layout.title).c_str());
    return svg.finish();
}

std::string figure_title(const FitFigures& f, const char* what) {
    return std::string(what) + ": " + f.deck + ", " + f.model;
}

Series markers(PLINT colour, const char* glyph, std::string legend) {
    Series s;
    s.colour = colour;
    s.glyph = glyph;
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

std::string vapour_pressure_figure(const FitFigures& f) {
    Series data = markers(vapour_data, vapour_glyph, "vapour pressure data");
    for (const VapourPressureComparison& p : f.vapour) {
        if (!(p.T_K > 0.0) || !(p.P_exp_kPa > 0.0)) continue;
        data.x.push_back(1000.0 / p.T_K);
        data.y.push_back(std::log(p.P_exp_kPa));
    }
    Series model = model_line("model");
    for (const CoexistenceState& s : f.curve.states) {
        if (!(s.T_K > 0.0) || !(s.p_kPa > 0.0)) continue;
        model.x.push_back(1000.0 / s.T_K);
        model.y.push_back(std::log(s.p_kPa));
    }
    std::vector<Series> series{model, data};
    if (f.critical && f.critical->T_K > 0.0 && f.critical->p_kPa > 0.0) {
        Series c = markers(critical_colour, critical_glyph, "model critical point");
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
    Series data = markers(density_data, density_glyph, "liquid density data");
    for (const LiquidDensityComparison& p : f.density) {
        data.x.push_back(p.rho_exp * per_dm3);
        data.y.push_back(p.T_K);
    }
    std::vector<Series> series;
    const std::vector<CoexistenceState>& states = f.curve.states;
    if (f.curve.ends_at_critical) {
        // Up the liquid branch to the critical point and down the vapour branch.
        Series model = model_line("model");
        for (const CoexistenceState& s : states) {
            model.x.push_back(s.rho_liquid * per_dm3);
            model.y.push_back(s.T_K);
        }
        for (size_t i = states.size() - 1; i-- > 0;) {
            model.x.push_back(states[i].rho_vapour * per_dm3);
            model.y.push_back(states[i].T_K);
        }
        series.push_back(model);
    } else {
        Series liquid = model_line("model");
        Series vapour = model_line("");
        for (const CoexistenceState& s : states) {
            liquid.x.push_back(s.rho_liquid * per_dm3);
            liquid.y.push_back(s.T_K);
            vapour.x.push_back(s.rho_vapour * per_dm3);
            vapour.y.push_back(s.T_K);
        }
        series.push_back(liquid);
        series.push_back(vapour);
    }
    series.push_back(data);
    if (f.critical) {
        Series c = markers(critical_colour, critical_glyph, "model critical point");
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
    Series vapour = markers(vapour_data, vapour_glyph, aad_text("vapour pressure", f.vapour_aad_percent));
    for (const VapourPressureComparison& p : f.vapour) {
        if (!std::isfinite(p.deviation_percent)) continue;
        vapour.x.push_back(p.T_K);
        vapour.y.push_back(p.deviation_percent);
    }
    Series density =
        markers(density_data, density_glyph, aad_text("liquid density", f.density_aad_percent));
    for (const LiquidDensityComparison& p : f.density) {
        if (!std::isfinite(p.deviation_percent)) continue;
        density.x.push_back(p.T_K);
        density.y.push_back(p.deviation_percent);
    }
    Layout layout;
    layout.title = figure_title(f, "Deviations");
    layout.x_title = "T / K";
    layout.y_title = "(model \u2212 data) / data / %";
    layout.zero_line = true;
    layout.legend_room = 0.35;
    return draw(layout, {vapour, density});
}

}  // namespace

}  // namespace vlefit

// The module's one entry point, looked up by name when the module is loaded
// (render_figures in figures.cpp).
extern "C" void vlefit_draw_figures(const vlefit::FitFigures* figures, vlefit::FigureSet* set) {
    set->vapour_pressure = vlefit::vapour_pressure_figure(*figures);
    set->coexistence = vlefit::coexistence_figure(*figures);
    set->deviations = vlefit::deviations_figure(*figures);
}
