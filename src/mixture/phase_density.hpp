// The density of a phase of a mixture at given temperature, pressure and
// composition.
//
// A liquid takes the densest mechanically stable root of p(rho) = p, a
// vapour the least dense (as a cubic equation's roots are chosen). Both are
// found by Newton's method on p(rho) with the exact (dp/drho)_{T,x} of the
// model: the liquid from a dense packing fraction (0.5, raised towards close
// packing while the pressure there is below p), the vapour from the ideal
// gas's density p / RT. On the liquid branch p(rho) is convex and on the
// vapour branch concave, so that Newton's iterates approach the wanted root
// from one side only (from above for the liquid, from below for the vapour
// after at most one step); an iterate on the wrong side, with dp/drho <= 0,
// outside (0, close packing) or not finite means that the branch has no root
// there or is not of that shape, and the density is then taken from a scan
// of the packing fraction (every stable root bracketed and refined by TOMS
// 748), which is the safe answer at some 85 evaluations.
#pragma once

#include <vector>

#include "models/saft/mixture_model.hpp"

namespace vlefit {

enum class MixturePhase { liquid, vapour };

// The mechanically stable density roots (dp/drho > 0) of p(rho) = p_kPa at
// the state's temperature and composition x, ascending, in mol/cm^3, from a
// scan of the packing fraction up to 0.735 refined by TOMS 748. Each
// evaluation of the model adds one to *eos_calls (when given).
std::vector<double> mixture_density_roots(const PcSaftMixtureState& state, double p_kPa, const double* x,
                                          long* eos_calls = nullptr);

// The phase's density (mol/cm^3); 0 when p(rho) = p_kPa has no stable root
// or p_kPa is not positive and finite.
struct PhaseDensity {
    double rho = 0.0;
    bool newton = false;  // found by Newton's method (false: by the scan, or none)
    int evaluations = 0;  // of the model
};

// A guess (a density of the same phase found at a nearby state, e.g. in the
// previous iteration of an equilibrium solve) starts Newton's method there,
// on either side of the root; should that fail, the usual start is taken.
PhaseDensity mixture_phase_density(const PcSaftMixtureState& state, double p_kPa, const double* x,
                                   MixturePhase phase, long* eos_calls = nullptr, double guess = 0.0);

// Newton's method alone: the root on the phase's own branch (rho 0 where
// Newton's method finds none: no such phase, or a branch of another shape),
// without the scan.
PhaseDensity mixture_branch_density(const PcSaftMixtureState& state, double p_kPa, const double* x,
                                    MixturePhase phase, long* eos_calls = nullptr, double guess = 0.0);

}  // namespace vlefit
