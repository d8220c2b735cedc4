// Bubble and dew points, density roots, tangent-plane stability and the
// isothermal p-x-y curve of a binary mixture.
#include "mixture/binary_equilibrium.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "equilibrium/saturation.hpp"
#include "mixture/equilibria_n.hpp"

namespace vlefit {

std::vector<double> density_roots(const MixtureState& state, double p_kPa, const Composition& z) {
    return mixture_density_roots(state.model, p_kPa, z.data(), state.eos_calls);
}

double phase_density(const MixtureState& state, double p_kPa, const Composition& z, MixturePhase phase) {
    return mixture_phase_density(state.model, p_kPa, z.data(), phase, state.eos_calls).rho;
}

namespace {

// A trial phase of the tangent-plane check: its mole fraction of component
// 1, a density root and its fugacity coefficients.
struct TrialPhase {
    double w1;
    double rho;
    std::array<double, 2> ln_phi;
};

// Each trial composition at the roots of its liquid and vapour branches, by
// Newton's method from the previous trial's (the grid's compositions are
// neighbours); the scan of every root only where neither branch has one.
void add_trial_phases(const MixtureState& state, double p_kPa, const std::vector<double>& w1s,
                      std::vector<TrialPhase>& out) {
    double guess_liquid = 0.0, guess_vapour = 0.0;
    for (double w1 : w1s) {
        const Composition w{w1, 1.0 - w1};
        const PhaseDensity l =
            mixture_branch_density(state.model, p_kPa, w.data(), MixturePhase::liquid, state.eos_calls, guess_liquid);
        const PhaseDensity v =
            mixture_branch_density(state.model, p_kPa, w.data(), MixturePhase::vapour, state.eos_calls, guess_vapour);
        guess_liquid = l.newton ? l.rho : 0.0;
        guess_vapour = v.newton ? v.rho : 0.0;
        std::vector<double> roots;
        if (v.rho > 0.0) roots.push_back(v.rho);
        if (l.rho > 0.0 && !(std::fabs(l.rho - v.rho) <= 1e-10 * l.rho)) roots.push_back(l.rho);
        if (roots.empty()) roots = density_roots(state, p_kPa, w);
        for (double rho_w : roots) out.push_back({w1, rho_w, mixture_properties(state, rho_w, w).ln_phi});
    }
}

// The grid of trial compositions: 39 cosine-spaced and four near the pure
// ends.
std::vector<double> trial_grid() {
    std::vector<double> trials;
    constexpr int n = 40;
    for (int k = 1; k < n; ++k) trials.push_back(0.5 * (1.0 - std::cos(constants::pi * k / n)));
    for (double w : {1e-10, 1e-6, 1.0 - 1e-6, 1.0 - 1e-10}) trials.push_back(w);
    return trials;
}

StabilityCheck check_against(const MixtureState& state, const Composition& z, double rho,
                             const std::vector<TrialPhase>& trials, double tolerance) {
    StabilityCheck check;
    const MixtureProperties own = mixture_properties(state, rho, z);
    check.min_tpd = std::numeric_limits<double>::infinity();
    for (const TrialPhase& t : trials) {
        const Composition w{t.w1, 1.0 - t.w1};
        double tpd = 0.0;
        for (int i = 0; i < 2; ++i) {
            if (w[i] <= 0.0) continue;
            tpd += w[i] * (std::log(w[i]) + t.ln_phi[i] - std::log(z[i]) - own.ln_phi[i]);
        }
        if (tpd < check.min_tpd) {
            check.min_tpd = tpd;
            check.w1 = t.w1;
            check.rho_trial = t.rho;
        }
    }
    check.stable = check.min_tpd >= -tolerance;
    return check;
}

bool is_pure(const Composition& z) { return z[0] <= 0.0 || z[1] <= 0.0; }

// Both phases of an equilibrium at one pressure against one set of trials
// (the grid's trial phases are those of either check).
std::pair<StabilityCheck, StabilityCheck> phase_pair_stability(const MixtureState& state, double p_kPa,
                                                               const Composition& x, double rho_x,
                                                               const Composition& y, double rho_y,
                                                               double tolerance) {
    if (is_pure(x) || is_pure(y))
        return {phase_stability(state, p_kPa, x, rho_x, tolerance), phase_stability(state, p_kPa, y, rho_y, tolerance)};
    std::vector<TrialPhase> trials;
    add_trial_phases(state, p_kPa, trial_grid(), trials);
    const std::size_t grid = trials.size();
    add_trial_phases(state, p_kPa, {x[0]}, trials);
    const StabilityCheck liquid = check_against(state, x, rho_x, trials, tolerance);
    trials.resize(grid);
    add_trial_phases(state, p_kPa, {y[0]}, trials);
    return {liquid, check_against(state, y, rho_y, trials, tolerance)};
}

}  // namespace

StabilityCheck phase_stability(const MixtureState& state, double p_kPa, const Composition& z, double rho,
                               double tolerance) {
    std::vector<double> w1s;
    if (is_pure(z)) {
        w1s.push_back(z[0]);
    } else {
        w1s = trial_grid();
        w1s.push_back(z[0]);
    }
    std::vector<TrialPhase> trials;
    add_trial_phases(state, p_kPa, w1s, trials);
    return check_against(state, z, rho, trials, tolerance);
}

const char* equilibrium_status_name(EquilibriumStatus status) {
    switch (status) {
        case EquilibriumStatus::solved: return "solved";
        case EquilibriumStatus::trivial: return "trivial";
        case EquilibriumStatus::not_stable: return "not-stable";
        case EquilibriumStatus::failed: return "failed";
        default: return "invalid";
    }
}

namespace {

// Every outcome of a solve is read from its status here: nothing printed,
// nothing thrown, refused settings included.
ErrorActions silent_actions() {
    ErrorActions a = ErrorActions::status_only();
    a.terminal = {false, false};
    return a;
}

enum class Given { liquid, vapour };  // bubble point: x given; dew point: y given

struct TwoPhaseContext {
    const MixtureState* state;
    Given given;
    Composition z;  // the given phase's composition
    long eos_call_limit = 0;  // EquilibriumSettings::eos_call_limit
    // The phases' densities of the last evaluation found by Newton's method,
    // where the next evaluation starts its own (0: none).
    double guess_liquid = 0.0;
    double guess_vapour = 0.0;

    bool budget_spent() const {
        return eos_call_limit > 0 && state->eos_calls != nullptr && *state->eos_calls >= eos_call_limit;
    }
};

// Compositions and densities of both phases at the unknowns v = (ln p, ln K1,
// ln K2), with the closure sum_i x_i K_i - 1 or sum_i y_i / K_i - 1.
struct TwoPhase {
    double p_kPa = 0.0;
    Composition x{}, y{};
    double rho_l = 0.0, rho_v = 0.0;
    double closure = 0.0;
    MixtureProperties liquid, vapour;
};

TwoPhase two_phase_at(TwoPhaseContext& c, const double* v) {
    TwoPhase t;
    t.p_kPa = std::exp(v[0]);
    const double K[2] = {std::exp(v[1]), std::exp(v[2])};
    if (c.given == Given::liquid) {
        t.x = c.z;
        const double s = t.x[0] * K[0] + t.x[1] * K[1];
        t.y = {t.x[0] * K[0] / s, t.x[1] * K[1] / s};
        t.closure = s - 1.0;
    } else {
        t.y = c.z;
        const double s = t.y[0] / K[0] + t.y[1] / K[1];
        t.x = {t.y[0] / K[0] / s, t.y[1] / K[1] / s};
        t.closure = s - 1.0;
    }
    const PcSaftMixtureState& model = c.state->model;
    const PhaseDensity l =
        mixture_phase_density(model, t.p_kPa, t.x.data(), MixturePhase::liquid, c.state->eos_calls, c.guess_liquid);
    const PhaseDensity g =
        mixture_phase_density(model, t.p_kPa, t.y.data(), MixturePhase::vapour, c.state->eos_calls, c.guess_vapour);
    t.rho_l = l.rho;
    t.rho_v = g.rho;
    c.guess_liquid = l.newton ? l.rho : 0.0;
    c.guess_vapour = g.newton ? g.rho : 0.0;
    if (t.rho_l > 0.0) t.liquid = mixture_properties(*c.state, t.rho_l, t.x);
    if (t.rho_v > 0.0) t.vapour = mixture_properties(*c.state, t.rho_v, t.y);
    return t;
}

bool two_phase_equations(const double* v, double* F, int /*n*/, void* user) {
    TwoPhaseContext& c = *static_cast<TwoPhaseContext*>(user);
    if (c.budget_spent()) return false;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(v[i])) return false;
    const TwoPhase t = two_phase_at(c, v);
    if (!(t.rho_l > 0.0) || !(t.rho_v > 0.0)) return false;
    for (int i = 0; i < 2; ++i) F[i] = v[1 + i] - (t.liquid.ln_phi[i] - t.vapour.ln_phi[i]);
    F[2] = t.closure;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(F[i])) return false;
    return true;
}

// Forward differences with the step 1e-7 max(1, |v_j|): hybrd's own step,
// sqrt(eps) |v_j|, vanishes for an ln K near 0 (a pure end, an azeotrope),
// where its Jacobian column would be lost in rounding.
bool two_phase_jacobian(const double* v, double* J, int ld, int n, void* user) {
    double F0[3], F1[3];
    if (!two_phase_equations(v, F0, n, user)) return false;
    for (int j = 0; j < n; ++j) {
        double w[3] = {v[0], v[1], v[2]};
        const double h = 1e-7 * std::max(1.0, std::fabs(v[j]));
        w[j] += h;
        if (!two_phase_equations(w, F1, n, user)) {
            w[j] = v[j] - h;  // the other side, e.g. past the end of a density branch
            if (!two_phase_equations(w, F1, n, user)) return false;
        }
        const double step = w[j] - v[j];
        for (int i = 0; i < n; ++i) J[i + j * ld] = (F1[i] - F0[i]) / step;
    }
    return true;
}

struct Unknowns {
    double v[3];
};

Unknowns unknowns_of(const BinaryEquilibrium& e) {
    // K_i = y_i / x_i; a component absent from both phases (a pure end)
    // keeps its infinite-dilution K from the fugacity coefficients.
    Unknowns u{{std::log(e.p_kPa), 0.0, 0.0}};
    for (int i = 0; i < 2; ++i) {
        if (e.x[i] > 0.0 && e.y[i] > 0.0) {
            u.v[1 + i] = std::log(e.y[i] / e.x[i]);
        }
    }
    return u;
}

bool is_composition(double z1) { return std::isfinite(z1) && z1 >= 0.0 && z1 <= 1.0; }

BinaryEquilibrium solve_two_phase(const MixtureState& state, Given given, double z1, const Unknowns& start,
                                  const EquilibriumSettings& settings) {
    BinaryEquilibrium e;
    e.T_K = state.T_K;
    TwoPhaseContext context{&state, given, {z1, 1.0 - z1}, settings.eos_call_limit};
    if (context.budget_spent()) {
        e.status = EquilibriumStatus::failed;
        e.message = eos_call_limit_message;
        return e;
    }
    double v[3];
    const EquationReport report = solve_equations(two_phase_equations, two_phase_jacobian, &context, 3, start.v, v,
                                                  settings.equations, silent_actions());
    e.solver = report.status;
    e.function_evaluations = report.function_evaluations;
    const TwoPhase t = two_phase_at(context, v);
    e.p_kPa = t.p_kPa;
    e.x = t.x;
    e.y = t.y;
    e.rho_liquid = t.rho_l;
    e.rho_vapour = t.rho_v;
    // Converged, or as close as hybrd can tell: the residuals decide.
    double F[3] = {1.0, 1.0, 1.0};
    const bool evaluated = two_phase_equations(v, F, 3, &context);
    const double worst = std::max({std::fabs(F[0]), std::fabs(F[1]), std::fabs(F[2])});
    if (context.budget_spent()) {
        e.status = EquilibriumStatus::failed;
        e.message = eos_call_limit_message;
        return e;
    }
    if (!evaluated || !(worst < 1e-9) ||
        (report.status != EquationStatus::converged && report.status != EquationStatus::tolerance_too_small &&
         report.status != EquationStatus::no_progress)) {
        e.status = EquilibriumStatus::failed;
        char text[160];
        std::snprintf(text, sizeof text, "the equilibrium equations did not converge (solver status %d, largest residual %.3g)",
                      static_cast<int>(report.status), evaluated ? worst : NAN);
        e.message = text;
        return e;
    }
    const bool same_density = std::fabs(t.rho_l - t.rho_v) <= settings.trivial_density * t.rho_l;
    if (same_density && std::fabs(t.x[0] - t.y[0]) <= settings.trivial_composition) {
        e.status = EquilibriumStatus::trivial;
        e.message = "the solution is one phase (x = y at the same density)";
        return e;
    }
    if (same_density) {
        e.status = EquilibriumStatus::trivial;
        e.message = "both phases took the same density branch";
        return e;
    }
    if (!(t.rho_l > t.rho_v)) {
        // Past a mixture's critical point the equations also hold with the
        // phases' roles exchanged: the given phase is then the lighter one.
        e.status = EquilibriumStatus::failed;
        e.message = std::string("the given ") + (given == Given::liquid ? "liquid" : "vapour") + " is the " +
                    (given == Given::liquid ? "less" : "more") +
                    " dense phase of the solution: no such equilibrium at this composition";
        return e;
    }
    if (settings.check_stability) {
        const auto [liquid, vapour] =
            phase_pair_stability(state, t.p_kPa, t.x, t.rho_l, t.y, t.rho_v, settings.stability_tolerance);
        if (!liquid.stable || !vapour.stable) {
            const StabilityCheck& bad = liquid.stable ? vapour : liquid;
            e.status = EquilibriumStatus::not_stable;
            e.message = std::string(liquid.stable ? "the vapour" : "the liquid") +
                        " is not stable: tangent-plane distance " + std::to_string(bad.min_tpd) +
                        " at x1 = " + std::to_string(bad.w1);
            return e;
        }
    }
    e.status = EquilibriumStatus::solved;
    return e;
}

// The start of a point from a pure end: the pure phases' densities with the
// infinite-dilution K of the other component from the fugacity coefficients.
Unknowns start_from_pure(const MixtureState& state, const BinaryEquilibrium& pure) {
    const MixtureProperties l = mixture_properties(state, pure.rho_liquid, pure.x);
    const MixtureProperties g = mixture_properties(state, pure.rho_vapour, pure.y);
    return {{std::log(pure.p_kPa), l.ln_phi[0] - g.ln_phi[0], l.ln_phi[1] - g.ln_phi[1]}};
}

// Continuation from a solved point to the given composition z1, in steps of
// at most settings.step with a linear predictor from the last two points.
BinaryEquilibrium continue_to(const MixtureState& state, Given given, const BinaryEquilibrium& from,
                              double z1, const EquilibriumSettings& settings,
                              std::vector<BinaryEquilibrium>* path) {
    auto given_of = [&](const BinaryEquilibrium& e) { return given == Given::liquid ? e.x[0] : e.y[0]; };
    // The end point is checked; the path only when it is kept: past a
    // mixture's critical point the equations have near-trivial unstable
    // solutions, where a traced curve must end.
    EquilibriumSettings quick = settings;
    if (path == nullptr) quick.check_stability = false;
    BinaryEquilibrium last = from;
    Unknowns u_last = given_of(from) == 0.0 || given_of(from) == 1.0 ? start_from_pure(state, from) : unknowns_of(from);
    bool has_previous = false;
    Unknowns u_prev{};
    double z_prev = 0.0;
    double h = settings.step;
    BinaryEquilibrium failure = from;
    failure.status = EquilibriumStatus::failed;
    while (true) {
        const double z_last = given_of(last);
        const double remaining = z1 - z_last;
        if (remaining == 0.0) break;
        const double dz = std::copysign(std::min(h, std::fabs(remaining)), remaining);
        const double z_next = std::fabs(remaining) <= h ? z1 : z_last + dz;
        Unknowns guess = u_last;
        if (has_previous && z_last != z_prev) {
            const double r = (z_next - z_last) / (z_last - z_prev);
            for (int i = 0; i < 3; ++i) guess.v[i] = u_last.v[i] + r * (u_last.v[i] - u_prev.v[i]);
        }
        const bool final_step = z_next == z1;
        BinaryEquilibrium next = solve_two_phase(state, given, z_next, guess, final_step ? settings : quick);
        if (next.status == EquilibriumStatus::failed || next.status == EquilibriumStatus::trivial) {
            // The predictor may overshoot; retry from the last point itself.
            if (has_previous) next = solve_two_phase(state, given, z_next, u_last, final_step ? settings : quick);
        }
        if (next.status == EquilibriumStatus::solved || (final_step && next.status == EquilibriumStatus::not_stable)) {
            if (final_step) return next;
            u_prev = u_last;
            z_prev = z_last;
            has_previous = true;
            u_last = unknowns_of(next);
            last = next;
            if (path) path->push_back(next);
            h = std::min(settings.step, 1.5 * h);
            continue;
        }
        h *= 0.5;
        if (h < settings.min_step) {
            failure = next;
            failure.message = "the continuation from the pure component stopped at " +
                              std::string(given == Given::liquid ? "x1 = " : "y1 = ") + std::to_string(z_last) +
                              " (" + next.message + ")";
            return failure;
        }
    }
    return last;
}

BinaryEquilibrium invalid(double T_K, const std::string& message) {
    BinaryEquilibrium e;
    e.T_K = T_K;
    e.status = EquilibriumStatus::invalid;
    e.message = message;
    return e;
}

BinaryEquilibrium two_phase_point(const BinaryMixture& mixture, double T_K, double z1, Given given,
                                  const EquilibriumSettings& settings, const BinaryEquilibrium* start) {
    if (!(std::isfinite(T_K) && T_K > 0.0)) return invalid(T_K, "the temperature must be positive and finite");
    if (!is_composition(z1)) return invalid(T_K, "the mole fraction must lie within 0 to 1");
    MixtureState state(mixture, T_K);
    state.eos_calls = settings.eos_calls;
    if (start != nullptr && start->p_kPa > 0.0) {
        const bool pure_start = start->x[0] == start->y[0] && (start->x[0] == 0.0 || start->x[0] == 1.0);
        return solve_two_phase(state, given, z1, pure_start ? start_from_pure(state, *start) : unknowns_of(*start),
                               settings);
    }
    const BinaryEquilibrium pure2 = pure_saturation(mixture, 1, T_K);  // x1 = 0
    const BinaryEquilibrium pure1 = pure_saturation(mixture, 0, T_K);  // x1 = 1
    const bool has1 = pure1.status == EquilibriumStatus::solved;
    const bool has2 = pure2.status == EquilibriumStatus::solved;
    BinaryEquilibrium tried;
    tried.T_K = T_K;
    tried.message = "neither component has a saturation point at this temperature";
    if (has1 && has2) {
        // Raoult's law: p = x1 p1 + x2 p2 (bubble), 1/p = y1/p1 + y2/p2 (dew).
        const double p1 = pure1.p_kPa, p2 = pure2.p_kPa;
        const double p = given == Given::liquid ? z1 * p1 + (1.0 - z1) * p2 : 1.0 / (z1 / p1 + (1.0 - z1) / p2);
        const Unknowns raoult{{std::log(p), std::log(p1 / p), std::log(p2 / p)}};
        tried = solve_two_phase(state, given, z1, raoult, settings);
        if (tried.status == EquilibriumStatus::solved) return tried;
    }
    // From the nearer pure end that exists, then from the other.
    const BinaryEquilibrium* ends[2] = {&pure2, &pure1};
    const int first = z1 < 0.5 ? 0 : 1;
    for (int k : {first, 1 - first}) {
        if (ends[k]->status != EquilibriumStatus::solved) continue;
        BinaryEquilibrium e = continue_to(state, given, *ends[k], z1, settings, nullptr);
        if (e.status == EquilibriumStatus::solved) return e;
        tried = e;
    }
    return tried;
}

}  // namespace

BinaryEquilibrium pure_saturation(const BinaryMixture& mixture, int component, double T_K) {
    const EosModel& model = mixture.components[component].model;
    BinaryEquilibrium e;
    e.T_K = T_K;
    const Composition pure = component == 0 ? Composition{1.0, 0.0} : Composition{0.0, 1.0};
    e.x = pure;
    e.y = pure;
    const SaturationPoint s = solve_saturation_point(model, T_K, SolveSettings{1e-12, 200}, fixed_start(model.m),
                                                     vapour_pressure_retries);
    if (!is_physical(s.status)) {
        e.status = EquilibriumStatus::failed;
        e.message = "component " + std::to_string(component + 1) + " has no saturation point at " +
                    std::to_string(T_K) + " K";
        return e;
    }
    e.status = EquilibriumStatus::solved;
    e.p_kPa = s.p_vapour_kPa;
    e.rho_liquid = s.rho_liquid;
    e.rho_vapour = s.rho_vapour;
    return e;
}

BinaryEquilibrium bubble_point(const BinaryMixture& mixture, double T_K, double x1,
                               const EquilibriumSettings& settings, const BinaryEquilibrium* start) {
    return two_phase_point(mixture, T_K, x1, Given::liquid, settings, start);
}

BinaryEquilibrium dew_point(const BinaryMixture& mixture, double T_K, double y1,
                            const EquilibriumSettings& settings, const BinaryEquilibrium* start) {
    return two_phase_point(mixture, T_K, y1, Given::vapour, settings, start);
}

namespace {

std::vector<BinaryEquilibrium> all_points(const BinaryMixture& mixture, double T_K, double z1, Given given) {
    std::vector<BinaryEquilibrium> points;
    if (!(std::isfinite(T_K) && T_K > 0.0) || !is_composition(z1)) return points;
    const PcSaftMixture mix = as_pc_saft_mixture(mixture);
    const std::vector<double> z = {z1, 1.0 - z1};
    const SaturationSearch s = given == Given::liquid ? bubble_pressure(mix, T_K, z) : dew_pressure(mix, T_K, z);
    for (const MixtureSaturationPoint& r : s.roots) {
        BinaryEquilibrium e;
        e.status = r.stable ? EquilibriumStatus::solved : EquilibriumStatus::not_stable;
        e.T_K = T_K;
        e.p_kPa = r.p_kPa;
        e.x = {r.x[0], r.x[1]};
        e.y = {r.y[0], r.y[1]};
        e.rho_liquid = r.rho_liquid;
        e.rho_vapour = r.rho_vapour;
        if (!r.stable) e.message = std::string("the given ") + (given == Given::liquid ? "liquid" : "vapour") +
                                   " is not stable (tangent-plane test)";
        points.push_back(e);
    }
    return points;
}

}  // namespace

std::vector<BinaryEquilibrium> bubble_points(const BinaryMixture& mixture, double T_K, double x1) {
    return all_points(mixture, T_K, x1, Given::liquid);
}

std::vector<BinaryEquilibrium> dew_points(const BinaryMixture& mixture, double T_K, double y1) {
    return all_points(mixture, T_K, y1, Given::vapour);
}

PxyCurve trace_pxy(const BinaryMixture& mixture, double T_K, const EquilibriumSettings& settings) {
    PxyCurve curve;
    curve.T_K = T_K;
    if (!(std::isfinite(T_K) && T_K > 0.0)) return curve;
    MixtureState state(mixture, T_K);
    state.eos_calls = settings.eos_calls;
    const BinaryEquilibrium pure2 = pure_saturation(mixture, 1, T_K);  // x1 = 0
    const BinaryEquilibrium pure1 = pure_saturation(mixture, 0, T_K);  // x1 = 1
    std::vector<BinaryEquilibrium> up, down;
    if (pure2.status == EquilibriumStatus::solved) {
        up.push_back(solve_two_phase(state, Given::liquid, 0.0, start_from_pure(state, pure2), settings));
        if (up.back().status != EquilibriumStatus::solved) up.clear();
    }
    if (!up.empty()) {
        const BinaryEquilibrium end = continue_to(state, Given::liquid, up.front(), 1.0, settings, &up);
        if (end.status == EquilibriumStatus::solved) up.push_back(end);
    }
    const bool up_complete = !up.empty() && up.back().x[0] == 1.0;
    if (!up_complete && pure1.status == EquilibriumStatus::solved) {
        down.push_back(solve_two_phase(state, Given::liquid, 1.0, start_from_pure(state, pure1), settings));
        if (down.back().status != EquilibriumStatus::solved) down.clear();
        if (!down.empty()) {
            const double stop = up.empty() ? 0.0 : up.back().x[0];
            const BinaryEquilibrium end = continue_to(state, Given::liquid, down.front(), stop, settings, &down);
            if (end.status == EquilibriumStatus::solved && up.empty()) down.push_back(end);
        }
    }
    for (const BinaryEquilibrium& e : up) curve.points.push_back(e);
    const double top = up.empty() ? -1.0 : up.back().x[0];
    for (const BinaryEquilibrium& e : down)
        if (e.x[0] > top) curve.points.push_back(e);
    std::sort(curve.points.begin(), curve.points.end(),
              [](const BinaryEquilibrium& a, const BinaryEquilibrium& b) { return a.x[0] < b.x[0]; });
    if (!curve.points.empty()) {
        curve.reaches_x1_zero = curve.points.front().x[0] == 0.0;
        curve.reaches_x1_one = curve.points.back().x[0] == 1.0;
    }
    return curve;
}

}  // namespace vlefit
