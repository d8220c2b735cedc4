// The p-x-y figures of a binary-mixture fit, one per temperature of the
// data: the model's bubble curve p(x1) and dew curve p(y1) as the
// equilibrium layer traced them, with the measured bubble pressures at x1
// and, where measured, at y1. Drawn with PLplot in the figures module
// vlefit_figures (mixture_figures_plplot.cpp), beside the pure fit's figures
// and under the same lock, loaded on first use.
#pragma once

#include <string>
#include <vector>

#include "report/mixture_results.hpp"
#include "report/write_files.hpp"

namespace vlefit {

// What one figure shows: values only.
struct PxyFigure {
    std::string title;    // "methanol + water, 323 K, k_ij = -0.0668"
    std::string x_title;  // "mole fraction of methanol"
    double T_K = 0.0;
    // The model's curve, ascending in x1 (pressures in kPa).
    std::vector<double> model_x1, model_y1, model_p_kPa;
    // The data at this temperature.
    std::vector<double> data_x1, data_p_kPa;
    std::vector<double> data_y1, data_y1_p_kPa;
};

// One figure per distinct temperature of the run's points, in ascending
// order, each with the model's p-x-y curve traced at the run's k_ij in steps
// of at most 0.02 in x1.
std::vector<PxyFigure> pxy_figures(const MixtureRun& run, const EquilibriumSettings& settings = {});

// "pxy_323K.svg" (the temperature in shortest form, "." kept).
std::string pxy_figure_name(double T_K);

// The SVG document of a figure. Throws std::runtime_error when the module
// cannot be loaded.
std::string render_pxy_figure(const PxyFigure& figure);

// Renders every figure and writes them into `directory` under
// pxy_figure_name, whole or not at all (write_files_atomically). A module
// that cannot be loaded is a failed write with its reason.
WriteResult write_pxy_figures(const std::string& directory, const std::vector<PxyFigure>& figures);

}  // namespace vlefit
