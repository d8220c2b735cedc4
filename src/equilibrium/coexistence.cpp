#include "equilibrium/coexistence.hpp"

#include <cmath>


namespace vlefit {

namespace {

// One attempt from a nearby answer, without the model-based search: that
// search may land on another loop of the isotherm, and a continuation that
// fails is better ended than moved to another branch.
std::optional<CoexistencePoint> solve_from(const FluidModel& model, double T_K,
                                           const DensityGuess& start, const SolveSettings& solve) {
    const SaturationPoint s = solve_saturation_point(model, T_K, solve, start, warm_start_attempt);
    if (!is_physical(s.status) || !std::isfinite(s.p_vapour_kPa) || !(s.p_vapour_kPa > 0.0) ||
        !(s.rho_liquid > s.rho_vapour) || !(s.rho_vapour > 0.0)) {
        return std::nullopt;
    }
    return CoexistencePoint{T_K, s.next_start, s.rho_liquid, s.rho_vapour, s.p_vapour_kPa};
}

bool close(double a, double b, double relative) { return std::fabs(a - b) <= relative * std::fabs(b); }

}  // namespace

bool on_branch_of(const CoexistencePoint& neighbour, const CoexistencePoint& next,
                  const ContinuationSettings& settings) {
    const double gap = neighbour.rho_liquid - neighbour.rho_vapour;
    const double move = settings.max_density_move * gap;
    const double d_liquid = next.rho_liquid - neighbour.rho_liquid;
    const double d_vapour = next.rho_vapour - neighbour.rho_vapour;
    if (!(std::fabs(d_liquid) <= move) || !(std::fabs(d_vapour) <= move)) return false;
    // Rising T: the liquid thins, the vapour and the pressure rise.
    const double dT = next.T_K - neighbour.T_K;
    if (dT > 0.0) return d_liquid <= 0.0 && d_vapour >= 0.0 && next.p_kPa >= neighbour.p_kPa;
    if (dT < 0.0) return d_liquid >= 0.0 && d_vapour <= 0.0 && next.p_kPa <= neighbour.p_kPa;
    return true;
}

std::optional<CoexistencePoint> coexistence_from(const FluidModel& model, double T_K,
                                                 const DensityGuess& start,
                                                 const SolveSettings& solve,
                                                 const ContinuationSettings& settings) {
    const std::optional<CoexistencePoint> point = solve_from(model, T_K, start, solve);
    if (!point || !close(point->reduced.liquid, start.liquid, settings.same_state) ||
        !close(point->reduced.vapour, start.vapour, settings.same_state)) {
        return std::nullopt;
    }
    return point;
}

std::optional<CoexistencePoint> continue_coexistence(const FluidModel& model,
                                                     const CoexistencePoint& neighbour, double T_K,
                                                     const SolveSettings& solve,
                                                     const ContinuationSettings& settings) {
    const std::optional<CoexistencePoint> point = solve_from(model, T_K, neighbour.reduced, solve);
    if (!point || !on_branch_of(neighbour, *point, settings)) return std::nullopt;
    return point;
}

}  // namespace vlefit
