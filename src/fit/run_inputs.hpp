// The inputs of a fit, fixed once they are made (from a deck): the model, the
// settings of the saturation solves, the starting parameters and the data.
#pragma once

#include <array>
#include <vector>

#include "fit/records.hpp"
#include "eos/eos.hpp"
#include "equilibrium/saturation.hpp"

namespace vlefit {

// Number of fitted parameters, in the order v00, u0, m, kappa, epsilon.
inline constexpr int parameter_count = 5;
using ParameterVector = std::array<double, parameter_count>;

struct RunInputs {
    ModelSpec model;
    SolveSettings solve;  // of every saturation solve
    FitParameters start;  // starting values of the fit
    std::vector<VaporPressurePoint> vapour;
    std::vector<LiquidDensityPoint> density;
    double molecular_weight = 0.0;  // g/mol; reported, never used in a computation

    // Residuals of the fit: one per data point, vapour pressures first.
    int residual_count() const { return static_cast<int>(vapour.size() + density.size()); }
};

ParameterVector to_vector(const FitParameters& p);
FitParameters from_vector(const double* X);

// The equation of state of a parameter set.
EosModel make_eos_model(const ModelSpec& terms, const FitParameters& p);

}  // namespace vlefit
