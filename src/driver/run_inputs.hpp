// The inputs of a run, fixed once the deck has been read: the model, the
// settings of the saturation solves, the starting parameters and the data.
#pragma once

#include <array>
#include <vector>

#include "driver/input_deck.hpp"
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

// The deck's integer switches decoded: dispersion 0 is HR and any other value
// PC; polar 1 dipolar, 2 quadrupolar, any other value none; association 1
// with 2, 3 or 4 sites the matching scheme, anything else none.
ModelSpec model_spec(const RunConfig& config);

RunInputs make_run_inputs(const DeckContents& deck);

ParameterVector to_vector(const FitParameters& p);
FitParameters from_vector(const double* X);

// The equation of state of a parameter set.
EosModel make_eos_model(const ModelSpec& terms, const FitParameters& p);

}  // namespace vlefit
