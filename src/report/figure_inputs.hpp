// What the figures and the report page of a fit show, taken from the run's
// inputs, its final evaluation and its analysis.
#pragma once

#include <string>
#include <vector>

#include "fit/residuals.hpp"
#include "fit/run_inputs.hpp"
#include "report/fit_figures.hpp"
#include "report/html_page.hpp"

namespace vlefit {

// The comparisons of an evaluation and the average absolute deviations of
// every set, with one deviation series per kind listed (as the console's, over every point; none for an empty set or
// one that is not a number). Curve and critical point are left empty.
FitFigures fit_figures(const RunInputs& inputs, const Evaluation& evaluation, std::string deck);

// The page's parameters, in the order v00, u0/k, m, kappa, epsilon/k; every
// parameter fitted and none with a standard error.
std::vector<ParameterEntry> parameter_entries(const ModelChoice& model, const ParameterVector& X);

}  // namespace vlefit
