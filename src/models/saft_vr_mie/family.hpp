// The SAFT-VR Mie family's description (models/family.hpp).
#pragma once

#include "models/family.hpp"

namespace vlefit::saft_vr_mie {

const FamilyDescription& family_description();

}  // namespace vlefit::saft_vr_mie
