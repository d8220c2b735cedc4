// The figures of an example deck at its own parameters, and an estimate of
// the model's critical point from the saturation solve alone.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>

#include "driver/input_deck.hpp"
#include "driver/residuals.hpp"
#include "driver/run_inputs.hpp"
#include "report/fit_figures.hpp"

namespace vlefit::test_report {

// The model's critical temperature bracketed by continuing the saturation
// solve upwards (steps of 1 % of T) until it stops finding two phases, then
// bisecting; the pressure and mean density of the highest solved state stand
// for the critical ones.
inline CriticalPoint estimate_critical_point(const EosModel& model, double T_from_K,
                                             const SolveSettings& settings) {
    DensityGuess start = fixed_start(model.m);
    auto two_phases = [&](double T_K, SaturationPoint& s) {
        s = solve_saturation_point(model, T_K, settings, start, vapour_pressure_retries);
        return is_physical(s.status) && s.rho_liquid > s.rho_vapour && s.p_vapour_kPa > 0.0;
    };
    SaturationPoint s, last;
    double T_low = T_from_K;
    if (!two_phases(T_low, last)) return {};
    start = last.next_start;
    double T_high = T_low;
    for (int step = 0; step < 400; ++step) {
        T_high = T_low * 1.01;
        if (!two_phases(T_high, s)) break;
        T_low = T_high;
        last = s;
        start = s.next_start;
    }
    for (int halving = 0; halving < 40; ++halving) {
        const double T_mid = 0.5 * (T_low + T_high);
        if (two_phases(T_mid, s)) {
            T_low = T_mid;
            last = s;
            start = s.next_start;
        } else {
            T_high = T_mid;
        }
    }
    return {T_high, last.p_vapour_kPa, 0.5 * (last.rho_liquid + last.rho_vapour)};
}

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
    const CriticalPoint critical = estimate_critical_point(model, T_lowest, fit.inputs.solve);
    fit.figures.critical = critical;
    fit.figures.curve = model_coexistence_curve(model, T_lowest, critical, fit.inputs.solve);
    return fit;
}

}  // namespace vlefit::test_report
