// Saturated vapour densities: the model's vapour-side density of the
// saturation point at each datum's temperature.
#include "fit/data_sets.hpp"

namespace vlefit {

const DataKind vapour_density_kind{
    "vapour_density", "mol/cm3", "rho_v_exp_mol_per_cc", false, "vapour density", "vapour densities",
    "icode in dneqnf2 at exit = ", [](const PointResult& r) { return r.rho_vapour; }};

}  // namespace vlefit
