// The figures of an example deck at its own parameters, and an estimate of
// the model's critical point from the saturation solve alone.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>

#include "driver/figure_inputs.hpp"
#include "driver/input_deck.hpp"
#include "driver/residuals.hpp"
#include "driver/run_inputs.hpp"
#include "report/fit_figures.hpp"

namespace vlefit::test_report {

struct ExampleFit {
    RunInputs inputs;
    Evaluation evaluation;
    FitFigures figures;
};

// An example deck evaluated at its own parameters (standing in for fitted
// ones), or at the parameters `fitted` when given, with the model's curve up
// to the estimated critical point.
inline ExampleFit example_fit(const std::string& deck_file,
                              const FitParameters* fitted = nullptr) {
    std::ostringstream console;
    DeckContents deck;
    const DeckReadResult read =
        read_input_deck_file(std::string(VLEFIT_SOURCE_DIR) + "/examples/" + deck_file, console, deck);
    ExampleFit fit;
    if (!read.ok) return fit;
    fit.inputs = make_run_inputs(deck);
    if (fitted != nullptr) fit.inputs.start = *fitted;
    fit.evaluation = evaluate_points(fit.inputs, fit.inputs.start);
    fit.figures = fit_figures(fit.inputs, fit.evaluation, deck_file);
    const EosModel model = make_eos_model(fit.inputs.model, fit.inputs.start);
    double T_lowest = fit.inputs.vapour.empty() ? 0.0 : fit.inputs.vapour.front().T;
    for (const VaporPressurePoint& p : fit.inputs.vapour) T_lowest = std::min(T_lowest, p.T);
    for (const LiquidDensityPoint& p : fit.inputs.density) T_lowest = std::min(T_lowest, p.T);
    double T_highest = 0.0;
    for (const VaporPressurePoint& p : fit.inputs.vapour) T_highest = std::max(T_highest, p.T);
    for (const LiquidDensityPoint& p : fit.inputs.density) T_highest = std::max(T_highest, p.T);
    const CriticalPoint critical = model_critical_point(model, T_highest);
    fit.figures.critical = critical;
    fit.figures.curve = model_coexistence_curve(model, T_lowest, critical, fit.inputs.solve);
    return fit;
}

}  // namespace vlefit::test_report
