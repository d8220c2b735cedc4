// SAFT-VR Mie of a mixture of any number of components: the residual
// Helmholtz energy a_res(T, rho, x) written once over its number type, and
// every property of a phase at (T, rho, x) taken from it by exact
// differentiation: Z, p and dp/drho, the residual chemical potentials and
// ln phi_i, their composition derivatives n d ln phi_i / d n_j at (T, p), and
// the caloric properties h, s, cv and cp with the components' ideal-gas heat
// capacities. The functions and result types have the names and shape of the
// PC-SAFT mixture (models/saft/mixture_model.hpp), so that an algorithm over
// mixtures can be written for either.
//
// Sources: T. Lafitte et al., J. Chem. Phys. 139 (2013) 154504, Section II
// and Appendix A: segment fractions x_s,i = x_i m_i / sum_j x_j m_j; the
// hard-sphere mixture of Boublik (eq. A6) with zeta_l = (pi/6) rho_s sum_i
// x_s,i d_i^l (eq. A7); the packing fractions zeta_x = (pi/6) rho_s sum_ij
// x_s,i x_s,j d_ij^3 (eq. A13) and zeta_bar_x with sigma_ij^3 (eq. A23);
// a_1, a_2 and a_3 as double sums over segment pairs (eqs. A10, A19, A25),
// each pair at its own sigma_ij, d_ij, epsilon_ij, exponents and alpha_ij but
// at the mixture's zeta_x and zeta_bar_x; the chain term per component with
// g_ii^Mie(sigma_ii) (eqs. A27-A37); the combining rules sigma_ij = (sigma_i
// + sigma_j)/2, d_ij = (d_i + d_j)/2, epsilon_ij = (1 - k_ij) sqrt(sigma_i^3
// sigma_j^3)/sigma_ij^3 sqrt(epsilon_i epsilon_j) (Section II), and
// lambda_ij - 3 = sqrt((lambda_i - 3)(lambda_j - 3)) for both exponents.
// Association of mixtures as in S. Dufal et al., Mol. Phys. 113 (2015) 948:
// Delta_ij = (exp(eps_AB_ij/kT) - 1) K_ij I(kT/epsilon_ij, rho_s sigma_x^3),
// sigma_x^3 = sum_ij x_s,i x_s,j sigma_ij^3, eps_AB_ij = sqrt(eps_AB_i
// eps_AB_j), K_ij = ((K_i^(1/3) + K_j^(1/3))/2)^3. Sites of kind A bond with
// sites of kind B only: 2B has one of each, 3B two of kind A and one of kind
// B, 4C two of each (the pure family's schemes).
//
// How it is differentiated (as the PC-SAFT mixture): the function is Phi(T,
// rho_1..rho_N) = rho a_res, the residual Helmholtz energy density per kT
// (molecules per A^3) of the partial number densities. mu_i^res/kT =
// dPhi/drho_i; Z - 1 = (sum_i rho_i mu_i^res - Phi)/rho; the Hessian of Phi
// gives n d ln phi_i / d n_j at fixed T and p. The association energy is in
// the form of Michelsen and Hendriks (2001), stationary in the site
// fractions, which are solved in double precision and take one Newton step
// on the number type.
//
// Units as the pure family's: T in K, the molar density in mol/cm^3, the
// pressure from the exact N_A k_B (kPa here), sigma in A, energies over k_B
// in K, the bonding volume in A^3. One component at mole fraction 1 is that
// component's pure a_res to rounding (the hard-sphere term is Boublik's, of
// which the pure family's Carnahan-Starling is the one-diameter case).
// The Helmholtz density is not defined at zero density (Boublik's form
// divides by zeta_3).
#pragma once

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/saft_vr_mie/model.hpp"
#include "models/saft_vr_mie/parameters.hpp"
#include "models/mixture_properties.hpp"

namespace vlefit::saft_vr_mie {

using vlefit::MixtureCaloric;
using vlefit::MixtureFugacity;
using vlefit::MixtureFugacityDerivatives;
using vlefit::MixturePressure;

// One component of a mixture: its pure parameters and the name reports give it.
struct MixtureComponent {
    std::string name;
    Parameters parameters;
};

// The interaction parameter k_ij of the pair (i, j), components counted from
// 0, on the dispersion energy epsilon_ij; and, where a pair's cross
// association was fitted on its own (as published sets often give it), its
// energy and bonding volume in place of the combining rules (NaN: combined).
struct PairInteraction {
    int i = 0;
    int j = 1;
    double kij = 0.0;
    double epsilon_AB_K = NAN;  // K
    double K_AB_A3 = NAN;       // A^3
};

// The most components a mixture may have (the per-component work arrays of
// an evaluation are of this size).
inline constexpr int max_mixture_components = 32;

// A SAFT-VR Mie mixture: its components, the N x N symmetric matrix of k_ij
// (zero on the diagonal) and, formed from them once, the model of every
// segment pair (N x N; its sigma, epsilon and exponents the combined ones,
// its epsilon_AB_K and K_AB_A3 the cross-association ones; the diagonal is
// each component's own model).
struct Mixture {
    std::vector<MixtureComponent> components;
    std::vector<double> kij;
    // The given cross-association energies and volumes, N x N (NaN: combined).
    std::vector<double> epsilon_AB_K, K_AB_A3;
    std::shared_ptr<const std::vector<Model>> pairs;

    int size() const { return static_cast<int>(components.size()); }
    double interaction(int i, int j) const { return kij[i * size() + j]; }
    const Model& pair(int i, int j) const { return (*pairs)[i * size() + j]; }
};

// A mixture, or why the model does not cover these components.
struct MixtureBuild {
    std::optional<Mixture> mixture;
    std::string error;  // empty when mixture is set
};

// Checks every component (finite parameters that pass can_evaluate), the
// count (1 to max_mixture_components), each pair once and within range, and
// every k_ij finite and below 1, the given cross-association values finite
// and not negative (or both NaN). Pairs not given have k_ij = 0 and the
// combining rules' cross association.
MixtureBuild make_mixture(std::vector<MixtureComponent> components, const std::vector<PairInteraction>& pairs = {});

// Why one component cannot be part of a mixture (empty: it can); `index`
// counts from 0 and appears in the message counted from 1.
std::string mixture_component_error(const MixtureComponent& component, int index);

// The same mixture with the k_ij of one pair replaced (and its pair model);
// throws std::out_of_range for a pair that is not two of its components.
Mixture with_pair_interaction(Mixture mixture, int i, int j, double kij);

// The combined parameters of the pair (i, j) of two pure sets with k_ij
// (Lafitte et al. 2013; the cross association of Dufal et al. 2015 where
// epsilon_AB_K and K_AB_A3 are NaN).
Parameters combined_parameters(const Parameters& a, const Parameters& b, double kij, double epsilon_AB_K = NAN,
                               double K_AB_A3 = NAN);

// What a mixture fixes at one temperature T (C: double, or a jet whose
// temperature carries derivatives): the Barker-Henderson diameters, their
// pair means and the association strengths over the kernel I.
template <class C>
struct CoefficientsT {
    int n = 0;
    C T_K = 0.0;
    std::shared_ptr<const std::vector<Model>> pairs;  // N x N, as Mixture::pairs
    std::vector<double> m;       // segment numbers
    std::vector<C> d_A;          // diameters d_i, A
    std::vector<C> d_pair;       // d_ij = (d_i + d_j)/2, N x N
    std::vector<double> sigma3;  // sigma_ij^3, A^3, N x N
    // Sites of kind A and B per molecule and the strengths over the kernel,
    // (exp(eps_AB_ij/kT) - 1) K_ij, A^3, N x N.
    std::vector<int> sites_a, sites_b;
    std::vector<C> bond_A3;
    bool associating = false;
};

// Throws std::invalid_argument for a mixture of no or more than
// max_mixture_components components or without its pair models
// (make_mixture makes none such).
template <class C>
CoefficientsT<C> mixture_coefficients(const Mixture& mixture, const C& T_K);

// The state of a mixture at one temperature, formed once for the many
// densities and compositions of an equilibrium solve.
using MixtureState = CoefficientsT<double>;
inline MixtureState mixture_state(const Mixture& mixture, double T_K) { return mixture_coefficients(mixture, T_K); }

// Phi = rho a_res (per kT, molecules per A^3) at the partial number
// densities rho_N[i] (1/A^3), on the number type S (double, Dual<K>,
// Jet<K>); C is the coefficients' type (double, or S itself).
template <class S, class C>
S helmholtz_density(const CoefficientsT<C>& c, const S* rho_N);

// The packing fraction zeta_3 = (pi/6) rho_s sum_i x_s,i d_i^3 of a molar
// density rho (mol/cm^3) at composition x, and its inverse.
double mixture_packing_fraction(const MixtureState& s, double rho_mol_per_cc, const double* x);
double mixture_density_of_packing(const MixtureState& s, double eta, const double* x);

// a_res = A_res / (N kT) at T (the state's), rho (mol/cm^3) and mole
// fractions x (N of them, summing to 1).
double mixture_a_res(const MixtureState& s, double rho_mol_per_cc, const double* x);

MixturePressure mixture_pressure(const MixtureState& s, double rho_mol_per_cc, const double* x);

void mixture_fugacity(const MixtureState& s, double rho_mol_per_cc, const double* x, MixtureFugacity& out);
MixtureFugacity mixture_fugacity(const MixtureState& s, double rho_mol_per_cc, const double* x);

// The same into the caller's arrays of N values: returns a_res, Z - 1 and p
// in a MixturePressure whose dp/drho is left 0.
MixturePressure mixture_fugacity(const MixtureState& s, double rho_mol_per_cc, const double* x, double* mu_res,
                                 double* ln_phi);

MixtureFugacityDerivatives mixture_fugacity_derivatives(const MixtureState& s, double rho_mol_per_cc,
                                                        const double* x);

MixtureCaloric mixture_caloric(const Mixture& mixture, double T_K, double rho_mol_per_cc, const std::vector<double>& x,
                               const std::vector<double>& cp0_J_per_mol_K = {});

}  // namespace vlefit::saft_vr_mie
