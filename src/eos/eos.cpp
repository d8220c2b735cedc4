// Assembly of the residual Helmholtz energy and compressibility factor from
// the hard-sphere, chain, dispersion, polar and association contributions.
#include "eos/eos.hpp"

#include <cmath>

#include "eos/association.hpp"
#include "eos/dispersion_hr.hpp"
#include "eos/dispersion_pc.hpp"
#include "eos/hard_sphere_chain.hpp"
#include "eos/polar.hpp"

namespace vlefit {

namespace {

PolarInputs polar_inputs(const EosModel& model, double T_K) {
    PolarInputs in;
    in.T_K = T_K;
    in.u0_K = model.u0_K;
    in.sigma_A = model.sigma_A;
    in.m = model.m;
    in.xp = model.xp;
    in.moment = model.moment;
    return in;
}

// Hard sphere and polar are per segment (weight m); chain, dispersion and
// association per molecule. Summation order kept.
ResidualProperties assemble(double m, double eta, const TermDerivatives& hs, const PolarResult& polar,
                            const TermDerivatives& ch, const TermDerivatives& disp,
                            const AssociationResult& assoc) {
    ResidualProperties r;
    r.a_res = (((hs.a + polar.a_polar) * m + ch.a) + disp.a) + assoc.a_assoc;
    // Z - 1 = rho d(a_res)/drho at fixed T; eta is proportional to rho, so
    // the eta-derivative parts are multiplied by eta, while the polar and
    // association terms supply their density-derivative parts themselves.
    r.z_res = ((((hs.a_eta * m) + ch.a_eta) + disp.a_eta) * eta + m * polar.z_polar) +
              assoc.z_assoc;
    return r;
}

}  // namespace

EosState::EosState(const EosModel& m, double T)
    : model(&m), T_K(T), f(temperature_factor(m.u0_K, T)) {
    if (m.dispersion == Dispersion::pc) pc = pc_dispersion_state(m.m, m.u0_K, T, f);
    if (m.polar == PolarTerm::dipolar) dipolar = dipolar_state(polar_inputs(m, T));
    if (m.polar == PolarTerm::quadrupolar) quadrupolar = quadrupolar_state(polar_inputs(m, T));
}

ResidualProperties eos_residual(const EosModel& model, double T_K, double rho_star) {
    return eos_residual(EosState(model, T_K), rho_star);
}

ResidualProperties eos_residual(const EosState& state, double rho_star) {
    const EosModel& model = *state.model;
    const double T_K = state.T_K;
    const double m = model.m;
    const double eta = packing_fraction(rho_star, m, state.f);

    // The contributions are evaluated in a fixed order. No range is checked:
    // at eta = 1 the hard-sphere and chain terms return non-finite values.
    const TermDerivatives hs = hard_sphere_term(eta);

    PolarResult polar;  // per segment; zero without a polar term
    if (model.polar == PolarTerm::dipolar) polar = dipolar_term(state.dipolar, rho_star);
    if (model.polar == PolarTerm::quadrupolar) polar = quadrupolar_term(state.quadrupolar, rho_star);

    const TermDerivatives ch = chain_term(m, eta);

    const TermDerivatives disp = model.dispersion == Dispersion::hr
                                     ? dispersion_hr(m, eta, model.u0_K, model.e_ii_K, T_K)
                                     : dispersion_pc(state.pc, eta);

    AssociationResult assoc;  // per molecule; zero unless associating
    if (model.association != AssociationScheme::none) {
        assoc = association_term(T_K, rho_star, eta, model.sigma_A, model.kappa,
                                 model.epsilon_K, static_cast<int>(model.association));
    }
    return assemble(m, eta, hs, polar, ch, disp, assoc);
}

bool has_z_res_rho(const EosModel& model) {
    return model.polar == PolarTerm::none && model.association == AssociationScheme::none;
}

double eos_z_res_rho(const EosModel& model, double T_K, double rho_star) {
    return eos_residual_derivatives(EosState(model, T_K), rho_star).z_res_rho;
}

ResidualDerivatives eos_residual_derivatives(const EosState& state, double rho_star) {
    const EosModel& model = *state.model;
    ResidualDerivatives r;
    if (!has_z_res_rho(model)) {
        r.properties = eos_residual(state, rho_star);
        r.z_res_rho = NAN;
        return r;
    }
    const double T_K = state.T_K;
    const double m = model.m;
    const double eta = packing_fraction(rho_star, m, state.f);
    const TermSecondDerivatives hs = hard_sphere_second(eta);
    const TermSecondDerivatives ch = chain_second(m, eta);
    TermSecondDerivatives disp;
    if (model.dispersion == Dispersion::hr) {
        const TermDerivatives first = dispersion_hr(m, eta, model.u0_K, model.e_ii_K, T_K);
        disp = {first.a, first.a_eta, dispersion_hr_eta_eta(m, eta, model.u0_K, model.e_ii_K, T_K)};
    } else {
        disp = dispersion_pc_second(state.pc, eta);
    }
    r.properties = assemble(m, eta, {hs.a, hs.a_eta}, PolarResult{}, {ch.a, ch.a_eta},
                            {disp.a, disp.a_eta}, AssociationResult{});
    const double a_eta = (hs.a_eta * m + ch.a_eta) + disp.a_eta;
    const double a_eta_eta = (hs.a_eta_eta * m + ch.a_eta_eta) + disp.a_eta_eta;
    // z = eta a_eta(eta) and eta = c rho* with c = m (pi/6) f.
    const double eta_per_rho = packing_fraction(1.0, m, state.f);
    r.z_res_rho = eta_per_rho * (a_eta + eta * a_eta_eta);
    return r;
}

const char* dispersion_name(Dispersion d) { return d == Dispersion::hr ? "HR" : "PC"; }

const char* polar_name(PolarTerm p) {
    switch (p) {
        case PolarTerm::dipolar: return "dipolar";
        case PolarTerm::quadrupolar: return "quadrupolar";
        default: return "none";
    }
}

double model_pressure_kPa(const EosModel& model, double T_K, double rho_star) {
    return pressure_kPa(eos_residual(model, T_K, rho_star).z_res, molar_density_per_cc(model, rho_star), T_K);
}

}  // namespace vlefit
