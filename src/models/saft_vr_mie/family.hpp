// The SAFT-VR Mie family as the model boundary sees it (models/family.hpp):
// its schema, the association scheme as its one option, the starting sets
// it guesses from the data's critical point and liquid density, and its
// exports to FeOs, Clapeyron and teqp. The index of a parameter is its
// position in parameter_schema (schema.hpp).
#pragma once

#include "models/family.hpp"
#include "models/saft_vr_mie/parameters.hpp"

namespace vlefit::saft_vr_mie {

const FamilyDescription& family_description();

// Positions of the parameters in a ParameterValues array.
enum ParameterIndex : int {
    m_index = 0,
    sigma_index = 1,
    epsilon_index = 2,
    lambda_r_index = 3,
    lambda_a_index = 4,
    epsilon_ab_index = 5,
    k_ab_index = 6,
};

// The option "association" (index 0 of OptionChoices): its choices
// "none", "2B", "3B", "4C" in this order.
inline constexpr int association_option = 0;

// The site scheme the options choose (none for a choice out of range).
SiteScheme site_scheme(const OptionChoices& options);

// The model's parameters of a parameter set under the options (the
// association parameters are 0 without association: they are inert there).
Parameters parameters_of(const OptionChoices& options, const ParameterValues& values);

// The critical point of the model: the temperature above which the
// isotherm's least slope dp/drho (over segment packing fractions 0.01 to
// 0.45) is positive, scanning up from 0.3 epsilon/k_B, and the density and
// pressure where that least slope lies. An associating isotherm may have two
// local minima of the slope: this is the one that reaches 0 last. found is
// false when no such temperature lies below 10 epsilon/k_B (or the
// parameters cannot be evaluated).
struct ModelCriticalPoint {
    bool found = false;
    double T_K = 0.0;
    double rho_mol_per_cc = 0.0;
    double p_Pa = 0.0;
};
ModelCriticalPoint model_critical_point(const Parameters& p);

}  // namespace vlefit::saft_vr_mie
