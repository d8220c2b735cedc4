#include "equilibrium/saturation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "equilibrium/saturation_newton_steps.hpp"
#include "solvers/equations.hpp"

namespace vlefit {

// The steps of a solve are templates on the family's adapter A: the public
// functions visit the model once and every equation-of-state call below
// goes to the family's own functions directly (models/fluid_model.hpp).

namespace {

// 10.0 raised to an integer power.
double power_of_ten(int n) { return std::pow(10.0, n); }

// Both phases of one evaluation of the saturation equations.
struct PhasePair {
    bool admissible = false;  // false: a guard rejected the variables
    double r_liquid = 0.0, r_vapour = 0.0;          // reduced densities
    ResidualProperties liquid, vapour;              // the equation of state there
    double rho_liquid = 0.0, rho_vapour = 0.0;      // mol/cm^3
    double p_liquid_kPa = 0.0, p_vapour_kPa = 0.0;  // kPa
    int eos_calls = 0;                              // equation-of-state evaluations made
};

// What is fixed while the scale exponents are: the powers of ten, and the
// equation of state at the solve's temperature.
template <class A>
struct ScaledEquations {
    ScaledEquations(const SaturationEquations& equations, const FamilyState<A>& eos_state)
        : eq(&equations),
          state(&eos_state),
          ten_liquid(power_of_ten(equations.n_liquid)),
          ten_vapour(power_of_ten(equations.n_vapour)) {}

    const SaturationEquations* eq;
    const FamilyState<A>* state;    // of eq's model at eq's temperature
    double ten_liquid, ten_vapour;  // 10^n_liquid, 10^n_vapour
};

template <class A>
PhasePair evaluate_pair(const ScaledEquations<A>& scaled, const double X[2], double F[2]) {
    const SaturationEquations& eq = *scaled.eq;
    const FamilyModel<A> model = scaled.state->model;
    const double T = eq.T_K;
    PhasePair pair;

    const double r_l = X[0] / scaled.ten_liquid;
    const double r_v = X[1] / scaled.ten_vapour;

    // Written as negations so that a NaN variable is inadmissible too.
    if (!(X[0] > 0.0) || !(X[1] > 0.0)) {
        F[0] = F[1] = inadmissible_penalty;
        return pair;
    }
    // Packing-fraction guard: the equation of state has a pole at eta = 1 and
    // no meaning beyond it, so eta >= 1 is inadmissible.
    if (!(packing_fraction(*scaled.state, r_l) < 1.0) || !(packing_fraction(*scaled.state, r_v) < 1.0)) {
        F[0] = F[1] = inadmissible_penalty;
        return pair;
    }

    const double to_molar = reduced_per_molar(model);
    const ResidualProperties liquid = eos_residual(*scaled.state, r_l);
    pair.r_liquid = r_l;
    pair.liquid = liquid;
    pair.rho_liquid = r_l / to_molar;
    pair.p_liquid_kPa = pressure_kPa(model, liquid.z_res, pair.rho_liquid, T);
    // Chemical potential over kT up to a function of T alone.
    const double mu_l = std::log(pair.rho_liquid) + (liquid.a_res + liquid.z_res);

    const ResidualProperties vapour = eos_residual(*scaled.state, r_v);
    pair.r_vapour = r_v;
    pair.vapour = vapour;
    pair.eos_calls = 2;
    pair.rho_vapour = r_v / to_molar;
    pair.p_vapour_kPa = pressure_kPa(model, vapour.z_res, pair.rho_vapour, T);
    const double mu_v = std::log(pair.rho_vapour) + (vapour.a_res + vapour.z_res);
    pair.admissible = true;

    if (std::fabs((pair.rho_liquid - pair.rho_vapour) / pair.rho_liquid) <= 1e-05) {
        F[0] = F[1] = trivial_penalty;
        return pair;
    }
    F[0] = pair.p_liquid_kPa - pair.p_vapour_kPa;
    F[1] = mu_l - mu_v;
    return pair;
}

// Jacobian of the saturation equations in the scaled variables, column-major:
// with P = 1 + z + rho* dz/drho*, dp/drho* = P R T / (sigma^3 N_A) (kPa) and
// d(mu/kT)/drho* = P / rho*. Where a guard or the trivial-solution test
// replaces the equations by a constant the Jacobian is zero. Returns the
// equation-of-state evaluations made.
template <class A>
int jacobian_pair(const ScaledEquations<A>& scaled, const double X[2], double* J, int ld) {
    const SaturationEquations& eq = *scaled.eq;
    const FamilyModel<A> model = scaled.state->model;
    const double T = eq.T_K;
    J[0] = J[1] = J[ld] = J[ld + 1] = 0.0;
    const double r_l = X[0] / scaled.ten_liquid;
    const double r_v = X[1] / scaled.ten_vapour;
    if (!(X[0] > 0.0) || !(X[1] > 0.0)) return 0;
    if (!(packing_fraction(*scaled.state, r_l) < 1.0) ||
        !(packing_fraction(*scaled.state, r_v) < 1.0))
        return 0;
    if (std::fabs((r_l - r_v) / r_l) <= 1e-05) return 0;

    const double p_per_rho = pressure_per_reduced_density_kPa(model, T);
    const ResidualDerivatives liquid = eos_residual_derivatives(*scaled.state, r_l);
    const ResidualDerivatives vapour = eos_residual_derivatives(*scaled.state, r_v);
    const double P_l = 1.0 + liquid.properties.z_res + r_l * liquid.z_res_rho;
    const double P_v = 1.0 + vapour.properties.z_res + r_v * vapour.z_res_rho;
    J[0] = P_l * p_per_rho / scaled.ten_liquid;   // dF1/dx1
    J[1] = P_l / r_l / scaled.ten_liquid;          // dF2/dx1
    J[ld] = -P_v * p_per_rho / scaled.ten_vapour;  // dF1/dx2
    J[ld + 1] = -P_v / r_v / scaled.ten_vapour;    // dF2/dx2
    return 2;
}

}  // namespace

int scale_exponent(double start_value) {
    const double decades = std::trunc(std::log10(start_value));
    // Beyond 300 decades (or for a log that is not finite) the exponent is
    // held at the limit: the conversion to int stays defined and 10^n finite.
    if (!(decades < 300.0)) return -300;
    if (!(decades > -300.0)) return 300;
    return -static_cast<int>(decades);
}

void saturation_equations(const double X[2], double F[2], const SaturationEquations& equations) {
    visit_model(equations.model, [&](auto model) {
        const FamilyState<typename decltype(model)::Adapter> state(model, equations.T_K);
        evaluate_pair(ScaledEquations(equations, state), X, F);
    });
}

namespace {

// Reduced pressure rho*(1 + Z - 1), proportional to p/kT at fixed T, and the
// chemical potential over kT up to a function of T, of one phase at reduced
// density r.
struct ReducedPhase {
    double p = 0.0;
    double mu = 0.0;
};

// The fluid of one solve at its temperature, counting the equation-of-state
// evaluations made for it.
template <class A>
struct Fluid {
    FamilyModel<A> model;
    double T;                     // K
    const FamilyState<A>& state;  // of model at T
    int eos_calls = 0;
};

ReducedPhase reduced_phase(const ResidualProperties& res, double r) {
    return {r * (1.0 + res.z_res), std::log(r) + (res.a_res + res.z_res)};
}

template <class A>
ReducedPhase reduced_phase(Fluid<A>& fluid, double r) {
    ++fluid.eos_calls;
    return reduced_phase(eos_residual(fluid.state, r), r);
}

// Mechanical stability: the pressure rises with density. With the density
// derivative of z_res, d(rho*(1 + z))/drho* = 1 + z + rho* dz/drho* > 0;
// otherwise a central difference.
template <class A>
bool mechanically_stable(Fluid<A>& fluid, double r) {
    if (has_z_res_rho(fluid.model)) {
        ++fluid.eos_calls;
        const ResidualDerivatives d = eos_residual_derivatives(fluid.state, r);
        return 1.0 + d.properties.z_res + r * d.z_res_rho > 0.0;
    }
    const double h = 1e-5 * r;
    return reduced_phase(fluid, r + h).p > reduced_phase(fluid, r - h).p;
}

// Whether reduced densities (r_l, r_v) are a physical two-phase equilibrium:
// admissible, positive (vapour) pressure, liquid clearly denser than vapour (not a
// near-trivial root), both phases mechanically stable, and pressures and
// chemical potentials equal at least roughly (a false convergence of the
// equation solver at a non-root is caught here). `known`, when given, holds
// the equation of state at exactly (r_l, r_v).
template <class A>
bool physical_equilibrium(Fluid<A>& fluid, double r_l, double r_v, const PhasePair* known = nullptr) {
    if (!(r_l > 0.0) || !(r_v > 0.0) || !std::isfinite(r_l)) return false;
    if (!(packing_fraction(fluid.state, r_l) < 1.0)) return false;
    if (!((r_l - r_v) / r_l > 1e-3)) return false;
    const bool have = known != nullptr && known->admissible && known->r_liquid == r_l &&
                      known->r_vapour == r_v;
    const ReducedPhase liquid = have ? reduced_phase(known->liquid, r_l) : reduced_phase(fluid, r_l);
    const ReducedPhase vapour = have ? reduced_phase(known->vapour, r_v) : reduced_phase(fluid, r_v);
    if (!(vapour.p > 0.0)) return false;
    if (!(std::fabs(liquid.mu - vapour.mu) <= 1e-3)) return false;
    // The liquid's reduced pressure r_l (1 + z) is a small difference of
    // large terms near the triple point; it is compared within its round-off.
    if (!(std::fabs(liquid.p - vapour.p) <= 1e-2 * vapour.p + 1e-9 * r_l)) return false;
    return mechanically_stable(fluid, r_l) && mechanically_stable(fluid, r_v);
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

// The reduced pressure on the scan grid of equilibrium_from_model (step 1
// below): packing fractions geometric from 1e-12 to 0.05 and uniform from
// 0.05 to 0.74.
// Made on the stack of every solve and filled only by scan_pressure (most
// solves never need it): its grid is left uninitialised until then.
struct PressureScan {
    static constexpr int n_geometric = 60, n_uniform = 139, n = n_geometric + n_uniform;
    bool made = false;    // scan_pressure has filled it
    bool usable = false;  // false: the model gives no density scale at T
    double r[n];          // reduced densities
    double p[n];          // reduced pressures there
    int i_max = -1;       // the first grid maximum of p (the vapour spinodal); -1: no loop
};

// Fills `scan` (once: a scan already made is kept).
template <class A>
void scan_pressure(Fluid<A>& fluid, PressureScan& scan) {
    if (scan.made) return;
    scan.made = true;
    const double r_per_eta = reduced_density_per_packing(fluid.state);
    if (!(r_per_eta > 0.0) || !std::isfinite(r_per_eta) || !(fluid.T > 0.0)) return;
    scan.usable = true;
    int n = 0;
    for (int k = 0; k < PressureScan::n_geometric; ++k) {
        scan.r[n++] = r_per_eta * 1e-12 * std::pow(0.05 / 1e-12, k / double(PressureScan::n_geometric));
    }
    for (int k = 0; k < PressureScan::n_uniform; ++k) scan.r[n++] = r_per_eta * (0.05 + 0.005 * k);
    for (int k = 0; k < n; ++k) scan.p[k] = reduced_phase(fluid, scan.r[k]).p;
    for (int k = 0; k + 1 < n; ++k) {
        if (scan.p[k + 1] < scan.p[k]) {
            scan.i_max = k;
            break;
        }
    }
}

// dp/dr of the reduced pressure by a central difference (dimensionless: 1
// for the ideal gas).
template <class A>
double pressure_slope(Fluid<A>& fluid, double r) {
    const double h = 1e-4 * r;
    return (reduced_phase(fluid, r + h).p - reduced_phase(fluid, r - h).p) / (2.0 * h);
}

// Above the critical temperature (a scan without a loop): the state where the
// pressure rises most slowly with density (the continuation of the
// coexistence curve beyond the critical point) stands in for both phases, so
// that the residuals of such a point change continuously with the
// parameters. Its reduced density; `least_slope`, when given, receives the
// smallest dp/dr of the grid.
template <class A>
double flattest_state(Fluid<A>& fluid, const PressureScan& scan, double* least_slope = nullptr) {
    constexpr int n_geometric = PressureScan::n_geometric, n = PressureScan::n;
    const double* r_grid = scan.r;
    const double* p_grid = scan.p;
    int k_flat = n_geometric;
    double flattest = INFINITY;
    for (int k = n_geometric; k + 1 < n; ++k) {
        const double slope = (p_grid[k + 1] - p_grid[k]) / (r_grid[k + 1] - r_grid[k]);
        if (slope < flattest) {
            flattest = slope;
            k_flat = k;
        }
    }
    if (least_slope != nullptr) *least_slope = flattest;
    return golden_minimum([&](double r) { return pressure_slope(fluid, r); },
                          r_grid[std::max(k_flat - 1, n_geometric)], r_grid[std::min(k_flat + 2, n - 1)]);
}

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
//
// `scan` is step 1 made already. With `pressure_floor` (the fast scheme) a
// saturation pressure is not sought below the smallest normal double
// (reduced): when mu_l - mu_v is still negative there the point is failed
// at once, where the search would otherwise extend its bracket and bisect
// down to where the vapour density underflows (thousands of evaluations for
// a result no physical equilibrium could pass).
template <class A>
FallbackResult equilibrium_from_model(Fluid<A>& fluid, const PressureScan& scan, bool pressure_floor, double& r_l,
                                      double& r_v) {
    if (!scan.usable) return FallbackResult::failed;
    constexpr int n = PressureScan::n;
    const double* r_grid = scan.r;
    const double* p_grid = scan.p;
    const int i_max = scan.i_max;
    if (i_max < 0) {
        r_l = r_v = flattest_state(fluid, scan);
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
    auto p_at = [&](double r) { return reduced_phase(fluid, r).p; };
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
        auto g = [&](double ln_r) { return reduced_phase(fluid, std::exp(ln_r)).p - P; };
        return std::exp(bracketed_root(g, lo, g(lo), hi, p_max - P, 1e-14));
    };
    auto liquid_root = [&](double P) {
        auto g = [&](double r) { return reduced_phase(fluid, r).p - P; };
        const double lo = r_spinodal_l, hi = r_grid[i_top];
        return bracketed_root(g, lo, p_min - P, hi, p_grid[i_top] - P, 1e-15 * hi);
    };
    auto mu_difference = [&](double ln_P) {
        const double P = std::exp(ln_P);
        r_l = liquid_root(P);
        r_v = vapour_root(P);
        return reduced_phase(fluid, r_l).mu - reduced_phase(fluid, r_v).mu;
    };

    const double ln_hi = std::log(p_max);
    const double g_hi = mu_difference(ln_hi);
    if (!(g_hi < 0.0)) return FallbackResult::failed;
    double ln_lo = p_min > 0.0 ? std::log(p_min) : ln_hi - 2.0;
    double g_lo = mu_difference(ln_lo);
    if (pressure_floor && g_lo <= 0.0) {
        const double ln_floor = std::log(std::numeric_limits<double>::min());
        if (ln_floor < ln_lo && mu_difference(ln_floor) <= 0.0) return FallbackResult::failed;
    }
    for (int k = 0; k < 300 && g_lo <= 0.0; ++k) {
        ln_lo -= 2.0 + k;
        g_lo = mu_difference(ln_lo);
    }
    if (!(g_lo > 0.0)) return FallbackResult::failed;
    mu_difference(bracketed_root(mu_difference, ln_lo, g_lo, ln_hi, g_hi, 1e-13));
    return physical_equilibrium(fluid, r_l, r_v) ? FallbackResult::found
                                                    : FallbackResult::failed;
}

// Context of the equation solver's callback: the equations and the last and
// the best evaluation, so that the answer's phases need no extra evaluation.
template <class A>
struct SolveContext {
    SolveContext(const FluidModel& model, FamilyModel<A> family, double T_K, const SolveSettings& solve_settings)
        : equations{model, T_K}, settings(solve_settings), state(family, T_K) {}

    SaturationEquations equations;
    SolveSettings settings;
    FamilyState<A> state;                         // the model at T_K
    ScaledEquations<A> scaled{equations, state};  // renewed whenever the exponents change
    struct Evaluated {
        bool present = false;
        double x[2] = {0.0, 0.0};
        double norm = 0.0;  // F1^2 + F2^2
        PhasePair pair;
    } last, best;
    int eos_calls = 0;
};

template <class A>
bool saturation_callback(const double* X, double* F, int /*N*/, void* user) {
    auto& ctx = *static_cast<SolveContext<A>*>(user);
    const PhasePair pair = evaluate_pair(ctx.scaled, X, F);
    ctx.eos_calls += pair.eos_calls;
    typename SolveContext<A>::Evaluated e;
    e.present = true;
    e.x[0] = X[0];
    e.x[1] = X[1];
    e.norm = F[0] * F[0] + F[1] * F[1];
    e.pair = pair;
    ctx.last = e;
    if (!ctx.best.present || e.norm < ctx.best.norm) ctx.best = e;
    return true;
}

template <class A>
bool jacobian_callback(const double* X, double* J, int ld, int /*N*/, void* user) {
    auto& ctx = *static_cast<SolveContext<A>*>(user);
    ctx.eos_calls += jacobian_pair(ctx.scaled, X, J, ld);
    return true;
}

// The callback's record of x when x was evaluated last or best.
template <class A>
const PhasePair* recorded_at(const SolveContext<A>& ctx, const double x[2]) {
    for (const typename SolveContext<A>::Evaluated* e : {&ctx.last, &ctx.best}) {
        if (e->present && e->x[0] == x[0] && e->x[1] == x[1]) return &e->pair;
    }
    return nullptr;
}

// The phases at x: from the callback's record, otherwise evaluated here.
template <class A>
PhasePair phases_at(SolveContext<A>& ctx, const double x[2]) {
    if (const PhasePair* recorded = recorded_at(ctx, x)) return *recorded;
    double F[2];
    const PhasePair pair = evaluate_pair(ctx.scaled, x, F);
    ctx.eos_calls += pair.eos_calls;
    return pair;
}

// One solve of the saturation equations from the scaled start, with its own
// error actions: fatal errors neither print nor stop; the caller reads the
// status's code. A call limit of max_iterations (N + 1) for the two
// equations; difference steps from machine precision without the model's
// density derivative of Z_res, its analytic Jacobian with it.
template <class A>
int solve_once(SolveContext<A>& ctx, const double start[2], double x[2]) {
    EquationSettings solve;
    solve.relative_tolerance = ctx.settings.tolerance;
    solve.max_function_evaluations = equation_call_limit(ctx.settings.max_iterations, 2);
    const EquationJacobian jacobian = has_z_res_rho(ctx.state.model) ? jacobian_callback<A> : nullptr;
    const EquationReport report = solve_equations(saturation_callback<A>, jacobian, &ctx, 2, start, x,
                                                  solve, ErrorActions::status_only());
    return static_cast<int>(report.status);
}

// Fixes the scale exponents for reduced densities (r_l, r_v) and writes the
// scaled variables into x.
template <class A>
void scale_variables(SolveContext<A>& ctx, double r_l, double r_v, double x[2]) {
    SaturationEquations& eq = ctx.equations;
    eq.n_liquid = scale_exponent(r_l);
    eq.n_vapour = scale_exponent(r_v);
    ctx.scaled = ScaledEquations<A>(eq, ctx.state);
    x[0] = ctx.scaled.ten_liquid * r_l;
    x[1] = ctx.scaled.ten_vapour * r_v;
}

DensityGuess unscaled(const SaturationEquations& eq, const double x[2]) {
    return {x[0] / power_of_ten(eq.n_liquid), x[1] / power_of_ten(eq.n_vapour)};
}

template <class A>
bool physical_answer(Fluid<A>& fluid, const SolveContext<A>& ctx, const double x[2]) {
    const DensityGuess r = unscaled(ctx.equations, x);
    return physical_equilibrium(fluid, r.liquid, r.vapour, recorded_at(ctx, x));
}

// The answer's densities and pressures from its phases. After a guard exit
// there are none: densities are still given in mol/cm^3, the pressures are
// not numbers.
template <class A>
void fill_phases(SaturationPoint& point, const PhasePair& pair, const DensityGuess& reduced, FamilyModel<A> model) {
    if (pair.admissible) {
        point.rho_liquid = pair.rho_liquid;
        point.rho_vapour = pair.rho_vapour;
        point.p_liquid_kPa = pair.p_liquid_kPa;
        point.p_vapour_kPa = pair.p_vapour_kPa;
    } else {
        const double to_molar = reduced_per_molar(model);
        point.rho_liquid = reduced.liquid / to_molar;
        point.rho_vapour = reduced.vapour / to_molar;
        point.p_liquid_kPa = point.p_vapour_kPa = NAN;
    }
}

// A physical answer polished (settings.polish): its densities and
// pressures from the equation of state at the polished reduced densities,
// an evaluated state also where no step was needed (Newton's own answer is
// updated to first order only).
// Returns the equation-of-state evaluations made.
template <class A>
int polish_answer(SaturationPoint& point, const FamilyState<A>& state, const PolishedSaturation& polished) {
    const FamilyModel<A> model = state.model;
    if (!std::isfinite(polished.conditions)) return polished.eos_calls;
    const double to_molar = reduced_per_molar(model);
    point.rho_liquid = polished.liquid.r / to_molar;
    point.rho_vapour = polished.vapour.r / to_molar;
    point.p_liquid_kPa = pressure_kPa(model, polished.liquid.properties.z_res, point.rho_liquid, state.T_K);
    point.p_vapour_kPa = pressure_kPa(model, polished.vapour.properties.z_res, point.rho_vapour, state.T_K);
    point.next_start = {polished.liquid.r, polished.vapour.r};
    return polished.eos_calls;
}

// The least dp/drho (reduced, dimensionless: 1 for the ideal gas) of a scan
// without a loop that counts as clearly above the critical temperature.
constexpr double supercritical_slope = 0.01;

// The solve of solve_saturation_point in the model's family (`fluid_model`
// is `model` as a model of any family).
template <class A>
SaturationPoint solve_point(const FluidModel& fluid_model, FamilyModel<A> model, double T_K,
                            const SolveSettings& settings, const DensityGuess& start, const RetryPolicy& retries) {
    SaturationPoint point;

    // A start that has no decimal logarithm restarts from the fixed
    // liquid-like and vapour-like pair.
    auto usable = [](double v) { return std::isfinite(v) && v > 0.0; };
    DensityGuess guess = start;
    if (!usable(guess.liquid) || !usable(guess.vapour)) guess = fixed_start(segment_number(model));
    point.next_start = guess;
    if (!usable(guess.liquid) || !usable(guess.vapour)) {
        // Not even the fixed pair is usable (m not positive or not finite).
        point.status = PointStatus::failed;
        point.code = static_cast<int>(EquationStatus::invalid_arguments);
        point.rho_liquid = point.rho_vapour = NAN;
        point.p_liquid_kPa = point.p_vapour_kPa = NAN;
        return point;
    }

    SolveContext<A> ctx(fluid_model, model, T_K, settings);
    Fluid<A> fluid{model, T_K, ctx.state};
    if (settings.newton) {
        const NewtonSaturation newton = saturation_newton_detail::newton_saturation(ctx.state, settings.tolerance, guess);
        fluid.eos_calls += newton.eos_calls;
        if (newton.converged) {
            const double to_molar = reduced_per_molar(model);
            point.status = PointStatus::solved;
            point.code = 0;
            point.rho_liquid = newton.liquid.r / to_molar;
            point.rho_vapour = newton.vapour.r / to_molar;
            point.p_liquid_kPa = pressure_kPa(model, newton.liquid.properties.z_res, point.rho_liquid, T_K);
            point.p_vapour_kPa = pressure_kPa(model, newton.vapour.properties.z_res, point.rho_vapour, T_K);
            point.next_start = {newton.liquid.r, newton.vapour.r};
            point.eos_calls = fluid.eos_calls;
            point.by_newton = true;
            // The polish starts from Newton's last evaluated iterate: its
            // step there is the one that gave the answer, now evaluated.
            if (settings.polish)
                point.eos_calls += polish_answer(
                    point, ctx.state,
                    saturation_newton_detail::polish_saturation(ctx.state, settings.tolerance, newton.evaluated_liquid, newton.evaluated_vapour));
            return point;
        }
    }
    if (retries.attempt_limit < 1) {  // Newton alone, and it did not converge
        point.status = PointStatus::failed;
        point.code = static_cast<int>(EquationStatus::no_progress);
        const double to_molar = reduced_per_molar(model);
        point.rho_liquid = guess.liquid / to_molar;
        point.rho_vapour = guess.vapour / to_molar;
        point.p_liquid_kPa = point.p_vapour_kPa = NAN;
        point.eos_calls = fluid.eos_calls;
        return point;
    }
    // The fast scheme asks the equation of state first whether an equilibrium
    // can exist at T at all: a scan without a van der Waals loop whose
    // flattest state still has dp/drho clearly positive lies above the
    // model's critical temperature, where the retries could only fail. Its
    // answer is the search's own (the flattest state, above_critical) and its
    // code Newton's no_progress. Closer to the critical temperature, where a
    // loop could hide between grid points, the retries are tried as before.
    PressureScan scan;
    if (settings.newton && retries.model_search) {
        scan_pressure(fluid, scan);
        if (scan.usable && scan.i_max < 0) {
            double least_slope = 0.0;
            const double r = flattest_state(fluid, scan, &least_slope);
            if (least_slope > supercritical_slope && pressure_slope(fluid, r) > supercritical_slope) {
                double x[2];
                scale_variables(ctx, r, r, x);
                point.status = PointStatus::above_critical;
                point.code = static_cast<int>(EquationStatus::no_progress);
                fill_phases(point, phases_at(ctx, x), unscaled(ctx.equations, x), model);
                point.eos_calls = ctx.eos_calls + fluid.eos_calls;
                return point;
            }
        }
    }

    double x0[2];
    scale_variables(ctx, guess.liquid, guess.vapour, x0);

    // Attempts from the previous answer, each later one from a start relaxed
    // towards the last answer.
    double x[2] = {x0[0], x0[1]};
    int code = 0;
    for (int attempt = 0; attempt < retries.attempt_limit; ++attempt) {
        code = solve_once(ctx, x0, x);
        if (code == 0) break;
        x0[0] = x[0] * retries.answer_weight + x0[0] * retries.previous_weight;
        x0[1] = x[1] * retries.answer_weight + x0[1] * retries.previous_weight;
    }
    PointStatus status = PointStatus::solved;

    // Otherwise: the equilibrium located from the equation of state alone,
    // polished by the equation solver in exponents fitted to it.
    const bool reached = code == 0 && physical_answer(fluid, ctx, x);
    if (!reached && !retries.model_search) {
        status = code == 0 ? PointStatus::not_stable : PointStatus::failed;
    } else if (!reached) {
        double r_l = 0.0, r_v = 0.0;
        scan_pressure(fluid, scan);
        switch (equilibrium_from_model(fluid, scan, settings.newton, r_l, r_v)) {
            case FallbackResult::supercritical:
                scale_variables(ctx, r_l, r_v, x);
                status = PointStatus::above_critical;
                break;
            case FallbackResult::found: {
                double located[2];
                scale_variables(ctx, r_l, r_v, located);
                double polished[2];
                const bool polished_ok = solve_once(ctx, located, polished) == 0 &&
                                         physical_answer(fluid, ctx, polished);
                x[0] = polished_ok ? polished[0] : located[0];
                x[1] = polished_ok ? polished[1] : located[1];
                code = 0;
                status = PointStatus::model_search;
                break;
            }
            case FallbackResult::failed:
                status = code == 0 ? PointStatus::not_stable : PointStatus::failed;
                break;
        }
    }

    // The answer's phases. After a guard exit there are none: densities are
    // still given in mol/cm^3, the pressures are not numbers.
    const PhasePair pair = phases_at(ctx, x);
    const DensityGuess reduced = unscaled(ctx.equations, x);
    point.status = status;
    point.code = code;
    fill_phases(point, pair, reduced, model);
    if (is_physical(status)) point.next_start = reduced;
    point.eos_calls = ctx.eos_calls + fluid.eos_calls;
    if (is_physical(status) && settings.polish)
        point.eos_calls += polish_answer(point, ctx.state, saturation_newton_detail::polish_saturation(ctx.state, settings.tolerance, reduced));
    return point;
}

}  // namespace

SaturationPoint solve_saturation_point(const FluidModel& model, double T_K,
                                       const SolveSettings& settings, const DensityGuess& start,
                                       const RetryPolicy& retries) {
    return visit_model(model, [&](auto family) { return solve_point(model, family, T_K, settings, start, retries); });
}

}  // namespace vlefit
