// Critical point of the model: bisection on the existence of a van der Waals
// loop, then cminpack hybrd on dp/drho = 0 and d2p/drho2 = 0.
#include "equilibrium/critical_point.hpp"

#include <cminpack.h>

#include <cmath>
#include <limits>
#include <vector>

#include "eos/constants.hpp"

namespace vlefit {

namespace {

// Reduced density of a packing fraction at temperature factor f: the inverse
// of packing_fraction.
double rho_star_of_eta(double eta, double m, double f) {
    return ((eta * 6.0) / constants::pi) / (m * f);
}

// p / (kT) in molecules per sigma^3: rho* (1 + Z_res). Proportional to the
// pressure at fixed T, so the scaled conditions are the same in either.
double reduced_pressure(const EosState& state, double rho_star) {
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
std::vector<double> isotherm(const EosModel& model, double T_K, const std::vector<double>& eta) {
    const EosState state(model, T_K);
    std::vector<double> P(eta.size());
    for (std::size_t i = 0; i < eta.size(); ++i) {
        P[i] = reduced_pressure(state, rho_star_of_eta(eta[i], model.m, state.f));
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

struct ScaledConditions {
    double dp = 0.0;   // (dP/drho) rho / P
    double d2p = 0.0;  // (d2P/drho2) rho^2 / P
};

// Five-point central differences of P(rho*) with step h = step * rho*:
//   P'  = (P(-2h) - 8 P(-h) + 8 P(h) - P(2h)) / (12 h),         error h^4 P^(5) / 30
//   P'' = (-P(-2h) + 16 P(-h) - 30 P + 16 P(h) - P(2h)) / (12 h^2), error h^4 P^(6) / 90
ScaledConditions scaled_conditions(const EosModel& model, double T_K, double rho_star,
                                   double step) {
    // h exactly representable as the difference of the shifted densities.
    const double h = (rho_star + step * rho_star) - rho_star;
    const EosState state(model, T_K);
    const double pm2 = reduced_pressure(state, rho_star - 2.0 * h);
    const double pm1 = reduced_pressure(state, rho_star - h);
    const double p0 = reduced_pressure(state, rho_star);
    const double pp1 = reduced_pressure(state, rho_star + h);
    const double pp2 = reduced_pressure(state, rho_star + 2.0 * h);
    const double d1 = (pm2 - 8.0 * pm1 + 8.0 * pp1 - pp2) / (12.0 * h);
    const double d2 = (-pm2 + 16.0 * pm1 - 30.0 * p0 + 16.0 * pp1 - pp2) / (12.0 * h * h);
    return {d1 * rho_star / p0, d2 * rho_star * rho_star / p0};
}

// Context of the polishing solve: unknowns x = (T / T_scale, rho* / rho_scale).
struct CriticalProblem {
    const EosModel& model;
    double T_scale;
    double rho_scale;
    double step;
};

int critical_equations(void* user, int /*n*/, const double* x, double* fvec, int /*iflag*/) {
    const auto& problem = *static_cast<const CriticalProblem*>(user);
    const double T_K = x[0] * problem.T_scale;
    const double rho_star = x[1] * problem.rho_scale;
    const double f = temperature_factor(problem.model.u0_K, T_K);
    const double eta_high = packing_fraction(rho_star * (1.0 + 2.0 * problem.step), problem.model.m, f);
    if (!(T_K > 0.0) || !(rho_star > 0.0) || !(eta_high < 1.0)) return -1;
    const ScaledConditions c = scaled_conditions(problem.model, T_K, rho_star, problem.step);
    if (!std::isfinite(c.dp) || !std::isfinite(c.d2p)) return -1;
    fvec[0] = c.dp;
    fvec[1] = c.d2p;
    return 0;
}

}  // namespace

double molar_density_per_cc(const EosModel& model, double rho_star) {
    // Molecules per sigma^3 -> mol/cm^3, with sigma^3 N_A grouped as in the
    // saturation equations.
    return rho_star / (((model.sigma_A * model.sigma_A) * model.sigma_A) * constants::avogadro_e24);
}

double model_pressure_kPa(const EosModel& model, double T_K, double rho_star) {
    const double z_res = eos_residual(model, T_K, rho_star).z_res;
    const double rho = molar_density_per_cc(model, rho_star);
    return ((((z_res + 1.0) * rho) * constants::gas_constant_cc_atm) * T_K) * constants::kpa_per_atm;
}

bool has_van_der_waals_loop(const EosModel& model, double T_K,
                            const CriticalPointSettings& settings) {
    return decreases_somewhere(isotherm(model, T_K, scan_grid(settings)));
}

CriticalPoint model_critical_point(const EosModel& model, double T_guess_K,
                                   const CriticalPointSettings& settings) {
    CriticalPoint result;
    const std::vector<double> eta = scan_grid(settings);
    auto has_loop = [&](double T_K) { return decreases_somewhere(isotherm(model, T_K, eta)); };

    // Bracket: T_low has a loop, T_high none.
    double T_low = T_guess_K;
    double T_high = T_guess_K;
    if (has_loop(T_guess_K)) {
        int steps = 0;
        do {
            T_low = T_high;
            T_high *= settings.bracket_factor;
        } while (has_loop(T_high) && ++steps < settings.bracket_steps);
        if (steps == settings.bracket_steps) {
            result.status = CriticalPointStatus::loop_persists;
            result.T_K = T_high;
            return result;
        }
    } else {
        int steps = 0;
        do {
            T_high = T_low;
            T_low /= settings.bracket_factor;
        } while (!has_loop(T_low) && ++steps < settings.bracket_steps);
        if (steps == settings.bracket_steps) {
            result.status = CriticalPointStatus::no_loop_found;
            result.T_K = T_low;
            return result;
        }
    }
    while (T_high - T_low > settings.bisection_tolerance * T_high) {
        const double T_mid = 0.5 * (T_low + T_high);
        (has_loop(T_mid) ? T_low : T_high) = T_mid;
    }

    // Start of the polish: just above the closing loop, the flattest point of
    // the isotherm is close to the critical density.
    const std::vector<double> P = isotherm(model, T_high, eta);
    double flattest = std::numeric_limits<double>::infinity();
    double eta_start = 0.0;
    for (std::size_t i = 0; i + 1 < eta.size(); ++i) {
        const double slope = (P[i + 1] - P[i]) / (eta[i + 1] - eta[i]);
        if (std::isfinite(slope) && slope < flattest) {
            flattest = slope;
            eta_start = 0.5 * (eta[i] + eta[i + 1]);
        }
    }
    const double rho_start =
        rho_star_of_eta(eta_start, model.m, temperature_factor(model.u0_K, T_high));

    CriticalProblem problem{model, T_high, rho_start, settings.difference_step};
    constexpr int n = 2;
    double x[n] = {1.0, 1.0};
    double fvec[n] = {0.0, 0.0};
    double diag[n] = {1.0, 1.0};
    double fjac[n * n];
    double r[n * (n + 1) / 2];
    double qtf[n], wa1[n], wa2[n], wa3[n], wa4[n];
    int nfev = 0;
    // epsfcn 1e-10: hybrd's forward-difference step 1e-5 |x|, well above the
    // ~1e-10 rounding noise of the differenced conditions.
    const int info = hybrd(critical_equations, &problem, n, x, fvec, settings.solve_tolerance,
                           settings.max_evaluations, n - 1, n - 1, 1e-10, diag, 2, 100.0, 0,
                           &nfev, fjac, n, r, n * (n + 1) / 2, qtf, wa1, wa2, wa3, wa4);

    result.T_K = x[0] * problem.T_scale;
    result.rho_star = x[1] * problem.rho_scale;
    result.eta = packing_fraction(result.rho_star, model.m, temperature_factor(model.u0_K, result.T_K));
    result.rho_mol_per_cc = molar_density_per_cc(model, result.rho_star);
    result.p_kPa = model_pressure_kPa(model, result.T_K, result.rho_star);
    if (info < 0 || !(result.eta > 0.0 && result.eta < 1.0)) {
        result.status = CriticalPointStatus::polish_failed;
        return result;
    }
    const ScaledConditions c =
        scaled_conditions(model, result.T_K, result.rho_star, settings.difference_step);
    result.dp_scaled = c.dp;
    result.d2p_scaled = c.d2p;
    // hybrd may end on "no progress" (info 4, 5) once the conditions are down
    // at their rounding noise; the conditions decide.
    const bool met = std::abs(c.dp) <= settings.condition_tolerance &&
                     std::abs(c.d2p) <= settings.condition_tolerance;
    result.status = met ? CriticalPointStatus::found : CriticalPointStatus::polish_failed;
    return result;
}

}  // namespace vlefit
