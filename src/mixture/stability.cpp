// Tangent-plane stability of a mixture's phase (Michelsen 1982): trials
// from Wilson's K-factors and near the pure components, successive
// substitution and then Newton's method in alpha = 2 sqrt(W).
#include "mixture/stability.hpp"

#include <algorithm>
#include <cmath>

#include <Eigen/Dense>

#include "equilibrium/critical_point.hpp"
#include "equilibrium/saturation.hpp"

namespace vlefit {

// Fills one Tc, pc and omega for each component, in component order, so index i means the same
// component as in the state. Each value starts as an estimate from the model's parameters and is
// replaced when the model's own critical point, and then its saturation pressure, can be solved; a
// failed solve still leaves a complete entry.
CriticalConstants critical_constants(const PcSaftMixture& mixture) {
    CriticalConstants c;
    for (const MixtureComponent& component : mixture.components) {
        const EosModel& model = component.model;
        // Estimates, and the temperature handed to the critical-point search: u0_K = 200 and m = 2
        // give Tc = 360 and omega = 0.2.
        double Tc = model.u0_K * (1.0 + 0.4 * model.m), pc = 4000.0, omega = 0.1 * model.m;
        const CriticalPoint cp = model_critical_point(model, Tc);
        if (cp.status == CriticalPointStatus::found) {
            Tc = cp.T_K;
            pc = cp.p_kPa;
            const SaturationPoint s = solve_saturation_point(model, 0.7 * Tc, SolveSettings{1e-12, 200},
                                                             fixed_start(model.m), vapour_pressure_retries);
            // Definition of the acentric factor at T = 0.7 Tc, with the Tc just found: a pressure
            // ratio of 0.05 gives 1.301 - 1 = 0.301.
            if (is_physical(s.status) && s.p_vapour_kPa > 0.0) omega = -std::log10(s.p_vapour_kPa / pc) - 1.0;
        }
        c.Tc_K.push_back(Tc);
        c.pc_kPa.push_back(pc);
        c.omega.push_back(omega);
    }
    return c;
}

// K_i estimates y_i / x_i from the critical constants alone; p must be in kPa like pc. At T = Tc
// the exponential is 1, so pc = 4000 and p = 1000 give K = 4.
std::vector<double> wilson_k(const CriticalConstants& c, double T, double p) {
    std::vector<double> K(c.Tc_K.size());
    for (std::size_t i = 0; i < K.size(); ++i)
        K[i] = c.pc_kPa[i] / p * std::exp(5.373 * (1.0 + c.omega[i]) * (1.0 - c.Tc_K[i] / T));
    return K;
}

// Leaves out the terms that phases at the same T, p and x share, so only differences between
// density roots of one composition mean anything.
double reduced_gibbs_energy(const double* x, const std::vector<double>& ln_phi) {
    double g = 0.0;
    for (std::size_t i = 0; i < ln_phi.size(); ++i)
        if (x[i] > 0.0) g += x[i] * (std::log(x[i]) + ln_phi[i]);
    return g;
}

// The kind is the one asked for, not a verdict: when the density search falls back to its scan and
// finds a single root, both kinds get that same density.
MixturePhaseState mixture_phase_at(const PcSaftMixtureState& state, double p, const double* x, MixturePhase kind,
                                   long* eos_calls) {
    MixturePhaseState s;
    const PhaseDensity d = mixture_phase_density(state, p, x, kind, eos_calls);
    if (!(d.rho > 0.0)) return s;
    s.found = true;
    s.rho = d.rho;
    s.kind = kind;
    if (eos_calls != nullptr) ++*eos_calls;
    mixture_fugacity(state, d.rho, x, s.fugacity);
    s.g = reduced_gibbs_energy(x, s.fugacity.ln_phi);
    return s;
}

// Searches both branches and keeps the root of lower Gibbs energy, the stable one at this T, p and
// x; a tie goes to the liquid.
MixturePhaseState mixture_phase_at(const PcSaftMixtureState& state, double p, const double* x, long* eos_calls) {
    const PhaseDensity l = mixture_phase_density(state, p, x, MixturePhase::liquid, eos_calls);
    const PhaseDensity v = mixture_phase_density(state, p, x, MixturePhase::vapour, eos_calls);
    MixturePhaseState r;
    if (!(l.rho > 0.0) && !(v.rho > 0.0)) return r;
    auto at = [&](double rho, MixturePhase kind) {
        MixturePhaseState s;
        s.found = true;
        s.rho = rho;
        s.kind = kind;
        if (eos_calls != nullptr) ++*eos_calls;
        mixture_fugacity(state, rho, x, s.fugacity);
        s.g = reduced_gibbs_energy(x, s.fugacity.ln_phi);
        return s;
    };
    if (!(v.rho > 0.0) || !(l.rho > 0.0) || std::fabs(v.rho - l.rho) <= 1e-10 * l.rho) {
        // One root: a vapour when only the vapour's search found it on its
        // own branch, a liquid when only the liquid's did; found by both
        // (beyond the critical region), by its packing fraction.
        const double rho = l.rho > 0.0 ? l.rho : v.rho;
        MixturePhase kind = MixturePhase::liquid;
        if (v.newton && !l.newton) kind = MixturePhase::vapour;
        // Equal flags also cover a root that both searches took from the scan. A packing fraction
        // of 0.05 is then named vapour, one of 0.35 liquid.
        if (v.newton == l.newton) kind = mixture_packing_fraction(state, rho, x) < 0.2 ? MixturePhase::vapour
                                                                                      : MixturePhase::liquid;
        r = at(rho, kind);
        r.single_root = true;
        return r;
    }
    const MixturePhaseState liquid = at(l.rho, MixturePhase::liquid);
    const MixturePhaseState vapour = at(v.rho, MixturePhase::vapour);
    return vapour.g < liquid.g ? vapour : liquid;
}

const char* stability_status_name(StabilityStatus status) {
    switch (status) {
        case StabilityStatus::stable: return "stable";
        case StabilityStatus::unstable: return "unstable";
        default: return "failed";
    }
}

namespace {

// Shared by the trials of one stability test. z and d are indexed by position in present, not by
// component: z = {0.3, 0, 0.7} gives present = {0, 2} and z = {0.3, 0.7}. The pointers refer to
// the caller's arguments and own nothing.
struct TrialContext {
    const PcSaftMixtureState* state;
    double p;
    std::vector<int> present;  // components with z_i > 0
    std::vector<double> z, d;  // d_i = ln z_i + ln phi_i(z), present components
    const StabilitySettings* settings;
};

// Minimises tm from the amounts W (of the present components).
StabilityTrialResult minimise(const TrialContext& c, std::vector<double> W, const std::string& origin) {
    // W, residual, g and H have k entries per dimension, one for each present component; w and the
    // model's arrays use all n, with present mapping between them.
    const int n = c.state->n;
    const int k = static_cast<int>(c.present.size());
    StabilityTrialResult r;
    r.origin = origin;
    std::vector<double> w(n, 0.0);
    double best_tm = INFINITY;
    // Overwrites the shared w and returns the total: W = {0.6, 0.2} gives 0.8 and w = {0.75,
    // 0.25}. The line search below also changes w, so each pass must normalise W again first.
    auto normalise = [&](const std::vector<double>& amounts) {
        double sum = 0.0;
        for (double v : amounts) sum += v;
        std::fill(w.begin(), w.end(), 0.0);
        for (int a = 0; a < k; ++a) w[c.present[a]] = amounts[a] / sum;
        return sum;
    };
    auto distance_to_z = [&]() {
        double s = 0.0;
        for (int a = 0; a < k; ++a) {
            const double e = std::log(w[c.present[a]]) - std::log(c.z[a]);
            s += e * e;
        }
        return s;
    };
    std::vector<double> residual(k);
    for (int it = 0; it < c.settings->max_iterations; ++it) {
        r.iterations = it + 1;
        const double sum = normalise(W);
        const MixturePhaseState ph = mixture_phase_at(*c.state, c.p, w.data(), c.settings->eos_calls);
        // On the first pass this leaves r.w empty, which the caller uses to discard the trial;
        // later, r keeps the previous pass's point.
        if (!ph.found) return r;
        double tm = 1.0, gmax = 0.0;
        for (int a = 0; a < k; ++a) {
            // Zero residuals mark a stationary point, where tm = 1 - sum W: amounts summing to
            // 1.02 give tm = -0.02, hence instability.
            residual[a] = std::log(W[a]) + ph.fugacity.ln_phi[c.present[a]] - c.d[a];
            tm += W[a] * (residual[a] - 1.0);
            gmax = std::max(gmax, std::fabs(std::sqrt(W[a]) * residual[a]));
        }
        r.w = w;
        r.rho = ph.rho;
        r.kind = ph.kind;
        r.tm = tm;
        // Dividing by sum turns amounts into fractions, and subtracting ln(sum) turns ln W into ln
        // w. At a stationary point with sum 1.02 this is -ln 1.02, about -0.0198.
        r.tpd = (tm - 1.0 + sum) / sum - std::log(sum);  // sum_i w_i (ln w_i + ln phi_i - d_i)
        r.trivial = distance_to_z() < c.settings->trivial_distance;
        // The trial has fallen back onto z, where tm is 0 whatever the stability, so it tells
        // nothing.
        if (r.trivial) return r;
        best_tm = std::min(best_tm, tm);
        if (gmax < c.settings->tolerance || !std::isfinite(tm)) {
            r.converged = std::isfinite(tm);
            return r;
        }
        if (it < c.settings->substitutions) {
            // Sets each residual to zero with ln phi held fixed; it needs no derivatives and
            // brings W nearer a minimum before Newton's method starts.
            for (int a = 0; a < k; ++a) W[a] = std::exp(c.d[a] - ph.fugacity.ln_phi[c.present[a]]);
            continue;
        }
        // Newton's method in alpha_i = 2 sqrt(W_i): g_i = sqrt(W_i) r_i,
        // H_ij = delta_ij (1 + r_i / 2) + sqrt(W_i W_j) d ln phi_i / d W_j.
        const MixtureFugacityDerivatives D = mixture_fugacity_derivatives(*c.state, ph.rho, w.data());
        if (c.settings->eos_calls != nullptr) ++*c.settings->eos_calls;
        Eigen::MatrixXd H(k, k);
        Eigen::VectorXd g(k);
        for (int a = 0; a < k; ++a) {
            g(a) = std::sqrt(W[a]) * residual[a];
            // The derivatives are taken at w, whose amounts sum to 1. As ln phi depends only on
            // composition, those at W are smaller by the factor 1 / sum. The square roots come
            // from dW/dalpha = sqrt(W).
            for (int b = 0; b < k; ++b)
                H(a, b) = std::sqrt(W[a] * W[b]) * D.dln_phi_dn[c.present[a] * n + c.present[b]] / sum;
            H(a, a) += 1.0 + 0.5 * residual[a];
        }
        const Eigen::VectorXd step = H.ldlt().solve(-g);
        if (!step.allFinite()) return r;
        // The step, shortened while it raises tm (at most eight halvings).
        std::vector<double> next(k);
        double factor = 1.0;
        for (int halving = 0; halving < 8; ++halving, factor *= 0.5) {
            for (int a = 0; a < k; ++a) {
                const double alpha = 2.0 * std::sqrt(W[a]) + factor * step(a);
                // W must stay positive for its logarithm. With W = 0.04 and a step of -0.5, alpha
                // would be -0.1, so W becomes 0.0004 instead.
                next[a] = alpha > 0.0 ? 0.25 * alpha * alpha : 0.01 * W[a];
            }
            normalise(next);
            const MixturePhaseState trial = mixture_phase_at(*c.state, c.p, w.data(), c.settings->eos_calls);
            if (!trial.found) continue;
            double tm_next = 1.0;
            for (int a = 0; a < k; ++a)
                tm_next += next[a] * (std::log(next[a]) + trial.fugacity.ln_phi[c.present[a]] - c.d[a] - 1.0);
            // The small allowance accepts changes at rounding level near the minimum, where tm can
            // no longer fall measurably.
            if (tm_next <= tm + 1e-14 * std::fabs(tm)) break;
        }
        // Taken even when no trial passed the test; next then holds the shortest step tried, 1/128
        // of the full one.
        W = next;
    }
    return r;
}

}  // namespace

// Checks the input, fixes the tangent plane in d from the phase under test, then runs every start
// through minimise and keeps the lowest nontrivial tm. Pass rho_z to test one particular root;
// otherwise the root of lower Gibbs energy is used. Passing critical saves solving the pure
// components again on each call.
StabilityResult tangent_plane_stability(const PcSaftMixture& mixture, const PcSaftMixtureState& state, double p,
                                        const std::vector<double>& z, double rho_z,
                                        const CriticalConstants* critical, const StabilitySettings& settings) {
    StabilityResult result;
    const int n = state.n;
    if (static_cast<int>(z.size()) != n || !(p > 0.0) || !std::isfinite(p)) {
        result.message = "the composition must have one mole fraction per component and the pressure must be positive";
        return result;
    }
    TrialContext c{&state, p, {}, {}, {}, &settings};
    double total = 0.0;
    for (double v : z) {
        if (!(v >= 0.0) || !std::isfinite(v)) {
            result.message = "the mole fractions must be finite and not negative";
            return result;
        }
        total += v;
    }
    if (!(std::fabs(total - 1.0) < 1e-8)) {
        result.message = "the mole fractions must sum to 1";
        return result;
    }
    MixtureFugacity own;
    if (rho_z > 0.0) {
        mixture_fugacity(state, rho_z, z.data(), own);
    } else {
        const MixturePhaseState ph = mixture_phase_at(state, p, z.data(), settings.eos_calls);
        if (!ph.found) {
            result.message = "the phase has no density at this pressure";
            return result;
        }
        own = ph.fugacity;
    }
    for (int i = 0; i < n; ++i) {
        if (z[i] <= 0.0) continue;
        c.present.push_back(i);
        c.z.push_back(z[i]);
        c.d.push_back(std::log(z[i]) + own.ln_phi[i]);
    }
    const int k = static_cast<int>(c.present.size());
    // Holds unless a trial below disproves it: stable means that no start led to a tm under the
    // threshold, not a proof over all compositions.
    result.status = StabilityStatus::stable;
    if (k < 2) return result;  // a pure phase: its own root only

    const CriticalConstants computed = critical == nullptr ? critical_constants(mixture) : CriticalConstants{};
    const CriticalConstants& cc = critical == nullptr ? computed : *critical;
    const std::vector<double> K = wilson_k(cc, state.T_K, p);
    std::vector<std::pair<std::vector<double>, std::string>> starts;
    std::vector<double> vapour(k), liquid(k);
    for (int a = 0; a < k; ++a) {
        // Starts are amounts and need not sum to 1: z = 0.2 with K = 4 gives 0.8 here and 0.05 for
        // the liquid.
        vapour[a] = c.z[a] * K[c.present[a]];
        liquid[a] = c.z[a] / K[c.present[a]];
    }
    starts.push_back({vapour, "Wilson vapour"});
    starts.push_back({liquid, "Wilson liquid"});
    for (int a = 0; a < k; ++a) {
        // With k = 3 the others get 0.0005 each beside 0.999. They must not be zero, as minimise
        // takes their logarithms; k is at least 2 here, so the division is valid.
        std::vector<double> pure(k, 1e-3 / (k - 1));
        pure[a] = 1.0 - 1e-3;
        starts.push_back({pure, "pure " + std::to_string(c.present[a] + 1)});
    }
    for (const auto& [W, origin] : starts) {
        StabilityTrialResult t = minimise(c, W, origin);
        // Convergence is not required, because a negative tm at any amounts already shows that the
        // phase can split.
        if (!t.trivial && !t.w.empty() && std::isfinite(t.tm) && (!std::isfinite(result.min_tm) || t.tm < result.min_tm)) {
            result.min_tm = t.tm;
            result.best = t;
        }
        result.trials.push_back(std::move(t));
    }
    if (std::isfinite(result.min_tm) && result.min_tm < settings.unstable_below) {
        result.status = StabilityStatus::unstable;
        result.message = "unstable: the trial from " + result.best.origin + " has tm = " + std::to_string(result.min_tm);
    }
    return result;
}

}  // namespace vlefit
