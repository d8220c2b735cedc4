#include "equilibrium/coexistence_curve.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vlefit {

namespace {

CoexistenceState state_of(const CoexistencePoint& p, bool gap_before = false) {
    return {p.T_K, p.p_kPa, p.rho_liquid, p.rho_vapour, gap_before};
}

bool same_state(const CoexistencePoint& a, const CoexistencePoint& b, double relative) {
    return std::fabs(a.rho_liquid - b.rho_liquid) <= relative * b.rho_liquid &&
           std::fabs(a.rho_vapour - b.rho_vapour) <= relative * b.rho_vapour;
}

// Continues from `from` through `targets` in order, appending each state
// reached to `out`; returns the last state reached and whether every
// target was.
std::pair<CoexistencePoint, bool> continue_through(const FluidModel& model, const CoexistencePoint& from,
                                                   const std::vector<double>& targets,
                                                   const SolveSettings& solve,
                                                   std::vector<CoexistencePoint>& out) {
    const ContinuationSettings settings;
    CoexistencePoint here = from;
    for (double T_K : targets) {
        const bool reached = walk_coexistence(model, here, T_K, solve, settings, [&](const CoexistencePoint& p) {
            out.push_back(p);
            here = p;
        });
        if (!reached) return {here, false};
    }
    return {here, true};
}

// Whole steps of at most `spacing` over `span`: at least 1, at most
// max_steps (also for a spacing that is not a positive number).
constexpr int max_steps = 10000;
int step_count(double span, double spacing) {
    const double n = std::ceil(std::fabs(span) / spacing);
    if (!(n >= 1.0)) return 1;
    return n < max_steps ? static_cast<int>(n) : max_steps;
}

// Equal steps of at most spacing_K from T_from_K to T_to_K, the end included.
std::vector<double> steps(double T_from_K, double T_to_K, double spacing_K) {
    const int n = step_count(T_to_K - T_from_K, spacing_K);
    std::vector<double> T;
    for (int i = 1; i < n; ++i) T.push_back(T_from_K + (T_to_K - T_from_K) * i / n);
    T.push_back(T_to_K);
    return T;
}


}  // namespace

CoexistenceCurve model_coexistence_curve(const FluidModel& model,
                                         const std::vector<CoexistencePoint>& solved,
                                         const std::optional<CriticalPoint>& critical,
                                         const SolveSettings& settings, const CurveGrid& grid) {
    CoexistenceCurve curve;
    std::vector<CoexistencePoint> seeds;
    for (const CoexistencePoint& p : solved) {
        if (std::isfinite(p.T_K) && p.T_K > 0.0 && p.rho_liquid > p.rho_vapour && p.rho_vapour > 0.0 &&
            p.p_kPa > 0.0 && std::isfinite(p.p_kPa))
            seeds.push_back(p);
    }
    if (seeds.empty() || grid.states < 2) return curve;
    std::sort(seeds.begin(), seeds.end(),
              [](const CoexistencePoint& a, const CoexistencePoint& b) { return a.T_K < b.T_K; });
    seeds.erase(std::unique(seeds.begin(), seeds.end(),
                            [](const CoexistencePoint& a, const CoexistencePoint& b) { return a.T_K == b.T_K; }),
                seeds.end());

    const bool to_critical = critical && critical->found() && critical->T_K > seeds.back().T_K;
    const double T_low = seeds.front().T_K;
    const double T_top = to_critical ? critical->T_K : seeds.back().T_K;
    // Never below half the lowest data temperature, whatever the range.
    const double T_bottom =
        std::max(0.5 * T_low, T_low - grid.below_data * (T_top > T_low ? T_top - T_low : 0.1 * T_low));
    const double spacing = (T_top - T_bottom) / (grid.states - 1);

    // Down from the lowest solved state, reversed into increasing T.
    std::vector<CoexistencePoint> below;
    continue_through(model, seeds.front(), steps(T_low, T_bottom, spacing), settings, below);
    for (auto it = below.rbegin(); it != below.rend(); ++it) curve.states.push_back(state_of(*it));

    // Through the solved states.
    curve.states.push_back(state_of(seeds.front()));
    for (size_t i = 0; i + 1 < seeds.size(); ++i) {
        std::vector<CoexistencePoint> between;
        const auto [end, reached] =
            continue_through(model, seeds[i], steps(seeds[i].T_K, seeds[i + 1].T_K, spacing), settings, between);
        // The walk's state at the next solved temperature is not kept: the
        // solved state itself is, joined only when the walk arrived at it.
        if (reached) between.pop_back();
        for (const CoexistencePoint& p : between) curve.states.push_back(state_of(p));
        const bool joined = reached && same_state(end, seeds[i + 1], 1e-6);
        curve.states.push_back(state_of(seeds[i + 1], !joined));
    }

    // Up from the highest solved state.
    std::vector<CoexistencePoint> above;
    const CoexistencePoint& top = seeds.back();
    if (to_critical) {
        const double Tc = critical->T_K;
        // Coexisting densities differ like sqrt(Tc - T) near Tc: steps uniform
        // in u = sqrt(1 - T/Tc) space the states evenly along the curve.
        const double u_bottom = std::sqrt(1.0 - T_bottom / Tc);
        const double u_top = std::sqrt(1.0 - top.T_K / Tc);
        const double u_end = std::sqrt(grid.top_gap);
        const double du = (u_bottom - u_end) / (grid.states - 1);
        std::vector<double> targets;
        if (u_top > u_end) {
            const int n = step_count(u_top - u_end, du);
            for (int i = 1; i <= n; ++i) {
                const double u = u_top + (u_end - u_top) * i / n;
                targets.push_back(Tc * (1.0 - u * u));
            }
        }
        const auto [end, reached] = continue_through(model, top, targets, settings, above);
        for (const CoexistencePoint& p : above) curve.states.push_back(state_of(p));
        const double rho_c = critical->rho_mol_per_cc;
        if (reached && end.rho_vapour < rho_c && rho_c < end.rho_liquid) {
            curve.states.push_back({critical->T_K, critical->p_kPa, rho_c, rho_c, false});
            curve.ends_at_critical = true;
        }
    } else {
        // Without a critical point: up in steps of the spacing until the
        // continuation fails (at most 4 grid.states steps).
        CoexistencePoint here = top;
        for (int i = 0; i < 4 * grid.states; ++i) {
            std::vector<CoexistencePoint> next;
            const auto [end, reached] = continue_through(model, here, {here.T_K + spacing}, settings, next);
            for (const CoexistencePoint& p : next) curve.states.push_back(state_of(p));
            if (!reached) break;
            here = end;
        }
    }
    return curve;
}

}  // namespace vlefit
