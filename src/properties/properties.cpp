// The properties as combinations of a_res and its derivatives in T and rho*
// (rho* is proportional to the molar density, so the density factors carry
// over unchanged). With X = T rho* a_Trho, Zd = 1 + rho* a_rho and
// D = 1 + 2 rho* a_rho + rho*^2 a_rhorho:
//   s_res/R = -a - T a_T,  u_res/RT = -T a_T,  h_res/RT = -T a_T + Z - 1,
//   cv_res/R = -2 T a_T - T^2 a_TT,
//   (dp/drho)_T = R T D,  (dp/dT)_rho = rho R (Zd + X),
//   cp - cv = R (Zd + X)^2 / D,  w^2 = (cp/cv) R T D / M,
//   mu_JT = [(Zd + X)/D - 1] / (rho cp)
// (e.g. M. L. Michelsen and J. M. Mollerup, Thermodynamic Models:
// Fundamentals and Computational Aspects, 2nd ed., Tie-Line 2007, ch. 2).
#include "properties/properties.hpp"

#include "eos/helmholtz_derivatives.hpp"

namespace vlefit {

namespace {

// state_properties in the model's family.
template <class A>
StateProperties properties_in_family(FamilyModel<A> model, double T_K, double rho_mol_per_cc,
                                     const FluidConstants& fluid) {
    const double R_cc_kPa = gas_constant_cc_kPa(model);
    const double R = R_cc_kPa * 1e-3;
    const double rho_star = rho_mol_per_cc * reduced_per_molar(model);
    const HelmholtzDerivatives d = eos_derivatives(model, T_K, rho_star);

    StateProperties s;
    s.T_K = T_K;
    s.rho_mol_per_cc = rho_mol_per_cc;
    s.rho_star = rho_star;
    s.Z = 1.0 + d.z_res;
    s.p_kPa = pressure_kPa(model, d.z_res, rho_mol_per_cc, T_K);
    s.a_res = d.a;
    const double T_aT = T_K * d.a_T;
    s.s_res_J_per_mol_K = R * (-d.a - T_aT);
    s.u_res_kJ_per_mol = 1e-3 * R * T_K * (-T_aT);
    s.h_res_kJ_per_mol = 1e-3 * R * T_K * (-T_aT + d.z_res);
    s.g_res_kJ_per_mol = 1e-3 * R * T_K * (d.a + d.z_res);
    s.ln_fugacity_coefficient = d.a + d.z_res - std::log(s.Z);
    s.cv_res_J_per_mol_K = R * (-2.0 * T_aT - T_K * T_K * d.a_TT);

    const double Zd = 1.0 + rho_star * d.a_rho;
    const double X = T_K * rho_star * d.a_Trho;
    const double D = 1.0 + 2.0 * rho_star * d.a_rho + rho_star * rho_star * d.a_rhorho;
    const double cp_minus_cv_per_R = (Zd + X) * (Zd + X) / D;
    s.cp_res_J_per_mol_K = s.cv_res_J_per_mol_K + R * (cp_minus_cv_per_R - 1.0);
    s.dp_drho_kPa_cc_per_mol = R_cc_kPa * T_K * D;
    s.dp_dT_kPa_per_K = rho_mol_per_cc * R_cc_kPa * (Zd + X);
    s.isothermal_compressibility_per_kPa = 1.0 / (rho_mol_per_cc * s.dp_drho_kPa_cc_per_mol);

    if (fluid.cp0.given()) {
        s.cp0_J_per_mol_K = fluid.cp0.cp0_J_per_mol_K(T_K);
        s.cv_J_per_mol_K = (s.cp0_J_per_mol_K - R) + s.cv_res_J_per_mol_K;
        s.cp_J_per_mol_K = s.cv_J_per_mol_K + R * cp_minus_cv_per_R;
        // w^2 in m^2/s^2: (J/mol) / (kg/mol).
        const double M_kg_per_mol = fluid.molar_mass_g_per_mol * 1e-3;
        // Inside the spinodal ((dp/drho)_T <= 0) there is no speed of sound.
        s.speed_of_sound_m_per_s =
            D > 0.0 ? std::sqrt(s.cp_J_per_mol_K / s.cv_J_per_mol_K * R * T_K * D / M_kg_per_mol) : NAN;
        // (1/rho) in cm^3/mol = 1e-6 m^3/mol over cp in J/(mol K): K/Pa, times 1e3 for K/kPa.
        s.joule_thomson_K_per_kPa = 1e-3 * ((Zd + X) / D - 1.0) / (rho_mol_per_cc * s.cp_J_per_mol_K);
    }
    return s;
}

}  // namespace

StateProperties state_properties(const FluidModel& model, double T_K, double rho_mol_per_cc,
                                 const FluidConstants& fluid) {
    return visit_model(model, [&](auto family) { return properties_in_family(family, T_K, rho_mol_per_cc, fluid); });
}

double second_virial_cc_per_mol(const FluidModel& model, double T_K) {
    // Z - 1 = rho* a_rho + O(rho*^2) and rho* = rho reduced_per_molar.
    return eos_derivatives(model, T_K, 0.0).a_rho * reduced_per_molar(model);
}

SaturationProperties saturation_properties(const FluidModel& model, double T_K, const FluidConstants& fluid,
                                           const SolveSettings& settings, const DensityGuess& start) {
    SaturationProperties r;
    r.T_K = T_K;
    const DensityGuess from = start.liquid > 0.0 && start.vapour > 0.0 ? start : fixed_start(segment_number(model));
    const SaturationPoint point = solve_saturation_point(model, T_K, settings, from, vapour_pressure_retries);
    r.status = point.status;
    if (!is_physical(point.status)) return r;
    r.p_kPa = point.p_vapour_kPa;
    r.liquid = state_properties(model, T_K, point.rho_liquid, fluid);
    r.vapour = state_properties(model, T_K, point.rho_vapour, fluid);
    // The ideal-gas parts of h and s at the same T cancel but for the
    // density term of s, -R ln(rho_V/rho_L).
    r.hvap_kJ_per_mol = r.vapour.h_res_kJ_per_mol - r.liquid.h_res_kJ_per_mol;
    r.svap_J_per_mol_K = (r.vapour.s_res_J_per_mol_K - r.liquid.s_res_J_per_mol_K) -
                         gas_constant_cc_kPa(model) * 1e-3 * std::log(point.rho_vapour / point.rho_liquid);
    return r;
}

}  // namespace vlefit
