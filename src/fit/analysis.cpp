#include "fit/analysis.hpp"

#include <algorithm>
#include <ostream>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "fit/implicit_jacobian.hpp"
#include "format/number_text.hpp"

namespace vlefit {

AnalysisOptions analysis_options(const FitResult& fit, const FitOptions& options) {
    AnalysisOptions a;
    a.weight_p = options.weight_p;
    a.weight_rho = options.weight_rho;
    a.at_bound = fit.at_bound;
    a.converged = fit.report.outcome == LeastSquaresStatus::converged;
    a.jacobian_step = options.jacobian_step;
    a.fast_evaluation = options.fast_evaluation;
    return a;
}

ResidualSerialCorrelation serial_correlation(const std::vector<double>& e) {
    ResidualSerialCorrelation out;
    const size_t n = e.size();
    out.points = static_cast<int>(n);
    if (n == 0) return out;
    double mean = 0.0;
    for (double v : e) mean += v;
    mean /= static_cast<double>(n);
    double ssq = 0.0, lagged = 0.0;
    for (size_t i = 0; i < n; ++i) {
        ssq += (e[i] - mean) * (e[i] - mean);
        if (i + 1 < n) lagged += (e[i] - mean) * (e[i + 1] - mean);
    }
    if (n >= 3 && ssq > 0.0) out.lag1 = lagged / ssq;

    // Runs of one sign; exact zeros belong to no run.
    double positive = 0.0, negative = 0.0;
    int last = 0;
    for (double v : e) {
        const int sign = v > 0.0 ? 1 : v < 0.0 ? -1 : 0;
        if (sign == 0) continue;
        (sign > 0 ? positive : negative) += 1.0;
        if (sign != last) ++out.runs;
        last = sign;
    }
    const double total = positive + negative;
    if (positive > 0.0 && negative > 0.0 && total >= 2.0) {
        const double expected = 1.0 + 2.0 * positive * negative / total;
        const double variance =
            2.0 * positive * negative * (2.0 * positive * negative - total) / (total * total * (total - 1.0));
        out.expected_runs = expected;
        if (variance > 0.0) out.runs_z = (out.runs - expected) / std::sqrt(variance);
    }
    return out;
}

namespace {

// The residuals of one set in order of temperature.
template <typename Point>
std::vector<double> in_temperature_order(const std::vector<Point>& points, const double* F) {
    std::vector<size_t> order(points.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return points[a].T < points[b].T; });
    std::vector<double> out;
    for (size_t i : order) out.push_back(F[i]);
    return out;
}

// The analysis's warnings: an uncertainty that does not hold, an
// ill-conditioned problem, residuals that are not independent.
Warnings analysis_warnings(const RunInputs& inputs, const FitAnalysis& a) {
    Warnings out;
    const ParameterUncertainty& u = a.uncertainty;
    if (!a.uncertainty_valid)
        out.push_back(make_warning("uncertainty-not-valid",
                                   "the parameter uncertainty does not hold: " + a.invalid_reason +
                                       "; its standard errors, intervals and correlations describe where "
                                       "the fit stopped, not an optimum"));

    if (u.condition_number && *u.condition_number > ill_conditioned_limit && u.names.size() > 1) {
        size_t first = 0, second = 1;
        for (size_t i = 0; i < u.names.size(); ++i)
            for (size_t k = i + 1; k < u.names.size(); ++k)
                if (std::fabs(u.correlation_at(i, k)) > std::fabs(u.correlation_at(first, second))) {
                    first = i;
                    second = k;
                }
        // Fixing the less certain of the two helps the most.
        auto relative = [&](const std::string& name) {
            for (const ParameterEstimate& e : u.parameters)
                if (e.name == name && e.relative_error_percent) return *e.relative_error_percent;
            return 0.0;
        };
        const std::string& fix =
            relative(u.names[second]) > relative(u.names[first]) ? u.names[second] : u.names[first];
        const std::string more = inputs.density().empty()  ? "liquid densities"
                                 : inputs.vapour().empty() ? "vapour pressures"
                                                         : "data of another kind or over a wider temperature range";
        char figures[96];
        std::snprintf(figures, sizeof figures, "condition number %.2g of the scaled Jacobian; %s and %s correlated %.6f",
                      *u.condition_number, u.names[first].c_str(), u.names[second].c_str(),
                      u.correlation_at(first, second));
        out.push_back(make_warning("ill-conditioned",
                                   "the fit is ill-conditioned (" + std::string(figures) +
                                       "): the data hardly tell these parameters apart, their intervals are "
                                       "wide and linearised; fix one of them (--fix " + fix + ") or add " + more));
    }

    std::string sets;
    for (size_t k = 0; k < data_kind_count; ++k) {
        const char* name = data_set_kinds[k]->plural;
        const ResidualSerialCorrelation& c = a.serial[k];
        if (c.points < autocorrelation_minimum_points || !c.lag1 || !c.runs_z || !c.expected_runs) continue;
        if (*c.lag1 < autocorrelated_lag1 || *c.runs_z > autocorrelated_runs_z) continue;
        char text[160];
        std::snprintf(text, sizeof text, "%s: lag-1 correlation %.2f, %d runs of one sign where %.1f are expected",
                      name, *c.lag1, c.runs, *c.expected_runs);
        sets += (sets.empty() ? "" : "; ") + std::string(text);
    }
    if (!sets.empty())
        out.push_back(make_note("autocorrelated-residuals",
                                "the residuals are strongly autocorrelated (" + sets +
                                    "): the model's errors are systematic, not independent, so the "
                                    "standard errors and intervals understate how far the parameters "
                                    "move with other data (another temperature range, another source)"));
    return out;
}

}  // namespace

FitAnalysis analyse_fit(const RunInputs& given_inputs, const ParameterVector& X,
                        const std::array<bool, parameter_slots>& fitted, const Evaluation& at_X,
                        const AnalysisOptions& options) {
    const RunInputs fast = options.fast_evaluation ? with_fast_evaluation(given_inputs) : RunInputs{};
    const RunInputs& inputs = options.fast_evaluation ? fast : given_inputs;
    FitAnalysis analysis;
    analysis.weight_p = options.weight_p;
    analysis.weight_rho = options.weight_rho;
    analysis.at_bound = options.at_bound;
    const int M = inputs.residual_count();
    std::vector<double> F(M);
    evaluation_residuals(inputs, at_X, F.data());

    // The residuals and the Jacobian of the weighted problem: row i times
    // sqrt(w_i), so that the sum of squares is the fit's objective.
    std::vector<double> row_scale(M), weighted(M);
    std::vector<int> groups(M);
    for (size_t k = 0, i = 0; k < data_kind_count; ++k) {
        const double scale = std::sqrt(set_weight(inputs, k, options.weight_p, options.weight_rho));
        for (size_t n = 0; n < inputs.sets[k].points.size(); ++n, ++i) {
            row_scale[i] = scale;
            weighted[i] = row_scale[i] * F[i];
            groups[i] = static_cast<int>(k);  // one error variance per set
            analysis.sum_of_squares += weighted[i] * weighted[i];
        }
    }

    // A parameter at a bound is held there: the optimum in the box is not a
    // free optimum, and a Wald interval across the bound means nothing.
    // A model input the run does not fit is no parameter of it.
    std::array<bool, parameter_slots> free = fitted;
    for (int j = 0; j < parameter_slots; ++j)
        if (options.at_bound[j] != BoundSide::inside || !inputs.has_parameter(j)) free[j] = false;

    // The Jacobian's evaluations print nothing: their point diagnostics are
    // those of states near the answer, already reported for the answer.
    std::ostream discard(nullptr);
    ResidualContext context{inputs, discard};
    // The fast scheme starts every point of the Jacobian's evaluations from
    // its answer at X.
    if (inputs.scheme == EvaluationScheme::fast && at_X.admissible)
        context.recent.push_back(RememberedEvaluation{effective_parameters(inputs, X), at_X});
    const std::vector<double> x(X.begin(), X.end());
    const std::vector<bool> columns(free.begin(), free.end());
    // The fast scheme's Jacobian by implicit differentiation at the solved
    // states; central differences where it has none, and in the classic scheme.
    const ImplicitJacobian implicit =
        inputs.scheme == EvaluationScheme::fast ? implicit_jacobian(inputs, X, at_X, free) : ImplicitJacobian{};
    std::vector<double> J = implicit.available
                                ? implicit.J
                                : central_difference_jacobian(fit_residuals, &context, M, x, columns, options.jacobian_step);
    for (int j = 0; j < parameter_slots; ++j)
        for (int i = 0; i < M; ++i) J[static_cast<size_t>(j) * M + i] *= row_scale[i];
    // Every slot, so that the estimates are indexed as the vector; the model
    // inputs a run does not fit come with fitted false and change nothing.
    std::vector<FitParameter> parameters;
    for (int j = 0; j < parameter_slots; ++j) parameters.push_back({j < inputs.parameter_count() ? inputs.parameter_name(j) : "", X[j], free[j]});
    analysis.uncertainty = parameter_uncertainty(J, weighted, parameters, {}, groups);

    int unsolved = 0;
    for (const auto& set : at_X.sets)
        for (const PointResult& r : set)
            if (!is_physical(r.status)) ++unsolved;
    if (!options.converged) {
        analysis.uncertainty_valid = false;
        analysis.invalid_reason = "the fit stopped before converging";
    } else if (!at_X.admissible || unsolved > 0) {
        analysis.uncertainty_valid = false;
        analysis.invalid_reason = "points have no physical equilibrium at the fitted parameters";
    }
    for (size_t k = 0; k < data_kind_count; ++k)
        analysis.serial[k] = serial_correlation(in_temperature_order(inputs.sets[k].points, F.data() + inputs.first_residual(k)));
    analysis.vapour_serial = analysis.serial[vapour_pressure_set];
    analysis.density_serial = analysis.serial[liquid_density_set];
    analysis.warnings = analysis_warnings(inputs, analysis);

    analysis.highest_data_T_K = inputs.highest_T();
    if (at_X.admissible && analysis.highest_data_T_K > 0.0) {
        const FluidModel model = make_fluid_model(inputs, X);
        analysis.critical = data_critical_point(model, inputs, at_X);
    }
    return analysis;
}

void add_bootstrap(FitAnalysis& analysis, BootstrapResult bootstrap) {
    analysis.warnings.insert(analysis.warnings.end(), bootstrap.warnings.begin(), bootstrap.warnings.end());
    analysis.bootstrap = std::move(bootstrap);
}

}  // namespace vlefit
