// The list of model families. A family is a folder of src/models with its
// description (models/family.hpp) and its adapter (a Fluid: the model and
// state types and the residual properties in reduced density); adding one
// is one entry here.
#pragma once

#include "models/saft/fluid.hpp"
#include "models/saft_vr_mie/fluid.hpp"

namespace vlefit {

template <class... F>
struct FamilyList {
    static constexpr int count = sizeof...(F);
};

// The first is the default family: a fit file or record without a family is its.
using Families = FamilyList<saft::Fluid, saft_vr_mie::Fluid>;

}  // namespace vlefit
