#include "driver/fit.hpp"

#include <string>
#include <vector>

#include "driver/residuals.hpp"

namespace vlefit {

namespace {

constexpr int fit_iteration_limit = 500;
constexpr int fit_function_evaluation_limit = 2000;

}  // namespace

FitResult fit_parameters(const RunInputs& inputs, const ParameterVector& start,
                         std::ostream& console) {
    const int M = inputs.residual_count();
    const int LDFJAC = M;
    LeastSquaresSettings settings;
    DUNLSF_defaults(settings);
    *IPARAM(settings, 3) = fit_iteration_limit;
    *IPARAM(settings, 4) = fit_function_evaluation_limit;

    // The fit's own errors are neither printed nor do they stop the run: in
    // the program as defined the saturation solves' setting (severity 4, no
    // print, no stop) is in force for the whole fit. The run reports a limit
    // reached on the error stream instead (limit_message).
    SolverErrorControl errors;
    ERSET(errors, 4, 0, 0);

    std::vector<double> XSCALE(parameter_count, 0.0);  // internal scaling chooses
    std::vector<double> FSCALE(M, 0.0);                // all zero: unit weights
    std::vector<double> residuals(M);
    std::vector<double> FJAC(static_cast<size_t>(M) * parameter_count);

    ResidualContext context{inputs, console};
    FitResult result;
    result.report = DUNLSF(fit_residuals, &context, M, parameter_count, start.data(), XSCALE.data(),
                           FSCALE.data(), settings, result.X.data(), residuals.data(), FJAC.data(),
                           LDFJAC, errors);
    result.at_X = evaluation_at(context, from_vector(result.X.data()));
    return result;
}

bool ended_on_limit(const FitReport& report) {
    return report.outcome == FitOutcome::too_many_iterations ||
           report.outcome == FitOutcome::too_many_function_evaluations ||
           report.outcome == FitOutcome::too_many_jacobian_evaluations;
}

std::string limit_message(const FitReport& report) {
    std::string limit;
    switch (report.outcome) {
        case FitOutcome::too_many_iterations:
            limit = "iteration limit (" + std::to_string(report.iterations) + " iterations)";
            break;
        case FitOutcome::too_many_function_evaluations:
            limit = "function-evaluation limit (" + std::to_string(report.function_evaluations) +
                    " evaluations)";
            break;
        case FitOutcome::too_many_jacobian_evaluations:
            limit = "Jacobian-evaluation limit (" + std::to_string(report.jacobian_evaluations) +
                    " Jacobians)";
            break;
        default:
            return {};
    }
    return "vlefit: the fit stopped at its " + limit +
           " before converging: the parameters are the best found, not an optimum";
}

}  // namespace vlefit
