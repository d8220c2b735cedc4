// What a run can hand on: the analysis of a fit at its answer (parameter
// uncertainty from the Jacobian there, the model's critical point), the
// results document (JSON), the per-point table (CSV) and the console block.
#pragma once

#include <array>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "driver/fit.hpp"
#include "driver/residuals.hpp"
#include "driver/run_inputs.hpp"
#include "equilibrium/critical_point.hpp"
#include "fit/uncertainty.hpp"

namespace vlefit {

// Units of the five parameters, in vector order (their names: parameter_names).
inline constexpr std::array<const char*, parameter_count> parameter_units = {"cm3/mol", "K", "", "",
                                                                             "K"};

// The fit analysed at its answer.
struct FitAnalysis {
    ParameterUncertainty uncertainty;
    CriticalPoint critical;
    double highest_data_T_K = 0.0;  // of both data sets
    double sum_of_squares = 0.0;    // of the residuals at the answer
};

// The Jacobian of the residuals at X (central differences, fitted columns
// only), the uncertainty from it, and the model's critical point searched
// from the highest data temperature.
FitAnalysis analyse_fit(const RunInputs& inputs, const ParameterVector& X,
                        const std::array<bool, parameter_count>& fitted, const Evaluation& at_X);

// Everything the results document holds.
struct RunResults {
    std::string deck_path;
    const RunInputs& inputs;
    ParameterVector start{};
    std::array<bool, parameter_count> fitted{};
    FitResult fit;
    double seconds = 0.0;           // wall time of the fit
    const Evaluation& final_evaluation;
    const FitAnalysis& analysis;
};

// How a point was solved, as the results name it.
const char* status_name(PointStatus status, bool evaluated);

// How a fit ended, in words.
std::string termination_text(const FitReport& report);

nlohmann::json results_json(const RunResults& results);
std::string results_json_text(const RunResults& results);

// The per-point table: a header row, then one row per point, RFC 4180,
// numbers in shortest round-trip form; a value that does not exist (null in
// the JSON document: NaN or infinite) is an empty field.
std::string results_csv(const RunInputs& inputs, const Evaluation& ev);

// The console block after the classic report: parameters with standard
// errors and intervals, correlations, condition number, critical point.
std::string uncertainty_block(const RunResults& results);

// The console block of a fit from several starts: how many reached the best
// optimum, where the others ended, the spread of the parameters among the
// best. Empty for a single start.
std::string starts_block(const FitResult& fit);

// The names of the model's terms in the results: "HR" or "PC"; "none",
// "dipolar" or "quadrupolar".
const char* dispersion_name(Dispersion d);
const char* polar_name(PolarTerm p);

// A double in the shortest form that reads back to the same bits.
std::string shortest(double value);

}  // namespace vlefit
