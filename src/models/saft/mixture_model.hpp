// PC-SAFT of a mixture of any number of components: the residual Helmholtz
// energy a_res(T, rho, x) written once over its number type, and every
// property of a phase at (T, rho, x) taken from it by exact differentiation:
// Z, p and dp/drho, the residual chemical potentials and ln phi_i, their
// composition derivatives n d ln phi_i / d n_j at (T, p), and the caloric
// properties h, s, cv and cp with the components' ideal-gas heat capacities.
//
// Each component is a pure model of src/eos (EosModel) with PC dispersion and
// no polar term; HR dispersion and the polar terms have no mixture form here
// and are refused with a message that names the component.
//
// Sources: J. Gross and G. Sadowski, Ind. Eng. Chem. Res. 40 (2001) 1244,
// Appendix A: the hard-sphere mixture of Boublik and Mansoori et al. (eq.
// A.6), the pair contact values g_ij (eq. A.7), the chain term (eq. A.4), the
// dispersion term with its perturbation integrals (eqs. A.10-A.11, A.16-A.19)
// and the van der Waals one-fluid mixing (eqs. A.12-A.13) with the
// Berthelot-Lorentz combining rules (eqs. A.14-A.15), here with k_ij(T) =
// a_ij + b_ij / T per pair; association of mixtures as in Gross and
// Sadowski, Ind. Eng. Chem. Res. 41 (2002) 5510 (eqs. 2-4) with the
// cross-association rules of J. K. Wolbach and S. I. Sandler, Ind. Eng.
// Chem. Res. 37 (1998) 2917 (eps_AB_ij the arithmetic mean of the pure
// values; kappa_ij = sqrt(kappa_i kappa_j) (sqrt(sigma_i sigma_j) /
// sigma_ij)^3); the association energy in the form of M. L. Michelsen and
// E. M. Hendriks, Fluid Phase Equilib. 180 (2001) 165, eq. 11, which is
// stationary in the site fractions.
//
// How it is differentiated: the function is Phi(T, rho_1..rho_N) = rho a_res,
// the residual Helmholtz energy density per kT (molecules per A^3) of the
// partial number densities, a template on the number type of eos/jet.hpp.
// mu_i^res/kT = dPhi/drho_i (first order, Dual over the partial densities);
// Z - 1 = (sum_i rho_i mu_i^res - Phi)/rho; the Hessian of Phi gives
// n d ln phi_i / d n_j at fixed T and p (Michelsen and Mollerup,
// Thermodynamic Models: Fundamentals and Computational Aspects, 2nd ed.,
// 2007, ch. 2, eqs. 32-35):
//   n d ln phi_i / d n_j = rho Phi_ij + 1 - rho P_i P_j / sum_k rho_k P_k,
//   P_i = 1 + sum_k rho_k Phi_ik = d(p/kT)/d rho_i;
// and a jet in (T, rho) along the composition gives the caloric properties.
// The site fractions are solved in double precision to the last digits; on
// a number type with derivatives they take one Newton step on that type
// from the converged values, which gives their exact first derivatives, and
// the stationary form then has exact first and second derivatives.
//
// The segment diameter, the constants and the single-precision 0.12 are the
// pure model's (eos/segment.hpp, eos/constants.hpp): a mixture with one
// component at mole fraction 1 is that component's pure model to rounding.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "eos/eos.hpp"
#include "models/mixture_properties.hpp"

namespace vlefit {

// One component of a mixture: its pure model and the name reports give it.
struct MixtureComponent {
    std::string name;
    EosModel model;
};

// The interaction parameter of a pair, k_ij(T) = a + b_K / T, on the
// dispersion energy: eps_ij = sqrt(eps_i eps_j) (1 - k_ij).
struct InteractionParameter {
    double a = 0.0;
    double b_K = 0.0;  // K
    double at(double T_K) const { return a + b_K / T_K; }
};

// The interaction parameter of the pair (i, j), components counted from 0.
struct PairInteraction {
    int i = 0;
    int j = 1;
    InteractionParameter kij;
};

// The most components a mixture may have (the per-component work arrays of
// an evaluation are of this size).
inline constexpr int max_mixture_components = 32;

// A PC-SAFT mixture: its components and the N x N symmetric matrix of
// interaction parameters (zero on the diagonal), row by row.
struct PcSaftMixture {
    std::vector<MixtureComponent> components;
    std::vector<InteractionParameter> kij;

    int size() const { return static_cast<int>(components.size()); }
    const InteractionParameter& interaction(int i, int j) const { return kij[i * size() + j]; }
};

// A mixture, or why the model does not cover these components.
struct PcSaftMixtureBuild {
    std::optional<PcSaftMixture> mixture;
    std::string error;  // empty when mixture is set
};

// Checks every component (PC dispersion, no polar term, positive and finite
// m, sigma and u0, finite association parameters), the count (1 to
// max_mixture_components), each pair once and within range, and every k_ij
// finite. Pairs not given have k_ij = 0.
PcSaftMixtureBuild make_pc_saft_mixture(std::vector<MixtureComponent> components,
                                        const std::vector<PairInteraction>& pairs = {});

// Why one component cannot be part of a mixture (empty: it can); `index`
// counts from 0 and appears in the message counted from 1.
std::string mixture_component_error(const MixtureComponent& component, int index);

// The same mixture with the interaction parameter of one pair replaced.
PcSaftMixture with_pair_interaction(PcSaftMixture mixture, int i, int j, const InteractionParameter& kij);

// What a mixture fixes at one temperature T (C: double, or a jet of
// eos/jet.hpp whose temperature carries derivatives): the hot diameters and
// the coefficients of the terms. Self-contained: it does not refer to the
// mixture.
template <class C>
struct PcSaftCoefficientsT {
    int n = 0;
    C T_K = 0.0;
    std::vector<double> m;             // segment numbers
    std::vector<C> d_A;                // hot segment diameters, A
    std::vector<C> md[4];              // m_i d_i^k, k = 0..3
    std::vector<C> d_pair;             // d_i d_j / (d_i + d_j), N x N
    std::vector<double> sigma3_A3;     // sigma_ij^3, N x N
    std::vector<C> epsilon_over_T;     // eps_ij / kT, N x N
    std::vector<C> dispersion1;        // m_i m_j sigma_ij^3 eps_ij/kT, N x N
    std::vector<C> dispersion2;        // m_i m_j sigma_ij^3 (eps_ij/kT)^2, N x N
    // Association: sites of kind A and B per molecule (2B: 1, 1; 3B: 2, 1;
    // 4C: 2, 2) and the strengths Delta_ij / g_ij = sigma_ij^3 kappa_ij
    // (exp(eps_AB_ij / kT) - 1), A^3, N x N.
    std::vector<int> sites_a, sites_b;
    std::vector<C> bond_A3;
    bool associating = false;
};

// Throws std::invalid_argument for a mixture of no or more than
// max_mixture_components components (make_pc_saft_mixture makes none such);
// a k_ij matrix that is not N x N counts as zero.
template <class C>
PcSaftCoefficientsT<C> pc_saft_coefficients(const PcSaftMixture& mixture, const C& T_K);

// The state of a mixture at one temperature, formed once for the many
// densities and compositions of an equilibrium solve.
using PcSaftMixtureState = PcSaftCoefficientsT<double>;
inline PcSaftMixtureState mixture_state(const PcSaftMixture& mixture, double T_K) {
    return pc_saft_coefficients(mixture, T_K);
}

// Phi = rho a_res (per kT, molecules per A^3) at the partial number
// densities rho_N[i] (1/A^3), on the number type S (double, Dual<K>,
// Jet<K>); C is the coefficients' type (double, or S itself).
template <class S, class C>
S pc_saft_helmholtz_density(const PcSaftCoefficientsT<C>& c, const S* rho_N);

// The packing fraction zeta_3 of a molar density rho (mol/cm^3) at
// composition x, and its inverse.
double mixture_packing_fraction(const PcSaftMixtureState& s, double rho_mol_per_cc, const double* x);
double mixture_density_of_packing(const PcSaftMixtureState& s, double eta, const double* x);

// a_res = A_res / (N kT) at T (the state's), rho (mol/cm^3) and mole
// fractions x (N of them, summing to 1).
double mixture_a_res(const PcSaftMixtureState& s, double rho_mol_per_cc, const double* x);

MixturePressure mixture_pressure(const PcSaftMixtureState& s, double rho_mol_per_cc, const double* x);

void mixture_fugacity(const PcSaftMixtureState& s, double rho_mol_per_cc, const double* x, MixtureFugacity& out);
MixtureFugacity mixture_fugacity(const PcSaftMixtureState& s, double rho_mol_per_cc, const double* x);

// The same into the caller's arrays of N values (no allocation): returns
// a_res, Z - 1 and p in a MixturePressure whose dp/drho is left 0.
MixturePressure mixture_fugacity(const PcSaftMixtureState& s, double rho_mol_per_cc, const double* x,
                                 double* mu_res, double* ln_phi);

MixtureFugacityDerivatives mixture_fugacity_derivatives(const PcSaftMixtureState& s, double rho_mol_per_cc,
                                                        const double* x);

MixtureCaloric mixture_caloric(const PcSaftMixture& mixture, double T_K, double rho_mol_per_cc,
                               const std::vector<double>& x, const std::vector<double>& cp0_J_per_mol_K = {});

}  // namespace vlefit
