#include "driver/residuals.hpp"

#include <cmath>
#include <iostream>

namespace vlefit {

namespace {

inline constexpr double inadmissible_residual = 100000.0;

void fill(double* F, int M, double value) {
    for (int i = 0; i < M; ++i) F[i] = value;
}

}  // namespace

EosModel make_eos_model(const RunConfig& config, const FitParameters& params, double sigma_A) {
    EosModel model;
    model.dispersion_kind = config.dispersion_kind;
    model.polar_kind = config.polar_kind;
    model.association = config.association;
    model.site_count = config.site_count;
    model.v00 = params.v00;
    model.u0_K = params.u0;
    model.m = params.m;
    model.kappa = params.kappa;
    model.epsilon_K = params.epsilon;
    model.e_ii_K = config.e_ii;
    model.moment = config.moment;
    model.xp = config.xp;
    model.sigma_A = sigma_A;
    return model;
}

void fit_residuals(int M, int /*N*/, const double* X, double* F, RunRecords& run) {
    run.params = FitParameters{X[0], X[1], X[2], X[3], X[4]};
    run.sigma_A = segment_diameter_A(run.params.v00);

    const RunConfig& config = run.config;
    if (config.xp > 1.0 || config.xp < 0.0) {
        fill(F, M, inadmissible_residual);
        return;
    }
    // A segment volume or segment number that is not positive (or not a
    // number) has no diameter or no packing fraction: nothing can be solved.
    if (!(run.params.v00 > 0.0) || !(run.params.m > 0.0) || !std::isfinite(run.sigma_A)) {
        fill(F, M, inadmissible_residual);
        return;
    }

    const EosModel model = make_eos_model(config, run.params, run.sigma_A);
    std::ostream& console = run.console ? *run.console : std::cout;
    SaturationProblem problem{model,           run.saturation,    config.tolerance,
                              config.max_iterations, run.solver_errors, console};

    const DensityGuess fixed_start{0.8 / run.params.m, 0.001 / run.params.m};
    run.density_guess = fixed_start;
    DensityGuess first_answer = fixed_start;  // used when there is no vapour-pressure point

    const int NP = run.vapour.count;
    const int ND = run.density.count;
    for (int i = 0; i < NP; ++i) {
        VaporPressurePoint& point = run.vapour.points[i];
        run.saturation.T = point.T;
        solve_saturation_point(problem, run.density_guess, vapour_pressure_settings);
        // The vapour-side pressure: equal to the liquid's at equilibrium, but
        // free of the cancellation that makes the liquid's Z = 1 + z_res
        // (a small difference of terms of order 10 near the triple point)
        // carry a relative round-off of up to 1e-5.
        point.Psat = run.saturation.p_vapour;
        point.rhol = run.saturation.rho_liquid;
        point.rhov = run.saturation.rho_vapour;
        F[i] = (point.Psat - point.P_exp) / point.P_exp;
        if (i == 0) first_answer = run.density_guess;
    }

    // The density loop restarts from the first vapour-pressure point's answer.
    run.density_guess = first_answer;
    for (int i = 0; i < ND; ++i) {
        LiquidDensityPoint& point = run.density.points[i];
        run.saturation.T = point.T;
        solve_saturation_point(problem, run.density_guess, liquid_density_settings);
        point.rhol = run.saturation.rho_liquid;
        point.rhov = run.saturation.rho_vapour;
        F[NP + i] = (point.rhol - point.rho_l_exp) / point.rho_l_exp;
    }

    // Non-finite residuals must never reach the least-squares solver.
    for (int i = 0; i < NP + ND; ++i) {
        if (!std::isfinite(F[i])) {
            fill(F, M, inadmissible_residual);
            return;
        }
    }
}

void fit_residuals_callback(int M, int N, const double* X, double* F, void* user) {
    fit_residuals(M, N, X, F, *static_cast<RunRecords*>(user));
}

}  // namespace vlefit
