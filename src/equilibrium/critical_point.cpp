// Critical point of the model: the coexistence curve continued upwards from a
// solved state until its phases close in, then the equation solver (hybrd) on dp/drho = 0
// and d2p/drho2 = 0 from the extrapolated end.
#include "equilibrium/critical_point.hpp"

#include <cmath>
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "solvers/equations.hpp"

namespace vlefit {

namespace {


// p / (kT) in molecules per sigma^3: rho* (1 + Z_res). Proportional to the
// pressure at fixed T, so the scaled conditions are the same in either.
template <class S>
double reduced_pressure(const S& state, double rho_star) {
    return rho_star * (1.0 + eos_residual(state, rho_star).z_res);
}

std::vector<double> scan_grid(const CriticalPointSettings& s) {
    std::vector<double> eta;
    const double log_ratio = std::log(s.eta_log_end / s.eta_min);
    for (int i = 0; i < s.log_points; ++i) {
        eta.push_back(s.eta_min * std::exp(log_ratio * i / s.log_points));
    }
    const int linear_points = static_cast<int>((s.eta_max - s.eta_log_end) / s.eta_step);
    for (int i = 0; i <= linear_points; ++i) {
        eta.push_back(s.eta_log_end + s.eta_step * i);
    }
    return eta;
}

// Reduced pressure along the grid at T_K; non-finite values stay non-finite.
template <class A>
std::vector<double> isotherm(FamilyModel<A> model, double T_K, const std::vector<double>& eta) {
    const FamilyState<A> state(model, T_K);
    std::vector<double> P(eta.size());
    for (std::size_t i = 0; i < eta.size(); ++i) {
        P[i] = reduced_pressure(state, reduced_density_of_packing(state, eta[i]));
    }
    return P;
}

bool decreases_somewhere(const std::vector<double>& P) {
    double last = std::numeric_limits<double>::quiet_NaN();
    for (double p : P) {
        if (!std::isfinite(p)) continue;
        if (std::isfinite(last) && p < last) return true;
        last = p;
    }
    return false;
}

// Reduced pressure P = rho* (1 + Z - 1) and its first two density derivatives.
struct PressureDerivatives {
    double p = 0.0, dp = 0.0, d2p = 0.0;
};

// dP/drho* = 1 + z + rho* dz/drho*, from the model's analytic d(Z - 1)/drho*.
template <class S>
double analytic_slope(const S& state, double rho_star) {
    const ResidualDerivatives d = eos_residual_derivatives(state, rho_star);
    return 1.0 + d.properties.z_res + rho_star * d.z_res_rho;
}

// A step h = fraction * rho*, exactly representable as the difference of
// the shifted densities.
double exact_step(double rho_star, double fraction) {
    return (rho_star + fraction * rho_star) - rho_star;
}

// Analytic dP/drho*; d2P/drho*2 as the central difference of it,
// (4 D(h/2) - D(h)) / 3 with D(h) = (P'(rho + h) - P'(rho - h)) / (2h):
// error h^4 P^(5) / 480 instead of h^2 P^(4) / 6.
template <class S>
PressureDerivatives analytic_derivatives(const S& state, double rho_star, double fraction) {
    const double h = exact_step(rho_star, fraction);
    const double g = 0.5 * h;
    const double d_h = (analytic_slope(state, rho_star + h) - analytic_slope(state, rho_star - h)) / (2.0 * h);
    const double d_g = (analytic_slope(state, rho_star + g) - analytic_slope(state, rho_star - g)) / (2.0 * g);
    return {reduced_pressure(state, rho_star), analytic_slope(state, rho_star), (4.0 * d_g - d_h) / 3.0};
}

// Five-point central differences of P(rho*) with step h:
//   P'  = (P(-2h) - 8 P(-h) + 8 P(h) - P(2h)) / (12 h),         error -h^4 P^(5) / 30
//   P'' = (-P(-2h) + 16 P(-h) - 30 P + 16 P(h) - P(2h)) / (12 h^2), error -h^4 P^(6) / 90
template <class S>
PressureDerivatives five_point(const S& state, double rho_star, double h) {
    const double pm2 = reduced_pressure(state, rho_star - 2.0 * h);
    const double pm1 = reduced_pressure(state, rho_star - h);
    const double p0 = reduced_pressure(state, rho_star);
    const double pp1 = reduced_pressure(state, rho_star + h);
    const double pp2 = reduced_pressure(state, rho_star + 2.0 * h);
    return {p0, (pm2 - 8.0 * pm1 + 8.0 * pp1 - pp2) / (12.0 * h),
            (-pm2 + 16.0 * pm1 - 30.0 * p0 + 16.0 * pp1 - pp2) / (12.0 * h * h)};
}

// The five-point differences at h and h/2, Richardson-extrapolated:
// (16 D(h/2) - D(h)) / 15, error of order h^6.
template <class S>
PressureDerivatives extrapolated_differences(const S& state, double rho_star, double fraction) {
    const double h = exact_step(rho_star, fraction);
    const PressureDerivatives wide = five_point(state, rho_star, h);
    const PressureDerivatives narrow = five_point(state, rho_star, 0.5 * h);
    return {narrow.p, (16.0 * narrow.dp - wide.dp) / 15.0, (16.0 * narrow.d2p - wide.d2p) / 15.0};
}

// Seven-point central differences with step h, error of order h^6.
template <class S>
PressureDerivatives seven_point(const S& state, double rho_star, double fraction) {
    const double h = exact_step(rho_star, fraction);
    double p[7];
    for (int k = -3; k <= 3; ++k) p[k + 3] = reduced_pressure(state, rho_star + k * h);
    return {p[3], (-p[0] + 9.0 * p[1] - 45.0 * p[2] + 45.0 * p[4] - 9.0 * p[5] + p[6]) / (60.0 * h),
            (2.0 * p[0] - 27.0 * p[1] + 270.0 * p[2] - 490.0 * p[3] + 270.0 * p[4] - 27.0 * p[5] +
             2.0 * p[6]) /
                (180.0 * h * h)};
}

// Context of the polishing solve: unknowns x = (T / T_scale, rho* / rho_scale).
template <class A>
struct CriticalProblem {
    FamilyModel<A> model;
    const CriticalPointSettings& settings;
    double T_scale;
    double rho_scale;
};

// The scaled conditions; false where they cannot be evaluated (which ends
// the solve).
template <class A>
CriticalConditions conditions_at(FamilyModel<A> model, double T_K, double rho_star,
                                 const CriticalPointSettings& settings, bool check);

template <class A>
bool critical_equations(const double* x, double* fvec, int /*n*/, void* user) {
    const auto& problem = *static_cast<const CriticalProblem<A>*>(user);
    const double T_K = x[0] * problem.T_scale;
    const double rho_star = x[1] * problem.rho_scale;
    if (!(T_K > 0.0) || !(rho_star > 0.0)) return false;
    // The widest stencil reaches 2 difference_step beyond rho*.
    const double reach = 1.0 + 2.0 * std::max(problem.settings.difference_step, problem.settings.check_step);
    if (!(packing_fraction(FamilyState<A>(problem.model, T_K), rho_star * reach) < 1.0)) return false;
    const CriticalConditions c = conditions_at(problem.model, T_K, rho_star, problem.settings, false);
    if (!std::isfinite(c.dp) || !std::isfinite(c.d2p)) return false;
    fvec[0] = c.dp;
    fvec[1] = c.d2p;
    return true;
}

// The polish from (T0_K, rho0_star): hybrd on both scaled conditions.
template <class A>
CriticalPoint polish(FamilyModel<A> model, double T0_K, double rho0_star, const CriticalPointSettings& settings) {
    CriticalProblem<A> problem{model, settings, T0_K, rho0_star};
    constexpr int n = 2;
    const double start[n] = {1.0, 1.0};
    double x[n] = {1.0, 1.0};
    EquationSettings solve;
    solve.relative_tolerance = settings.solve_tolerance;
    solve.max_function_evaluations = settings.max_evaluations;
    // A function error of 1e-10: the forward-difference step is 1e-5 |x|,
    // well above the rounding noise of the conditions (below 1e-9).
    solve.function_error = 1e-10;
    solve.scale_by_jacobian = false;  // both unknowns are scaled to about 1
    solve.step_bound_factor = 100.0;
    // Its errors are only its status: the conditions below decide.
    const EquationReport report = solve_equations(critical_equations<A>, nullptr, &problem, n, start, x,
                                                  solve, ErrorActions::status_only());
    CriticalPoint result;
    result.T_K = x[0] * problem.T_scale;
    result.rho_star = x[1] * problem.rho_scale;
    result.eta = packing_fraction(FamilyState<A>(model, result.T_K), result.rho_star);
    result.rho_mol_per_cc = molar_density_per_cc(model, result.rho_star);
    result.p_kPa = model_pressure_kPa(model, result.T_K, result.rho_star);
    if (report.status == EquationStatus::function_stopped || !(result.T_K > 0.0) ||
        !(result.eta > 0.0 && result.eta < 1.0)) {
        result.status = CriticalPointStatus::polish_failed;
        return result;
    }
    const CriticalConditions c = conditions_at(model, result.T_K, result.rho_star, settings, false);
    const CriticalConditions check = conditions_at(model, result.T_K, result.rho_star, settings, true);
    result.dp_scaled = c.dp;
    result.d2p_scaled = c.d2p;
    result.dp_check_scaled = check.dp;
    result.d2p_check_scaled = check.d2p;
    // The solve may end on no_progress once the conditions are down
    // at their rounding noise; the conditions decide, with both estimates.
    const double tol = settings.condition_tolerance;
    const bool met = std::abs(c.dp) <= tol && std::abs(c.d2p) <= tol && std::abs(check.dp) <= tol &&
                     std::abs(check.d2p) <= tol;
    result.status = met ? CriticalPointStatus::found : CriticalPointStatus::polish_failed;
    return result;
}

// (rho_l - rho_v) / (rho_l + rho_v) of a state.
double gap_ratio(const CoexistencePoint& s) {
    return (s.reduced.liquid - s.reduced.vapour) / (s.reduced.liquid + s.reduced.vapour);
}

// Critical temperature extrapolated from two states below it, with the
// squared density gap linear in T (the classical closing of the curve);
// NaN when the gap does not shrink between them.
double extrapolated_Tc(const CoexistencePoint& lower, const CoexistencePoint& upper) {
    const double w_lower = lower.reduced.liquid - lower.reduced.vapour;
    const double w_upper = upper.reduced.liquid - upper.reduced.vapour;
    const double w2_lower = w_lower * w_lower, w2_upper = w_upper * w_upper;
    if (!(upper.T_K > lower.T_K) || !(w2_lower > w2_upper)) return NAN;
    return upper.T_K + w2_upper * (upper.T_K - lower.T_K) / (w2_lower - w2_upper);
}

// critical_conditions in the model's family.
template <class A>
CriticalConditions conditions_at(FamilyModel<A> model, double T_K, double rho_star,
                                 const CriticalPointSettings& settings, bool check) {
    const FamilyState<A> state(model, T_K);
    const bool analytic = has_z_res_rho(model);
    PressureDerivatives d;
    if (!check) {
        d = analytic ? analytic_derivatives(state, rho_star, settings.analytic_step)
                     : extrapolated_differences(state, rho_star, settings.difference_step);
    } else {
        d = analytic ? extrapolated_differences(state, rho_star, settings.difference_step)
                     : seven_point(state, rho_star, settings.check_step);
    }
    return {d.dp * rho_star / d.p, d.d2p * rho_star * rho_star / d.p};
}

}  // namespace

bool has_van_der_waals_loop(const FluidModel& model, double T_K,
                            const CriticalPointSettings& settings) {
    const std::vector<double> eta = scan_grid(settings);
    return decreases_somewhere(visit_model(model, [&](auto family) { return isotherm(family, T_K, eta); }));
}

CriticalConditions critical_conditions(const FluidModel& model, double T_K, double rho_star,
                                       const CriticalPointSettings& settings, bool check) {
    return visit_model(model, [&](auto family) { return conditions_at(family, T_K, rho_star, settings, check); });
}

CriticalPoint critical_point_from_coexistence(const FluidModel& model, const CoexistencePoint& start,
                                              const CriticalPointSettings& settings) {
    CoexistencePoint here = start;
    std::optional<CoexistencePoint> below;
    for (int k = 0; k < settings.continuation_steps && gap_ratio(here) > settings.closing_gap; ++k) {
        const double Tc_estimate = below ? extrapolated_Tc(*below, here) : NAN;
        double step = settings.first_step * here.T_K;
        if (std::isfinite(Tc_estimate) && Tc_estimate > here.T_K) step = 0.5 * (Tc_estimate - here.T_K);
        step = std::min(step, settings.max_step * here.T_K);
        std::optional<CoexistencePoint> next;
        for (int h = 0; h <= settings.continuation.halvings && !next; ++h, step *= 0.5) {
            next = continue_coexistence(model, here, here.T_K + step, settings.solve, settings.continuation);
        }
        if (!next) break;
        below = here;
        here = *next;
    }
    if (gap_ratio(here) > settings.open_gap) {
        CriticalPoint result;
        result.status = CriticalPointStatus::loop_persists;
        result.T_K = here.T_K;
        return result;
    }

    // The end of the curve: Tc extrapolated, the critical density on the
    // rectilinear diameter (the mean of the phases) of the last state.
    double T0 = below ? extrapolated_Tc(*below, here) : NAN;
    if (!(T0 > here.T_K) || !(T0 < (1.0 + settings.max_step) * here.T_K)) T0 = here.T_K * (1.0 + 1e-4);
    const double rho0 = 0.5 * (here.reduced.liquid + here.reduced.vapour);
    CriticalPoint result = visit_model(model, [&](auto family) { return polish(family, T0, rho0, settings); });
    if (result.status != CriticalPointStatus::found) return result;
    if (!(result.eta < fluid_packing_limit)) {
        result.status = CriticalPointStatus::beyond_close_packing;
    } else if (!(result.T_K >= here.T_K) || !(result.rho_star > here.reduced.vapour) ||
               !(result.rho_star < here.reduced.liquid)) {
        result.status = CriticalPointStatus::not_connected;
    }
    return result;
}

CriticalPoint model_critical_point(const FluidModel& model, double T_guess_K,
                                   const CriticalPointSettings& settings) {
    double T_K = T_guess_K;
    for (int k = 0; k <= settings.bracket_steps; ++k, T_K /= settings.bracket_factor) {
        const SaturationPoint s =
            solve_saturation_point(model, T_K, settings.solve, fixed_start(segment_number(model)), vapour_pressure_retries);
        if (s.status == PointStatus::above_critical || !is_physical(s.status)) continue;
        if (!(s.p_vapour_kPa > 0.0) || !(s.rho_liquid > s.rho_vapour)) continue;
        const CoexistencePoint start{T_K, s.next_start, s.rho_liquid, s.rho_vapour, s.p_vapour_kPa};
        return critical_point_from_coexistence(model, start, settings);
    }
    CriticalPoint result;
    result.status = CriticalPointStatus::no_loop_found;
    result.T_K = T_K;
    return result;
}

}  // namespace vlefit
