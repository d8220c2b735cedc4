// The model's coexistence curve continued from solved equilibria (e.g. the
// data points of a fit) down below them and up to its critical point, with
// gaps where no equilibrium on the same branch is found.
#pragma once

#include <optional>
#include <vector>

#include "models/fluid_model.hpp"
#include "equilibrium/coexistence.hpp"
#include "equilibrium/critical_point.hpp"
#include "equilibrium/saturation.hpp"

namespace vlefit {

// One state of the model's coexistence curve.
struct CoexistenceState {
    double T_K = 0.0;
    double p_kPa = 0.0;
    double rho_liquid = 0.0;  // mol/cm^3
    double rho_vapour = 0.0;  // mol/cm^3
    // No equilibrium on the branch of the state before was found up to this
    // one: the curve has a gap here and is not drawn across it.
    bool gap_before = false;
};

// The model's coexistence curve in increasing temperature, in segments
// separated by gaps. When it ends at the critical point, the last state is
// that point (rho_liquid = rho_vapour), on the last segment.
struct CoexistenceCurve {
    std::vector<CoexistenceState> states;
    bool ends_at_critical = false;
};

// The temperature spacing of a coexistence curve.
struct CurveGrid {
    int states = 64;             // the spacing of this many states between the bottom and Tc
    double below_data = 0.03;    // the curve starts this fraction of (Tc - T_lowest) below the data
    double top_gap = 1e-4;       // the last state below Tc is at Tc (1 - top_gap)
};

// The model's coexistence curve continued from `solved` (physical
// equilibria of the model, e.g. the data points of a fit; any order, one
// per temperature): every solved state is on the curve as it is; between
// neighbouring ones, downwards from the lowest (to below_data of the range
// below it) and upwards from the highest (to Tc (1 - top_gap), in steps
// uniform in sqrt(1 - T/Tc), dense near Tc) states are continued one from
// the other (continue_coexistence: each solved from its neighbour's answer,
// kept only when stable and on the neighbour's branch; a failed step is
// halved a few times). Where the continuation fails the curve has a gap
// (gap_before of the next solved state) or ends; a solved state that the
// continuation from its neighbour does not reach starts a new segment. The
// curve ends at `critical` when that is found and the continuation reaches
// Tc (1 - top_gap) with the critical density between its phases; without
// it, the curve goes up from the highest solved state until the
// continuation fails.
CoexistenceCurve model_coexistence_curve(const FluidModel& model,
                                         const std::vector<CoexistencePoint>& solved,
                                         const std::optional<CriticalPoint>& critical,
                                         const SolveSettings& settings,
                                         const CurveGrid& grid = {});

}  // namespace vlefit
