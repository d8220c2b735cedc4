#include "report/derived_parameters.hpp"

#include <cmath>

#include "eos/segment.hpp"

namespace vlefit {

std::optional<ParameterEstimate> derived_sigma(const ModelSpec& model, double v00,
                                               const ParameterEstimate& v00_estimate) {
    if (model.dispersion != Dispersion::pc) return std::nullopt;
    ParameterEstimate sigma;
    sigma.name = "sigma_A";
    sigma.value = segment_diameter_A(v00);
    sigma.fitted = v00_estimate.fitted;
    sigma.determined = v00_estimate.determined;
    if (v00_estimate.standard_error) {
        sigma.standard_error = sigma.value * *v00_estimate.standard_error / (3.0 * v00);
        sigma.relative_error_percent = 100.0 * *sigma.standard_error / sigma.value;
    }
    // An interval reaching below zero has no image: left out.
    if (v00_estimate.ci95 && v00_estimate.ci95->low > 0.0)
        sigma.ci95 = Interval{segment_diameter_A(v00_estimate.ci95->low), segment_diameter_A(v00_estimate.ci95->high)};
    return sigma;
}

}  // namespace vlefit
