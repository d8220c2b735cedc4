// The figures of an example deck at its own parameters (or fitted ones): the
// model's curve and critical point continued from the solved data points, as
// a run makes them.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>

#include "common/first_family.hpp"
#include "report/figure_inputs.hpp"
#include "deck/input_deck.hpp"
#include "fit/residuals.hpp"
#include "deck/deck_inputs.hpp"
#include "fit/run_inputs.hpp"
#include "report/fit_figures.hpp"

namespace vlefit::test_report {

// A deck's path: as given when it names a folder, else in examples/.
inline std::string deck_path(const std::string& deck_file) {
    if (deck_file.find('/') != std::string::npos) return deck_file;
    return std::string(VLEFIT_SOURCE_DIR) + "/examples/" + deck_file;
}

struct ExampleFit {
    RunInputs inputs;
    Evaluation evaluation;
    FitFigures figures;
};

// An example deck evaluated at its own parameters (standing in for fitted
// ones), or at the parameters `fitted` when given, with the model's curve and
// critical point as a run makes them.
inline ExampleFit example_fit(const std::string& deck_file,
                              const FitParameters* fitted = nullptr) {
    std::ostringstream console;
    DeckContents deck;
    const DeckReadResult read =
        read_input_deck_file(deck_path(deck_file), console, deck);
    ExampleFit fit;
    if (!read.ok) return fit;
    fit.inputs = make_run_inputs(deck);
    if (fitted != nullptr) set_start(fit.inputs, *fitted);
    fit.evaluation = evaluate_points(fit.inputs, fit.inputs.start);
    fit.figures = fit_figures(fit.inputs, fit.evaluation, deck_file.substr(deck_file.rfind('/') + 1));
    const auto model = make_fluid_model(fit.inputs, fit.inputs.start);
    const CriticalPoint critical = data_critical_point(model, fit.inputs, fit.evaluation);
    if (critical.found()) fit.figures.critical = critical;
    fit.figures.curve = model_coexistence_curve(model, solved_coexistence(fit.inputs, fit.evaluation),
                                                fit.figures.critical, fit.inputs.solve);
    return fit;
}

}  // namespace vlefit::test_report
