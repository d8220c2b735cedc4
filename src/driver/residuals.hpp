// The residual vector of the fit: relative deviations of the computed vapour
// pressures and saturated liquid densities from the data.
#pragma once

#include <iosfwd>

#include "driver/records.hpp"
#include "equilibrium/saturation.hpp"
#include "solvers/solvers.hpp"

namespace vlefit {

// Every record of one run. One instance exists per run; it is passed by
// reference to whatever reads or writes it.
struct RunRecords {
    RunConfig config;
    FitParameters params;
    double sigma_A = 0.0;  // segment diameter from params.v00, A
    VaporPressureSet vapour;
    LiquidDensitySet density;
    SaturationState saturation;
    DensityGuess density_guess;
    SolverErrorControl solver_errors;
    std::ostream* console = nullptr;  // transcript and diagnostics
};

// Residuals of one parameter vector X = (v00, u0, m, kappa, epsilon):
// F[i] = (Psat_i - P_exp_i)/P_exp_i for the vapour-pressure points, then
// F[NP + i] = (rhol_i - rho_l_exp_i)/rho_l_exp_i for the density points.
// Stores X in run.params and the per-point results in the data sets. An
// inadmissible vector (xp outside 0..1, v00 or m not positive, or any
// residual not finite) gets 100000 in every entry.
void fit_residuals(int M, int N, const double* X, double* F, RunRecords& run);

// The same with the call shape of the least-squares solver; user is the
// RunRecords.
void fit_residuals_callback(int M, int N, const double* X, double* F, void* user);

// The equation-of-state model of the current parameters and configuration.
EosModel make_eos_model(const RunConfig& config, const FitParameters& params, double sigma_A);

}  // namespace vlefit
