// PC-SAFT for a binary mixture: the residual Helmholtz energy, the
// compressibility factor and the fugacity coefficients of two components
// that each carry the pure-fluid parameters vlefit fits.
//
// Sources: J. Gross and G. Sadowski, Ind. Eng. Chem. Res. 40 (2001) 1244,
// Appendix A (hard-chain reference with the Boublik-Mansoori-Carnahan-
// Starling-Leland hard-sphere mixture and the pair contact values g_ij,
// dispersion with the van der Waals one-fluid mixing of eqs. A.12-A.13 and
// Berthelot-Lorentz combining, eqs. A.14-A.15); Gross and Sadowski, Ind.
// Eng. Chem. Res. 41 (2002) 5510 (association of mixtures); J. K. Wolbach
// and S. I. Sandler, Ind. Eng. Chem. Res. 37 (1998) 2917 (cross-association
// combining rules); M. L. Michelsen and E. M. Hendriks, Fluid Phase
// Equilib. 180 (2001) 165 (the association energy as a function stationary
// in the site fractions, so that its first derivatives are taken at fixed
// site fractions).
//
// The segment diameter, its temperature dependence and the constants (pi,
// N_A, R) are those of the pure model (eos/segment.hpp, eos/constants.hpp):
// a mixture with one component at mole fraction 1 is that component's pure
// model, to rounding.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "eos/eos.hpp"
#include "models/fluid_model.hpp"

namespace vlefit {

// Mole fractions (x1, x2) of the two components.
using Composition = std::array<double, 2>;

// One component of a mixture: its pure model (PC dispersion, no polar term)
// and the name that reports give it.
struct MixtureComponent {
    std::string name;
    EosModel model;
};

// The binary interaction parameter k_12(T) = a + b_K / T of the dispersion
// energy, eps_12 = sqrt(eps_1 eps_2) (1 - k_12).
struct InteractionParameter {
    double a = 0.0;
    double b_K = 0.0;  // K
    double at(double T_K) const { return a + b_K / T_K; }
};

struct BinaryMixture {
    std::array<MixtureComponent, 2> components;
    InteractionParameter kij;
};

// A mixture from two pure models, or why the mixture model does not cover
// them: HR dispersion and the polar terms have no mixture form here; a
// segment volume, segment number or energy that is not positive and finite
// has no packing fraction.
struct MixtureBuild {
    std::optional<BinaryMixture> mixture;
    std::string error;  // empty when mixture is set
};

// A component's pure model from its family's choice and values: the
// mixture model is the first family's (PC-SAFT), so a model of another
// family has none here (nullopt, with `error` saying so).
std::optional<EosModel> component_model(const ModelChoice& model, const ParameterValues& values, std::string& error);

MixtureBuild make_binary_mixture(const MixtureComponent& first, const MixtureComponent& second,
                                 const InteractionParameter& kij = {});

// The same mixture with another interaction parameter.
BinaryMixture with_interaction(BinaryMixture mixture, const InteractionParameter& kij);

// What a mixture fixes at one temperature: the hot segment diameters, the
// pair energies and the association strengths without their contact value.
// Refers to the mixture, which must outlive it.
struct MixtureState {
    MixtureState(const BinaryMixture& mixture, double T_K);

    const BinaryMixture* mixture;
    double T_K;
    std::array<double, 2> m{};        // segment numbers
    std::array<double, 2> d_A{};      // hot segment diameters d_i, A
    double sigma3_A3[2][2] = {};      // sigma_ij^3, sigma_ij = (sigma_i + sigma_j)/2, A^3
    double epsilon_over_T[2][2] = {}; // eps_ij / kT
    // Association: sites of kind A and B per molecule (2B: 1 and 1, 3B: 2
    // and 1, 4C: 2 and 2; 0 and 0 for an inert component) and the strength
    // Delta_ij / g_ij = sigma_ij^3 kappa_ij (exp(eps_AB_ij / kT) - 1) in A^3,
    // with the Wolbach-Sandler kappa_ij and eps_AB_ij.
    std::array<int, 2> sites_a{};
    std::array<int, 2> sites_b{};
    double bond_A3[2][2] = {};
    bool associating = false;
    // Where mixture_properties at this state counts its calls (the work of
    // an equilibrium solve); null: not counted.
    long* eos_calls = nullptr;
};

// Residual properties of a mixture at T (K), molar density rho (mol/cm^3)
// and composition x (summing to 1; x_i >= 0).
struct MixtureProperties {
    double a_res = 0.0;  // A_res/(NkT)
    double z_res = 0.0;  // Z - 1
    std::array<double, 2> mu_res{};  // mu_i^res/kT at (T, V)
    std::array<double, 2> ln_phi{};  // ln fugacity coefficients: mu_res - ln Z
    double p_kPa = 0.0;
    double eta = 0.0;    // packing fraction zeta_3
};

MixtureProperties mixture_properties(const MixtureState& state, double rho_mol_per_cc,
                                     const Composition& x);
MixtureProperties mixture_properties(const BinaryMixture& mixture, double T_K,
                                     double rho_mol_per_cc, const Composition& x);

// The molar density (mol/cm^3) of a packing fraction eta at composition x,
// and its inverse.
double mixture_density_of_packing(const MixtureState& state, double eta, const Composition& x);
double mixture_packing_fraction(const MixtureState& state, double rho_mol_per_cc,
                                const Composition& x);

}  // namespace vlefit
