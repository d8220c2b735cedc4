// The three SVG figures of a fit, drawn with PLplot: the vapour-pressure
// curve, the coexistence curve and the deviations.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "report/fit_figures.hpp"
#include "report/write_files.hpp"

namespace vlefit {

// File names of the figures in their folder.
inline constexpr const char* vapour_pressure_figure_name = "vapour_pressure.svg";
inline constexpr const char* coexistence_figure_name = "coexistence.svg";
inline constexpr const char* deviations_figure_name = "deviations.svg";
// The numbers of the model's curve, written beside the figures.
inline constexpr const char* model_curve_file_name = "model_curve.csv";

// The SVG documents of the three figures.
struct FigureSet {
    std::string vapour_pressure;  // ln(P/kPa) against 1000 K/T: data, model, critical point
    std::string coexistence;      // T against density: both branches, liquid-density data
    std::string deviations;       // signed % deviation against T, every set, AAD in the legend
    std::string model_curve_csv;  // the model's curve (model_curve_csv)
    // One figure per kind beyond the saturation pressure and densities (the
    // caloric ones, B, ...): the data and the model's values against T, as
    // (file name "<set name>.svg", SVG); none without such kinds.
    std::vector<std::pair<std::string, std::string>> kinds;
};

// Draws the three figures and writes the curve's CSV. Data points without a
// computed value are left out of the deviations; the model curve is drawn
// when it has states, in pieces between its gaps, the critical point when it
// is known. Markers are shapes (lines and filled polygons), not glyphs.
//
// PLplot keeps its current stream in the library, for the whole process:
// every figure is drawn on its own stream while holding a lock of this
// library, so figures may be made from several threads, one at a time.
FigureSet render_figures(const FitFigures& figures);

// A function of the figures module (the PLplot drawing, loaded on first use;
// the pure fit's figures and a mixture's p-x-y figures alike), or nullptr
// with `error` saying why.
void* figures_module_symbol(const char* name, std::string& error);

// Writes the three figures and the curve's CSV into `directory` under their
// names, each through a temporary file in that folder renamed when all are
// complete. On failure nothing of this call is left and the result names the
// folder and the reason.
WriteResult write_figures(const std::string& directory, const FigureSet& figures);

}  // namespace vlefit
