// Vapour pressures: the model's saturation pressure (its vapour side's) at
// each datum's temperature.
#include "fit/data_sets.hpp"

namespace vlefit {

const DataKind vapour_pressure_kind{
    "vapour_pressure", "kPa", "p_exp_kPa", true, "vapour pressure", "vapour pressures",
    "icode in dneqnf1 at exit = ", [](const PointResult& r) { return r.p_kPa; }};

}  // namespace vlefit
