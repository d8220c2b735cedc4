// The p-x-y figures of a binary-mixture fit, one per temperature of the
// data: the model's bubble curve p(x1) and dew curve p(y1) as the
// equilibrium layer traced them, with the measured bubble pressures at x1
// and, where measured, at y1; and the phase diagrams of a binary traced by
// continuation (p-x-y or T-x-y with the liquid-liquid and three-phase
// branches, the azeotropes and the critical points). Drawn with PLplot in the figures module
// vlefit_figures (mixture_figures_plplot.cpp), beside the pure fit's figures
// and under the same lock, loaded on first use.
#pragma once

#include <string>
#include <vector>

#include <array>

#include "mixture/trace.hpp"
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

// A binary phase diagram as traced (mixture/trace.hpp): p-x-y at T or T-x-y
// at p, with the liquid-liquid tie lines and the three-phase line where the
// liquids split, the azeotropes and the critical points, and the data.
struct PhaseDiagramFigure {
    using Piece = std::vector<std::array<double, 2>>;  // (mole fraction of 1, p in kPa or T in K)
    std::string title;    // "methanol + cyclohexane, 313 K, k_ij = 0.051"
    std::string x_title;  // "mole fraction of methanol"
    TraceKind kind = TraceKind::isotherm;  // the vertical axis: p (isotherm) or T (isobar)
    double T_K = NAN, p_kPa = NAN;         // the fixed one
    std::vector<Piece> bubble, dew;        // one piece per traced branch
    std::vector<Piece> liquid_liquid;      // both liquids of the tie lines, one piece each
    Piece three_phase;                     // liquid 1, the vapour, liquid 2 at the three-phase p
    Piece azeotropes, critical_points;
    Piece data_x, data_y;                  // measured (x1, p or T) and (y1, p or T)
};

// The figure of a traced diagram: every branch with its points, the
// liquid-liquid branch's two sides, the three-phase line and the marked
// points; no data (add them to data_x and data_y).
PhaseDiagramFigure phase_diagram_figure(const BinaryPhaseDiagram& diagram, const std::string& title,
                                        const std::string& x_title);

// One p-x-y diagram per distinct temperature of the run's points, ascending,
// traced at the run's k_ij with the liquid-liquid tie lines up to twice the
// three-phase pressure, with the data at that temperature.
std::vector<PhaseDiagramFigure> phase_diagram_figures(const MixtureRun& run);

// "pxy_323K.svg" of an isotherm, "Txy_101.325kPa.svg" of an isobar.
std::string phase_diagram_figure_name(const PhaseDiagramFigure& figure);

// The SVG document of a diagram. Throws std::runtime_error when the module
// cannot be loaded.
std::string render_phase_diagram_figure(const PhaseDiagramFigure& figure);

// Renders every diagram and writes them into `directory` under
// phase_diagram_figure_name, whole or not at all.
WriteResult write_phase_diagram_figures(const std::string& directory, const std::vector<PhaseDiagramFigure>& figures);

}  // namespace vlefit
