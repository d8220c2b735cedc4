#include "equilibrium/saturation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "driver/free_format.hpp"
#include "eos/constants.hpp"

namespace vlefit {

namespace {

// 10.0 raised to an integer power.
double power_of_ten(int n) { return std::pow(10.0, n); }

// Conversion factor from reduced density to mol/cm^3: sigma^3 N_A, with
// sigma in A and N_A in 1e24/mol (arithmetic order kept).
double reduced_per_molar(double sigma_A) {
    return ((sigma_A * sigma_A) * sigma_A) * constants::avogadro_e24;
}

void DNEQNF_callback(const double* X, double* F, int N, void* user) {
    saturation_equations(X, F, N, *static_cast<SaturationProblem*>(user));
}

}  // namespace

int scale_exponent(double start_value) {
    return -static_cast<int>(std::trunc(std::log10(start_value)));
}

void saturation_equations(const double X[2], double F[2], int /*N*/, SaturationProblem& problem) {
    const EosModel& model = problem.model;
    SaturationState& state = problem.state;
    const double T = state.T;

    const double r_l = X[0] / power_of_ten(state.n_liquid);
    const double r_v = X[1] / power_of_ten(state.n_vapour);
    state.rho_liquid = r_l;
    state.rho_vapour = r_v;

    // Written as negations so that a NaN variable is inadmissible too.
    if (!(X[0] > 0.0) || !(X[1] > 0.0)) {
        F[0] = F[1] = inadmissible_penalty;
        return;
    }
    // Packing-fraction guard: the equation of state has a pole at eta = 1 and
    // no meaning beyond it, so eta >= 1 is inadmissible.
    const double f = temperature_factor(model.u0_K, T);
    if (!(packing_fraction(r_l, model.m, f) < 1.0) || !(packing_fraction(r_v, model.m, f) < 1.0)) {
        F[0] = F[1] = inadmissible_penalty;
        return;
    }

    const double to_molar = reduced_per_molar(model.sigma_A);
    const ResidualProperties liquid = eos_residual(model, T, r_l);
    state.rho_liquid = r_l / to_molar;
    state.p_liquid = ((((liquid.z_res + 1.0) * state.rho_liquid) * constants::gas_constant_cc_atm) * T) *
                     constants::kpa_per_atm;
    // Chemical potential over kT up to a function of T alone.
    const double mu_l = std::log(state.rho_liquid) + (liquid.a_res + liquid.z_res);

    const ResidualProperties vapour = eos_residual(model, T, r_v);
    state.rho_vapour = r_v / to_molar;
    state.p_vapour = ((((vapour.z_res + 1.0) * state.rho_vapour) * constants::gas_constant_cc_atm) * T) *
                     constants::kpa_per_atm;
    const double mu_v = std::log(state.rho_vapour) + (vapour.a_res + vapour.z_res);

    if (std::fabs((state.rho_liquid - state.rho_vapour) / state.rho_liquid) <= 1e-05) {
        F[0] = F[1] = trivial_penalty;
        return;
    }
    F[0] = state.p_liquid - state.p_vapour;
    F[1] = mu_l - mu_v;
}

namespace {

// Reduced pressure rho*(1 + Z - 1), proportional to p/kT at fixed T, and the
// chemical potential over kT up to a function of T, of one phase at reduced
// density r.
struct ReducedPhase {
    double p = 0.0;
    double mu = 0.0;
};

ReducedPhase reduced_phase(const EosModel& model, double T, double r) {
    const ResidualProperties res = eos_residual(model, T, r);
    return {r * (1.0 + res.z_res), std::log(r) + (res.a_res + res.z_res)};
}

// Mechanical stability: the pressure rises with density.
bool mechanically_stable(const EosModel& model, double T, double r) {
    const double h = 1e-5 * r;
    return reduced_phase(model, T, r + h).p > reduced_phase(model, T, r - h).p;
}

// Whether reduced densities (r_l, r_v) are a physical two-phase equilibrium:
// admissible, positive (vapour) pressure, liquid clearly denser than vapour (not a
// near-trivial root), both phases mechanically stable, and pressures and
// chemical potentials equal at least roughly (a false convergence of the
// equation solver at a non-root is caught here).
bool physical_equilibrium(const EosModel& model, double T, double r_l, double r_v) {
    if (!(r_l > 0.0) || !(r_v > 0.0) || !std::isfinite(r_l)) return false;
    const double f = temperature_factor(model.u0_K, T);
    if (!(packing_fraction(r_l, model.m, f) < 1.0)) return false;
    if (!((r_l - r_v) / r_l > 1e-3)) return false;
    const ReducedPhase liquid = reduced_phase(model, T, r_l);
    const ReducedPhase vapour = reduced_phase(model, T, r_v);
    if (!(vapour.p > 0.0)) return false;
    if (!(std::fabs(liquid.mu - vapour.mu) <= 1e-3)) return false;
    // The liquid's reduced pressure r_l (1 + z) is a small difference of
    // large terms near the triple point; it is compared within its round-off.
    if (!(std::fabs(liquid.p - vapour.p) <= 1e-2 * vapour.p + 1e-9 * r_l)) return false;
    return mechanically_stable(model, T, r_l) && mechanically_stable(model, T, r_v);
}

// Root of a function g on [lo, hi] with g(lo) and g(hi) of opposite signs, by
// the Illinois variant of regula falsi (superlinear, never leaves the bracket).
template <class G>
double bracketed_root(G&& g, double lo, double g_lo, double hi, double g_hi, double x_tolerance) {
    // Without a sign change (a root at an end, or one lost to round-off just
    // outside the bracket) the better end is the answer.
    if (!((g_lo < 0.0) != (g_hi < 0.0)) || g_lo == 0.0 || g_hi == 0.0) {
        return std::fabs(g_lo) <= std::fabs(g_hi) ? lo : hi;
    }
    int side = 0;
    double x = 0.5 * (lo + hi);
    for (int k = 0; k < 200 && std::fabs(hi - lo) > x_tolerance; ++k) {
        x = (lo * g_hi - hi * g_lo) / (g_hi - g_lo);
        if (!(x > std::min(lo, hi) && x < std::max(lo, hi))) x = 0.5 * (lo + hi);
        const double g_x = g(x);
        if (g_x == 0.0) return x;
        if ((g_x > 0.0) == (g_hi > 0.0)) {
            hi = x;
            g_hi = g_x;
            if (side == -1) g_lo *= 0.5;
            side = -1;
        } else {
            lo = x;
            g_lo = g_x;
            if (side == 1) g_hi *= 0.5;
            side = 1;
        }
    }
    return x;
}

// Minimum of a unimodal function h on [a, b] by golden-section search.
template <class H>
double golden_minimum(H&& h, double a, double b) {
    const double golden = 0.6180339887498949;
    double c = b - golden * (b - a), d = a + golden * (b - a);
    double h_c = h(c), h_d = h(d);
    for (int k = 0; k < 80 && (b - a) > 1e-12 * b; ++k) {
        if (h_c < h_d) {
            b = d;
            d = c;
            h_d = h_c;
            c = b - golden * (b - a);
            h_c = h(c);
        } else {
            a = c;
            c = d;
            h_c = h_d;
            d = a + golden * (b - a);
            h_d = h(d);
        }
    }
    return 0.5 * (a + b);
}

enum class FallbackResult { found, supercritical, failed };

// Coexisting reduced densities from the equation of state alone, for when the
// equation solver started from the previous answer does not reach a physical
// equilibrium (typically near the triple point, where the vapour density is
// orders of magnitude below any start value).
//
// 1. Scan the reduced pressure p(r) on a grid of packing fractions, geometric
//    from 1e-12 to 0.05 and uniform from 0.05 to 0.74. The first maximum of p
//    is the vapour spinodal, the following minimum the liquid spinodal; with
//    no such van der Waals loop the temperature is above the model's
//    critical temperature, and the state of least dp/drho is returned as a
//    stand-in for both phases.
// 2. Between the spinodal pressures (the lower one raised to a positive value
//    where it is negative), each pressure P has one vapour root below the
//    vapour spinodal and one liquid root above the liquid spinodal, both on
//    branches where p rises with density, so each is found by a bracketed
//    search.
// 3. mu_liquid(P) - mu_vapour(P) falls monotonically with P (its derivative
//    is 1/rho_l - 1/rho_v < 0) and changes sign between the spinodals; its
//    root in ln P is the saturation pressure.
FallbackResult equilibrium_from_model(const EosModel& model, double T, double& r_l, double& r_v) {
    const double f = temperature_factor(model.u0_K, T);
    const double r_per_eta = 6.0 / (constants::pi * model.m * f);
    if (!(r_per_eta > 0.0) || !std::isfinite(r_per_eta) || !(T > 0.0)) return FallbackResult::failed;

    constexpr int n_geometric = 60, n_uniform = 139;
    double r_grid[n_geometric + n_uniform];
    double p_grid[n_geometric + n_uniform];
    int n = 0;
    for (int k = 0; k < n_geometric; ++k) {
        r_grid[n++] = r_per_eta * 1e-12 * std::pow(0.05 / 1e-12, k / double(n_geometric));
    }
    for (int k = 0; k < n_uniform; ++k) r_grid[n++] = r_per_eta * (0.05 + 0.005 * k);
    for (int k = 0; k < n; ++k) p_grid[k] = reduced_phase(model, T, r_grid[k]).p;

    int i_max = -1;
    for (int k = 0; k + 1 < n; ++k) {
        if (p_grid[k + 1] < p_grid[k]) {
            i_max = k;
            break;
        }
    }
    if (i_max < 0) {
        // Above the critical temperature: the state where the pressure rises
        // most slowly with density (the continuation of the coexistence curve
        // beyond the critical point) stands in for both phases, so that the
        // residuals of such a point change continuously with the parameters.
        int k_flat = n_geometric;
        double flattest = INFINITY;
        for (int k = n_geometric; k + 1 < n; ++k) {
            const double slope = (p_grid[k + 1] - p_grid[k]) / (r_grid[k + 1] - r_grid[k]);
            if (slope < flattest) {
                flattest = slope;
                k_flat = k;
            }
        }
        auto slope_at = [&](double r) {
            const double h = 1e-4 * r;
            return (reduced_phase(model, T, r + h).p - reduced_phase(model, T, r - h).p) / (2.0 * h);
        };
        r_l = r_v = golden_minimum(slope_at, r_grid[std::max(k_flat - 1, n_geometric)],
                                   r_grid[std::min(k_flat + 2, n - 1)]);
        return FallbackResult::supercritical;
    }
    int i_min = -1;
    for (int k = i_max + 1; k + 1 < n; ++k) {
        if (p_grid[k + 1] > p_grid[k]) {
            i_min = k;
            break;
        }
    }
    if (i_min < 0) return FallbackResult::failed;
    // The spinodals located between grid points: the saturation pressure may
    // lie above the largest grid pressure of the vapour branch.
    auto p_at = [&](double r) { return reduced_phase(model, T, r).p; };
    const double r_spinodal_v = golden_minimum([&](double r) { return -p_at(r); },
                                               r_grid[std::max(i_max - 1, 0)], r_grid[i_max + 1]);
    const double r_spinodal_l = golden_minimum(p_at, r_grid[i_min - 1], r_grid[i_min + 1]);
    const double p_max = p_at(r_spinodal_v);
    const double p_min = p_at(r_spinodal_l);
    int i_top = -1;  // first liquid-branch grid density with p above p_max
    for (int k = i_min + 1; k < n; ++k) {
        if (p_grid[k] > p_max) {
            i_top = k;
            break;
        }
    }
    if (i_top < 0) return FallbackResult::failed;

    auto vapour_root = [&](double P) {
        // p(r) ~ r at low density and below it with attraction: r = P/2 lies
        // below the root.
        const double lo = std::log(std::min(0.5 * P, 0.5 * r_spinodal_v));
        const double hi = std::log(r_spinodal_v);
        auto g = [&](double ln_r) { return reduced_phase(model, T, std::exp(ln_r)).p - P; };
        return std::exp(bracketed_root(g, lo, g(lo), hi, p_max - P, 1e-14));
    };
    auto liquid_root = [&](double P) {
        auto g = [&](double r) { return reduced_phase(model, T, r).p - P; };
        const double lo = r_spinodal_l, hi = r_grid[i_top];
        return bracketed_root(g, lo, p_min - P, hi, p_grid[i_top] - P, 1e-15 * hi);
    };
    auto mu_difference = [&](double ln_P) {
        const double P = std::exp(ln_P);
        r_l = liquid_root(P);
        r_v = vapour_root(P);
        return reduced_phase(model, T, r_l).mu - reduced_phase(model, T, r_v).mu;
    };

    const double ln_hi = std::log(p_max);
    const double g_hi = mu_difference(ln_hi);
    if (!(g_hi < 0.0)) return FallbackResult::failed;
    double ln_lo = p_min > 0.0 ? std::log(p_min) : ln_hi - 2.0;
    double g_lo = mu_difference(ln_lo);
    for (int k = 0; k < 300 && g_lo <= 0.0; ++k) {
        ln_lo -= 2.0 + k;
        g_lo = mu_difference(ln_lo);
    }
    if (!(g_lo > 0.0)) return FallbackResult::failed;
    mu_difference(bracketed_root(mu_difference, ln_lo, g_lo, ln_hi, g_hi, 1e-13));
    return physical_equilibrium(model, T, r_l, r_v) ? FallbackResult::found
                                                    : FallbackResult::failed;
}

// One DNEQNF solve of the saturation equations from the scaled start.
int solve_once(SaturationProblem& problem, const double start[2], double x[2]) {
    double fnorm = 0.0;
    DNEQNF(DNEQNF_callback, &problem, problem.tolerance, 2, problem.max_iterations, start, x,
           fnorm, problem.errors);
    return IERCD(problem.errors);
}

// Fixes the scale exponents for reduced densities (r_l, r_v) and writes the
// scaled variables into x.
void scale_variables(SaturationState& state, double r_l, double r_v, double x[2]) {
    state.n_liquid = scale_exponent(r_l);
    state.n_vapour = scale_exponent(r_v);
    x[0] = power_of_ten(state.n_liquid) * r_l;
    x[1] = power_of_ten(state.n_vapour) * r_v;
}

bool physical_answer(const SaturationProblem& problem, const double x[2]) {
    return physical_equilibrium(problem.model, problem.state.T,
                                x[0] / power_of_ten(problem.state.n_liquid),
                                x[1] / power_of_ten(problem.state.n_vapour));
}

}  // namespace

SaturationOutcome solve_saturation_point(SaturationProblem& problem, DensityGuess& guess,
                                         const SaturationSettings& settings) {
    SaturationState& state = problem.state;

    // A start that has no decimal logarithm restarts from the fixed
    // liquid-like and vapour-like pair.
    auto usable = [](double v) { return std::isfinite(v) && v > 0.0; };
    if (!usable(guess.liquid) || !usable(guess.vapour)) {
        guess = DensityGuess{0.8 / problem.model.m, 0.001 / problem.model.m};
    }

    double start[2];
    scale_variables(state, guess.liquid, guess.vapour, start);

    // Attempts from the previous answer, each later one from a start relaxed
    // towards the last answer.
    ERSET(problem.errors, 4, 0, 0);
    double x[2] = {start[0], start[1]};
    int code = 0;
    for (int attempt = 0; attempt < settings.attempt_limit; ++attempt) {
        code = solve_once(problem, start, x);
        if (code == 0) break;
        start[0] = x[0] * settings.answer_weight + start[0] * settings.previous_weight;
        start[1] = x[1] * settings.answer_weight + start[1] * settings.previous_weight;
    }
    bool physical = code == 0 && physical_answer(problem, x);

    // Otherwise: the equilibrium located from the equation of state alone,
    // polished by the equation solver in exponents fitted to it.
    FallbackResult fallback = FallbackResult::found;
    if (!physical) {
        double r_l = 0.0, r_v = 0.0;
        fallback = equilibrium_from_model(problem.model, state.T, r_l, r_v);
        if (fallback == FallbackResult::supercritical) scale_variables(state, r_l, r_v, x);
        if (fallback == FallbackResult::found) {
            double located[2];
            scale_variables(state, r_l, r_v, located);
            double polished[2];
            if (solve_once(problem, located, polished) == 0 && physical_answer(problem, polished)) {
                x[0] = polished[0];
                x[1] = polished[1];
            } else {
                x[0] = located[0];
                x[1] = located[1];
            }
            code = 0;
            physical = true;
        }
    }

    if (!physical) {
        free_format_write(problem.console, {settings.message, static_cast<int32_t>(code)});
        char line[160];
        if (fallback == FallbackResult::supercritical) {
            std::snprintf(line, sizeof line,
                          "no vapour-liquid equilibrium at T = %.2f K: above the critical "
                          "temperature of the model",
                          state.T);
            free_format_write(problem.console, {line});
        } else if (code == 0) {
            std::snprintf(line, sizeof line,
                          "at T = %.2f K the answer is not a stable vapour-liquid equilibrium",
                          state.T);
            free_format_write(problem.console, {line});
        }
    }

    // Final evaluation at the answer leaves its pressures and densities.
    double F[2];
    saturation_equations(x, F, 2, problem);
    if (physical) {
        guess = DensityGuess{x[0] / power_of_ten(state.n_liquid),
                             x[1] / power_of_ten(state.n_vapour)};
    }

    SaturationOutcome outcome;
    outcome.code = code;
    outcome.physical = physical;
    return outcome;
}

}  // namespace vlefit
