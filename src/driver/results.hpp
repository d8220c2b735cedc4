// What a run can hand on: the analysis of a fit at its answer (parameter
// uncertainty from the Jacobian there, the model's critical point), the
// results document (JSON), the per-point table (CSV) and the console block.
#pragma once

#include <array>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "driver/bootstrap.hpp"
#include "driver/fit.hpp"
#include "driver/residuals.hpp"
#include "driver/run_inputs.hpp"
#include "driver/warnings.hpp"
#include "equilibrium/critical_point.hpp"
#include "fit/uncertainty.hpp"

namespace vlefit {

// Units of the five parameters, in vector order (their names: parameter_names).
inline constexpr std::array<const char*, parameter_count> parameter_units = {"cm3/mol", "K", "", "",
                                                                             "K"};

// How the fit was made, as far as its uncertainty depends on it.
struct AnalysisOptions {
    // Weights of the squared residuals of the two sets (FitOptions): the
    // uncertainty is that of the weighted problem.
    double weight_p = 1.0;
    double weight_rho = 1.0;
    // Free parameters that ended at a bound: held there, as fixed, for the
    // others' uncertainty, and given none of their own.
    std::array<BoundSide, parameter_count> at_bound{};
    // Whether the fit converged; an unconverged fit's uncertainty does not hold.
    bool converged = true;
};

// The options of a fit's analysis from the fit and its options.
AnalysisOptions analysis_options(const FitResult& fit, const FitOptions& options);

// Serial correlation of the residuals of one data set, in order of
// temperature: independent errors give a lag-1 correlation near 0 and about
// 1 + 2 n+ n- / n runs of one sign. Errors of the model that are smooth in T
// (on reference data, nearly all of them) give a correlation near 1 and a
// few long runs.
struct ResidualSerialCorrelation {
    int points = 0;
    std::optional<double> lag1;          // empty for fewer than 3 points or constant residuals
    int runs = 0;                        // runs of one sign
    std::optional<double> expected_runs; // of independent errors, and
    std::optional<double> runs_z;        // (runs - expected) / sd: strongly negative for long runs
};

// The lag-1 correlation and the runs test (Wald and Wolfowitz) of residuals
// given in order.
ResidualSerialCorrelation serial_correlation(const std::vector<double>& residuals);

// Thresholds of the warnings of the analysis.
inline constexpr double ill_conditioned_limit = 1e4;  // condition number of the scaled Jacobian
inline constexpr double autocorrelated_lag1 = 0.5;
inline constexpr double autocorrelated_runs_z = -2.0;
inline constexpr int autocorrelation_minimum_points = 10;

// The fit analysed at its answer.
struct FitAnalysis {
    ParameterUncertainty uncertainty;
    CriticalPoint critical;
    double highest_data_T_K = 0.0;  // of both data sets
    double sum_of_squares = 0.0;    // weighted, of the residuals at the answer: the fit's objective
    double weight_p = 1.0;          // the weights it is weighted with
    double weight_rho = 1.0;
    std::array<BoundSide, parameter_count> at_bound{};
    // Whether the linearised uncertainty holds: the fit converged and every
    // point has a physical equilibrium at the answer. When not, `invalid_reason`
    // says why.
    bool uncertainty_valid = true;
    std::string invalid_reason;
    ResidualSerialCorrelation vapour_serial;   // of the vapour-pressure residuals
    ResidualSerialCorrelation density_serial;  // of the liquid-density residuals
    std::optional<BootstrapResult> bootstrap;  // when asked for
    // What the analysis found suspicious (codes "uncertainty-not-valid",
    // "ill-conditioned", "autocorrelated-residuals", and the bootstrap's).
    Warnings warnings;
};

// The Jacobian of the residuals at X (central differences, fitted columns
// only; rows weighted as the fit weighted them), the uncertainty from it with
// a variance for each data set, the serial correlation of the residuals, the
// warnings, and the model's critical point searched from the highest data
// temperature.
FitAnalysis analyse_fit(const RunInputs& inputs, const ParameterVector& X,
                        const std::array<bool, parameter_count>& fitted, const Evaluation& at_X,
                        const AnalysisOptions& options = {});

// Adds a bootstrap to an analysis, with its warnings.
void add_bootstrap(FitAnalysis& analysis, BootstrapResult bootstrap);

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
    // The fit's settings: what parameters were asked to stay fixed, the
    // weights and the bounds (none: unbounded).
    FitOptions options{};
    const Warnings& warnings;       // every warning of the run, in the order written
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
// errors and intervals, correlations, condition number, the bootstrap's
// intervals when there is one, critical point.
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
