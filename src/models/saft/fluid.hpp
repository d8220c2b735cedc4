// The first family behind the model boundary (models/fluid_model.hpp): the
// model and state of src/eos with the arithmetic of its own functions.
#pragma once

#include "eos/eos.hpp"
#include "eos/helmholtz_derivatives.hpp"
#include "eos/segment.hpp"
#include "models/saft/family.hpp"

namespace vlefit::saft {

// a_res and z_res at the state's temperature and the molar densities rho
// with their derivatives with respect to the parameters of `mask`, on a
// parameter dual of K entries (K at least the parameters asked for): the
// temperature's state once, then each density. The reduced density
// rho N_A sigma^3 carries sigma's dependence on v00 (sigma^3 is
// proportional to it).
template <int K>
void parameter_derivatives_on(const EosState& s, const double* rho, int count, const ParameterMask& mask,
                              ParameterDerivatives* out) {
    using D = ParameterDual<K>;
    const EosModel& model = *s.model;
    // The entries stand in the order of the Parameter enum, because the loop below pairs values[j]
    // with mask[j] and the results are written back by the same index.
    const double values[parameter_count] = {model.v00,       model.u0_K,   model.m,  model.kappa,
                                            model.epsilon_K, model.moment, model.xp, model.e_ii_K};
    D x[parameter_count];
    int slot[parameter_count];
    int k = 0;
    for (int j = 0; j < parameter_count; ++j) {
        // Asked parameters get consecutive gradient entries, the rest -1. With only u0 and kappa
        // asked, slot[u0] = 0, slot[kappa] = 1, and with K = 3 the third entry stays zero. An
        // unasked parameter enters as a constant.
        slot[j] = mask[static_cast<size_t>(j)] ? k++ : -1;
        x[j] = slot[j] >= 0 ? D::variable(values[j], slot[j]) : D(values[j]);
    }
    EosParametersT<D> p;
    p.v00 = x[v00];
    p.u0_K = x[u0];
    p.m = x[m];
    p.kappa = x[kappa];
    p.epsilon_K = x[epsilon];
    p.moment = x[moment];
    p.xp = x[xp];
    p.e_ii_K = x[e_ii];
    p.sigma_A = D(model.sigma_A);
    // From sigma^3 proportional to v00, d sigma / d v00 = sigma / (3 v00): a 3 % larger v00 makes
    // sigma about 1 % larger. The value of sigma itself is the model's own, not recomputed.
    const double sigma_per_v00 = model.sigma_A / (3.0 * model.v00);
    // The chain rule through v00's gradient: when v00 is not asked this gradient is zero, and
    // sigma stays a constant without a separate case.
    for (int i = 0; i < K; ++i) p.sigma_A.g[i] = sigma_per_v00 * x[v00].g[i];
    // This factor is a dual too, so the derivatives hold the molar density fixed and let the
    // reduced density move with v00.
    const D per_molar = ((p.sigma_A * p.sigma_A) * p.sigma_A) * constants::avogadro_e24;
    const EosParameterStateT<D> state(model, p, s.T_K);
    for (int i = 0; i < count; ++i) {
        const ResidualPropertiesT<D> r = eos_residual_of_parameters(state, rho[i] * per_molar);
        ParameterDerivatives& d = out[i];
        // The reset drops whatever the caller's record held; entries of parameters not asked for
        // keep their default values.
        d = ParameterDerivatives{};
        d.exact = true;
        d.a_res = r.a_res.v;
        d.z_res = r.z_res.v;
        for (int j = 0; j < parameter_count; ++j) {
            if (slot[j] < 0) continue;
            d.a_res_d[static_cast<size_t>(j)] = r.a_res.g[slot[j]];
            d.z_res_d[static_cast<size_t>(j)] = r.z_res.g[slot[j]];
        }
    }
}

// Picks the narrowest of three dual widths that holds the parameters asked for, since the cost of
// the arithmetic grows with the width. Four asked parameters run on K = 5 with one idle entry. The
// last width, 8, equals parameter_count; a new schema entry would need a wider one here.
inline void parameter_derivatives(const EosState& s, const double* rho, int count, const ParameterMask& mask,
                                  ParameterDerivatives* out) {
    int asked = 0;
    for (int j = 0; j < parameter_count; ++j) asked += mask[static_cast<size_t>(j)] ? 1 : 0;
    if (asked <= 3) return parameter_derivatives_on<3>(s, rho, count, mask, out);
    if (asked <= 5) return parameter_derivatives_on<5>(s, rho, count, mask, out);
    parameter_derivatives_on<8>(s, rho, count, mask, out);
}

// Static forwarders only, with no data of its own: generic code takes this type as a parameter and
// reaches the model's free functions through it.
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
    static void residual_parameter_derivatives(const EosState& s, const double* rho, int count,
                                               const ParameterMask& mask, ParameterDerivatives* out) {
        parameter_derivatives(s, rho, count, mask, out);
    }
    // The vlefit:: qualifier is needed: inside the struct the unqualified name finds this member
    // first, and the call would recurse without end. The same holds for the other forwarders that
    // share a name with a free function.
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
    // The segment number is read through the state's model pointer, so the model must outlive the
    // state.
    static double packing_fraction(const EosState& s, double r) { return vlefit::packing_fraction(r, s.model->m, s.f); }
    static double reduced_density_of_packing(const EosState& s, double eta) {
        return vlefit::reduced_density_of_packing(eta, s.model->m, s.f);
    }
    static double reduced_density_per_packing(const EosState& s) {
        return vlefit::reduced_density_per_packing(s.model->m, s.f);
    }
};

}  // namespace vlefit::saft
