// Saturated liquid densities: the model's liquid-side density of the
// saturation point at each datum's temperature.
#include "fit/data_sets.hpp"

namespace vlefit {

const DataKind liquid_density_kind{
    "liquid_density", "mol/cm3", "rho_l_exp_mol_per_cc", true, "liquid density", "liquid densities",
    "icode in dneqnf2 at exit = ", [](const PointResult& r) { return r.rho_liquid; }};

}  // namespace vlefit
