// SAFT-VR Mie behind the model boundary (models/fluid_model.hpp): its state
// at one temperature and its residual properties in the reduced density
// rho* = rho sigma^3 N_A that the algorithms above work in.
#pragma once

#include "eos/eos.hpp"
#include "eos/helmholtz_derivatives.hpp"
#include "eos/jet.hpp"
#include "models/family.hpp"
#include "models/saft_vr_mie/family.hpp"
#include "models/saft_vr_mie/saft_vr_mie.hpp"

namespace vlefit::saft_vr_mie {

// mol/cm^3 per unit of reduced density: sigma^3 N_A (sigma in A, N_A in
// molecules per A^3 of one mol/cm^3).
inline double reduced_per_molar(const Model& model) {
    const double s = model.parameters.sigma_A;
    return ((s * s) * s) * avogadro_per_mol_A3_per_cc;
}

// R = N_A k_B in kPa cm^3/(mol K) (J/(mol K) times 1000).
inline constexpr double gas_constant_cc_kPa_per_mol_K = avogadro_per_mol * boltzmann_J_per_K * 1000.0;

// What the model fixes at one temperature: the Barker-Henderson diameter.
struct State {
    State(const Model& m, double T) : model(&m), T_K(T), d_A(barker_henderson_diameter_A(m, T)) {}
    const Model* model;
    double T_K;
    double d_A;
};

// (pi/6) m rho_N d^3 per unit of rho*: the packing fraction is linear in it.
inline double packing_per_reduced(const State& s) {
    const double x = s.d_A / s.model->parameters.sigma_A;
    return (pi / 6.0) * s.model->parameters.m * ((x * x) * x);
}

inline ResidualProperties residual(const State& s, double rho_star) {
    const double to_molar = reduced_per_molar(*s.model);
    const Dual<1> rho = Dual<1>::variable(rho_star / to_molar, 0);
    const Dual<1> a = contributions_of(*s.model, segment_state_at_diameter(*s.model, Dual<1>(s.T_K), rho, Dual<1>(s.d_A))).a_res;
    return {a.v, rho.v * a.g[0]};
}

inline ResidualDerivatives residual_derivatives(const State& s, double rho_star) {
    const double to_molar = reduced_per_molar(*s.model);
    const Jet<1> rho = Jet<1>::variable(rho_star / to_molar, 0);
    const Jet<1> a = contributions_of(*s.model, segment_state_at_diameter(*s.model, Jet<1>(s.T_K), rho, Jet<1>(s.d_A))).a_res;
    ResidualDerivatives d;
    d.properties = {a.v, rho.v * a.g[0]};
    // z = rho a_rho: dz/drho = a_rho + rho a_rhorho, per unit of rho*.
    d.z_res_rho = (a.g[0] + rho.v * a.h[0]) / to_molar;
    return d;
}

inline HelmholtzDerivatives derivatives(const Model& model, double T_K, double rho_star) {
    const double to_molar = reduced_per_molar(model);
    const Jet<2> T = Jet<2>::variable(T_K, 0);
    const Jet<2> rho = Jet<2>::variable(rho_star / to_molar, 1);
    const Jet<2> a = a_res(model, T, rho);
    HelmholtzDerivatives d;
    d.a = a.v;
    d.a_T = a.g[0];
    d.a_rho = a.g[1] / to_molar;
    d.a_TT = a.hessian(0, 0);
    d.a_rhorho = a.hessian(1, 1) / (to_molar * to_molar);
    d.a_Trho = a.hessian(0, 1) / to_molar;
    d.z_res = rho.v * a.g[1];
    return d;
}

// The adapter the list of families reads.
struct Fluid {
    using ModelType = Model;
    using StateType = State;
    static const FamilyDescription& description() { return family_description(); }
    static Model make(const OptionChoices& o, const ParameterValues& X) { return Model(parameters_of(o, X)); }
    static ResidualProperties residual(const State& s, double r) { return saft_vr_mie::residual(s, r); }
    static ResidualDerivatives residual_derivatives(const State& s, double r) {
        return saft_vr_mie::residual_derivatives(s, r);
    }
    static HelmholtzDerivatives derivatives(const Model& m, double T, double r) {
        return saft_vr_mie::derivatives(m, T, r);
    }
    // Not given: the fit differences the model in its parameters.
    static void residual_parameter_derivatives(const State&, const double*, int, const ParameterMask&,
                                               ParameterDerivatives*) {}
    static bool has_z_res_rho(const Model&) { return true; }
    static double reduced_per_molar(const Model& m) { return saft_vr_mie::reduced_per_molar(m); }
    static double gas_constant_cc_kPa(const Model&) { return gas_constant_cc_kPa_per_mol_K; }
    static double RT_cc_kPa(const Model&, double T) { return gas_constant_cc_kPa_per_mol_K * T; }
    static double pressure_kPa(const Model&, double z_res, double rho, double T) {
        return (((z_res + 1.0) * rho) * gas_constant_cc_kPa_per_mol_K) * T;
    }
    static double pressure_per_reduced_density_kPa(const Model& m, double T) {
        return gas_constant_cc_kPa_per_mol_K * T / saft_vr_mie::reduced_per_molar(m);
    }
    static double segment_number(const Model& m) { return m.parameters.m; }
    static double segment_scale(const Model& m, double T) { return packing_per_reduced(State(m, T)); }
    static double packing_fraction(const State& s, double r) { return packing_per_reduced(s) * r; }
    static double reduced_density_of_packing(const State& s, double eta) { return eta / packing_per_reduced(s); }
    static double reduced_density_per_packing(const State& s) { return 1.0 / packing_per_reduced(s); }
};

}  // namespace vlefit::saft_vr_mie
