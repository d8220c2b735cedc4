// Caloric and acoustic properties of the saturated fluid: the enthalpy of
// vaporization h_V - h_L (kJ/mol), and the speed of sound (m/s) and the
// isobaric heat capacity (J/(mol K)) of the saturated liquid, each from the
// properties layer at the densities of the saturation point solved at the
// datum's temperature. The enthalpy of vaporization is a difference of
// residual enthalpies at one T (the ideal-gas parts cancel); the liquid's
// speed of sound and heat capacity need the ideal-gas heat capacity and the
// molar mass.
#include "fit/data_sets.hpp"

namespace vlefit {

namespace {

double value_of(const PointResult& r) { return r.value; }

double enthalpy_of_vaporization(const FluidModel& model, const FluidConstants& fluid, const DataPoint& point,
                                const PointResult& r) {
    if (!is_physical(r.status)) return 0.0;  // as the classic kinds: residual -1
    const StateProperties liquid = state_properties(model, point.T, r.rho_liquid, fluid);
    const StateProperties vapour = state_properties(model, point.T, r.rho_vapour, fluid);
    return vapour.h_res_kJ_per_mol - liquid.h_res_kJ_per_mol;
}

double liquid_speed_of_sound(const FluidModel& model, const FluidConstants& fluid, const DataPoint& point,
                             const PointResult& r) {
    if (!is_physical(r.status)) return 0.0;  // as the classic kinds: residual -1
    return state_properties(model, point.T, r.rho_liquid, fluid).speed_of_sound_m_per_s;
}

double liquid_heat_capacity(const FluidModel& model, const FluidConstants& fluid, const DataPoint& point,
                            const PointResult& r) {
    if (!is_physical(r.status)) return 0.0;  // as the classic kinds: residual -1
    return state_properties(model, point.T, r.rho_liquid, fluid).cp_J_per_mol_K;
}

}  // namespace

const DataKind enthalpy_of_vaporization_kind{"enthalpy_of_vaporization",
                                             "kJ/mol",
                                             "hvap_exp_kJ_per_mol",
                                             false,
                                             "enthalpy of vaporization",
                                             "enthalpies of vaporization",
                                             "icode in dneqnf3 at exit = ",
                                             value_of,
                                             KindState::saturation,
                                             enthalpy_of_vaporization,
                                             false};

const DataKind liquid_speed_of_sound_kind{"liquid_speed_of_sound",
                                          "m/s",
                                          "wL_exp_m_per_s",
                                          false,
                                          "liquid speed of sound",
                                          "speeds of sound of the saturated liquid",
                                          "icode in dneqnf4 at exit = ",
                                          value_of,
                                          KindState::saturation,
                                          liquid_speed_of_sound,
                                          true};

const DataKind liquid_heat_capacity_kind{"liquid_heat_capacity",
                                         "J/(mol K)",
                                         "cpL_exp_J_per_mol_K",
                                         false,
                                         "liquid heat capacity",
                                         "heat capacities of the saturated liquid",
                                         "icode in dneqnf5 at exit = ",
                                         value_of,
                                         KindState::saturation,
                                         liquid_heat_capacity,
                                         true};

}  // namespace vlefit
