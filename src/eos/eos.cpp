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

ResidualProperties eos_residual(const EosModel& model, double T_K, double rho_star) {
    const double m = model.m;
    const double f = temperature_factor(model.u0_K, T_K);
    const double eta = packing_fraction(rho_star, m, f);

    // The contributions are evaluated in a fixed order. No range is checked:
    // at eta = 1 the hard-sphere and chain terms return non-finite values.
    const TermDerivatives hs = hard_sphere_term(eta);

    PolarResult polar;  // per segment; zero without a polar term
    if (model.polar != PolarTerm::none) {
        PolarInputs in;
        in.T_K = T_K;
        in.u0_K = model.u0_K;
        in.sigma_A = model.sigma_A;
        in.m = m;
        in.xp = model.xp;
        in.moment = model.moment;
        polar = model.polar == PolarTerm::dipolar ? dipolar_term(rho_star, in)
                                                  : quadrupolar_term(rho_star, in);
    }

    const TermDerivatives ch = chain_term(m, eta);

    const TermDerivatives disp =
        model.dispersion == Dispersion::hr
            ? dispersion_hr(m, eta, model.u0_K, model.e_ii_K, T_K)
            : dispersion_pc_with_factor(m, eta, model.u0_K, T_K, f);

    AssociationResult assoc;  // per molecule; zero unless associating
    if (model.association != AssociationScheme::none) {
        assoc = association_term(T_K, rho_star, eta, model.sigma_A, model.kappa,
                                 model.epsilon_K, static_cast<int>(model.association));
    }

    // Hard sphere and polar are per segment (weight m); chain, dispersion and
    // association per molecule. Summation order kept.
    ResidualProperties r;
    r.a_res = (((hs.a + polar.a_polar) * m + ch.a) + disp.a) + assoc.a_assoc;
    // Z - 1 = rho d(a_res)/drho at fixed T; eta is proportional to rho, so
    // the eta-derivative parts are multiplied by eta, while the polar and
    // association terms supply their density-derivative parts themselves.
    r.z_res = ((((hs.a_eta * m) + ch.a_eta) + disp.a_eta) * eta + m * polar.z_polar) +
              assoc.z_assoc;
    return r;
}

bool has_z_res_rho(const EosModel& model) {
    return model.polar == PolarTerm::none && model.association == AssociationScheme::none;
}

double eos_z_res_rho(const EosModel& model, double T_K, double rho_star) {
    if (!has_z_res_rho(model)) return NAN;
    const double m = model.m;
    const double f = temperature_factor(model.u0_K, T_K);
    const double eta = packing_fraction(rho_star, m, f);
    const TermDerivatives hs = hard_sphere_term(eta);
    const TermDerivatives ch = chain_term(m, eta);
    const bool hr = model.dispersion == Dispersion::hr;
    const TermDerivatives disp = hr ? dispersion_hr(m, eta, model.u0_K, model.e_ii_K, T_K)
                                    : dispersion_pc_with_factor(m, eta, model.u0_K, T_K, f);
    const double disp_eta_eta = hr ? dispersion_hr_eta_eta(m, eta, model.u0_K, model.e_ii_K, T_K)
                                   : dispersion_pc_eta_eta(m, eta, model.u0_K, T_K, f);
    const double a_eta = (hs.a_eta * m + ch.a_eta) + disp.a_eta;
    const double a_eta_eta = (hard_sphere_term_eta_eta(eta) * m + chain_term_eta_eta(m, eta)) +
                             disp_eta_eta;
    // z = eta a_eta(eta) and eta = c rho* with c = m (pi/6) f.
    const double eta_per_rho = packing_fraction(1.0, m, f);
    return eta_per_rho * (a_eta + eta * a_eta_eta);
}

}  // namespace vlefit
