// Parameters derived from the fitted ones, reported beside them: the PC
// segment diameter sigma, which the other programs of the field take where
// this one fits v00.
#pragma once

#include <optional>

#include "eos/eos.hpp"
#include "fit/uncertainty.hpp"

namespace vlefit {

// sigma (A) = segment_diameter_A(v00), its standard error by linear
// propagation, se(sigma) = sigma se(v00) / (3 v00), and its interval the
// image of v00's (the map is increasing). Only for a PC model: nullopt for
// HR, whose segment diameter depends on temperature.
std::optional<ParameterEstimate> derived_sigma(const ModelSpec& model, double v00, const ParameterEstimate& v00_estimate);

}  // namespace vlefit
