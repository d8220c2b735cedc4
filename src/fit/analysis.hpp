// The analysis of a fit at its answer: the parameter uncertainty from the
// Jacobian there (of the weighted problem, with a variance for each data set),
// the serial correlation of the residuals, the model's critical point, and
// the warnings when the uncertainty does not hold or says little.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "equilibrium/critical_point.hpp"
#include "fit/bootstrap.hpp"
#include "fit/fit.hpp"
#include "fit/residuals.hpp"
#include "fit/run_inputs.hpp"
#include "fit/uncertainty.hpp"
#include "fit/warnings.hpp"

namespace vlefit {

// How the fit was made, as far as its uncertainty depends on it.
struct AnalysisOptions {
    // Weights of the squared residuals of the classic two sets (FitOptions;
    // a further kind has its set's own): the uncertainty is that of the
    // weighted problem.
    double weight_p = 1.0;
    double weight_rho = 1.0;
    // Free parameters that ended at a bound: held there, as fixed, for the
    // others' uncertainty, and given none of their own.
    std::array<BoundSide, parameter_slots> at_bound{};
    // Whether the fit converged; an unconverged fit's uncertainty does not hold.
    bool converged = true;
    // The relative step of the central-difference Jacobian (FitOptions).
    double jacobian_step = jacobian_relative_step;
    // The fit's evaluation scheme (FitOptions::fast_evaluation) for the
    // Jacobian and the critical point.
    bool fast_evaluation = false;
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
    double highest_data_T_K = 0.0;  // of every data set
    double sum_of_squares = 0.0;    // weighted, of the residuals at the answer: the fit's objective
    double weight_p = 1.0;          // the weights it is weighted with
    double weight_rho = 1.0;
    std::array<BoundSide, parameter_slots> at_bound{};
    // Whether the linearised uncertainty holds: the fit converged and every
    // point has a physical equilibrium at the answer. When not, `invalid_reason`
    // says why.
    bool uncertainty_valid = true;
    std::string invalid_reason;
    ResidualSerialCorrelation vapour_serial;   // of the vapour-pressure residuals
    ResidualSerialCorrelation density_serial;  // of the liquid-density residuals
    std::array<ResidualSerialCorrelation, data_kind_count> serial;  // of every set, in list order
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
                        const std::array<bool, parameter_slots>& fitted, const Evaluation& at_X,
                        const AnalysisOptions& options = {});

// Adds a bootstrap to an analysis, with its warnings.
void add_bootstrap(FitAnalysis& analysis, BootstrapResult bootstrap);

}  // namespace vlefit
