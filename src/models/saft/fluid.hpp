// The first family behind the model boundary (models/fluid_model.hpp): the
// model and state of src/eos with the arithmetic of its own functions.
#pragma once

#include "eos/eos.hpp"
#include "eos/helmholtz_derivatives.hpp"
#include "eos/segment.hpp"
#include "models/saft/family.hpp"

namespace vlefit::saft {

struct Fluid {
    using ModelType = EosModel;
    using StateType = EosState;
    static const FamilyDescription& description() { return family_description(); }
    static EosModel make(const OptionChoices& o, const ParameterValues& X) { return make_model(o, X); }
    static ResidualProperties residual(const EosState& s, double r) { return eos_residual(s, r); }
    static ResidualDerivatives residual_derivatives(const EosState& s, double r) {
        return eos_residual_derivatives(s, r);
    }
    static HelmholtzDerivatives derivatives(const EosModel& m, double T, double r) { return eos_derivatives(m, T, r); }
    static bool has_z_res_rho(const EosModel& m) { return vlefit::has_z_res_rho(m); }
    static double reduced_per_molar(const EosModel& m) { return vlefit::reduced_per_molar(m); }
    static double gas_constant_cc_kPa(const EosModel&) { return constants::gas_constant_cc_atm * constants::kpa_per_atm; }
    static double RT_cc_kPa(const EosModel&, double T) { return constants::gas_constant_cc_atm * T * constants::kpa_per_atm; }
    static double pressure_kPa(const EosModel&, double z_res, double rho, double T) {
        return vlefit::pressure_kPa(z_res, rho, T);
    }
    static double pressure_per_reduced_density_kPa(const EosModel& m, double T) {
        return vlefit::pressure_per_reduced_density_kPa(m, T);
    }
    static double segment_number(const EosModel& m) { return m.m; }
    static double segment_scale(const EosModel& m, double T) { return m.m * temperature_factor(m.u0_K, T); }
    static double packing_fraction(const EosState& s, double r) { return vlefit::packing_fraction(r, s.model->m, s.f); }
    static double reduced_density_of_packing(const EosState& s, double eta) {
        return vlefit::reduced_density_of_packing(eta, s.model->m, s.f);
    }
    static double reduced_density_per_packing(const EosState& s) {
        return vlefit::reduced_density_per_packing(s.model->m, s.f);
    }
};

}  // namespace vlefit::saft
