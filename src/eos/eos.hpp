// Assembly of the residual Helmholtz energy of the SAFT model from its
// contributions: hard sphere, chain, dispersion (HR or PC), association and a
// polar (dipolar or quadrupolar) term.
#pragma once

#include "eos/dispersion_pc.hpp"
#include "eos/jet.hpp"
#include "eos/polar.hpp"
#include "eos/segment.hpp"

namespace vlefit {

enum class Dispersion { hr, pc };                        // Chen-Kreglewski or perturbed-chain
enum class PolarTerm { none, dipolar, quadrupolar };     // of the polar segments
// Association schemes; the value is the number of sites per molecule.
enum class AssociationScheme { none = 0, two_site = 2, three_site = 3, four_site = 4 };

// The names of the model's terms in the results and summaries: "HR" or "PC";
// "none", "dipolar" or "quadrupolar".
const char* dispersion_name(Dispersion d);
const char* polar_name(PolarTerm p);

// What the model consists of and its inputs that are never fitted.
struct ModelSpec {
    Dispersion dispersion = Dispersion::pc;
    PolarTerm polar = PolarTerm::none;
    AssociationScheme association = AssociationScheme::none;
    double e_ii_K = 0.0;  // HR temperature parameter e/k, K
    double moment = 0.0;  // dipole (debye) or quadrupole (debye*A) moment
    double xp = 0.0;      // fraction of polar segments
};

// The five adjustable parameters of a pure fluid.
struct SegmentParameters {
    double v00 = 0.0;        // temperature-independent segment volume, cm^3/mol
    double u0_K = 0.0;       // segment energy u0/k, K
    double m = 1.0;          // segment number
    double kappa = 0.0;      // association volume
    double epsilon_K = 0.0;  // association energy eps/k, K
};

// The model of one parameter vector: read-only during evaluations. sigma_A
// is derived from v00 here, once.
struct EosModel {
    EosModel(const ModelSpec& terms, const SegmentParameters& p)
        : dispersion(terms.dispersion),
          polar(terms.polar),
          association(terms.association),
          v00(p.v00),
          u0_K(p.u0_K),
          m(p.m),
          kappa(p.kappa),
          epsilon_K(p.epsilon_K),
          e_ii_K(terms.e_ii_K),
          moment(terms.moment),
          xp(terms.xp),
          sigma_A(segment_diameter_A(p.v00)) {}

    Dispersion dispersion;
    PolarTerm polar;
    AssociationScheme association;
    double v00;        // cm^3/mol
    double u0_K;       // K
    double m;
    double kappa;
    double epsilon_K;  // K
    double e_ii_K;     // K
    double moment;     // debye or debye*A
    double xp;
    double sigma_A;    // segment_diameter_A(v00), A
};

// S is the number type: double, or a jet of eos/jet.hpp that carries
// derivatives (eos/helmholtz_derivatives.hpp).
template <class S>
struct ResidualPropertiesT {
    S a_res = 0.0;  // A_res/(NkT) per molecule
    S z_res = 0.0;  // Z - 1
};
using ResidualProperties = ResidualPropertiesT<double>;

// What a model fixes at one temperature, formed once for the many densities
// of a saturation solve: the temperature factor, the PC dispersion's
// coefficients and energy factors, the polar term's reduced moment. Refers to
// the model, which must outlive it.
template <class S>
struct EosStateT {
    EosStateT(const EosModel& model, const S& T_K);

    const EosModel* model;
    S T_K;
    S f;  // temperature_factor(u0, T)
    PcDispersionStateT<S> pc;          // PC dispersion only
    DipolarStateT<S> dipolar;          // dipolar term only
    QuadrupolarStateT<S> quadrupolar;  // quadrupolar term only
};
using EosState = EosStateT<double>;

// What algorithms need of a model besides a_res and Z, so that they do not
// reach into its segment diameter and constants: the molar density of a
// reduced density, the pressure of a state, the packing limit. The
// arithmetic orders are those of the saturation equations.

// mol/cm^3 per unit of reduced density (molecules per sigma^3): sigma^3 N_A,
// sigma in A and N_A in 1e24/mol.
inline double reduced_per_molar(const EosModel& model) {
    return ((model.sigma_A * model.sigma_A) * model.sigma_A) * constants::avogadro_e24;
}

// Molar density (mol/cm^3) of a reduced density.
inline double molar_density_per_cc(const EosModel& model, double rho_star) {
    return rho_star / reduced_per_molar(model);
}

// Pressure (kPa) of a phase at molar density rho (mol/cm^3) and T_K (K) with
// Z - 1 = z_res: Z rho R T in atm, times 101.325 kPa/atm.
inline double pressure_kPa(double z_res, double rho_mol_per_cc, double T_K) {
    return ((((z_res + 1.0) * rho_mol_per_cc) * constants::gas_constant_cc_atm) * T_K) * constants::kpa_per_atm;
}

// The ideal-gas part of dp/drho*: R T (kPa cm^3/mol) per reduced density
// unit, grouped as the saturation Jacobian uses it.
inline double pressure_per_reduced_density_kPa(const EosModel& model, double T_K) {
    return constants::gas_constant_cc_atm * T_K * constants::kpa_per_atm / reduced_per_molar(model);
}

// Whether the model can be evaluated with these terms and parameters: a polar
// fraction within 0 to 1, and a segment volume and number that are positive
// with a finite segment diameter (else there is no packing fraction).
inline bool can_evaluate(const ModelSpec& terms, const SegmentParameters& p) {
    if (terms.xp > 1.0 || terms.xp < 0.0) return false;
    return p.v00 > 0.0 && p.m > 0.0 && std::isfinite(segment_diameter_A(p.v00));
}

// The segment packing fraction no state of a fluid can reach (close packing
// of spheres).
inline constexpr double packing_limit = constants::close_packing;

// Residual properties at temperature T_K (K) and reduced density rho_star
// (molecules per sigma^3). No range is checked: a packing fraction of 1 gives
// non-finite results.
ResidualProperties eos_residual(const EosModel& model, double T_K, double rho_star);

// The same at a state's temperature, bit for bit.
ResidualProperties eos_residual(const EosState& state, double rho_star);

// The same on another number type (DensityDual, StateJet: the state's
// temperature and rho_star carry the derivatives); its values are bit for
// bit those of the double evaluation.
template <class S>
ResidualPropertiesT<S> eos_residual(const EosStateT<S>& state, const S& rho_star);

// The parameters of a model as numbers of type P: on ParameterDual<K>
// (eos/jet.hpp) they carry the derivatives with respect to up to K of them.
// sigma_A is segment_diameter_A(v00) with its derivative.
template <class P>
struct EosParametersT {
    P v00 = 0.0, u0_K = 0.0, m = 1.0, kappa = 0.0, epsilon_K = 0.0;
    P e_ii_K = 0.0, moment = 0.0, xp = 0.0;
    P sigma_A = 0.0;
};

// What the model's terms (the model gives only which terms) fix at T_K
// with the parameters p, as EosStateT forms it from the model's doubles.
template <class P>
struct EosParameterStateT {
    EosParameterStateT(const EosModel& terms, const EosParametersT<P>& p, double T_K);

    const EosModel* terms;
    EosParametersT<P> p;
    P T_K;
    P f;
    PcDispersionStateT<P, P> pc;
    DipolarStateT<P, P> dipolar;
    QuadrupolarStateT<P, P> quadrupolar;
};

// a_res and z_res at the state's T and reduced density rho_star: on a
// parameter dual, with their derivatives with respect to the parameters at
// fixed T and at the density rho_star carries (rho_star = rho N_A sigma^3
// carries sigma's derivative at a fixed molar density). The same terms and
// order of operations as eos_residual: its values to rounding.
template <class P>
ResidualPropertiesT<P> eos_residual_of_parameters(const EosParameterStateT<P>& state, const P& rho_star);

// Pressure (kPa) of the model at T_K and reduced density rho_star.
double model_pressure_kPa(const EosModel& model, double T_K, double rho_star);

// Whether the model's d(z_res)/d(rho*) comes from the analytic second eta
// derivatives alone: the hard-sphere, chain and dispersion terms, without a
// polar or association term. eos_z_res_rho and eos_residual_derivatives give
// d(z_res)/d(rho*) for every model; this answer only tells which path they
// take. The saturation solve takes its analytic Jacobian for these models
// only: the classic runs of associating and polar decks were produced with
// difference Jacobians, and their reports stay digit for digit.
bool has_z_res_rho(const EosModel& model);

// d(z_res)/d(rho*) at T_K and rho_star: of the hard-sphere, chain and
// dispersion terms from their second eta derivatives, of the polar and
// association terms as the density derivative of their z on DensityDual.
double eos_z_res_rho(const EosModel& model, double T_K, double rho_star);

// The residual properties (bit for bit eos_residual's) and d(z_res)/d(rho*)
// (eos_z_res_rho's) in one pass over the terms.
struct ResidualDerivatives {
    ResidualProperties properties;
    double z_res_rho = 0.0;
};

ResidualDerivatives eos_residual_derivatives(const EosState& state, double rho_star);

}  // namespace vlefit
