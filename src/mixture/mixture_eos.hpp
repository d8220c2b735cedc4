// PC-SAFT for a binary mixture: the residual Helmholtz energy, the
// compressibility factor and the fugacity coefficients of two components
// that each carry the pure-fluid parameters vlefit fits. The model is the
// N-component PC-SAFT of models/saft/mixture_model.hpp with N = 2 (its
// sources and derivation are described there); this interface keeps the
// fixed two-element arrays its callers use.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "eos/eos.hpp"
#include "models/fluid_model.hpp"
#include "models/saft/mixture_model.hpp"

namespace vlefit {

// Mole fractions (x1, x2) of the two components.
using Composition = std::array<double, 2>;

// MixtureComponent (a pure model with its name) and InteractionParameter
// (k_12(T) = a + b_K / T of the dispersion energy, eps_12 = sqrt(eps_1 eps_2)
// (1 - k_12)) are those of the N-component model.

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

// The binary as a mixture of the N-component model.
PcSaftMixture as_pc_saft_mixture(const BinaryMixture& mixture);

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
    // The N-component model's state at T_K, from which the values above are
    // taken.
    PcSaftMixtureState model;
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
