// The least-squares fit of the five parameters to both data sets.
#pragma once

#include <iosfwd>

#include "driver/residuals.hpp"
#include "driver/run_inputs.hpp"
#include "solvers/solvers.hpp"

namespace vlefit {

// What the fit returned: the best parameters found and how it ended.
struct FitResult {
    ParameterVector X{};  // v00, u0, m, kappa, epsilon
    FitReport report;
    Evaluation at_X;      // every point at X, as the fit evaluated it (evaluation_at)
};

// Fits the parameters from `start` (iteration limit 500, function-evaluation
// limit 2000, the other settings at their defaults). The point diagnostics of
// every residual evaluation go to `console`.
FitResult fit_parameters(const RunInputs& inputs, const ParameterVector& start,
                         std::ostream& console);

// Whether the fit ended on one of its limits rather than a convergence test.
bool ended_on_limit(const FitReport& report);

// One line naming the limit a fit ended on, e.g. "the fit stopped at its
// iteration limit (500) ...".
std::string limit_message(const FitReport& report);

}  // namespace vlefit
