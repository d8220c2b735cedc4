// Bubble and dew points of N components: a scan of the incipient phase's
// ln(sum W) over p or T, each change of sign solved by hybrd.
#include "mixture/equilibria_n.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vlefit {

// Solves for the pressure or temperature at which a phase of fixed composition z coexists with an
// incipient phase of the other kind. The four public searches only choose the kind and the
// unknown; search then walks a grid with scan_value and passes promising starts to solve_from,
// which alone decides what counts as a root. saturation_point_from enters solve_from directly from
// a neighbouring answer. A Problem carries the inputs through these steps, and with an unknown
// pressure its fixed_state must be filled before the first call of state_at.
const char* saturation_search_status_name(SaturationSearchStatus status) {
    switch (status) {
        case SaturationSearchStatus::solved: return "solved";
        case SaturationSearchStatus::several_roots: return "several-roots";
        case SaturationSearchStatus::not_found: return "not-found";
        default: return "invalid";
    }
}

namespace {

enum class Unknown { pressure, temperature };

// Holds the mixture and settings by pointer, so both must outlive it; search and
// saturation_point_from build it on their own stack and do not keep it.
struct Problem {
    const PcSaftMixture* mixture;
    SaturationKind kind;
    Unknown unknown;
    double fixed;  // T (pressure unknown) or p (temperature unknown)
    std::vector<double> z;
    // Indices with z_i > 0. Loops that take ln z_i or divide by z_i run over these only, and the
    // absent components keep a zero fraction in the incipient phase.
    std::vector<int> present;
    const SaturationSettings* settings;
    std::optional<PcSaftMixtureState> fixed_state;  // at the fixed T

    MixturePhase given_kind() const { return kind == SaturationKind::bubble ? MixturePhase::liquid : MixturePhase::vapour; }
    MixturePhase incipient_kind() const {
        return kind == SaturationKind::bubble ? MixturePhase::vapour : MixturePhase::liquid;
    }
    double T_at(double u) const { return unknown == Unknown::temperature ? u : fixed; }
    double p_at(double u) const { return unknown == Unknown::pressure ? u : fixed; }
    // A state depends on T but not on p, so a pressure search reuses one state throughout, while a
    // temperature search builds a new one for each trial u. The optional is dereferenced
    // unchecked.
    PcSaftMixtureState state_at(double u) const {
        return unknown == Unknown::pressure ? *fixed_state : mixture_state(*mixture, u);
    }
};

// ln(sum W) of the incipient phase at u from the composition w (updated to
// the answer); NaN when a phase has no density or the substitution finds
// the given phase itself.
double scan_value(const Problem& c, double u, std::vector<double>& w) {
    const PcSaftMixtureState s = c.state_at(u);
    const double p = c.p_at(u);
    const int n = s.n;
    const MixturePhaseState given = mixture_phase_at(s, p, c.z.data(), c.given_kind(), c.settings->eos_calls);
    if (!given.found) return NAN;
    // W holds the raw amounts, whose sum is the result; w is the same composition normalised, as
    // the phase evaluation needs it. The starting w need not sum to 1.
    std::vector<double> d(n, 0.0), W = w, next(n, 0.0);
    // The given phase does not change during the substitution, so its part of ln W_i is computed
    // once and each pass evaluates only the incipient phase.
    for (int i : c.present) d[i] = std::log(c.z[i]) + given.fugacity.ln_phi[i];
    double sum = 1.0;
    for (int it = 0; it < c.settings->substitutions; ++it) {
        sum = 0.0;
        for (int i : c.present) sum += W[i];
        for (int i : c.present) w[i] = W[i] / sum;
        const MixturePhaseState inc = mixture_phase_at(s, p, w.data(), c.incipient_kind(), c.settings->eos_calls);
        if (!inc.found) return NAN;
        double change = 0.0;
        for (int i : c.present) {
            next[i] = std::exp(d[i] - inc.fugacity.ln_phi[i]);
            // The change is measured in ln W, so a trace component weighs as much as a major one:
            // 0.001 to 0.002 counts as 0.69, just like 0.3 to 0.6.
            change = std::max(change, std::fabs(std::log(next[i] / W[i])));
        }
        W = next;
        // A W_i that overflows or underflows to zero makes its logarithmic change infinite, and
        // the grid point is given up before that value enters the next pass.
        if (!(change < INFINITY)) return NAN;
        // Running out of passes is no error: the last W still gives a value. It serves only to
        // place a start, since solve_from checks the residuals itself.
        if (change < c.settings->substitution_tolerance) break;
    }
    // The sum from the top of the last pass belongs to the W before its update, so it is taken
    // again.
    sum = 0.0;
    for (int i : c.present) sum += W[i];
    double distance = 0.0;
    for (int i : c.present) {
        w[i] = W[i] / sum;
        const double e = std::log(w[i] / c.z[i]);
        distance += e * e;
    }
    // The squared log ratios reach 1e-8 when, for instance, one fraction differs from z by a
    // factor of 1.0001. Closer than that, ln(sum W) is near zero merely because both phases are
    // the same, and its sign would mislead the scan. With a single component present w equals z,
    // so the value is NaN at each point.
    if (distance < 1e-8) return NAN;
    return std::log(sum);
}

struct SolveContext {
    const Problem* problem;
};

// Both phases at one trial vector. When ok is false at least one phase has no density root, and
// the fugacities must not be used.
struct Evaluated {
    bool ok = false;
    double T = 0.0, p = 0.0;
    std::vector<double> w;  // the incipient phase
    MixturePhaseState given, incipient;
    double closure = 0.0;
};

// v = (ln K of the present components, ln u).
Evaluated evaluate(const Problem& c, const double* v) {
    Evaluated e;
    const int k = static_cast<int>(c.present.size());
    // Working in logarithms keeps K and u positive whatever step the solver tries.
    const double u = std::exp(v[k]);
    e.T = c.T_at(u);
    e.p = c.p_at(u);
    const int n = c.mixture->size();
    e.w.assign(n, 0.0);
    double sum = 0.0;
    for (int a = 0; a < k; ++a) {
        const int i = c.present[a];
        const double K = std::exp(v[a]);
        // K is y/x for both kinds, so the vapour follows from z by multiplying and the liquid by
        // dividing: z = 0.5 with K = 2 gives 1.0 for a bubble point and 0.25 for a dew point.
        e.w[i] = c.kind == SaturationKind::bubble ? c.z[i] * K : c.z[i] / K;
        sum += e.w[i];
    }
    // Taken before the normalisation below; afterwards the sum is 1 by construction and the last
    // equation would hold for any K.
    e.closure = sum - 1.0;
    for (double& x : e.w) x /= sum;
    const PcSaftMixtureState s = c.state_at(u);
    e.given = mixture_phase_at(s, e.p, c.z.data(), c.given_kind(), c.settings->eos_calls);
    e.incipient = mixture_phase_at(s, e.p, e.w.data(), c.incipient_kind(), c.settings->eos_calls);
    e.ok = e.given.found && e.incipient.found;
    return e;
}

// Returns false where the equations have no value: a non-finite unknown or residual, or a phase
// without a density root. n is the number of present components plus one.
bool saturation_equations(const double* v, double* F, int n, void* user) {
    const Problem& c = *static_cast<const SolveContext*>(user)->problem;
    for (int j = 0; j < n; ++j)
        if (!std::isfinite(v[j])) return false;
    const Evaluated e = evaluate(c, v);
    if (!e.ok) return false;
    const int k = static_cast<int>(c.present.size());
    for (int a = 0; a < k; ++a) {
        const int i = c.present[a];
        F[a] = v[a] + e.incipient.fugacity.ln_phi[i] - e.given.fugacity.ln_phi[i];
        // For a dew point the incipient phase is the liquid, so ln K = ln phi(incipient) - ln
        // phi(given) and ln K enters with the opposite sign to the bubble case.
        if (c.kind == SaturationKind::dew) F[a] = -v[a] + e.incipient.fugacity.ln_phi[i] - e.given.fugacity.ln_phi[i];
    }
    F[k] = e.closure;
    for (int j = 0; j < n; ++j)
        if (!std::isfinite(F[j])) return false;
    return true;
}

// Forward differences with the step 1e-7 max(1, |v_j|): an ln K near 0
// keeps a step (hybrd's own, sqrt(eps) |v_j|, would vanish).
bool saturation_jacobian(const double* v, double* J, int ld, int n, void* user) {
    std::vector<double> F0(n), F1(n), w(v, v + n);
    if (!saturation_equations(v, F0.data(), n, user)) return false;
    for (int j = 0; j < n; ++j) {
        const double h = 1e-7 * std::max(1.0, std::fabs(v[j]));
        w[j] = v[j] + h;
        // The forward point may lie just past the end of a phase's density root, so a backward
        // step is tried before the column is given up.
        if (!saturation_equations(w.data(), F1.data(), n, user)) {
            w[j] = v[j] - h;
            if (!saturation_equations(w.data(), F1.data(), n, user)) return false;
        }
        // The divisor is the step actually stored after rounding. It is negative after a backward
        // step, which keeps the sign of the derivative right.
        const double step = w[j] - v[j];
        // Column-major storage: equation i is the row, unknown j the column, and ld the distance
        // between columns.
        for (int i = 0; i < n; ++i) J[i + j * ld] = (F1[i] - F0[i]) / step;
        w[j] = v[j];
    }
    return true;
}

// Needs u > 0 and w_i > 0 for each present component. The critical constants are read only by the
// stability test.
std::optional<MixtureSaturationPoint> solve_from(const Problem& c, double u, const std::vector<double>& w,
                                                 const CriticalConstants& cc) {
    const int k = static_cast<int>(c.present.size());
    std::vector<double> start(k + 1), v(k + 1), F(k + 1);
    for (int a = 0; a < k; ++a) {
        const int i = c.present[a];
        // The inverse of the mapping in evaluate, so the first evaluation reproduces w, and a
        // normalised w starts with a closure of about zero.
        start[a] = c.kind == SaturationKind::bubble ? std::log(w[i] / c.z[i]) : std::log(c.z[i] / w[i]);
    }
    start[k] = std::log(u);
    SolveContext context{&c};
    ErrorActions silent = ErrorActions::status_only();
    silent.terminal = {false, false};
    // The solver's own status is not read; the residuals recomputed at its final v decide whether
    // the answer is accepted.
    solve_equations(saturation_equations, saturation_jacobian, &context, k + 1, start.data(), v.data(),
                    c.settings->equations, silent);
    if (!saturation_equations(v.data(), F.data(), k + 1, &context)) return std::nullopt;
    // The trivial solution (the incipient phase the given one, K = 1) is
    // told by its density below; K = 1 with two densities is an azeotrope.
    double worst = 0.0;
    for (double f : F) worst = std::max(worst, std::fabs(f));
    if (!(worst < 1e-9)) return std::nullopt;
    const Evaluated e = evaluate(c, v.data());
    MixtureSaturationPoint point;
    point.T_K = e.T;
    point.p_kPa = e.p;
    point.largest_residual = worst;
    const bool bubble = c.kind == SaturationKind::bubble;
    point.x = bubble ? c.z : e.w;
    point.y = bubble ? e.w : c.z;
    point.rho_liquid = bubble ? e.given.rho : e.incipient.rho;
    point.rho_vapour = bubble ? e.incipient.rho : e.given.rho;
    // The difference is signed, so a "liquid" lighter than its vapour is dropped too. With the
    // default 1e-3, a liquid at 0.010 mol/cm^3 needs a vapour below 0.00999.
    if (!(point.rho_liquid - point.rho_vapour > c.settings->trivial_density * point.rho_liquid)) return std::nullopt;
    if (c.settings->check_stability) {
        const PcSaftMixtureState s = c.state_at(std::exp(v[k]));
        StabilitySettings stability;
        stability.eos_calls = c.settings->eos_calls;
        // An unstable root is marked, not dropped, and any status other than unstable counts as
        // stable. Only the given phase is tested.
        point.stable = tangent_plane_stability(*c.mixture, s, e.p, c.z, e.given.rho, &cc, stability).status !=
                       StabilityStatus::unstable;
    }
    return point;
}

SaturationSearch search(const PcSaftMixture& mixture, SaturationKind kind, Unknown unknown, double fixed,
                        const std::vector<double>& z, const SaturationSettings& settings,
                        const CriticalConstants* critical) {
    SaturationSearch result;
    const int n = mixture.size();
    bool valid = static_cast<int>(z.size()) == n && fixed > 0.0 && std::isfinite(fixed);
    double total = 0.0;
    for (double v : z) {
        valid = valid && v >= 0.0 && std::isfinite(v);
        total += v;
    }
    // The fractions are checked but not renormalised. Writing the test as a negated comparison
    // also rejects a NaN total.
    if (!valid || !(std::fabs(total - 1.0) < 1e-8)) {
        result.status = SaturationSearchStatus::invalid;
        result.message = "the composition must have one finite, non-negative mole fraction per component summing to 1, "
                         "and the temperature or pressure must be positive and finite";
        return result;
    }
    Problem c{&mixture, kind, unknown, fixed, z, {}, &settings, std::nullopt};
    for (int i = 0; i < n; ++i)
        if (z[i] > 0.0) c.present.push_back(i);
    if (unknown == Unknown::pressure) c.fixed_state = mixture_state(mixture, fixed);
    const CriticalConstants computed = critical == nullptr ? critical_constants(mixture) : CriticalConstants{};
    // Refers either to the caller's constants or to the local ones, which are computed only when
    // none were passed.
    const CriticalConstants& cc = critical == nullptr ? computed : *critical;

    // The scan's grid.
    std::vector<double> grid(std::max(3, settings.scan_points));
    const int m = static_cast<int>(grid.size());
    if (unknown == Unknown::pressure) {
        double lo = settings.p_min_kPa, hi = settings.p_max_kPa;
        if (!(lo > 0.0)) {
            // Wilson's K-factor is the estimated vapour pressure divided by p, so at p = 1 kPa it
            // is that pressure in kPa. The minimum is not restricted to the present components.
            const std::vector<double> psat = wilson_k(cc, fixed, 1.0);
            lo = 1e-2 * *std::min_element(psat.begin(), psat.end());
        }
        // An upper bound not above the lower one is replaced, not reported as an error; the zero
        // default takes this path.
        if (!(hi > lo)) hi = 20.0 * *std::max_element(cc.pc_kPa.begin(), cc.pc_kPa.end());
        // Equal ratios between points: 1 to 10000 kPa in five points gives 1, 10, 100, 1000,
        // 10000. The grid has at least three points, so m - 1 is never zero.
        for (int j = 0; j < m; ++j) grid[j] = lo * std::pow(hi / lo, static_cast<double>(j) / (m - 1));
    } else {
        double lo = settings.T_min_K, hi = settings.T_max_K;
        if (!(lo > 0.0)) lo = 0.25 * *std::min_element(cc.Tc_K.begin(), cc.Tc_K.end());
        if (!(hi > lo)) hi = 1.5 * *std::max_element(cc.Tc_K.begin(), cc.Tc_K.end());
        for (int j = 0; j < m; ++j) grid[j] = lo + (hi - lo) * j / (m - 1);
    }
    std::vector<double> F(m, NAN);
    std::vector<std::vector<double>> W(m);
    bool previous = false;
    for (int j = 0; j < m; ++j) {
        std::vector<double> w(n, 0.0);
        // A neighbour's answer is reused only if its value was finite; after a failed point w may
        // be the trivial composition or half updated, so the next one restarts from Wilson's
        // estimate.
        if (previous) {
            w = W[j - 1];
        } else {
            const std::vector<double> K = wilson_k(cc, c.T_at(grid[j]), c.p_at(grid[j]));
            for (int i : c.present) w[i] = kind == SaturationKind::bubble ? z[i] * K[i] : z[i] / K[i];
        }
        F[j] = scan_value(c, grid[j], w);
        W[j] = w;
        previous = std::isfinite(F[j]);
    }
    // Each change of sign, and each positive value next to the end of the
    // incipient phase, starts a solve.
    std::vector<MixtureSaturationPoint> roots;
    for (int j = 0; j + 1 < m; ++j) {
        const bool a = std::isfinite(F[j]), b = std::isfinite(F[j + 1]);
        std::optional<MixtureSaturationPoint> root;
        // An exact zero counts as not positive, so the values 0.3, 0, -0.1 start one solve, not
        // two. Opposite signs also keep the divisor of t from being zero.
        if (a && b && (F[j] > 0.0) != (F[j + 1] > 0.0)) {
            // Linear interpolation of the zero, in ln p for a pressure: values 0.3 and -0.1 give t
            // = 0.75, hence about 168 between 100 and 200 kPa, or 307.5 between 300 and 310 K.
            const double t = F[j] / (F[j] - F[j + 1]);
            const double u = unknown == Unknown::pressure ? grid[j] * std::pow(grid[j + 1] / grid[j], t)
                                                          : grid[j] + t * (grid[j + 1] - grid[j]);
            root = solve_from(c, u, std::fabs(F[j]) < std::fabs(F[j + 1]) ? W[j] : W[j + 1], cc);
        } else if (a != b && (a ? F[j] : F[j + 1]) > 0.0) {
            // The finite point is positive, so z is already unstable there, but its neighbour
            // gives no value to interpolate with. The solve starts from the finite point itself.
            root = solve_from(c, a ? grid[j] : grid[j + 1], a ? W[j] : W[j + 1], cc);
        }
        if (root) roots.push_back(*root);
    }
    auto unknown_of = [&](const MixtureSaturationPoint& p) { return unknown == Unknown::pressure ? p.p_kPa : p.T_K; };
    // A solve is not confined to the interval that started it, so roots can arrive out of order or
    // more than once. Sorting puts repeats side by side for the comparison below.
    std::sort(roots.begin(), roots.end(), [&](const auto& a, const auto& b) { return unknown_of(a) < unknown_of(b); });
    for (const MixtureSaturationPoint& r : roots)
        if (result.roots.empty() || std::fabs(unknown_of(r) - unknown_of(result.roots.back())) > 1e-7 * unknown_of(r))
            result.roots.push_back(r);
    if (result.roots.empty()) {
        result.status = SaturationSearchStatus::not_found;
        result.message = "no root was found in the scanned range";
    } else {
        result.status = result.roots.size() == 1 ? SaturationSearchStatus::solved : SaturationSearchStatus::several_roots;
    }
    return result;
}

}  // namespace

// Only the sizes of z are checked here, not its sum, so the caller must pass a valid composition.
std::optional<MixtureSaturationPoint> saturation_point_from(const PcSaftMixture& mixture, SaturationKind kind,
                                                            SaturationUnknown unknown, double fixed,
                                                            const std::vector<double>& z,
                                                            const MixtureSaturationPoint& start,
                                                            const SaturationSettings& settings,
                                                            const CriticalConstants* critical) {
    const int n = mixture.size();
    if (static_cast<int>(z.size()) != n || static_cast<int>(start.x.size()) != n ||
        static_cast<int>(start.y.size()) != n || !(fixed > 0.0 && std::isfinite(fixed)))
        return std::nullopt;
    const Unknown u = unknown == SaturationUnknown::pressure ? Unknown::pressure : Unknown::temperature;
    Problem c{&mixture, kind, u, fixed, z, {}, &settings, std::nullopt};
    for (int i = 0; i < n; ++i)
        if (z[i] > 0.0) c.present.push_back(i);
    // The incipient phase of the start, where the given phase has its
    // components (a component absent from it is absent from both).
    const std::vector<double>& incipient = kind == SaturationKind::bubble ? start.y : start.x;
    // A zero fraction here would make the starting ln K infinite.
    for (int i : c.present)
        if (!(incipient[i] > 0.0 && std::isfinite(incipient[i]))) return std::nullopt;
    const double value = u == Unknown::pressure ? start.p_kPa : start.T_K;
    if (!(value > 0.0 && std::isfinite(value))) return std::nullopt;
    if (u == Unknown::pressure) c.fixed_state = mixture_state(mixture, fixed);
    // Without a stability check the constants are never read, so their computation is skipped.
    const CriticalConstants computed =
        critical == nullptr && settings.check_stability ? critical_constants(mixture) : CriticalConstants{};
    const CriticalConstants& cc = critical == nullptr ? computed : *critical;
    return solve_from(c, value, incipient, cc);
}

SaturationSearch bubble_pressure(const PcSaftMixture& mixture, double T, const std::vector<double>& x,
                                 const SaturationSettings& settings, const CriticalConstants* critical) {
    return search(mixture, SaturationKind::bubble, Unknown::pressure, T, x, settings, critical);
}

SaturationSearch dew_pressure(const PcSaftMixture& mixture, double T, const std::vector<double>& y,
                              const SaturationSettings& settings, const CriticalConstants* critical) {
    return search(mixture, SaturationKind::dew, Unknown::pressure, T, y, settings, critical);
}

// The fixed value is now the pressure, and the roots come back in ascending temperature.
SaturationSearch bubble_temperature(const PcSaftMixture& mixture, double p, const std::vector<double>& x,
                                    const SaturationSettings& settings, const CriticalConstants* critical) {
    return search(mixture, SaturationKind::bubble, Unknown::temperature, p, x, settings, critical);
}

SaturationSearch dew_temperature(const PcSaftMixture& mixture, double p, const std::vector<double>& y,
                                 const SaturationSettings& settings, const CriticalConstants* critical) {
    return search(mixture, SaturationKind::dew, Unknown::temperature, p, y, settings, critical);
}

}  // namespace vlefit
